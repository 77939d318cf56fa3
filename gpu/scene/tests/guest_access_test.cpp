// Guarded reads and writes of guest memory: the arena bound, commitment run
// by run, the per-thread cache and the surface registry's classification.
#include <gtest/gtest.h>
#include <SDL3/SDL.h>

#include <cstring>
#include <filesystem>

#include "gpu/scene/guest_access.h"
#include "gpu/surface_registry.h"
#include "runtime/cpu/guest_context.h"
#include "runtime/memory/arena.h"
#include "runtime/memory/guest_memory.h"
#include "tests/guest_fixture.h"
#include "tests/test_temp.h"

namespace {

// The fatal path leaves its report in the working folder: the run's own.
template <typename F>
void in_temp(F f) {
    std::filesystem::current_path(test_temp_root());
    f();
}

constexpr uint32_t AREA = 0x2000000;

class GuardedAccess : public GuestTest {
  protected:
    void SetUp() override {
        GuestTest::SetUp();
        SDL_setenv_unsafe("TS_QUIET", "1", 1);
        clear_surface_registry();
        test_temp_root();  // made here, so that this process removes it, not a death test's child
    }
    void TearDown() override {
        end_commit_cache();
        clear_surface_registry();
        GuestTest::TearDown();
    }
};

TEST_F(GuardedAccess, ReadsStopAtTheFirstUncommittedPage) {
    arena_commit(AREA, 0x1000);
    for (uint32_t i = 0; i < 4; ++i) write_u8(AREA + 0xFFC + i, static_cast<uint8_t>(0xA0 + i));
    uint8_t out[8];
    std::memset(out, 0xEE, sizeof out);
    EXPECT_TRUE(read_guest_memory(0, AREA + 0xFFC, out, 4));
    EXPECT_EQ(out[3], 0xA3);
    std::memset(out, 0xEE, sizeof out);
    EXPECT_FALSE(read_guest_memory(0, AREA + 0xFFC, out, 8));
    EXPECT_EQ(out[0], 0xA0);  // the committed part is copied
    EXPECT_EQ(out[3], 0xA3);
    EXPECT_EQ(out[4], 0xEE);  // the rest untouched

    // Two separate commits of adjacent pages read as one run.
    arena_commit(AREA + 0x1000, 0x1000);
    write_u8(AREA + 0x1003, 0x5A);
    EXPECT_TRUE(read_guest_memory(0, AREA + 0xFFC, out, 8));
    EXPECT_EQ(out[7], 0x5A);

    // Zero length: up to the arena end true, past it false.
    EXPECT_TRUE(read_guest_memory(0, 0x31000000, out, 0));
    EXPECT_TRUE(read_guest_memory(0, 0x20000000, out, 0));  // uncommitted, nothing to read
    EXPECT_FALSE(read_guest_memory(0, 0x31000001, out, 0));
    EXPECT_FALSE(read_guest_memory(0, 0x30FFFFFF, out, 2));
}

TEST_F(GuardedAccess, TheCacheKeepsOneCommittedRunPerThread) {
    arena_commit(AREA, 0x3000);
    arena_commit(AREA + 0x10000, 0x1000);
    GuestContext& g = guest();
    uint8_t out[16];
    EXPECT_TRUE(read_guest_memory(0, AREA + 0x10, out, 4));  // off: nothing cached
    EXPECT_EQ(g.commit_cache_enabled, 0u);
    EXPECT_EQ(g.commit_cache_end, 0u);

    begin_commit_cache();
    EXPECT_EQ(g.commit_cache_enabled, 1u);
    EXPECT_EQ(g.commit_cache_end, 0u);
    EXPECT_TRUE(read_guest_memory(0, AREA + 0x1010, out, 4));
    EXPECT_EQ(g.commit_cache_start, AREA + 0x1000);  // the page of the address, to the run's end
    EXPECT_EQ(g.commit_cache_end, AREA + 0x3000);
    // A second read inside the run leaves the cache as it was.
    EXPECT_TRUE(read_guest_memory(0, AREA + 0x2000, out, 16));
    EXPECT_EQ(g.commit_cache_start, AREA + 0x1000);
    EXPECT_EQ(g.commit_cache_end, AREA + 0x3000);
    // Outside it the run is replaced.
    EXPECT_TRUE(read_guest_memory(0, AREA + 0x10004, out, 4));
    EXPECT_EQ(g.commit_cache_start, AREA + 0x10000);
    EXPECT_EQ(g.commit_cache_end, AREA + 0x11000);
    EXPECT_FALSE(read_guest_memory(0, AREA + 0x5000, out, 4));

    // A nested end leaves the cache off for the outer scope; reads still work.
    begin_commit_cache();
    EXPECT_EQ(g.commit_cache_end, 0u);
    end_commit_cache();
    EXPECT_EQ(g.commit_cache_enabled, 0u);
    EXPECT_TRUE(read_guest_memory(0, AREA + 0x10, out, 4));
    EXPECT_EQ(g.commit_cache_end, 0u);
}

TEST_F(GuardedAccess, WritesAreBoundToTheArena) {
    arena_commit(0x30FFF000, 0x1000);
    const uint8_t bytes[4] = {1, 2, 3, 4};
    write_guest_metadata(0x47B7E0, 0x30FFFFFC, bytes, 4);
    EXPECT_EQ(read_u32(0x30FFFFFC), 0x04030201u);
    write_ui_metadata(0x30FFFFF0, bytes, 2);
    EXPECT_EQ(read_u16(0x30FFFFF0), 0x0201u);
    EXPECT_DEATH(in_temp([&] { write_guest_metadata(0x47B7E0, 0x30FFFFFD, bytes, 4); }),
                 "metadata write at 30fffffd leaves the guest arena");
}

TEST_F(GuardedAccess, WatchedSurfacesStopTheAccessWithTheCaller) {
    arena_commit(AREA, 0x2000);
    const uint64_t id = surface_register({AREA + 0x1000, 0x800, 32, 32, 64, 0, 1});
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(surface_set_watch(id, 1));
    uint8_t out[8];
    EXPECT_TRUE(read_guest_memory(0, AREA, out, 8));  // beside the surface
    EXPECT_DEATH(in_temp([&] { read_guest_memory(0, AREA + 0xFFC, out, 8); }),
                 "unclassified CPU read at 00459320: 02000ffc \\+ 8, surface");
    EXPECT_DEATH(in_temp([&] { read_guest_memory(0x4610E8, AREA + 0x1000, out, 1); }),
                 "unclassified CPU read at 004610e8");
    const uint8_t b = 1;
    EXPECT_DEATH(in_temp([&] { write_ui_metadata(AREA + 0x1004, &b, 1); }),
                 "unclassified CPU write at 00401935: 02001004 \\+ 1");
}

}  // namespace
