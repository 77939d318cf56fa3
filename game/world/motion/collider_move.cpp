// The collider move: an object's collider carried from its frame-start
// position toward a target in steps no longer than the object's size, swept
// at every step, its floor contacts classed through the image's table into
// four sets of normal and push sums, and the step's first set reported.
// One guest routine on one frame, run as its entry and four fragments; and
// the push accumulation its contact walk calls.
//
// Return addresses and accumulate_contact_push's frame are not known from
// the routines' layout: both are chosen, inside each routine in call order.
#include "game/collision/collision.h"
#include "game/crt/crt.h"
#include "game/engine3d/engine3d.h"
#include "game/world/motion/collider_lengths.h"
#include "game/world/world.h"

namespace {

static UnitState unit;
using namespace collider_x87;

// The shared frame, below ebp (the guest esp after esi, edi and ebp).
inline constexpr uint32_t M_RESULT = 0x4, M_FLAGS = 0x8, M_POSITION = 0xC, M_OBJECT = 0x10, M_SCRATCH = 0x1C,
                          M_REMAINING = 0x20, M_TOTAL = 0x28, M_RADIUS = 0x2C, M_CONTACT = 0x30, M_PUSH_OUT = 0x34,
                          M_NORMAL_OUT = 0x38, M_MOVE = 0x8C, M_OFFSET = 0x98, M_QUERY_POINT = 0xA4,
                          M_DIRECTION = 0xB0, M_TARGET = 0xBC, M_START = 0xC8, M_WIDE = 0x118, M_STEP = 0x11C,
                          M_QUERY_RESULT = 0x120, M_TABLE_INDEX = 0x124, M_PUSH_LENGTH = 0x128;
inline constexpr uint32_t MOVE_LOCALS = 0x128;
inline constexpr uint32_t MOVE_SAVES = SAVE_ESI | SAVE_EDI | SAVE_EBP;
inline constexpr uint32_t PUSH_STOP_LENGTH = 50;

// One contact class: its bit, its three sums, the mode of its push and the
// classes met before it that make it wait.
struct ContactSet {
    uint8_t bit;
    uint32_t normal_sum, last_normal, push_sum;
    uint32_t mode;
    uint8_t blocked_by;
};
inline constexpr ContactSet SET_1{0x01, 0x50, 0x68, 0x80, 1, 0x00};
inline constexpr ContactSet SET_2{0x02, 0x44, 0x5C, 0x74, 0, 0x01};
inline constexpr ContactSet SET_4{0x04, 0xE0, 0xF8, 0x110, 1, 0x03};
inline constexpr ContactSet SET_8{0x08, 0xD4, 0xEC, 0x104, 0, 0x07};
inline constexpr const ContactSet* SETS_BY_PRIORITY[4] = {&SET_1, &SET_2, &SET_4, &SET_8};

// The labels the floor-contact table may name, and the end of the step.
enum : uint32_t {
    CONTACT_NONE = 0x40CD74,
    CONTACT_CLASS_4 = 0x40CD79,
    CONTACT_CLASS_8 = 0x40CDBF,
    CONTACT_CLASS_1 = 0x40CE02,
    CONTACT_CLASS_2 = 0x40CE31,
    CONTACT_NEXT = 0x40CE66,
    END_OF_STEP = 0x40CE6B,
};

uint32_t slot(const GuestContext& g, uint32_t offset) { return g.ebp - offset; }
uint32_t collider_of(const GuestContext& g) { return read_u32(read_u32(slot(g, M_OBJECT)) + OBJ_COLLIDER); }
void zero_vec(uint32_t va) {
    for (uint32_t k = 0; k < 3; ++k) write_u32(va + 4 * k, 0);
}
bool is_zero_vec(uint32_t va) { return (read_u32(va) | read_u32(va + 4) | read_u32(va + 8)) == 0; }

// Steps 5 to 7: the next step's length and point, the sums cleared, the
// collider placed and swept.
[[nodiscard]] bool start_step(LiftedFrame& f, GuestContext& g) {
    const uint32_t remaining = read_u32(slot(g, M_REMAINING)), radius = read_u32(slot(g, M_RADIUS));
    f.cmp(remaining, radius);
    uint32_t step = f.cond(COND_A) ? radius : remaining;
    // A size of 0 would step 0 forever: the rest is covered at once, as a
    // radius with its top bit set does.
    if (step == 0) step = remaining;
    write_u32(slot(g, M_STEP), step);
    write_u32(slot(g, M_REMAINING), remaining - step);
    const uint32_t position = read_u32(slot(g, M_POSITION));
    for (uint32_t k = 0; k < 3; ++k) {
        const uint32_t product = read_u32(slot(g, M_STEP)) * read_u32(slot(g, M_DIRECTION) + 4 * k);
        write_u32(position + 4 * k, read_u32(position + 4 * k) + static_cast<uint32_t>(static_cast<int32_t>(product) >> 15));
    }
    for (const ContactSet* s : SETS_BY_PRIORITY) {
        zero_vec(slot(g, s->normal_sum));
        zero_vec(slot(g, s->last_normal));
        zero_vec(slot(g, s->push_sum));
    }
    zero_vec(read_u32(slot(g, M_PUSH_OUT)));
    g.eax = collider_of(g);
    g.edx = read_u32(slot(g, M_POSITION));
    if (call_direct(f, 0x40CC9E, collider_set_position)) return true;
    g.eax = collider_of(g);
    g.edx = read_u32(slot(g, M_RADIUS));
    if (call_direct(f, 0x40CCAE, collider_set_radius)) return true;
    g.eax = collider_of(g);
    if (call_direct(f, 0x40CCBA, sweep_collider)) return true;
    write_u8(slot(g, M_FLAGS), 0);
    return false;
}

// Step 8: the next floor contact, and where the walk goes with it.
[[nodiscard]] bool next_contact(LiftedFrame& f, GuestContext& g, uint32_t* next) {
    g.eax = collider_of(g);
    if (call_direct(f, 0x40CD0B, next_contact_triangle)) return true;
    write_u32(slot(g, M_CONTACT), g.eax);
    *next = g.eax != 0 ? 0x40CD2F : 0x40CE6B;
    return false;
}

// Step 12: al = the step's contact flags, the frame and the saves popped.
void return_from_move(LiftedFrame& f, GuestContext& g) {
    write_u8(slot(g, M_RESULT), read_u8(slot(g, M_FLAGS)));
    g.eax = (g.eax & 0xFFFFFF00u) | read_u8(slot(g, M_RESULT));
    g.esp = g.ebp;
    guest_pop_registers(MOVE_SAVES);
    lifted_return(f);
}

// Steps 9 to 12: the step's first set reported; the move returns on a push
// longer than 50 or when no distance remains, else takes the next step.
void end_step(LiftedFrame& f, GuestContext& g) {
    const uint8_t flags = read_u8(slot(g, M_FLAGS));
    if (flags == 0) {
        zero_vec(read_u32(slot(g, M_NORMAL_OUT)));
        zero_vec(read_u32(slot(g, M_PUSH_OUT)));
    } else {
        const ContactSet* chosen = &SET_8;
        for (const ContactSet* s : SETS_BY_PRIORITY)
            if ((flags & s->bit) != 0) {
                chosen = s;
                break;
            }
        g.eax = read_u32(slot(g, M_NORMAL_OUT));
        g.edx = slot(g, chosen->normal_sum);
        if (call_direct(f, 0x40CEC0, vector_copy)) return;
        g.eax = read_u32(slot(g, M_PUSH_OUT));
        g.edx = slot(g, chosen->push_sum);
        if (call_direct(f, 0x40CECE, vector_copy)) return;
        // A class met only by triangles without a normal leaves a zero sum,
        // reported as such rather than as the integer-indefinite vector.
        if (!is_zero_vec(read_u32(slot(g, M_NORMAL_OUT)))) {
            g.eax = read_u32(slot(g, M_NORMAL_OUT));
            g.edx = slot(g, M_MOVE);
            if (call_direct(f, 0x40CEDC, vector_normalize)) return;
            g.eax = read_u32(slot(g, M_NORMAL_OUT));
            g.edx = slot(g, M_MOVE);
            if (call_direct(f, 0x40CEEA, vector_copy)) return;
        }
        const uint32_t s = slot(g, M_SCRATCH);
        if (length_root(f, 0x40CF4A, read_u32(slot(g, M_PUSH_OUT)), {s, s + 4, s + 8})) return;
        if (chop_to_i64(f, 0x40CF4F, unit, slot(g, M_WIDE))) return;
        write_u32(slot(g, M_PUSH_LENGTH), read_u32(slot(g, M_WIDE)));
        f.cmp(read_u32(slot(g, M_PUSH_LENGTH)), PUSH_STOP_LENGTH);
        if (f.cond(COND_A)) return return_from_move(f, g);
    }
    f.cmp(read_u32(slot(g, M_REMAINING)), 0);
    if (f.cond(COND_LE)) return return_from_move(f, g);
    jump_fragment(f, 0x40CB1D);
}

// One class's handler: its bit unless a class before it was met, then the
// contact's push into its set. True: return at once.
[[nodiscard]] bool accumulate_class(LiftedFrame& f, GuestContext& g, const ContactSet& s, ReturnVa site) {
    const uint8_t flags = read_u8(slot(g, M_FLAGS));
    if (s.blocked_by != 0) {
        f.test(flags, s.blocked_by);
        if (!f.cond(COND_E)) return false;
    }
    write_u8(slot(g, M_FLAGS), flags | s.bit);
    guest_push32(s.mode);
    guest_push32(read_u32(slot(g, M_RADIUS)));
    guest_push32(read_u32(slot(g, M_CONTACT)));
    guest_push32(slot(g, s.normal_sum));
    guest_push32(slot(g, s.last_normal));
    g.eax = slot(g, M_QUERY_POINT);
    g.edx = read_u32(slot(g, M_POSITION));
    g.ebx = slot(g, M_OFFSET);
    g.ecx = slot(g, s.push_sum);
    return call_direct(f, site, accumulate_contact_push);
}

// accumulate_contact_push's frame below its ebp, and its stack arguments
// above it.
inline constexpr uint32_t A_POINT = 0x4, A_CENTRE = 0x8, A_OFFSET = 0xC, A_PUSH = 0x10, A_NORMAL = 0x1C,
                          A_CORNER = 0x28, A_SCRATCH = 0x34, A_DISTANCE = 0x38, A_P = 0x44;
inline constexpr uint32_t ACCUMULATE_LOCALS = 0x44;
inline constexpr uint32_t ARG_LAST_NORMAL = 0x10, ARG_NORMAL_SUM = 0x14, ARG_TRIANGLE = 0x18, ARG_RADIUS = 0x1C,
                          ARG_MODE = 0x20;

}  // namespace

// 0x40C8C8 accumulate_contact_push: eax = query point, edx = sphere centre,
// ebx = offset out, ecx = push sum; [esp+4] last normal, [esp+8] normal sum,
// [esp+12] triangle, [esp+16] radius, [esp+20] mode; ret 20. The reversed
// face normal into the normal sum and a push of the contact's depth along it
// into the push sum, unless the normal repeats the last one. Keeps esi,
// edi, ebp.
void sub_0040C8C8() {
    LiftedFrame f = lifted_enter(0x40C8C8);
    GuestContext& g = guest();
    if (stack_check(f, 84)) return;
    guest_push_registers(MOVE_SAVES);
    g.ebp = g.esp;
    g.esp -= ACCUMULATE_LOCALS;
    const auto leave = [&] {
        g.esp = g.ebp;
        guest_pop_registers(MOVE_SAVES);
        lifted_return(f, 20);
    };
    write_u32(g.ebp - A_POINT, g.eax);
    write_u32(g.ebp - A_CENTRE, g.edx);
    write_u32(g.ebp - A_OFFSET, g.ebx);
    write_u32(g.ebp - A_PUSH, g.ecx);
    f.cmp(read_u32(read_u32(g.ebp - A_POINT)), 0x80000000u);
    if (f.cond(COND_E)) return leave();
    g.eax = read_u32(g.ebp - A_POINT);
    g.edx = read_u32(g.ebp - A_CENTRE);
    g.ebx = read_u32(g.ebp - A_OFFSET);
    if (call_direct(f, 0x40C8F0, vector_sub)) return;
    guest_push32(g.ebp - A_NORMAL);
    g.eax = read_u32(g.ebp + ARG_TRIANGLE);
    g.edx = g.ebx = g.ecx = g.ebp - A_CORNER;
    if (call_direct(f, 0x40C90A, triangle_get_corners)) return;
    g.eax = g.edx = g.ebp - A_NORMAL;
    if (call_direct(f, 0x40C916, vector_negate)) return;
    const uint32_t last = read_u32(g.ebp + ARG_LAST_NORMAL), n = g.ebp - A_NORMAL;
    if (read_u32(last) == read_u32(n) && read_u32(last + 4) == read_u32(n + 4) && read_u32(last + 8) == read_u32(n + 8))
        return leave();
    g.eax = read_u32(g.ebp + ARG_LAST_NORMAL);
    g.edx = g.ebp - A_NORMAL;
    if (call_direct(f, 0x40C94A, vector_copy)) return;
    g.eax = g.ebx = read_u32(g.ebp + ARG_NORMAL_SUM);
    g.edx = g.ebp - A_NORMAL;
    if (call_direct(f, 0x40C95A, vector_add)) return;
    const uint32_t s = g.ebp - A_SCRATCH;
    if (length_chopped(f, 0x40C99A, 0x40C99F, unit, read_u32(g.ebp - A_OFFSET), {s, s + 4, s + 8}, A_DISTANCE))
        return;
    const uint32_t radius = read_u32(g.ebp + ARG_RADIUS), distance = read_u32(g.ebp - A_DISTANCE);
    const uint32_t depth = read_u32(g.ebp + ARG_MODE) != 0 ? radius - distance : distance + radius;
    for (uint32_t k = 0; k < 3; ++k)
        write_u32(g.ebp - A_P + 4 * k,
                  static_cast<uint32_t>(static_cast<int32_t>(depth * read_u32(g.ebp - A_NORMAL + 4 * k)) >> 15));
    g.eax = g.ebx = read_u32(g.ebp - A_PUSH);
    g.edx = g.ebp - A_P;
    if (call_direct(f, 0x40C9F5, vector_add)) return;
    leave();
}
LIFTED_FUNCTION(0x40C8C8, sub_0040C8C8);

// 0x40CA00 move_collider_in_steps: eax = object, edx = the target point (in)
// and the point reached (out), ebx = normal out, ecx = push out; al = the
// last step's contact flags. Keeps esi, edi, ebp.
void sub_0040CA00() {
    LiftedFrame f = lifted_enter(0x40CA00);
    GuestContext& g = guest();
    if (stack_check(f, 332)) return;
    guest_push_registers(MOVE_SAVES);
    g.ebp = g.esp;
    g.esp -= MOVE_LOCALS;
    write_u32(slot(g, M_OBJECT), g.eax);
    write_u32(slot(g, M_POSITION), g.edx);
    write_u32(slot(g, M_NORMAL_OUT), g.ebx);
    write_u32(slot(g, M_PUSH_OUT), g.ecx);
    for (uint32_t k = 0; k < 3; ++k)
        write_u32(slot(g, M_START) + 4 * k, read_u32(read_u32(slot(g, M_OBJECT)) + OBJ_WHOLE_POSITION + 4 * k));
    g.eax = slot(g, M_TARGET);
    g.edx = read_u32(slot(g, M_POSITION));
    if (call_direct(f, 0x40CA3E, vector_copy)) return;
    g.eax = slot(g, M_TARGET);
    g.edx = slot(g, M_START);
    g.ebx = slot(g, M_MOVE);
    if (call_direct(f, 0x40CA50, vector_sub)) return;
    const uint32_t s = slot(g, M_SCRATCH);
    if (length_root(f, 0x40CA8A, slot(g, M_MOVE), {s, s + 4, s + 8})) return;
    if (chop_to_i64(f, 0x40CA8F, unit, slot(g, M_WIDE))) return;
    write_u32(slot(g, M_TOTAL), read_u32(slot(g, M_WIDE)));
    write_u32(slot(g, M_RADIUS), read_u32(read_u32(slot(g, M_OBJECT)) + OBJ_SIZE));
    g.eax = slot(g, M_MOVE);
    g.edx = slot(g, M_DIRECTION);
    if (call_direct(f, 0x40CAB0, vector_normalize)) return;
    write_u32(slot(g, M_REMAINING), read_u32(slot(g, M_TOTAL)));
    g.eax = read_u32(slot(g, M_POSITION));
    g.edx = slot(g, M_START);
    if (call_direct(f, 0x40CAC8, vector_copy)) return;
    zero_vec(read_u32(slot(g, M_PUSH_OUT)));
    // The set-up runs on into the first step.
    jump_fragment(f, 0x40CB1D);
}
LIFTED_FUNCTION(0x40CA00, sub_0040CA00);

// 0x40CB1D move_collider_next_step: a further step of the move.
void sub_0040CB1D() {
    LiftedFrame f = lifted_enter_fragment(0x40CB1D);
    GuestContext& g = guest();
    if (start_step(f, g)) return;
    uint32_t next = 0;
    if (next_contact(f, g, &next)) return;
    jump_fragment(f, next);
}
LIFTED_FUNCTION(0x40CB1D, sub_0040CB1D);

// 0x40CCFF move_collider_next_contact: the step's next floor contact, or
// the end of the step.
void sub_0040CCFF() {
    LiftedFrame f = lifted_enter_fragment(0x40CCFF);
    GuestContext& g = guest();
    uint32_t next = 0;
    if (next_contact(f, g, &next)) return;
    jump_fragment(f, next);
}
LIFTED_FUNCTION(0x40CCFF, sub_0040CCFF);

// 0x40CD2F resolve_floor_contact: eax = the contact triangle; classes it by
// the sphere query's result through the image's table at 0x40CD1B and adds
// it to its class's set. Holds the routine's code through 0x40CFC4, so a
// table value naming the end of the step runs it here.
void sub_0040CD2F() {
    LiftedFrame f = lifted_enter_fragment(0x40CD2F);
    GuestContext& g = guest();
    g.eax = collider_of(g);
    g.edx = read_u32(slot(g, M_CONTACT));
    g.ebx = slot(g, M_QUERY_POINT);
    if (call_direct(f, 0x40CD4D, collider_query_a)) return;
    write_u32(slot(g, M_QUERY_RESULT), g.eax);
    write_u32(slot(g, M_TABLE_INDEX), g.eax + 2);
    f.cmp(read_u32(slot(g, M_TABLE_INDEX)), 4);
    uint32_t jump_target = CONTACT_NEXT;
    if (!f.cond(COND_A)) jump_target = read_u32(FLOOR_CONTACT_TABLE + 4 * read_u32(slot(g, M_TABLE_INDEX)));
    switch (jump_target) {
    case CONTACT_NONE: break;
    case CONTACT_CLASS_4:
        if (accumulate_class(f, g, SET_4, 0x40CDB5)) return;
        break;
    case CONTACT_CLASS_8:
        if (accumulate_class(f, g, SET_8, 0x40CDF8)) return;
        break;
    case CONTACT_CLASS_1:
        if (accumulate_class(f, g, SET_1, 0x40CE27)) return;
        break;
    case CONTACT_CLASS_2:
        if (accumulate_class(f, g, SET_2, 0x40CE5C)) return;
        break;
    case CONTACT_NEXT: break;
    case END_OF_STEP: return end_step(f, g);
    default:
        // Elsewhere: the frame comes off first, so the target's ret leaves
        // to the move's caller.
        g.esp = g.ebp;
        guest_pop_registers(MOVE_SAVES);
        tail_jump(f, jump_target);
        return;
    }
    jump_fragment(f, 0x40CCFF);
}
LIFTED_FUNCTION(0x40CD2F, sub_0040CD2F);

// 0x40CE6B move_collider_end_step: the step's report, then the next step or
// the return to the move's caller.
void sub_0040CE6B() {
    LiftedFrame f = lifted_enter_fragment(0x40CE6B);
    end_step(f, guest());
}
LIFTED_FUNCTION(0x40CE6B, sub_0040CE6B);
