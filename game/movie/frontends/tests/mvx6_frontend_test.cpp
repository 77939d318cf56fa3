// The MVX6 front end: the colour-table depth for every case of the display
// layout, the frame block from the pool, the close and the swap.
#include <gtest/gtest.h>

#include <string>

#include "game/crt/crt.h"
#include "game/movie/frontends/frontends.h"
#include "game/movie/player/player.h"
#include "game/platform/platform.h"
#include "game/system/system_globals.h"
#include "tests/guest_fixture.h"
#include "tests/stand_ins.h"

namespace {

constexpr uint32_t POOL_MEMORY = 0x1000000;
// The builders' names in the order they ran, each followed by a space.
std::string built;

class Mvx6Frontend : public GuestTest {
  protected:
    void SetUp() override {
        GuestTest::SetUp();
        commit(0x49D000, 0x1000), commit(0x60C000, 0x1000), commit(POOL_MEMORY, 0xC0000);
        commit(application_pool.va & ~0xFFFu, 0x1000);
        scratch();
        pool = TEST_SCRATCH;
        application_pool.set(pool);
        set_pool(0x172000);
        built.clear();
    }
    // Empties the pool by moving its top back to the base, and gives it a new size. Blocks taken
    // earlier are simply forgotten.
    void set_pool(uint32_t size) {
        write_u32(pool, POOL_MEMORY);
        write_u32(pool + 4, POOL_MEMORY);
        write_u32(pool + 8, size);
    }
    // One init with the builders recorded; answers eax.
    uint32_t init() {
        const StandIn s565(mvx6_init_rgb565, [] { built += "565 "; stand_in_return(); });
        const StandIn s555(mvx6_init_rgb555, [] { built += "555 "; stand_in_return(); });
        const GuestCall c{.eax = 9, .edx = 1, .ebx = 2, .ecx = 3, .esi = 4, .edi = 5, .ebp = 6};
        const GuestCall r = call_lifted(0x42678C, c);
        expect_registers_kept(c, r, CHANGES_EAX);
        return r.eax;
    }
    uint32_t pool = 0;
};

TEST_F(Mvx6Frontend, TablesFollowTheDisplayLayout) {
    struct Case {
        uint32_t depth, format;
        const char* builds;
        uint32_t depth_after;
    };
    // Depth 0 forces a rebuild, and then any nonzero format picks 555. A table that is already
    // built is replaced only for 15 with format 0 or 16 with format 1, so format 2 leaves both
    // alone, as do depths such as 7 and 17.
    for (const Case k : {Case{0, 0, "565 ", 16}, Case{0, 1, "555 ", 15}, Case{16, 0, "", 16}, Case{15, 1, "", 15},
                         Case{16, 1, "555 ", 15}, Case{15, 0, "565 ", 16}, Case{16, 2, "", 16}, Case{15, 2, "", 15},
                         Case{0, 2, "555 ", 15}, Case{7, 0, "", 7}, Case{7, 1, "", 7}, Case{17, 0, "", 17},
                         Case{17, 1, "", 17}, Case{1, 1, "", 1}}) {
        // No case closes its block, and two blocks of 0xBE004 bytes do not fit in 0x172000, so
        // each case needs an emptied pool for the init to answer 1.
        set_pool(0x172000);
        built.clear();
        mvx6_table_depth.set(k.depth);
        palette_format_flag.set(k.format);
        EXPECT_EQ(init(), 1u);
        EXPECT_EQ(built, k.builds) << k.depth << "/" << k.format;
        EXPECT_EQ(mvx6_table_depth.get(), k.depth_after) << k.depth << "/" << k.format;
    }
    // 16/1 then 15/0 in a row: each rebuild records its depth for the next
    mvx6_table_depth.set(16);
    palette_format_flag.set(1);
    built.clear();
    // The last case's block still fills the pool, so these inits get no frames. The builders run
    // before the pool is asked, which is why their order and depth can be checked all the same.
    init();
    palette_format_flag.set(0);
    init();
    EXPECT_EQ(built, "555 565 ");
    EXPECT_EQ(mvx6_table_depth.get(), 16u);
}

TEST_F(Mvx6Frontend, FrameBlockFromThePool) {
    mvx6_table_depth.set(16);
    palette_format_flag.set(0);
    EXPECT_EQ(init(), 1u);
    EXPECT_EQ(mvx6_pool_block.get(), POOL_MEMORY);
    EXPECT_EQ(movie_frame_current.get(), POOL_MEMORY);
    EXPECT_EQ(movie_frame_previous.get(), POOL_MEMORY + 0x5F000);
    // Two frames of 0x5F000 bytes make 0xBE000, and the pool adds 4 bytes for the block.
    EXPECT_EQ(read_u32(pool + 4), POOL_MEMORY + 0xBE004);
    // close right after: the top goes back and eax = 1
    const GuestCall c{.eax = 9, .edx = 1, .ebx = 2, .ecx = 3, .esi = 4, .edi = 5, .ebp = 6};
    GuestCall r = call_lifted(0x42687B, c);
    EXPECT_EQ(r.eax, 1u);
    expect_registers_kept(c, r, CHANGES_EAX);
    EXPECT_EQ(read_u32(pool + 4), POOL_MEMORY);
    EXPECT_EQ(mvx6_pool_block.get(), POOL_MEMORY);

    // exactly 0xBE004 free fills the pool; one byte less fails with the
    // pointers as they were, a rebuild made first standing
    set_pool(0xBE004);
    EXPECT_EQ(init(), 1u);
    EXPECT_EQ(read_u32(pool + 4), POOL_MEMORY + 0xBE004);
    set_pool(0xBE003);
    movie_frame_current.set(0x111), movie_frame_previous.set(0x222);
    // Depth 0 makes this init rebuild before its allocation fails.
    mvx6_table_depth.set(0);
    built.clear();
    EXPECT_EQ(init(), 0u);
    // The pool's answer is stored before it is tested, so the block becomes 0, while the frame
    // pointers are set only on success and keep their marks.
    EXPECT_EQ(mvx6_pool_block.get(), 0u);
    EXPECT_EQ(movie_frame_current.get(), 0x111u);
    EXPECT_EQ(movie_frame_previous.get(), 0x222u);
    EXPECT_EQ(built, "565 ");
    EXPECT_EQ(mvx6_table_depth.get(), 16u);
    EXPECT_EQ(read_u32(pool + 4), POOL_MEMORY);
}

TEST_F(Mvx6Frontend, CloseOfABlockNotOnTopIsRefused) {
    const StandIn quiet(crt_printf, [] { stand_in_return(); });  // the release's message
    mvx6_table_depth.set(16);
    palette_format_flag.set(0);
    init();
    // The pool gives back its top block first. These 16 bytes now lie above the frames, so the
    // release refuses, the close passes its 0 on in eax and the top must not move.
    call_lifted(0x43B111, {.eax = pool, .edx = 16});  // something taken after the frames
    const uint32_t top = read_u32(pool + 4);
    EXPECT_EQ(call_lifted(0x42687B, {}).eax, 0u);
    EXPECT_EQ(read_u32(pool + 4), top);
}

TEST_F(Mvx6Frontend, SwapTwiceRestores) {
    movie_frame_current.set(0x111), movie_frame_previous.set(0x222);
    const GuestCall c{.eax = 9, .edx = 1, .ebx = 2, .ecx = 3, .esi = 4, .edi = 5, .ebp = 6};
    GuestCall r = call_lifted(0x426C0B, c);
    expect_registers_kept(c, r, CHANGES_EAX);
    // The swap holds the old current frame in eax and leaves it there, so the answer is the frame
    // that has just become previous.
    EXPECT_EQ(r.eax, 0x111u);
    EXPECT_EQ(movie_frame_current.get(), 0x222u);
    EXPECT_EQ(movie_frame_previous.get(), 0x111u);
    call_lifted(0x426C0B, {});
    EXPECT_EQ(movie_frame_current.get(), 0x111u);
    EXPECT_EQ(movie_frame_previous.get(), 0x222u);
}

}  // namespace
