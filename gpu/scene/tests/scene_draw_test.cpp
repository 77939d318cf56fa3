// The scene draw over scenes planted with the scene builder, captured and
// drawn on a lavapipe layer into a 64 x 64 target and read back: block order
// with deferred translucent blocks, palette and lit rows, Gouraud
// brightness, diagnostic colours, its refusals and its diagnostics lines.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "gpu/layer/tests/gpu_fixture.h"
#include "gpu/scene/projection.h"
#include "gpu/scene/scene_draw.h"
#include "gpu/scene/tests/scene_builder.h"
#include "runtime/cpu/dispatch.h"
#include "runtime/cpu/lifted.h"
#include "runtime/memory/arena.h"
#include "runtime/memory/guest_memory.h"
#include "runtime/startup/image_loader.h"

namespace {

// Target size and focal length are chosen together: a point at x and depth z lands at column 32 +
// 32 * x / z, so screen pixels are easy to turn into vertices.
constexpr int32_t S = 64;
constexpr float FOCAL = 32.0f;

// Distinct, never-black colours for row r of a material's palette and of
// its lit palette.
uint16_t palette_colour(uint32_t r) { return uint16_t(r << 11 | (63 - 2 * r) << 5 | 7); }
// Red falls and green rises with r, the reverse of palette_colour, and blue is 20 instead of 7. No
// lit colour therefore equals a palette colour, and a pixel tells which bank it came from.
uint16_t lit_colour(uint32_t r) { return uint16_t((31 - r) << 11 | (2 * r) << 5 | 20); }

// RGB565 widened by shifting, opaque.
uint32_t widened(uint16_t c) {
    // Red goes to the low byte, then green, blue and alpha. The low bits stay zero: 0xFFFF gives
    // 0xFFF8FCF8 and not full white.
    return (uint32_t(c >> 11) << 3) | (uint32_t((c >> 5) & 63) << 2) << 8 | (uint32_t(c & 31) << 3) << 16 |
           0xFF000000u;
}

// Multiplies the three colour channels and rounds each; alpha stays 255. The factor must not
// exceed 1 where a channel is full, or the result would run into the next channel.
uint32_t scaled(uint32_t rgba, double f) {
    uint32_t out = 0xFF000000u;
    for (int k = 0; k < 3; ++k) out |= uint32_t(std::lround(((rgba >> (8 * k)) & 255) * f)) << (8 * k);
    return out;
}

void expect_near_rgba(uint32_t got, uint32_t want, int tolerance, const char* what = "") {
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(int((got >> (8 * k)) & 255), int((want >> (8 * k)) & 255), tolerance)
            << what << std::hex << " got " << got << " want " << want << " channel " << k;
}

// Every page pixel index 1; index 1 of each row its own colour, index 0
// black (the key).
void one_colour(CapturedMaterial& m, bool with_lit_palette) {
    std::fill(m.page.begin(), m.page.end(), uint8_t(1));
    for (uint32_t r = 0; r < 32; ++r) {
        m.palette[r * 256] = 0;
        m.palette[r * 256 + 1] = palette_colour(r);
    }
    // The lit palette is emptied first, so a caller that asks for none gets none whatever the
    // capture held.
    m.lit_palette.clear();
    if (!with_lit_palette) return;
    m.lit_palette.assign(MATERIAL_PALETTE_ENTRIES, 0);
    for (uint32_t r = 0; r < 32; ++r) m.lit_palette[r * 256 + 1] = lit_colour(r);
}

// A prepared lighting: the capture's own corners, one flat shade.
LightingResult prepared(const SceneCapture& c, uint8_t shade) {
    LightingResult r;
    // All three lists need one entry per captured face, or the draw refuses the lighting. Tests
    // change single entries afterwards.
    r.flat_shades.assign(c.faces.size(), shade);
    r.corner_shades.assign(c.faces.size(), {0, 0, 0});
    for (const CapturedFace& f : c.faces) r.corner_uvs.push_back({f.corners[0], f.corners[1], f.corners[2]});
    return r;
}

// A lavapipe layer over a fresh guest arena.
class SceneDrawTest : public GpuTest {
  protected:
    // The order matters: the guest arena, context and main thread have to be there before the
    // builder plants its camera and root in guest memory. Without a layer the test has nothing to
    // draw with and stops here.
    void SetUp() override {
        GpuTest::SetUp();
        if (!layer) return;
        ASSERT_NE(arena_reserve(ARENA_SIZE), nullptr);
        arena_reset_for_tests();
        guest() = GUEST_CONTEXT_TEMPLATE;
        ASSERT_EQ(lifted_table_finalize(), 1);
        init_main_thread();
        b = std::make_unique<SceneBuilder>();
        b->camera_block(FOCAL, FOCAL, S / 2, S / 2, S, S, 10, 200000);
        root = b->camera_root({0, 0, 0}, Q15_IDENTITY);
        target = gpu_create_target(layer, S, S, S, S);
    }

    // A node at depth z with the screen rectangle x0..x1, y0..y1 (pixels) as
    // corners top-left, top-right, bottom-left, bottom-right.
    struct Rect {
        // The node owns the vertices; v holds their addresses in the corner order above, which the
        // face lists index.
        uint32_t node;
        std::vector<uint32_t> v;
    };
    Rect rect(int32_t z, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
        const uint32_t node = b->node(root, 0, {0, 0, z});
        // Runs the projection backwards: at depth 1000, column 72 gives (72 - 32) * 1000 / 32 =
        // 1250, and column -8 gives -1250. The division truncates, so a corner can lie a fraction
        // of a pixel off; tests sample well inside the edges or let the rectangle overlap the
        // target.
        const auto at = [z](int32_t s) { return int32_t((s - S / 2) * z / int32_t(FOCAL)); };
        return {node, b->vertices(node, {{at(x0), at(y0), 0}, {at(x1), at(y0), 0}, {at(x0), at(y1), 0},
                                         {at(x1), at(y1), 0}})};
    }
    // The stride goes with the type, so a block built by hand must pass the same number, as the
    // tests with types 1 and -3 do.
    static uint32_t stride_of(int32_t type) {
        return (type == -2 || type == 1 || type == 4 || type == 17 || type == 27) ? 56 : 68;
    }
    // A block of the rectangle's two front faces (upper-left, lower-right).
    uint32_t quad_block(const Rect& r, int32_t type, uint32_t material_word) {
        // Both faces run top, bottom-left, then right, which makes them front faces; the
        // diagnostic test reverses two corners to get one that faces away. They share the diagonal
        // from top-right to bottom-left.
        const uint32_t block = b->block(r.node, type, stride_of(type), material_word, 2);
        b->face(block, {.vertex = {r.v[0], r.v[2], r.v[1]}});
        b->face(block, {.vertex = {r.v[1], r.v[2], r.v[3]}});
        return block;
    }
    // A failed capture is reported but still returned, so tests that go on to index into it assert
    // its sizes first.
    SceneCapture capture() {
        SceneCapture c;
        std::string message;
        EXPECT_TRUE(capture_scene_inputs(guarded_source(), root, c, message)) << message;
        return c;
    }
    // The cache and the error text belong to the fixture, so palette rows, counters and
    // once-per-run warnings carry over from one draw to the next within a test. A null lighting
    // makes the draw light the scene itself.
    bool draw(const SceneCapture& c, const LightingResult* lighting = nullptr,
              std::vector<MetadataWrite>* sink = nullptr) {
        return draw_scene(cache, layer, c, target, S, S, false, errors, sink, lighting, 0.0f);
    }
    // Reads the whole target back for each call; rows are S pixels long with no padding.
    uint32_t pixel(int32_t x, int32_t y) { return read_rgba(target)[size_t(y) * S + x]; }

    std::unique_ptr<SceneBuilder> b;
    uint32_t root = 0;
    GpuHandle target = 0;
    MaterialCache cache;
    std::string errors;
};

}  // namespace

TEST_F(SceneDrawTest, GlideNoDrawTypes) {
    const int32_t no_draw[] = {-15, -14, -8, -2, 4, 5, 8, 10, 11, 12, 17, 18, 20, 21, 25, 27, 31};
    // These are types for which the predicate must say no, and not types that a draw refuses: 1,
    // 2, 22, -3 and -4 are drawn in the tests below. -16 and 32 lie just outside the range that
    // the first list spans.
    const int32_t refused[] = {-16, -1, 0, 13, 14, 15, 16, 19, 32, 1, 2, 3, 9, 22, 23, 24, -3, -4, -5, -6, -7};
    for (int32_t t : no_draw) EXPECT_TRUE(is_glide_no_draw_type(t)) << t;
    for (int32_t t : refused) EXPECT_FALSE(is_glide_no_draw_type(t)) << t;
}

TEST_F(SceneDrawTest, TexturedBlockTakesTheRowOfItsShade) {
    const Rect r = rect(1000, -8, -8, 72, 72);
    const uint32_t material = b->material(3);
    quad_block(r, 2, material);
    SceneCapture c = capture();
    ASSERT_EQ(c.materials.size(), 1u);
    // Changes the capture and not guest memory, so the picture depends on these colours alone.
    one_colour(c.materials[0], false);
    // Node 0 is the camera root; the rectangle's node comes after it.
    c.nodes[1].shade_row = 12;
    // Unhooked, shade row k is palette row 31 - k; hooked, row k.
    ASSERT_TRUE(draw(c)) << errors;
    // The shade row 12 gives palette row 31 - 12 = 19.
    EXPECT_EQ(pixel(32, 32), widened(palette_colour(19)));
    EXPECT_EQ(pixel(3, 60), widened(palette_colour(19)));
    EXPECT_EQ(cache.last_page_address, c.materials[0].page_address);
    // The cache keeps the row it copied for a page, so without a reset the second draw would still
    // show row 19.
    material_cache_reset(&cache, layer);
    c.palette_hooked = 1;
    ASSERT_TRUE(draw(c)) << errors;
    EXPECT_EQ(pixel(32, 32), widened(palette_colour(12)));
    // A shade row above 31 is row 31.
    material_cache_reset(&cache, layer);
    // The capture is still hooked, so the row is used as it stands after the limit of 31, with no
    // subtraction.
    c.nodes[1].shade_row = 40;
    ASSERT_TRUE(draw(c)) << errors;
    EXPECT_EQ(pixel(32, 32), widened(palette_colour(31)));
}

TEST_F(SceneDrawTest, LitBlocksTakeLitRowsAndGouraudBrightness) {
    const Rect left = rect(1000, 0, 0, 32, 64), right = rect(1000, 32, 0, 64, 64);
    const uint32_t material = b->material(5);
    quad_block(left, 2, material);
    quad_block(right, 22, material);
    SceneCapture c = capture();
    one_colour(c.materials[0], true);
    // A light count above zero is what sends a node's blocks to the lit palette. Node 1 holds
    // faces 0 and 1, node 2 faces 2 and 3.
    c.nodes[1].light_count = c.nodes[2].light_count = 1;
    LightingResult l = prepared(c, 0);
    // Type 2: one row per face, from its own shade; 40 is row 31.
    l.flat_shades = {10, 40, 20, 5};
    // Type 22: the block's row (the first face's) for every face, and 8 x
    // the corner shade as brightness (shade 31 gives 248).
    l.corner_shades[2] = {31, 31, 31};
    l.corner_shades[3] = {10, 10, 10};
    testing::internal::CaptureStderr();
    ASSERT_TRUE(draw(c, &l)) << errors;
    testing::internal::GetCapturedStderr();
    // This pixel lies in the upper-left face with shade 10, and the next one in the lower-right
    // face with shade 40, which is limited to 31.
    EXPECT_EQ(pixel(4, 4), widened(lit_colour(10)));
    EXPECT_EQ(pixel(28, 60), widened(lit_colour(31)));
    // Both Gouraud pixels use row 20 from face 2; the 5 given to face 3 has no effect. The factors
    // are 31 * 8 = 248 and 10 * 8 = 80, out of 255.
    expect_near_rgba(pixel(36, 4), scaled(widened(lit_colour(20)), 248 / 255.0), 1, "shade 31 ");
    expect_near_rgba(pixel(60, 60), scaled(widened(lit_colour(20)), 80 / 255.0), 1, "shade 10 ");
    // Lit rows do not touch the palette-row state.
    EXPECT_EQ(cache.last_page_address, 0u);
    // A first face's shade of 40 is refused.
    l.flat_shades[0] = 40;
    EXPECT_FALSE(draw(c, &l));
    EXPECT_EQ(errors, "lit palette row lies outside the captured bank");
}

TEST_F(SceneDrawTest, DeferredBlocksAreDrawnLast) {
    // The translucent block is nearer and first; the opaque one comes later.
    const Rect near = rect(900, -8, -8, 72, 72), far = rect(1000, -8, -8, 72, 72);
    // Drawn in its turn, this block would blend with the black clear. The expected colour below
    // blends it with the far block, which is possible only if it is drawn after it.
    quad_block(near, -4, b->material(7));
    quad_block(far, 2, b->material(8));
    SceneCapture c = capture();
    ASSERT_EQ(c.materials.size(), 2u);
    for (CapturedMaterial& m : c.materials) one_colour(m, false);
    // Pass 2 takes block row 15: palette row 16 unhooked. Make the two differ.
    for (uint32_t r = 0; r < 32; ++r) c.materials[1].palette[r * 256 + 1] = lit_colour(r);
    // Shade row 3 gives palette row 28, and the loop above filled that bank with the lit colours.
    c.nodes[2].shade_row = 3;
    ASSERT_TRUE(draw(c)) << errors;
    EXPECT_EQ(cache.deferred_blocks, 1u);
    const uint32_t over = widened(palette_colour(16)), under = widened(lit_colour(28));
    // The alpha byte expected in the blended pixel is 128, not 255.
    uint32_t want = 0x80000000u;
    for (int k = 0; k < 3; ++k) {
        const double s = (over >> (8 * k)) & 255, d = (under >> (8 * k)) & 255;
        // The new colour weighs 128/255 and the old one 127/255. For red, 128 over 24 gives 64.25
        // + 11.95, rounded to 76.
        want |= uint32_t(std::lround(s * 128 / 255.0 + d * 127 / 255.0)) << (8 * k);
    }
    expect_near_rgba(pixel(32, 32), want, 1);
}

TEST_F(SceneDrawTest, DiagnosticFacesStepTheirColour) {
    // Four small rectangles, one per quadrant, and one off screen.
    const Rect q[4] = {rect(1000, 4, 4, 28, 28), rect(1000, 36, 4, 60, 28), rect(1000, 4, 36, 28, 60),
                       rect(1000, 36, 36, 60, 60)};
    const Rect off = rect(1000, 200, 200, 230, 230);
    // One block of five faces, whose corners come from the vertices of five different nodes. The
    // faces are captured in the order in which they are added: 0 upper-left, 1 upper-right, 2 off
    // screen, 3 lower-left, 4 lower-right.
    const uint32_t block = b->block(q[0].node, 1, 56, 0, 5);
    // Drawn: upper-left (black), lower-left, lower-right; the upper-right
    // one faces away and the fifth is clipped: neither advances the step.
    b->face(block, {.vertex = {q[0].v[0], q[0].v[2], q[0].v[1]}});
    // Top-right and bottom-left have changed places against the other faces, so this one is seen
    // from behind.
    b->face(block, {.vertex = {q[1].v[0], q[1].v[1], q[1].v[2]}});
    b->face(block, {.vertex = {off.v[0], off.v[2], off.v[1]}});
    b->face(block, {.vertex = {q[2].v[0], q[2].v[2], q[2].v[1]}});
    b->face(block, {.vertex = {q[3].v[0], q[3].v[2], q[3].v[1]}});
    SceneCapture c = capture();
    ASSERT_EQ(c.faces.size(), 5u);
    // The target starts white, so black pixels prove that the draw cleared it.
    target = planted_target(S, S, std::vector<uint16_t>(S * S, 0xFFFF), 0);
    ASSERT_TRUE(draw(c)) << errors;
    EXPECT_EQ(pixel(10, 10), 0xFF000000u);
    EXPECT_EQ(pixel(40, 10), 0xFF000000u);  // cleared, not drawn
    EXPECT_EQ(pixel(10, 50), 0xFFF94B02u);  // step 150,521: red 2, green 75, blue 249
    EXPECT_EQ(pixel(40, 40), 0xFFF29704u);  // step 301,042: red 4, green 151, blue 242
    // A face beyond the far distance (flag 0x01) is skipped too.
    c.faces[3].flags |= 0x01;
    ASSERT_TRUE(draw(c)) << errors;
    EXPECT_EQ(pixel(10, 50), 0xFF000000u);
    EXPECT_EQ(pixel(40, 40), 0xFFF94B02u);
    // A corner outside the capture's vertices.
    c.faces[4].corners[1].vertex_index = uint32_t(c.vertices.size());
    EXPECT_FALSE(draw(c));
    EXPECT_EQ(errors, "invalid diagnostic corner");
}

TEST_F(SceneDrawTest, RefusalsNameTheirCause) {
    const Rect r = rect(1000, -8, -8, 72, 72);
    const uint32_t material = b->material(9);
    quad_block(r, 2, material);
    // An undrawable node's faces are never looked at.
    const Rect hidden = rect(1000, 0, 0, 10, 10);
    quad_block(hidden, 2, material);
    // Has to be written before the capture, which turns the flag into drawable = 0.
    write_u32(hidden.node + 0x0c, 0x1000);  // not drawn
    SceneCapture base = capture();
    ASSERT_EQ(base.faces.size(), 4u);
    ASSERT_EQ(base.nodes[2].drawable, 0u);
    one_colour(base.materials[0], true);
    // Faces 2 and 3 belong to the hidden node. Each gets values that are refused on a visible
    // face, and the draw must still succeed.
    base.faces[2].block_address = 0;
    base.faces[2].type = 0;
    base.faces[3].material_index = -1;
    ASSERT_TRUE(draw(base)) << errors;

    // Each case makes one change to a fresh copy of a scene that was just drawn without error, so
    // the message can come from nothing else. The changed faces, 0 and 1, belong to the visible
    // node.
    struct Case {
        const char* message;
        void (*change)(SceneCapture&, LightingResult&);
    } cases[] = {
        {"material draw requires a TSS2 capture", [](SceneCapture& c, LightingResult&) { c.faces[1].block_address = 0; }},
        {"invalid face owner", [](SceneCapture& c, LightingResult&) { c.faces[1].node_index = uint32_t(c.nodes.size()); }},
        {"unimplemented scene face type 0", [](SceneCapture& c, LightingResult&) { c.faces[0].type = 0; }},
        {"unimplemented scene face type -1", [](SceneCapture& c, LightingResult&) { c.faces[0].type = -1; }},
        {"unimplemented scene face type 13", [](SceneCapture& c, LightingResult&) { c.faces[0].type = 13; }},
        {"unbound scene material", [](SceneCapture& c, LightingResult&) { c.faces[0].material_index = -1; }},
        {"unbound scene material", [](SceneCapture& c, LightingResult&) { c.faces[0].material_index = 1; }},
        {"lit palette row lies outside the captured bank",
         [](SceneCapture& c, LightingResult& l) { c.nodes[1].light_count = 1, l.flat_shades[0] = 40; }},
        {"prepared lighting does not match scene face count", [](SceneCapture&, LightingResult& l) { l.corner_uvs.pop_back(); }},
        {"prepared lighting does not match scene face count", [](SceneCapture&, LightingResult& l) { l.flat_shades.push_back(0); }},
        {"material has no complete source page", [](SceneCapture& c, LightingResult&) { c.materials[0].page.clear(); }},
        {"invalid scene camera", [](SceneCapture& c, LightingResult&) { c.camera.surface_width = 0; }},
    };
    for (const Case& k : cases) {
        SceneCapture c = base;
        LightingResult l = prepared(c, 4);
        k.change(c, l);
        // The sink starts with one entry. A refused draw must leave it there, whereas a successful
        // one replaces the contents.
        std::vector<MetadataWrite> sink = {{1, 2, 4, 3}};
        EXPECT_FALSE(draw_scene(cache, layer, c, target, S, S, false, errors, &sink, &l, 0.0f)) << k.message;
        EXPECT_EQ(errors, k.message);
        EXPECT_EQ(sink.size(), 1u) << k.message;
    }
}

// Three strips side by side, one on page_b and then two on page_a. When a block is on the same
// page as the block before it, the palette row already copied stays in use.
TEST_F(SceneDrawTest, BlocksOfOnePageKeepTheRowCopiedFirst) {
    const Rect other = rect(1000, 0, 0, 20, 64), five = rect(1000, 22, 0, 42, 64), twenty = rect(1000, 44, 0, 64, 64);
    const uint32_t page_a = b->material(11), page_b = b->material(12);
    quad_block(other, 2, page_b);
    quad_block(five, 2, page_a);
    quad_block(twenty, 2, page_a);
    SceneCapture c = capture();
    ASSERT_EQ(c.materials.size(), 2u);
    for (CapturedMaterial& m : c.materials) one_colour(m, false);
    c.nodes[1].shade_row = 8;
    c.nodes[2].shade_row = 5;
    c.nodes[3].shade_row = 20;
    ASSERT_TRUE(draw(c)) << errors;
    // Row 31 - 8 = 23 for the strip on page_b.
    EXPECT_EQ(pixel(10, 32), widened(palette_colour(23)));
    EXPECT_EQ(pixel(32, 32), widened(palette_colour(26)));
    // By itself this strip would take row 31 - 20 = 11. It follows a block on the same page, so it
    // keeps 31 - 5 = 26.
    EXPECT_EQ(pixel(54, 32), widened(palette_colour(26)));
    // The next draw starts on the same page: the row stays.
    std::swap(c.nodes[2].shade_row, c.nodes[3].shade_row);
    ASSERT_TRUE(draw(c)) << errors;
    // The strip on page_b is drawn first again, so page_a is entered anew and takes its row from
    // the middle strip: node 2 now has shade row 20, which is palette row 11.
    EXPECT_EQ(pixel(32, 32), widened(palette_colour(11)));
}

TEST_F(SceneDrawTest, UndrawnTypesAreNamedOncePerRun) {
    const Rect r = rect(1000, -8, -8, 72, 72), s = rect(990, -8, -8, 72, 72);
    // Material word 0 binds no material; for these types that is no error, as their faces are not
    // drawn.
    const uint32_t block = quad_block(r, 27, 0);
    const uint32_t second = quad_block(s, 4, 0);
    SceneCapture c = capture();
    // Whatever the types after the first face.
    c.faces[1].type = 2;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(draw(c)) << errors;
    // The second draw must add no lines, because the cache remembers the types it has named.
    ASSERT_TRUE(draw(c)) << errors;
    const std::string lines = testing::internal::GetCapturedStderr();
    char want[128];
    std::snprintf(want, sizeof want, "[direct] glide_no_draw type=27 block=%08x\n[direct] glide_no_draw type=4 block=%08x\n",
                  block, second);
    // Compared as a whole, so any other line, or the same lines in another order, fails the test.
    EXPECT_EQ(lines, want);
    EXPECT_EQ(pixel(32, 32), 0xFF000000u);
    // One bit for each type already named, at type + 15: 27 gives bit 42 and 4 gives bit 19. The
    // lowest type, -15, gives bit 0.
    EXPECT_EQ(cache.no_draw_types, uint64_t(1) << 42 | uint64_t(1) << 19);
}

TEST_F(SceneDrawTest, EveryDeferredBlockIsDrawnBeyondTheGlideList) {
    const Rect r = rect(1000, 8, 8, 56, 56);
    const uint32_t material = b->material(13);
    // One block more than the list of 256 holds, each with a single face so that blocks and
    // triangles can be counted alike.
    for (int i = 0; i < 257; ++i) {
        const uint32_t block = b->block(r.node, -3, 68, material, 1);
        b->face(block, {.vertex = {r.v[0], r.v[2], r.v[1]}});
    }
    SceneCapture c = capture();
    testing::internal::CaptureStderr();
    // The layer's counter keeps running, so the test takes the difference over its two draws: 2 *
    // 257 = 514 triangles.
    const uint64_t triangles = layer->counters.triangles;
    ASSERT_TRUE(draw(c)) << errors;
    ASSERT_TRUE(draw(c)) << errors;
    // Two draws, one warning: the cache keeps a flag for it.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[direct] deferred translucent blocks=257 exceed the Glide list of 256 (DOS exits with -11); drawing all\n");
    EXPECT_EQ(layer->counters.triangles - triangles, 2u * 257u);
    // Counted per draw, so it is 257 and not 514 after the second one.
    EXPECT_EQ(cache.deferred_blocks, 257u);
    EXPECT_EQ(cache.deferred_warned, 1u);
}

TEST_F(SceneDrawTest, AnEmptySceneClearsToOpaqueBlack) {
    // The target starts in a bright colour, so an early return for a scene without faces would
    // leave it visible.
    target = planted_target(S, S, std::vector<uint16_t>(S * S, 0xF81F), 0);
    const SceneCapture c = capture();
    ASSERT_TRUE(c.faces.empty());
    std::vector<MetadataWrite> sink = {{1, 2, 4, 3}};
    ASSERT_TRUE(draw(c, nullptr, &sink)) << errors;
    for (uint32_t w : read_rgba(target)) ASSERT_EQ(w, 0xFF000000u);
    // A successful draw replaces the sink's contents, here with nothing, so the entry planted
    // above is gone.
    EXPECT_TRUE(sink.empty());
}

TEST_F(SceneDrawTest, AttackLightLineAtTheFirstAndEveryFiftiethLitDraw) {
    const Rect r = rect(1000, -8, -8, 72, 72);
    quad_block(r, 2, b->material(14));
    // One lit block with two faces, so the line reports lit_faces=2.
    SceneCapture c = capture();
    one_colour(c.materials[0], true);
    c.nodes[1].light_count = 1;
    LightingResult l = prepared(c, 10);
    l.flat_shades[1] = 40;  // counts as 31: mean (10 + 31) / 2
    // The count before the draw decides: 0, 50 and 100 print a line, 1 and 49 do not. The line
    // shows the count after it has grown, hence 51 for 50.
    const struct {
        uint64_t submits;
        const char* line;
    } cases[] = {
        {0, "[direct] attack_light lit_faces=2 mean_shade=20.50 submits=1\n"},
        {1, ""},
        {49, ""},
        {50, "[direct] attack_light lit_faces=2 mean_shade=20.50 submits=51\n"},
        {100, "[direct] attack_light lit_faces=2 mean_shade=20.50 submits=101\n"},
    };
    for (const auto& k : cases) {
        // Set by hand in place of a hundred real draws.
        cache.submits = k.submits;
        testing::internal::CaptureStderr();
        ASSERT_TRUE(draw(c, &l)) << errors;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), k.line) << k.submits;
        EXPECT_EQ(cache.submits, k.submits + 1);
    }
    // No lit faces: not counted.
    c.nodes[1].light_count = 0;
    ASSERT_TRUE(draw(c, &l)) << errors;
    // Still the 101 that the last case left behind.
    EXPECT_EQ(cache.submits, 101u);
    // A refused draw still counts its lit faces and leaves the sink alone.
    c.nodes[1].light_count = 1;
    // Releasing the target makes its handle stale, so the draw fails at a late step.
    gpu_release_handle(layer, target);
    std::vector<MetadataWrite> sink = {{1, 2, 4, 3}};
    EXPECT_FALSE(draw_scene(cache, layer, c, target, S, S, false, errors, &sink, &l, 0.0f));
    EXPECT_NE(errors.find("scene target is stale"), std::string::npos) << errors;
    // The lit faces are counted before the target is looked up, so the failed draw has raised the
    // count.
    EXPECT_EQ(cache.submits, 102u);
    ASSERT_EQ(sink.size(), 1u);
    EXPECT_EQ(sink[0].address, 1u);
}

TEST_F(SceneDrawTest, UnpreparedScenesAreLitAndHandTheirWritesBack) {
    // The builder's fixture scene: textured, Gouraud, diagnostic,
    // environment-mapped and mask blocks on lit nodes.
    SceneBuilder fixture;
    const PlantedScene s = plant_posed_scene(fixture);
    SceneCapture c;
    std::string message;
    ASSERT_TRUE(capture_scene_inputs(guarded_source(), s.root, c, message)) << message;
    float vp[16];
    // The same size as the draw's, so both light the scene through the same projection.
    ASSERT_TRUE(build_view_projection(c.camera, S, S, true, vp));
    LightingResult want;
    ASSERT_TRUE(light_scene(c, vp, want, message, true)) << message;
    ASSERT_FALSE(want.metadata_writes.empty());
    std::vector<MetadataWrite> sink;
    testing::internal::CaptureStderr();
    // With no prepared lighting the draw has to light the scene itself and return the writes
    // through the sink.
    ASSERT_TRUE(draw_scene(cache, layer, c, target, S, S, true, errors, &sink, nullptr, 0.0f)) << errors;
    testing::internal::GetCapturedStderr();
    // Compared entry by entry in order, because a later write to the same byte wins and another
    // order could leave other values.
    ASSERT_EQ(sink.size(), want.metadata_writes.size());
    for (size_t i = 0; i < sink.size(); ++i) {
        EXPECT_EQ(sink[i].address, want.metadata_writes[i].address) << i;
        EXPECT_EQ(sink[i].value, want.metadata_writes[i].value) << i;
        EXPECT_EQ(sink[i].width, want.metadata_writes[i].width) << i;
        EXPECT_EQ(sink[i].writer, want.metadata_writes[i].writer) << i;
    }
    // The posed scene has a single block of the deferred kind, and its textured blocks leave
    // entries in the material cache.
    EXPECT_EQ(cache.deferred_blocks, 1u);
    EXPECT_FALSE(cache.entries.empty());
}
