// The GPU path's scene-input source over the planted fixture scene: the
// effect-light mask and the light lists it filters, the shadow buffer's
// page taken from its GPU surface, and palettes from the palette update's
// maps.
#include "gpu/scene/scene_input_hooks.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "gpu/front/renderer_front.h"
#include "gpu/scene/guest_access.h"
#include "gpu/scene/letterbox_palette.h"
#include "gpu/scene/tests/scene_builder.h"
#include "gpu/surfaces/gpu_surfaces.h"
#include "runtime/memory/arena.h"
#include "runtime/memory/guest_memory.h"
#include "tests/guest_fixture.h"
#include "tests/test_temp.h"

namespace {

// Owner values the tests plant in effect-light records. OUTSIDE_OWNER lies below the slot range;
// the other two are the starts of the first and sixteenth 720-byte slots, the latter 15 * 720 =
// 10800 bytes past the first. A record owned from inside the range leaves its light unmarked.
constexpr uint32_t OUTSIDE_OWNER = 0x4fba78;
constexpr uint32_t FIRST_SLOT = 0x630db8;
constexpr uint32_t SIXTEENTH_SLOT = 0x630db8 + 15 * 720;

// A bank's 32 rows of 256 in the opposite order: the game's spans take light
// level s from row 31 - s, a hooked capture hands the draw row s.
template <class Bank>
std::vector<uint16_t> turned(const Bank& bank) {
    // Output row 0 comes from bank row 31, so entry 0 is bank[7936]. Turning twice gives the bank
    // back, which lets the palette test use one helper for both guest rows and planted rows.
    std::vector<uint16_t> out(MATERIAL_PALETTE_ENTRIES);
    for (uint32_t r = 0; r < 32; ++r)
        for (uint32_t i = 0; i < 256; ++i) out[256 * r + i] = bank[256 * (31 - r) + i];
    return out;
}

class SceneInputHooksTest : public GuestTest {
  protected:
    // The page holding the effect-light records must be committed and its records cleared before
    // any test makes a source, because make_scene_input_source stops on an unmapped table. Cleared
    // flags mean that no record is active until a test plants one.
    void SetUp() override {
        GuestTest::SetUp();
        commit(EFFECT_LIGHT_RECORDS & ~0xFFFu, 0x1000);
        for (uint32_t i = 0; i < EFFECT_LIGHT_RECORD_COUNT; ++i) effect_light(i, 0, 0, 0);
        builder.emplace();
        s = plant_posed_scene(*builder);
        builder->light(9, {.kind = 1,
                           .position = {-700, 30, 1200},
                           .falloff_start = 50,
                           .falloff_end = 3000,
                           .intensity = 9,
                           .view_position = {5, 6, 7}});
        // Node A's list is the one the mask tests watch: light 7 sits in the middle, so dropping
        // it must also move 9 down. The count of 10 set below keeps index 9 in range.
        builder->bind_lights(s.node_a, {3, 7, 9});
        builder->bind_lights(s.node_b, {});  // node B's material asks for no lit palette
        builder->light_count(10);
    }
    // renderer_front() outlives a single test, so planted surfaces and palette maps would leak
    // into the next one and change which pages it finds.
    void TearDown() override {
        RendererFront& front = renderer_front();
        front.surfaces.clear();
        front.dos_palette_pages.clear();
        front.dos_palettes.clear();
        GuestTest::TearDown();
    }
    // Writes one record in guest memory: light index at +0, flags at +4, owner at +20. The three
    // signed words between them are the same in each record, so index, flags and owner are what a
    // test varies. Nothing reaches the mask until the next make_scene_input_source call.
    void effect_light(uint32_t record, uint32_t index, uint32_t flags, uint32_t owner) {
        const uint32_t at = EFFECT_LIGHT_RECORDS + EFFECT_LIGHT_RECORD_SIZE * record;
        write_u32(at + 0, index);
        write_u32(at + 4, flags);
        write_i32(at + 8, -5);
        write_i32(at + 12, 6);
        write_i32(at + 16, 7);
        write_u32(at + 20, owner);
    }
    // Inside a renderer operation, as the callbacks capture.
    SceneCapture capture(const SceneInputSource& source) {
        // Some tests already hold a RendererOperation when they call this, so the scope has to
        // nest.
        RendererOperation scope;
        SceneCapture c;
        std::string message;
        // A function that returns a value can't use ASSERT, so a failed capture is reported here
        // and the capture is still returned as it stands.
        EXPECT_TRUE(capture_scene_inputs(source, s.root, c, message)) << message;
        return c;
    }
    // Returns a reference into the capture, so the capture must outlive its use; a temporary lasts
    // until the end of the full expression. A miss records a failure and falls back to the first
    // node, which needs a capture with at least one.
    const CapturedNode& node(const SceneCapture& c, uint32_t address) {
        for (const CapturedNode& n : c.nodes)
            if (n.address == address) return n;
        ADD_FAILURE() << "node not captured";
        return c.nodes[0];
    }
    // Matches the address of the material's word, such as s.material_a, and not the page address
    // stored in that word. The lifetime and fallback rules are those of node().
    const CapturedMaterial& material(const SceneCapture& c, uint32_t word) {
        for (const CapturedMaterial& m : c.materials)
            if (m.material_address == word) return m;
        ADD_FAILURE() << "material not captured";
        return c.materials[0];
    }
    // Surfaces are keyed by base, so a second call with the same base replaces the first. The
    // dimensions stay fixed at 256 rows of 256 bytes, 0x10000 in all, even when a test passes
    // another size to probe the range check.
    void add_surface(uint32_t base, uint32_t size, bool shadow, GpuHandle target, uint64_t generation) {
        GpuSurface surface;
        surface.base = base;
        surface.size = size;
        surface.width = 128, surface.height = 256, surface.pitch = 256;
        surface.target = target;
        surface.shadow_mask = shadow;
        surface.shadow_generation = generation;
        renderer_front().surfaces[base] = surface;
    }
    std::optional<SceneBuilder> builder;
    PlantedScene s;
};

TEST_F(SceneInputHooksTest, MaskMarksActiveEffectLightsOfOtherObjects) {
    struct Case {
        uint32_t record, index, flags, owner;
        int marked;  // the flag set, or -1 for none
    };
    // The rows pin three limits. Bit 0 of the flags alone decides activity: 0x81 counts, 0xFE does
    // not. Indices up to 99 are marked, while 100 and 0xFFFFFFFF are ignored and must not write
    // outside the mask. Owners are excluded from FIRST_SLOT up to but not including
    // EFFECT_SLOTS_END, even in mid-slot, as at SIXTEENTH_SLOT + 719.
    const Case cases[] = {
        {0, 7, 1, OUTSIDE_OWNER, 7},         {3, 7, 1, OUTSIDE_OWNER, 7},  // the last record
        {1, 99, 0x81, OUTSIDE_OWNER, 99},    {0, 7, 1, FIRST_SLOT, -1},      {0, 7, 1, SIXTEENTH_SLOT, -1},
        {0, 7, 1, SIXTEENTH_SLOT + 719, -1}, {0, 7, 1, FIRST_SLOT - 1, 7},   {0, 7, 1, EFFECT_SLOTS_END, 7},
        {0, 7, 0, OUTSIDE_OWNER, -1},  // inactive
        {0, 7, 0xFE, OUTSIDE_OWNER, -1},     {0, 100, 1, OUTSIDE_OWNER, -1}, {0, 0xFFFFFFFF, 1, OUTSIDE_OWNER, -1},
    };
    for (const Case& k : cases) {
        // Cases use different records, so one left active would add its mark to the next case.
        for (uint32_t i = 0; i < EFFECT_LIGHT_RECORD_COUNT; ++i) effect_light(i, 0, 0, 0);
        effect_light(k.record, k.index, k.flags, k.owner);
        // The source itself is not needed; the call is made because it rebuilds the mask from the
        // records.
        make_scene_input_source();
        const EffectLightMask& mask = effect_light_mask();
        // Checking the whole mask also catches a flag left over from the case before, such as 99
        // when the next owner is FIRST_SLOT.
        for (uint32_t i = 0; i < EFFECT_LIGHT_MASK_SIZE; ++i)
            EXPECT_EQ(mask.flags[i], int(i) == k.marked ? 1 : 0)
                << "record " << k.record << " index " << k.index << " owner " << std::hex << k.owner << " flag " << i;
    }
}

TEST_F(SceneInputHooksTest, EffectLightsLeaveEveryNodesLightList) {
    effect_light(2, 7, 1, OUTSIDE_OWNER);
    // A new source is made for each capture, since the records are read at that moment. With light
    // 7 marked, node A's {3, 7, 9} becomes {3, 9}.
    const SceneCapture filtered = capture(make_scene_input_source());
    const CapturedNode& a = node(filtered, s.node_a);
    ASSERT_EQ(a.light_count, 2u);
    EXPECT_EQ(a.lights[0], 3);
    EXPECT_EQ(a.lights[1], 9);

    for (uint32_t owner : {FIRST_SLOT, SIXTEENTH_SLOT}) {
        effect_light(2, 7, 1, owner);
        const SceneCapture kept = capture(make_scene_input_source());
        const CapturedNode& n = node(kept, s.node_a);
        ASSERT_EQ(n.light_count, 3u) << std::hex << owner;
        EXPECT_EQ(n.lights[1], 7);
    }

    // The game releases the light: the next capture keeps it again.
    effect_light(2, 7, 1, OUTSIDE_OWNER);
    // Filtering again first makes the last check a real change, from two lights back to three.
    EXPECT_EQ(node(capture(make_scene_input_source()), s.node_a).light_count, 2u);
    effect_light(2, 7, 0, OUTSIDE_OWNER);
    EXPECT_EQ(node(capture(make_scene_input_source()), s.node_a).light_count, 3u);
}

TEST_F(SceneInputHooksTest, FilterCompactsAndKeepsIndicesPastTheMask) {
    effect_light(0, 7, 1, OUTSIDE_OWNER);
    effect_light(1, 2, 1, OUTSIDE_OWNER);
    make_scene_input_source();
    // With 7 and 2 marked, the kept entries move to the front in their old order: 120, 5, 100, 9.
    // 120 and 100 lie past the mask's end, so they must be kept without a lookup. Only the first
    // four bytes are compared, as the returned count covers no more.
    uint8_t lights[8] = {7, 120, 7, 5, 2, 100, 9, 7};
    EXPECT_EQ(filter_effect_light_indices(0, 0, lights, 8), 4u);
    const uint8_t expected[4] = {120, 5, 100, 9};
    EXPECT_EQ(std::memcmp(lights, expected, 4), 0);
    // A list of nothing but marked lights gives 0, and so does an empty list.
    uint8_t none[2] = {7, 2};
    EXPECT_EQ(filter_effect_light_indices(0, 0, none, 2), 0u);
    EXPECT_EQ(filter_effect_light_indices(0, 0, lights, 0), 0u);
}

TEST_F(SceneInputHooksTest, SourceReadsThroughTheGuardedRead) {
    const SceneInputSource source = make_scene_input_source();
    EXPECT_EQ(source.user, 0u);
    uint8_t word[4];
    // An ASSERT, because the bytes compared next have no value if the read fails.
    ASSERT_TRUE(source.read(source.user, s.material_a, word, 4));
    EXPECT_EQ(load_u32_le(word), read_u32(s.material_a));
    // An unreadable address must come back as false instead of faulting, so that a capture can
    // report it.
    EXPECT_FALSE(source.read(source.user, 0x7FF00000u, word, 4));
}

TEST_F(SceneInputHooksTest, UnreadableEffectLightsStop) {
    // The threadsafe style runs the test again from its start in a child process, so the child
    // does its own set-up and decommit before it reaches the statement that dies.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    vm_lock();
    // Takes a start and an end, where the commit in SetUp takes a start and a size. The VM lock is
    // held around the change.
    arena_decommit(EFFECT_LIGHT_RECORDS & ~0xFFFu, (EFFECT_LIGHT_RECORDS & ~0xFFFu) + 0x1000);
    vm_unlock();
    // The stop writes its report into the working folder.
    const std::filesystem::path dir = test_temp_root() / ("effect-lights-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    EXPECT_DEATH(make_scene_input_source(), "unmapped effect lights");
    // Step back out before the folder is deleted, or the process would be left in a working folder
    // that no longer exists.
    std::filesystem::current_path(before);
    std::filesystem::remove_all(dir);
}

TEST_F(SceneInputHooksTest, ShadowSurfaceAtThePageTexturesIt) {
    const uint32_t page = read_u32(s.material_b);
    // Held for the whole test because the surface is added outside capture(), which opens a scope
    // of its own.
    RendererOperation scope;
    add_surface(page, 0x10000, true, 0x0000000500000002ull, 3);
    const SceneCapture c = capture(make_scene_input_source());
    const CapturedMaterial& m = material(c, s.material_b);
    // page_image carries the surface's GPU handle as a pointer-sized value. It is not an address
    // to read through.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(m.page_image), 0x0000000500000002ull);
    EXPECT_EQ(m.page_generation, 3u);
    // When a surface stands in for the page, its bytes are not captured as well. Material A, on
    // another page, still gets the full byte copy and no image.
    EXPECT_TRUE(m.page.empty());
    const CapturedMaterial& other = material(c, s.material_a);
    EXPECT_EQ(other.page_image, nullptr);
    EXPECT_EQ(other.page.size(), MATERIAL_PAGE_BYTES);
}

TEST_F(SceneInputHooksTest, OnlyAShadowSurfaceStartingAtThePageCounts) {
    const uint32_t page = read_u32(s.material_b);
    struct Case {
        const char* name;
        uint32_t base, size;
        bool shadow;
        GpuHandle expected;
    };
    // A surface counts only if it starts exactly at the page, is a shadow mask and covers at least
    // 0x10000 bytes. The second row runs from page - 0x100 to page + 0x10000, so it contains the
    // whole page and is still refused; 0xFFFF falls one byte short.
    const Case cases[] = {
        {"at the page", page, 0x10000, true, 0x900000001ull},
        {"inside, not at the start", page - 0x100, 0x10100, true, 0},
        {"not a shadow surface", page, 0x10000, false, 0},
        {"too short for the page", page, 0xFFFF, true, 0},
        {"after the page", page + 1, 0x10000, true, 0},
    };
    RendererOperation scope;
    for (const Case& k : cases) {
        renderer_front().surfaces.clear();
        add_surface(k.base, k.size, k.shadow, 0x900000001ull, 8);
        // A sentinel: on a miss the function must return 0 and leave the caller's generation
        // alone.
        uint64_t generation = 0xABCD;
        EXPECT_EQ(find_shadow_texture(0, page, &generation), k.expected) << k.name;
        EXPECT_EQ(generation, k.expected ? 8u : 0xABCDu) << k.name;
    }
    renderer_front().surfaces.clear();
    // The refused surface again, now through a full capture: the material must fall back to guest
    // bytes. Byte 5 of the planted page is 5 * 7 + 90 = 125.
    add_surface(page - 0x100, 0x10100, true, 0x900000001ull, 8);
    const SceneCapture c = capture(make_scene_input_source());
    const CapturedMaterial& m = material(c, s.material_b);
    EXPECT_EQ(m.page_image, nullptr);
    ASSERT_EQ(m.page.size(), MATERIAL_PAGE_BYTES);
    EXPECT_EQ(m.page[5], uint8_t(5 * 7 + 90));
}

TEST_F(SceneInputHooksTest, PalettesComeFromThePaletteUpdatesMaps) {
    const uint32_t page_a = read_u32(s.material_a);
    const uint32_t page_b = read_u32(s.material_b);
    // The baseline, taken through the plain guarded source, has its palette rows still in guest
    // order.
    const SceneCapture plain = capture(guarded_source());

    DosPalettePage rows;
    rows.colours.resize(MATERIAL_PALETTE_ENTRIES);
    // The product wraps at 32 bits and its upper half is kept, so entry 1 is 0x9E37. Scattered
    // values make a wrong row or column show up.
    for (uint32_t i = 0; i < MATERIAL_PALETTE_ENTRIES; ++i) rows.colours[i] = uint16_t(i * 2654435761u >> 16);
    DosPalette shades;
    shades.params.offset[0] = 3, shades.params.offset[1] = -9, shades.params.offset[2] = 17;
    shades.params.scale = 5, shades.params.actor_scale = 11, shades.params.level = 2;
    for (int i = 0; i < 1024; ++i) shades.data[i] = uint8_t(i * 13 + 1);
    shades.scale = 0x5A3;
    RendererFront& front = renderer_front();
    // Both maps are keyed by the page's guest address, not by the material's.
    front.dos_palette_pages[page_a] = rows;
    front.dos_palettes[page_a] = shades;
    // Node B has no lights: its material gets no lit palette even when the
    // update holds a shade entry for its page.
    front.dos_palettes[page_b] = shades;

    const SceneCapture c = capture(make_scene_input_source());
    EXPECT_EQ(c.palette_hooked, 1);
    const CapturedMaterial& a = material(c, s.material_a);
    const std::vector<uint16_t> a_rows(a.palette.begin(), a.palette.end());
    EXPECT_EQ(a_rows, turned(rows.colours));
    std::vector<uint16_t> ramp(MATERIAL_PALETTE_ENTRIES);
    // The lit palette must equal the ramp built from the same parameters, data and 0x5A3 scale.
    // Unlike the plain palette it is compared as built, without turning.
    build_shade_ramp(&shades.params, shades.data, 0x5A3, ramp.data());
    EXPECT_EQ(a.lit_palette, ramp);

    // A page the update never saw keeps its guest rows, turned the same way.
    const CapturedMaterial& b = material(c, s.material_b);
    const std::vector<uint16_t> b_rows(b.palette.begin(), b.palette.end());
    EXPECT_EQ(b_rows, turned(material(plain, s.material_b).palette));
    EXPECT_TRUE(b.lit_palette.empty());

    // Without the update's maps: the guest rows turned and no lit palette.
    front.dos_palette_pages.clear();
    front.dos_palettes.clear();
    const SceneCapture unseen = capture(make_scene_input_source());
    const std::vector<uint16_t> unseen_rows(material(unseen, s.material_a).palette.begin(),
                                            material(unseen, s.material_a).palette.end());
    EXPECT_EQ(unseen_rows, turned(material(plain, s.material_a).palette));
    EXPECT_NE(unseen_rows, turned(unseen_rows));  // the fixture's rows differ
    EXPECT_TRUE(material(unseen, s.material_a).lit_palette.empty());
    // Both lookups must report a miss and leave the caller's first entry as it was.
    uint16_t table[MATERIAL_PALETTE_ENTRIES] = {0x1234};
    EXPECT_FALSE(copy_page_palette(0, page_a, table));
    EXPECT_FALSE(lookup_page_lit_palette(0, page_a, table));
    EXPECT_EQ(table[0], 0x1234);
}

}  // namespace
