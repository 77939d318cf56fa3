#include "game/render/tests/render_fixture.h"

#include "runtime/startup/replacements.h"

namespace {
std::vector<SeenCall> log_rows;
}

std::vector<SeenCall>& seen() { return log_rows; }

void see(const char* who) {
    const GuestContext& g = guest();
    log_rows.push_back({who, read_u32(g.esp), g.eax, g.edx, g.ebx, g.ecx, g.esi, draw_pointer_a.get(),
                        draw_pointer_b.get(), read_u32(g.esp + 4), read_u32(g.esp + 8)});
}

uint32_t fake_handle_node = 0;

void fake_node_from_handle() {
    GuestContext& g = guest();
    see("node_from_handle");
    g.eax = g.eax == FAKE_HANDLE ? fake_handle_node : 0;
    stand_in_return();
}

void RenderTest::SetUp() {
    GuestTest::SetUp();
    scratch();
    commit(0x458000, 0x2000);  // the kind tables
    commit(0x4AA000, 0x3000);  // globals, the glyph table, the draw pointers
    commit(0x4C6000, 0x1000);  // constants
    commit(0x661000, 0xE000);  // view globals, the scene root
    commit(0x672000, 0xF000);  // the span buffers, the lights, the collector buffers
    view_surface_width.set(W);
    view_surface_height.set(H);
    view_focal_x.set(256.0f);
    view_focal_y.set(128.0f);
    view_centre_x.set(10);
    view_centre_y.set(5);
    view_near.set(128);
    normalize_exponent.set(2.0);
    line_clip_bias.set(0.5);
    log_rows.clear();
    fake_handle_node = 0;
}

void RenderTest::TearDown() {
    replacements_clear();
    GuestTest::TearDown();
}

uint32_t RenderTest::block(uint32_t n) {
    const uint32_t at = next_free;
    // Sizes round up to 16 bytes: a request for 0x34 advances next_free by 0x40.
    next_free += (n + 15) & ~15u;
    for (uint32_t i = 0; i < n; ++i) write_u8(at + i, 0);
    return at;
}

uint32_t RenderTest::node() { return block(0x100); }

void RenderTest::adopt(uint32_t parent, uint32_t child) {
    write_u32(child + NODE_PARENT, parent);
    // at is the address of a link, not a node, so a first child and a later sibling are stored the
    // same way.
    uint32_t at = parent + NODE_FIRST_CHILD;
    while (read_u32(at) != 0) at = read_u32(at) + NODE_NEXT_SIBLING;
    write_u32(at, child);
}

std::vector<std::pair<int32_t, int32_t>> RenderTest::lit() {
    std::vector<std::pair<int32_t, int32_t>> out;
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x)
            if (pixel(x, y) != 0) out.emplace_back(x, y);
    return out;
}
