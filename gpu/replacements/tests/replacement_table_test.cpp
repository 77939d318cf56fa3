#include <gtest/gtest.h>

#include <cstring>
#include <vector>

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

namespace {

// Stand-ins for the guest functions the replacements call (the game is not
// in this test program): each records its address and return address.
struct SeenCall {
    uint32_t va, return_address;
    bool operator==(const SeenCall&) const = default;
};
std::vector<SeenCall> seen;
uint32_t clip_result = 1;
int32_t clipped[4] = {};  // what the clipper leaves in x0, y0, x1, y1

template <uint32_t VA>
void recording() {
    GuestContext& g = guest();
    seen.push_back({VA, read_u32(g.esp)});
    if (VA == 0x455358) g.eax = g.eax == 7 ? 0x1234 : 0;  // node_from_handle
    if (VA == 0x46569C) {                                // draw_line_core
        write_i32(g.eax, clipped[0]);
        write_i32(g.edx, clipped[1]);
        write_i32(g.ebx, clipped[2]);
        write_i32(g.ecx, clipped[3]);
        g.eax = clip_result;
    }
    g.esp += 4;
}
void pops_too_much() { guest().esp += 8; }

[[maybe_unused]] const int stand_ins = (lifted_register(0x455358, recording<0x455358>),
                                        lifted_register(0x47E700, recording<0x47E700>),
                                        lifted_register(0x4610E8, recording<0x4610E8>),
                                        lifted_register(0x46569C, recording<0x46569C>),
                                        lifted_register(0xE1000000, recording<0xE1000000>),
                                        lifted_register(0xE2000000, pops_too_much), 0);

class FrameReplacement : public DirectTest {
  protected:
    void SetUp() override {
        DirectTest::SetUp();
        if (IsSkipped()) return;
        commit(0x4A0000, 0x10000);
        commit(0x680000, 0x10000);
        seen.clear();
        write_u32(0x661EE8, 0x5000);  // scene root
        write_u32(0x4AC8D0, 0xB0B0);  // second draw-list routine
        write_u32(0x4AC8CC, 0xA0A0);
    }
    // Calls a replacement as a guest call from 0xC0DE would.
    uint32_t enter(LiftedFn replacement, uint32_t eax, uint32_t edx) {
        GuestContext& g = guest();
        g.esp = 0x200000;
        write_u32(g.esp, 0xC0DE);
        g.eax = eax;
        g.edx = edx;
        replacement();
        return g.esp;
    }
};

TEST_F(FrameReplacement, CollectorAndNormalFramesReturnAsTheGamesRoutine) {
    write_u8(0x4AC8C8, 1);  // collector
    write_u32(0x4AA704, 0xE1000000);
    write_u32(0x6808E4, 9);
    EXPECT_EQ(enter(replace_scene_render_a, 0x77, 0x88), 0x200004u);
    EXPECT_EQ(guest().eax, 0x4731B8u);
    EXPECT_EQ(guest().edx, 0x88u);
    EXPECT_EQ(read_u32(0x4AC8CC), 0x473014u);
    EXPECT_EQ(read_u32(0x4AC8D0), 0x4731B8u);
    EXPECT_EQ(read_u32(0x6808E4), 0u);  // the collector found nothing
    EXPECT_EQ(seen, (std::vector<SeenCall>{{0x47E700, 0x45934C}, {0xE1000000, 0x45935B}, {0x4610E8, 0x459360}}));

    seen.clear();
    write_u8(0x4AC8C8, 0);
    write_u32(0x4AC8D0, 0xB0B0);
    write_u32(0x4AA704, 0);  // no hook
    EXPECT_EQ(enter(replace_scene_render_a, 0x77, 0x88), 0x200004u);
    EXPECT_EQ(guest().eax, 0x77u);
    EXPECT_EQ(read_u32(0x4AC8D0), 0xB0B0u);
    EXPECT_EQ(seen, (std::vector<SeenCall>{{0x47E700, 0x459384}, {0x4610E8, 0x459398}}));
}

TEST_F(FrameReplacement, FromAHandleNamingNoNodeMakesNoScenePass) {
    write_u8(0x4AC8C8, 0);
    write_u32(0x4AA704, 0xE1000000);
    EXPECT_EQ(enter(replace_scene_render_b, 7, 0x99), 0x200004u);
    EXPECT_EQ(guest().eax, 0x99u);
    EXPECT_EQ(seen, (std::vector<SeenCall>{{0x455358, 0x4593AA}, {0x47E700, 0x4593FF}, {0xE1000000, 0x45940E},
                                           {0x4610E8, 0x459413}}));
    seen.clear();
    EXPECT_EQ(enter(replace_scene_render_b, 8, 0x99), 0x200004u);
    EXPECT_EQ(guest().eax, 0x99u);
    EXPECT_EQ(read_u32(0x4AC8D0), 0xB0B0u);
    EXPECT_EQ(seen, (std::vector<SeenCall>{{0x455358, 0x4593AA}, {0xE1000000, 0x45940E}, {0x4610E8, 0x459413}}));
}

TEST_F(FrameReplacement, UnbalancedGuestCallsStop) {
    FatalFolder folder;
    guest().esp = 0x200000;
    EXPECT_DEATH(call_guest(0xE2000000, 0x401000), "guest call e2000000 unbalanced stack");
}

class LineReplacement : public DirectTest {
  protected:
    // draw_line(eax target, edx x0, ebx y0, ecx x1, [esp+4] y1, [esp+8] colour).
    uint32_t draw(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
        GuestContext& g = guest();
        g.esp = 0x200000;
        write_u32(g.esp, 0xC0DE);
        write_i32(g.esp + 4, y1);
        write_u32(g.esp + 8, 0xF800);
        g.eax = DIB_A;
        g.edx = uint32_t(x0);
        g.ebx = uint32_t(y0);
        g.ecx = uint32_t(x1);
        replace_line_draw();
        return g.esp;
    }
};

TEST_F(LineReplacement, DrawsClipsAndLeavesTheSwappedEndInTheCallersSlot) {
    start();
    make_dib(DIB_A);
    commit(0x4A0000, 0x10000);
    write_u32(0x661EBC, 640);
    write_u32(0x661EC8, 480);
    clip_result = 1;
    const int32_t right_to_left[4] = {30, 10, 20, 12};
    std::memcpy(clipped, right_to_left, sizeof clipped);
    EXPECT_EQ(draw(30, 10, 20, 12), 0x20000Cu);
    EXPECT_EQ(read_i32(0x200004), 10);  // y0 in the y1 slot
    EXPECT_EQ(renderer_front().lines, 1u);
    const std::vector<uint16_t> picture = read_guest_pixels(DIB_A);
    EXPECT_EQ(picture[10 * 640 + 30], 0xF800);
    EXPECT_EQ(picture[12 * 640 + 20], 0xF800);
    clip_result = 0;
    EXPECT_EQ(draw(5, 5, 6, 6), 0x20000Cu);
    EXPECT_EQ(renderer_front().lines, 1u);
    FatalFolder folder;
    clip_result = 1;
    write_u32(0x661EBC, 320);
    EXPECT_DEATH(draw(5, 5, 6, 6), "line viewport differs from destination");
}

}  // namespace
