#include <gtest/gtest.h>

#include "gpu/front/tests/fatal_folder.h"
#include "gpu/ops/tests/direct_fixture.h"
#include "gpu/renderer_mode.h"
#include "gpu/replacements/replacement_table.h"
#include "runtime/guest_memory.h"
#include "runtime/replacements.h"
#include "runtime/x86_routines.h"

namespace {

using Replacements = DirectTest;

TEST_F(Replacements, SoftwareModeInstallsNothingDirectModeRefusesASecondInstall) {
    replacements_clear();
    SDL_setenv_unsafe("TS_RENDERER", "software", 1);
    renderer_mode_reset_for_tests();
    install_replacements();
    for (const GpuReplacementRow& row : gpu_replacement_table) EXPECT_FALSE(replacement_dispatch(row.va));
    SDL_setenv_unsafe("TS_RENDERER", "direct", 1);
    renderer_mode_reset_for_tests();
    FatalFolder folder;
    EXPECT_DEATH(
        {
            install_replacements();
            install_replacements();
        },
        "cannot install the replacement of 00401935");
}

TEST_F(Replacements, FillLeavesTheRegistersOfTheGamesMemset) {
    start();
    make_dib(DIB_A);
    const struct {
        uint32_t offset, count, flags;
    } cases[] = {{4 * 5 + 2, 6, 0x46}, {0, 6, 0x46}, {0, 14, 0x46}, {2, 8, 0x46}};
    for (const auto& c : cases) {
        GuestContext& g = guest();
        const uint32_t esp = g.esp = 0x200000 - 64;
        write_u32(esp, 0xDEAD0000);
        g.eax = DIB_A + c.offset;
        g.edx = 0xAB;
        g.ebx = c.count;
        replace_fill();
        EXPECT_EQ(g.esp, esp + 4);
        EXPECT_EQ(g.eax, DIB_A + c.offset);
        EXPECT_EQ(g.edx, 0xABABABABu);
        EXPECT_EQ(g.flags_kind, uint32_t(FLAGS_WORD));
        EXPECT_EQ(g.flags_a, c.flags) << c.offset << " " << c.count;
    }
    const std::vector<uint16_t> a = read_guest_pixels(DIB_A);
    EXPECT_EQ(a[11], 0xABAB);
    EXPECT_EQ(a[13], 0xABAB);
    EXPECT_EQ(a[14], 0);
}

TEST_F(Replacements, GuestCallsMustBalanceTheStack) {
    start();
    FatalFolder folder;
    guest().esp = 0x200000 - 64;
    EXPECT_DEATH(call_guest(0xE1234560, 0x401000), "missing guest function e1234560");
}

}  // namespace
