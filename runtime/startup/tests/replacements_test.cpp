/*
 * Checks how replacements for lifted guest functions are installed, run and bypassed. Two small
 * lifted bodies and their replacements each note a number when they run, so the order array shows
 * which code ran and in what sequence. The registry and the notes are shared by all tests, so the
 * fixture resets both before each one.
 */
#include <gtest/gtest.h>
#include <SDL3/SDL.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "gpu/renderer_mode.h"
#include "runtime/cpu/lifted.h"
#include "runtime/startup/fatal.h"
#include "runtime/startup/replacements.h"
#include "tests/guest_fixture.h"
#include "tests/test_temp.h"

namespace {

// At most eight notes fit between two resets of order_count; the longest sequence here is three.
int order[8];
int order_count;
void note(int v) { order[order_count++] = v; }

// Stand-ins for two replaceable guest functions: the memset (0x45FD36) calls
// the blit (0x401935).
void sub_00401935() {
    LiftedFrame f = lifted_enter(0x401935);
    note(1);
    lifted_return(f);
}
LIFTED_REPLACEABLE(0x401935, sub_00401935);

void sub_0045FD36() {
    LiftedFrame f = lifted_enter(0x45FD36);
    note(2);
    // 0x45FD3B is the return address, five bytes past the function's start. A nonzero result
    // leaves at once, without lifted_return.
    if (call_direct(f, 0x45FD3B, lookup_lifted_function(0x401935))) return;
    lifted_return(f);
}
LIFTED_REPLACEABLE(0x45FD36, sub_0045FD36);

void blit_replacement() {
    LiftedFrame f = lifted_enter(0x401935);
    note(10);
    lifted_return(f);
}
// Opens no frame of its own: the original body it runs does the enter and return for this call,
// which keeps esp balanced.
void memset_by_reference() {
    note(20);
    reference_call(original_body_for(0x45FD36));
}
void other() {}

}  // namespace

class ReplacementTest : public GuestTest {
  protected:
    void SetUp() override {
        GuestTest::SetUp();
        replacements_clear();
        order_count = 0;
    }
    void TearDown() override {
        // A replacement left installed would make a later install at the same address return 0.
        replacements_clear();
        GuestTest::TearDown();
    }
};

TEST_F(ReplacementTest, OwnBodies) {
    EXPECT_EQ(original_body_for(0x45FD36), &sub_0045FD36);
    EXPECT_EQ(original_body_for(0x401010), nullptr);
    EXPECT_EQ(original_body_for(0x459320), nullptr);  // replaceable, but not lifted here
}

TEST_F(ReplacementTest, EmptyRegistryRunsBodies) {
    GuestCall c;
    GuestCall r = call_lifted(0x45FD36, c);
    EXPECT_EQ(order_count, 2);
    EXPECT_EQ(order[0], 2);
    EXPECT_EQ(order[1], 1);
    EXPECT_EQ(r.esp, c.esp);
}

TEST_F(ReplacementTest, InstallOnceOnly) {
    EXPECT_EQ(replacement_install(0x401935, blit_replacement), 1);
    EXPECT_EQ(replacement_install(0x401935, other), 0);
    EXPECT_EQ(replacement_install(0, other), 0);
    EXPECT_EQ(replacement_install(0x401936, nullptr), 0);
    GuestCall c;
    call_lifted(0x401935, c);
    ASSERT_EQ(order_count, 1);
    EXPECT_EQ(order[0], 10);  // the first installation stays
}

TEST_F(ReplacementTest, ReferenceCallBypassesNestedReplacements) {
    ASSERT_EQ(replacement_install(0x401935, blit_replacement), 1);
    ASSERT_EQ(replacement_install(0x45FD36, memset_by_reference), 1);
    GuestCall c;
    GuestCall r = call_lifted(0x45FD36, c);
    ASSERT_EQ(order_count, 3);
    // The replacement notes 20, then the memset's body, run by reference, notes 2 and calls the
    // blit.
    EXPECT_EQ(order[0], 20);
    EXPECT_EQ(order[1], 2);
    EXPECT_EQ(order[2], 1);  // the blit's own body, not its replacement
    EXPECT_EQ(r.esp, c.esp);
    EXPECT_EQ(guest().reference_depth, 0);
    // Outside the reference call the replacement runs again.
    order_count = 0;
    call_lifted(0x401935, c);
    EXPECT_EQ(order[0], 10);
}

TEST_F(ReplacementTest, NoInstallInsideAReferenceCall) {
    // Static, so that the lambda needs no capture and can convert to a plain function pointer; -1
    // would show that it never ran.
    static int installed;
    installed = -1;
    reference_call([] {
        installed = replacement_install(0x417E18, other);
    });
    EXPECT_EQ(installed, 0);
    EXPECT_EQ(replacement_dispatch(0x417E18), 0);
}

TEST_F(ReplacementTest, FatalMisuse) {
    SDL_setenv_unsafe("TS_QUIET", "1", 1);
    // Without a handler the runtime stops on its own.
    set_runtime_fatal_handler(nullptr);
    // The death test runs the call in a child process, so this one goes on. The pattern wants
    // FATAL at the start of a line, which rules out the renderer's prefix.
    EXPECT_DEATH(reference_call(nullptr), "(^|\n)FATAL: reference call without an original function\n");
    // Start-up points the runtime's stops at the renderer's fatal path.
    const std::filesystem::path previous = std::filesystem::current_path();
    const std::filesystem::path dir = test_temp_root() / ("replacements-fatal-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // The fatal path writes direct-fatal.txt into the current folder, which the child inherits.
    std::filesystem::current_path(dir);
    set_runtime_fatal_handler(fatal);
    EXPECT_DEATH(reference_call(nullptr), "\\[direct\\] FATAL: reference call without an original function");
    EXPECT_TRUE(std::filesystem::exists(dir / "direct-fatal.txt"));
    EXPECT_DEATH(reference_call([] { replacements_clear(); }),
                 "\\[direct\\] FATAL: replacements cleared inside a reference call");
    set_runtime_fatal_handler(nullptr);
    // Leave the folder before it is removed, or later tests would run in a deleted one.
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(dir);
}
