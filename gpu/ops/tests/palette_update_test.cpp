// The DOS palette pages and palettes from planted palette actors, the fog
// update from guest memory, and the two replacements around them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "gpu/front/renderer_front.h"
#include "gpu/ops/fog_palette.h"
#include "gpu/replacements/replacement_table.h"
#include "runtime/memory/guest_memory.h"
#include "runtime/startup/replacements.h"
#include "tests/guest_fixture.h"

namespace {

// The material page is the 0x8000 bytes that end at KEY, from 0x808000, so it lies clear of the
// three records.
constexpr uint32_t ACTOR = 0x800000, OBJECT = 0x801000, PROJECT = 0x802000, KEY = 0x810000;

struct Seen {
    uint32_t eax, return_address;
};
std::vector<Seen> material_lookups, part_tables, palette_bodies, tag_bodies;

// Answers with KEY in eax and pops the return address, as a guest return would; without the pop
// the caller's stack would end 4 bytes low.
void find_material_value() {
    GuestContext& g = guest();
    material_lookups.push_back({g.eax, read_u32(g.esp)});
    g.eax = KEY;
    g.esp += 4;
}
void apply_part_value_table() {
    GuestContext& g = guest();
    part_tables.push_back({g.eax, read_u32(g.esp)});
    // Spoils eax on purpose, so the tagging test can tell whether the caller's value was kept.
    g.eax = 0xBAD;
    g.esp += 4;
}
void palette_body() {
    palette_bodies.push_back({guest().eax, 0});
    guest().esp += 4;
}
void tag_body() {
    tag_bodies.push_back({guest().eax, 0});
    guest().esp += 4;
}
[[maybe_unused]] const int rows =
    (lifted_register(0x466040, find_material_value), lifted_register(0x41CE67, apply_part_value_table),
     replaceable_register(0x42E8B1, palette_body), replaceable_register(0x41D2CF, tag_body), 0);

// Plants one actor, its linked object, a project and a material page, and empties the front's
// palette maps and update count, which would otherwise carry over between tests. No renderer is
// started.
class PaletteUpdate : public GuestTest {
  protected:
    void SetUp() override {
        GuestTest::SetUp();
        commit(0x4A0000, 0x10000);
        commit(0x5D0000, 0x20000);
        commit(0x620000, 0x50000);
        commit(0x800000, 0x20000);
        RendererFront& f = renderer_front();
        f.dos_palette_pages.clear();
        f.dos_palettes.clear();
        f.dos_palette_updates = 0;
        write_u32(0x661E04, PROJECT);
        write_u32(PROJECT + 0xC0, 7);
        write_u32(PROJECT + 0xC4, 9);
        write_u32(PROJECT + 0xC8, 1);
        write_u32(0x4A0FD4, 3);
        // The two scales to choose from: with the actor's 0x10 flag set the palette takes 111,
        // with it clear 222.
        write_u32(0x6262E8, 111);
        write_u32(0x626300, 222);
        // The value is in the high half and the low half is filler: entry 5 is 0x000FFFFF, which
        // must come out as colour 15.
        for (uint32_t i = 0; i < 8192; ++i) write_u32(KEY - 0x8000 + 4 * i, (i * 3) << 16 | 0xFFFF);
        for (uint32_t i = 0; i < 1024; ++i) write_u8(ACTOR + 0x20 + i, uint8_t(i));
        write_u8(ACTOR + 0x18, 0x10);  // linked
        write_u32(ACTOR + 0x1C, OBJECT);
        // The tint comes from the linked object; the negative value shows that its sign survives.
        write_i32(OBJECT + 0x98, -4);
        write_i32(OBJECT + 0x9C, 5);
        write_i32(OBJECT + 0xA0, 6);
    }
};

TEST_F(PaletteUpdate, FillsThePageOnceAndReplacesThePalette) {
    // A page starts 0x8000 below its key, so this key would put it under address 0. The call is
    // ignored and not counted, as the next one still logs updates=1.
    update_dos_palette(ACTOR, 0x7FFF, 1, 2, 3);
    EXPECT_TRUE(renderer_front().dos_palette_pages.empty());
    capture_stderr_begin();
    update_dos_palette(ACTOR, KEY, 1, 2, 3);
    EXPECT_EQ(capture_stderr_end(),
              "[direct] dos_palette updates=1 pages=1 scale=9 actor_scale=7 lit_project=1 effect_light=0\n");
    const RendererFront& f = renderer_front();
    ASSERT_EQ(f.dos_palette_pages.count(KEY), 1u);
    EXPECT_EQ(f.dos_palette_pages.at(KEY).colours[5], 15);
    const DosPalette& p = f.dos_palettes.at(KEY);
    EXPECT_EQ(p.params.offset[2], 3);
    EXPECT_EQ(p.params.tint[0], -4);
    EXPECT_EQ(p.params.level, 3);
    EXPECT_EQ(p.params.tinted, 1);
    EXPECT_EQ(p.scale, 111);
    EXPECT_EQ(p.data[1023], 0xFF);
    // The second update reuses the page and replaces the rest.
    write_u32(KEY - 0x8000 + 20, 0x12340000);
    write_u8(ACTOR + 0x18, 0);
    capture_stderr_begin();
    update_dos_palette(ACTOR, KEY, 4, 5, 6);
    EXPECT_EQ(capture_stderr_end(), "");
    EXPECT_EQ(f.dos_palette_pages.at(KEY).colours[5], 15);
    EXPECT_EQ(f.dos_palettes.at(KEY).params.offset[0], 4);
    EXPECT_EQ(f.dos_palettes.at(KEY).params.tinted, 0);
    EXPECT_EQ(f.dos_palettes.at(KEY).scale, 222);
    // The line again at 5,000 and 10,000 only.
    capture_stderr_begin();
    // Two updates are already counted, so i equals the running count.
    for (int i = 3; i <= 10000; ++i) update_dos_palette(ACTOR, KEY, 4, 5, 6);
    const std::string out = capture_stderr_end();
    EXPECT_NE(out.find("updates=5000 "), std::string::npos);
    EXPECT_NE(out.find("updates=10000 "), std::string::npos);
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 2);
}

TEST_F(PaletteUpdate, PageFromTheLowestAddresses) {
    commit(0, 0x8000);
    write_u32(20, 0xABCD0000);
    // The lowest usable key: its page starts at address 0, which is read like any other, with
    // entry 5 at byte 20.
    update_dos_palette(ACTOR, 0x8000, 0, 0, 0);
    EXPECT_EQ(renderer_front().dos_palette_pages.at(0x8000).colours[5], 0xABCD);
}

TEST_F(PaletteUpdate, ReplacementLooksTheMaterialUpByTheActorsName) {
    material_lookups.clear();
    palette_bodies.clear();
    GuestContext& g = guest();
    g.esp = 0x200000;
    write_u32(g.esp, 0xC0DE);
    g.eax = ACTOR;
    g.edx = 1;
    replace_palette_update();
    ASSERT_EQ(material_lookups.size(), 1u);
    EXPECT_EQ(material_lookups[0].eax, ACTOR + 8);
    // The replacement calls the lookup as guest code would, with a return address pushed; the key
    // it gets back in eax is the one the palette is stored under.
    EXPECT_EQ(material_lookups[0].return_address, 0x42E8DDu);
    ASSERT_EQ(palette_bodies.size(), 1u);
    EXPECT_EQ(palette_bodies[0].eax, ACTOR);
    EXPECT_EQ(renderer_front().dos_palettes.count(KEY), 1u);
    // Only the outer return address is gone: the lookup's push and pop cancel out, and the body
    // pops the 0xC0DE word.
    EXPECT_EQ(g.esp, 0x200004u);
}

TEST_F(PaletteUpdate, TaggingRunsThePartValueTableFirstKeepingEax) {
    part_tables.clear();
    tag_bodies.clear();
    GuestContext& g = guest();
    g.esp = 0x200000;
    write_u32(g.esp, 0xC0DE);
    g.eax = 0x4242;
    replace_tag_special_nodes();
    ASSERT_EQ(part_tables.size(), 1u);
    // The address tag_body is registered under, so the table call looks as if it returns to the
    // start of the tagging function.
    EXPECT_EQ(part_tables[0].return_address, 0x41D2CFu);
    ASSERT_EQ(tag_bodies.size(), 1u);
    EXPECT_EQ(tag_bodies[0].eax, 0x4242u);
}

TEST_F(PaletteUpdate, FogFromTheCurrentProject) {
    write_i32(PROJECT + 0x1C0, 0x10);
    write_i32(PROJECT + 0x1C4, 0x20);
    write_i32(PROJECT + 0x1C8, 0x30);
    write_i32(PROJECT + 0x1CC, 16000);
    write_f64(0x5E5388, 0.3);
    commit(0x4FB000, 0x1000);
    write_u32(0x4FBAAC, 2);
    renderer_front().fog_updates = 0;
    capture_stderr_begin();
    update_gpu_fog();
    // Mode 2 is set, yet the phase stays 0 because the project's own fog is used: 0x10, 0x20 and
    // 0x30 pack to 102030, and 16000 * 6.25e-6 gives 0.1, printed to nine digits.
    EXPECT_EQ(capture_stderr_end(), "[direct] fog_update=1 colour=102030 density=0.100000001 phase=0 mode=2\n");
    EXPECT_EQ(renderer_front().fog.on, 1);
}

}  // namespace
