// fwrite and write run in place (write_calls.h) against the same calls made
// through the routines, over the real file bridges: every effect the guest
// can see must be the same both ways.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "game/app/tests/app_fixture.h"
#include "game/crt/crt.h"
#include "game/crt/write_calls.h"
#include "platform/files/host_beneath.h"
#include "runtime/cpu/bridges.h"
#include "tests/stand_ins.h"

namespace {

// What the caller holds after the call besides the registers.
struct Seen {
    uint32_t kind, a, b, carry, current_va;
};
Seen seen;

// Callers that make the calls in place: fwrite (eax buffer, edx size, ebx
// count, ecx stream) and write (eax handle, edx buffer, ebx count).
void sub_E0000400() {
    LiftedFrame f = lifted_enter(0xE0000400);
    GuestContext& g = guest();
    crt_fwrite_call(f, 0xE0000410, g.eax, g.edx, g.ebx, g.ecx);
    seen = {f.flags_kind, f.flags_a, f.flags_b, f.flags_carry, g.current_va};
    lifted_return(f);
}
LIFTED_FUNCTION(0xE0000400, sub_E0000400);

void sub_E0000500() {
    LiftedFrame f = lifted_enter(0xE0000500);
    GuestContext& g = guest();
    crt_write_call(f, 0xE0000510, g.eax, g.edx, g.ebx);
    seen = {f.flags_kind, f.flags_a, f.flags_b, f.flags_carry, g.current_va};
    lifted_return(f);
}
LIFTED_FUNCTION(0xE0000500, sub_E0000500);

// Stand-ins that run the routines themselves: the calls are then made.
void called_fwrite() { sub_004779A2(); }
void called_write() { sub_0045C933(); }

inline constexpr uint32_t NAME = NAMES, MODE = NAMES + 0x100, DATA = NAMES + 0x200;
inline constexpr uint32_t WINDOW = 0x800;  // guest stack bytes below the call's esp
inline constexpr uint32_t PLANTED_FLAGS = 0x8D5;
inline constexpr uint32_t ERROR_INVALID_HANDLE_ = 6, ERROR_DISK_FULL_ = 112, UNTOUCHED_ERROR = 0xABCD;

struct Outcome {
    GuestCall r;
    Seen seen;
    uint32_t last_error;
    uint32_t stream_flags;
    std::vector<uint8_t> window;
};

struct Case {
    const char* what;
    const char* mode;
    std::string bytes;  // the second call's; the first writes a 3-byte pixel
    uint32_t size, count;
    long long full_after;  // -1: the disk never fills
    bool close_system_handle;
    bool low_level;        // write on the stream's handle in place of fwrite
    uint32_t handle;       // low level: 0 for the stream's, else this one
    // Expected apart from the code.
    uint32_t eax;
    uint32_t error;
    std::string file;
    bool stream_error = false;  // the stream's error flag after the second call
};

class WriteCalls : public AppTest {
  protected:
    void SetUp() override {
        AppTest::SetUp();
        use_read_root();
        put_guest_string(NAME, "SHOT.BIN");
    }
    void TearDown() override {
        fail_writes_after_for_tests(0, 0);
        AppTest::TearDown();
    }

    // The file's bytes, and the file removed for the next run.
    std::string take_file() {
        for (const auto& e : std::filesystem::recursive_directory_iterator(root / "sandbox"))
            if (e.path().filename() == "SHOT.BIN") {
                std::string bytes;
                {
                    std::ifstream in(e.path(), std::ios::binary);
                    bytes.assign(std::istreambuf_iterator<char>(in), {});
                }
                std::filesystem::remove(e.path());
                return bytes;
            }
        return "<missing>";
    }

    // One call of a case, the window below esp planted first.
    Outcome call(uint32_t va, const GuestCall& c, uint32_t stream) {
        const uint32_t esp = guest().esp;
        for (uint32_t i = 0; i < WINDOW; ++i) write_u8(esp - WINDOW + i, static_cast<uint8_t>(0xA5 ^ i));
        guest().last_error = UNTOUCHED_ERROR;
        seen = {};
        Outcome o;
        o.r = call_lifted(va, c);
        o.seen = seen;
        o.last_error = guest().last_error;
        o.stream_flags = read_u32(stream + STREAM_FLAG);
        o.window.assign(guest_ptr(esp - WINDOW), guest_ptr(esp));
        return o;
    }

    // The case's two calls and the file they leave.
    std::pair<std::vector<Outcome>, std::string> run(const Case& k) {
        put_guest_string(MODE, k.mode);
        const uint32_t stream = call_lifted(CRT_FOPEN, {.eax = NAME, .edx = MODE}).eax;
        EXPECT_NE(stream, 0u) << k.what;
        const uint32_t handle = read_u32(stream + STREAM_HANDLE);
        const uint32_t os = read_u32(crt_process_data() + PROC_FILES + 8 * handle);
        std::vector<Outcome> out;
        write_u8(DATA, 0x10), write_u8(DATA + 1, 0x20), write_u8(DATA + 2, 0x30);
        const GuestCall pixel{.eax = DATA, .edx = 3, .ebx = 1, .ecx = stream, .esi = 0x51, .edi = 0xD1, .ebp = 0xB9,
                              .eflags = PLANTED_FLAGS};
        out.push_back(call(0xE0000400, pixel, stream));
        if (k.full_after >= 0) fail_writes_after_for_tests(k.full_after, ENOSPC);
        if (k.close_system_handle) {
            GuestContext& g = guest();
            const uint32_t esp = g.esp;
            g.esp -= 8;
            write_u32(g.esp + 4, os);
            imp_CloseHandle();
            g.esp = esp;
        }
        for (uint32_t i = 0; i < k.bytes.size(); ++i) write_u8(DATA + 0x10 + i, static_cast<uint8_t>(k.bytes[i]));
        GuestCall second{.eax = DATA + 0x10, .edx = k.size, .ebx = k.count, .ecx = stream, .esi = 0x52, .edi = 0xD2,
                         .ebp = 0xBA, .eflags = PLANTED_FLAGS};
        if (k.low_level) second = {.eax = k.handle ? k.handle : handle, .edx = DATA + 0x10, .ebx = k.size, .ecx = 0xC3,
                                   .esi = 0x52, .edi = 0xD2, .ebp = 0xBA, .eflags = PLANTED_FLAGS};
        out.push_back(call(k.low_level ? 0xE0000500 : 0xE0000400, second, stream));
        fail_writes_after_for_tests(0, 0);
        call_lifted(CRT_FCLOSE, {.eax = stream});
        return {out, take_file()};
    }
};

TEST_F(WriteCalls, InPlaceCallsLeaveWhatTheCallsLeave) {
    const std::string pixel("\x10\x20\x30", 3);
    const std::string block(100, 'q');
    const Case cases[] = {
        {"binary", "wb", "\x01\x02\x03\x04\x05\x06", 3, 2, -1, false, false, 0, 2, UNTOUCHED_ERROR,
         pixel + "\x01\x02\x03\x04\x05\x06"},
        {"text LF", "wt", "a\nbc\n", 1, 5, -1, false, false, 0, 5, UNTOUCHED_ERROR, pixel + "a\r\nbc\r\n"},
        {"low-level text", "wt", "\n\n", 2, 0, -1, false, true, 0, 2, UNTOUCHED_ERROR, pixel + "\r\n\r\n"},
        {"closed system handle", "wb", "xyz", 1, 3, -1, true, false, 0, 0, ERROR_INVALID_HANDLE_, pixel, true},
        {"no such runtime handle", "wb", "xyz", 3, 0, -1, false, true, 40, 0xFFFFFFFF, UNTOUCHED_ERROR, pixel},
        // The gathered pixel goes out before the long block: either finds
        // the disk full, and a new file whose write failed is not kept.
        {"disk full", "wb", block, 1, 100, 0, false, false, 0, 0, ERROR_DISK_FULL_, "<missing>", true},
        {"disk full after the pixel", "wb", block, 4, 25, 3, false, false, 0, 0, ERROR_DISK_FULL_, "<missing>", true},
        // 2 x 0x80000001 bytes is no count that write can take (in 32 bits
        // it would be 2): nothing is written, and no error is set.
        {"size x count past 32 bits", "wb", "xyz", 2, 0x80000001, -1, false, false, 0, 0, UNTOUCHED_ERROR, pixel},
        // Totals over 0x7FFFFFFF that fit 32 bits are refused the same way.
        {"size x count of 2^31", "wb", "xyz", 1, 0x80000000, -1, false, false, 0, 0, UNTOUCHED_ERROR, pixel},
        {"size x count of 2^32 - 2", "wb", "xyz", 2, 0x7FFFFFFF, -1, false, false, 0, 0, UNTOUCHED_ERROR, pixel},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const auto [in_place, in_place_file] = run(k);
        std::pair<std::vector<Outcome>, std::string> called;
        {
            const StandIn fwrite_called(crt_fwrite, called_fwrite);
            const StandIn write_called(crt_write, called_write);
            called = run(k);
        }
        ASSERT_EQ(in_place.size(), 2u);
        ASSERT_EQ(called.first.size(), 2u);
        for (size_t i = 0; i < 2; ++i) {
            SCOPED_TRACE(i == 0 ? "pixel" : "second call");
            const Outcome &a = in_place[i], &b = called.first[i];
            EXPECT_EQ(a.r.eax, b.r.eax);
            EXPECT_EQ(a.r.edx, b.r.edx);
            EXPECT_EQ(a.r.ebx, b.r.ebx);
            EXPECT_EQ(a.r.ecx, b.r.ecx);
            EXPECT_EQ(a.r.esi, b.r.esi);
            EXPECT_EQ(a.r.edi, b.r.edi);
            EXPECT_EQ(a.r.ebp, b.r.ebp);
            EXPECT_EQ(a.r.esp, b.r.esp);
            EXPECT_EQ(a.r.esp, a.r.call_esp);
            EXPECT_EQ(a.seen.kind, b.seen.kind);
            EXPECT_EQ(a.seen.a, b.seen.a);
            EXPECT_EQ(a.seen.b, b.seen.b);
            EXPECT_EQ(a.seen.carry, b.seen.carry);
            EXPECT_EQ(a.seen.current_va, b.seen.current_va);
            EXPECT_EQ(a.seen.current_va, i == 0 || !k.low_level ? 0xE0000400u : 0xE0000500u);
            EXPECT_EQ(a.last_error, b.last_error);
            EXPECT_EQ(a.stream_flags, b.stream_flags);
            EXPECT_TRUE(a.window == b.window) << "the guest stack below esp differs";
        }
        // Apart from the code: the pixel went out whole, the second call
        // answers what it should, and the file holds what went out.
        EXPECT_EQ(in_place[0].r.eax, 1u);
        EXPECT_EQ(in_place[0].seen.kind, FLAGS_WORD);  // a write through the bridge hands the flags on
        EXPECT_EQ(in_place[0].seen.a, PLANTED_FLAGS);
        EXPECT_EQ(in_place[1].r.eax, k.eax);
        EXPECT_EQ(in_place[1].last_error, k.error);
        EXPECT_EQ((in_place[1].stream_flags & STREAM_ERR) != 0, k.stream_error);
        EXPECT_EQ(in_place[1].r.edx, k.low_level ? DATA + 0x10 : k.size);
        EXPECT_EQ(in_place_file, k.file);
        EXPECT_EQ(called.second, k.file);
    }
}

}  // namespace
