// vector_copy, vector_add, vector_sub, collider_get and
// collider_set_position run in place (vector_calls.h, collider_calls.h)
// against the same calls made through the routines: registers, the flags
// handed back, current_va, the words below esp and the memory written must
// be the same both ways, with the output over an input as the pair push
// passes them.
#include <vector>

#include "game/collision/collider_calls.h"
#include "game/collision/tests/collision_fixture.h"
#include "tests/stand_ins.h"

namespace {

struct Seen {
    uint32_t kind, a, b, carry, current_va;
};
Seen seen;

// One entry VA for each caller, 0x20 apart, so the return address Va + 5 never equals another
// caller's entry.
inline constexpr uint32_t COPY = 0xE0000800, ADD = 0xE0000820, SUB = 0xE0000840, GET = 0xE0000860,
                           SET = 0xE0000880;
// The call under test and its VA are template arguments, so each instance is a plain function
// without parameters that can be registered under its VA.
template <bool (*Call)(LiftedFrame&, GuestContext&, ReturnVa), uint32_t Va>
void caller() {
    LiftedFrame f = lifted_enter(Va);
    GuestContext& g = guest();
    // A true result means leave at once: `seen` then stays all zero, and the check of current_va
    // against the case's VA fails.
    if (Call(f, g, Va + 5)) return;
    // Read before lifted_return, so these are the flags and VA as the call itself handed them
    // back.
    seen = {f.flags_kind, f.flags_a, f.flags_b, f.flags_carry, g.current_va};
    lifted_return(f);
}
void copies() { caller<call_vector_copy, COPY>(); }
void adds() { caller<call_vector_add, ADD>(); }
void subtracts() { caller<call_vector_sub, SUB>(); }
void gets() { caller<call_collider_get, GET>(); }
void sets() { caller<call_collider_set_position, SET>(); }
LIFTED_FUNCTION(COPY, copies);
LIFTED_FUNCTION(ADD, adds);
LIFTED_FUNCTION(SUB, subtracts);
LIFTED_FUNCTION(GET, gets);
LIFTED_FUNCTION(SET, sets);

// Stand-ins that run the routines themselves: the calls are then made.
void called_copy() { sub_0045BB84(); }
void called_add() { sub_0045B968(); }
void called_sub() { sub_0045B98C(); }
void called_get() { sub_0045F638(); }
void called_set() { sub_0045F518(); }

inline constexpr uint32_t WINDOW = 0x100;  // guest stack bytes below the call's esp
inline constexpr uint32_t AREA = 0x80;     // the planted vectors and collider

struct Outcome {
    GuestCall r;
    Seen seen;
    std::vector<uint8_t> window, area;
};

class InPlaceCalls : public CollisionTest {
  protected:
    // Taken once per test, so both runs use the same addresses and pointers left in registers can
    // be compared directly.
    uint32_t base = 0;
    void SetUp() override {
        CollisionTest::SetUp();
        base = scratch();
    }
    Outcome call(uint32_t va, const GuestCall& c) {
        const std::vector<int32_t> planted = {-0x1357, 0x2469, -0x7FFFFFFF, 0x7FFFFFF3, -0x31, 0x4D,
                                              0x1F0, -0x6E3, 0x0C0FFEE, -0x55, 0x1B, -0x2};
        // Twelve values fill 32 words; the xor with the index makes a repeated value differ from
        // its earlier copy, so a read from the wrong offset is likelier to show.
        for (uint32_t i = 0; i < AREA / 4; ++i) write_i32(base + 4 * i, planted[i % planted.size()] ^ static_cast<int32_t>(i));
        write_u8(base + 0x10, 0xF3);  // the collider's kind byte, at base
        const uint32_t esp = guest().esp;
        // The pattern gives each of the 256 bytes its own value, so a push made by only one of the
        // two runs shows up in the window.
        for (uint32_t i = 0; i < WINDOW; ++i) write_u8(esp - WINDOW + i, static_cast<uint8_t>(0x5A ^ i));
        seen = {};
        Outcome o;
        o.r = call_lifted(va, c);
        o.seen = seen;
        // Copied out here because the next run plants the same addresses again.
        o.window.assign(guest_ptr(esp - WINDOW), guest_ptr(esp));
        o.area.assign(guest_ptr(base), guest_ptr(base + AREA));
        return o;
    }
};

TEST_F(InPlaceCalls, LeaveWhatTheCallsLeave) {
    struct Case {
        const char* what;
        uint32_t va;
        uint32_t eax, edx, ebx, ecx;  // offsets from base (ecx: plain for the vectors)
    };
    // The overlapping cases pin the order of loads and stores: a 12-byte vector at 0x08 and one at
    // 0x04 share eight bytes, and "add into a" passes 0x0C as both eax and ebx.
    const Case cases[] = {
        {"copy", COPY, 0x20, 0x04, 0, 0xC7},
        {"copy onto its source's tail", COPY, 0x08, 0x04, 0, 0xC7},
        {"add", ADD, 0x00, 0x0C, 0x30, 0xC7},
        {"add into a", ADD, 0x0C, 0x18, 0x0C, 0xC7},
        {"sub", SUB, 0x18, 0x04, 0x40, 0xC7},
        {"sub into a", SUB, 0x20, 0x2C, 0x20, 0xC7},
        {"collider get", GET, 0x00, 0x40, 0x50, 0x54},
        {"collider get over its own radius", GET, 0x00, 0x04, 0x0C, 0x58},
        {"collider set position", SET, 0x00, 0x30, 0x44, 0xC7},
        {"collider set position from its own tail", SET, 0x04, 0x00, 0x44, 0xC7},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const bool get = k.va == GET;
        // For the collider get ecx is another address inside the area; elsewhere it is a plain
        // value.
        const GuestCall c{.eax = base + k.eax, .edx = base + k.edx, .ebx = base + k.ebx,
                          .ecx = get ? base + k.ecx : k.ecx, .esi = 0x57, .edi = 0xD9, .ebp = 0xBB,
                          .eflags = 0x8D5};
        const Outcome in_place = call(k.va, c);
        Outcome called;
        {
            // All five are installed for every case, though a case makes one call. The block ends
            // their lifetime, so the next case's first run is in place again.
            const StandIn a(vector_copy, called_copy);
            const StandIn b(vector_add, called_add);
            const StandIn s(vector_sub, called_sub);
            const StandIn t(collider_get, called_get);
            const StandIn u(collider_set_position, called_set);
            called = call(k.va, c);
        }
        EXPECT_EQ(in_place.r.eax, called.r.eax);
        EXPECT_EQ(in_place.r.edx, called.r.edx);
        EXPECT_EQ(in_place.r.ebx, called.r.ebx);
        EXPECT_EQ(in_place.r.ecx, called.r.ecx);
        EXPECT_EQ(in_place.r.esi, called.r.esi);
        EXPECT_EQ(in_place.r.edi, called.r.edi);
        EXPECT_EQ(in_place.r.ebp, called.r.ebp);
        EXPECT_EQ(in_place.r.esp, called.r.esp);
        EXPECT_EQ(in_place.r.flags, called.r.flags);
        EXPECT_EQ(in_place.seen.kind, called.seen.kind);
        EXPECT_EQ(in_place.seen.a, called.seen.a);
        EXPECT_EQ(in_place.seen.b, called.seen.b);
        EXPECT_EQ(in_place.seen.carry, called.seen.carry);
        EXPECT_EQ(in_place.seen.current_va, called.seen.current_va);
        // A fixed value, since two runs that both recorded nothing would still agree with each
        // other.
        EXPECT_EQ(in_place.seen.current_va, k.va);
        EXPECT_EQ(in_place.window, called.window);
        EXPECT_EQ(in_place.area, called.area);
        // This reads the stack as the second run left it; the window comparison above carries the
        // result over to the in-place run.
        EXPECT_EQ(read_u32(in_place.r.call_esp - 8), k.va + 5);  // the callee's return address
    }
}

}  // namespace
