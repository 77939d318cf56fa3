#include "game/raster/setups/tests/textured_fixture.h"

#include "runtime/memory/guest_memory.h"

namespace {

std::vector<uint32_t> chop_returns;

// At entry esp points at the return address, so it is read before the call is passed on.
void spy_chop() {
    chop_returns.push_back(read_u32(guest().esp));
    sub_0045943E();
}

}  // namespace

void TexturedSetupTest::SetUp() {
    GuestTest::SetUp();
    scratch();
    commit(0x4C6000, 0x1000);
    commit(HALF_POWER_SCALES & ~0xFFFu, 0x1000);
    // Comes after the commits, as the table's page must exist before it is filled.
    call_lifted(0x4665C8, {});  // build_half_power_scales
    setup_a2_slope_scale.set(4096.0f);
    setup_a2_start_offset.set(1.0);
    setup_a3_x_step_scale.set(4096.0f);
    setup_a3_prestep_factor.set(1.0);
    setup_a3_span_gradient_scale.set(16.0f);
    set_thresholds(SETUP_A2_LEVEL_THRESHOLDS, {0.01, 0.1, 0.5, 2.0, 8.0, 30.0});
    set_thresholds(SETUP_A3_LEVEL_THRESHOLDS, {0.01, 0.1, 0.5, 2.0, 8.0, 30.0});
    write_u32(BLOCK + BLOCK_MATERIAL, MATERIAL);
    write_u32(MATERIAL, MATERIAL_WORD);
    write_u32(BLOCK + BLOCK_FRAME_FACES, 0);
    set_kind(24);
    set_lights(0, 0);
    // Distinct register values and two x87 entries make a register or stack slot that isn't
    // restored visible.
    call_ = GuestCall{.eax = BLOCK, .edx = NODE, .ebx = NODE, .ecx = BLOCK, .esi = 0x51, .edi = 0xD1, .ebp = 0xB9,
                      .fpu = {1.5, -2.25}, .fpu_control = 0x27F};
    chop_returns.clear();
}

void TexturedSetupTest::set_thresholds(uint32_t base, const std::array<double, 6>& t) {
    // Tree places: root (2|3), 0|1, 1|2, 4|5, 3|4, 5|6.
    const double at[6] = {t[2], t[0], t[1], t[4], t[3], t[5]};
    // Place 0 gets t[2], here 0.5, so the root parts levels 0 to 2 from 3 to 6.
    for (uint32_t i = 0; i < 6; ++i) write_f64(base + 8 * i, at[i]);
}

// Plant faces in ascending order: planting face i again clears its link to the next one.
void TexturedSetupTest::set_face(int i, const std::array<Corner, 3>& c, const int (&corner_ids)[3], const int (&edges)[3],
                                 uint8_t flags, uint8_t face_light) {
    const uint32_t f = face(i);
    for (uint32_t b = 0; b < 68; b += 4) write_u32(f + b, 0x5A5A5A5A);
    write_u8(f + FACE_FLAGS, flags);
    write_u32(f + FACE_NEXT, 0);
    const uint32_t corner_at[3] = {FACE_CORNER_A, FACE_CORNER_B, FACE_CORNER_C};
    const uint32_t edge_at[3] = {FACE_EDGE_01, FACE_EDGE_12, FACE_EDGE_20};
    const uint32_t pair_at[3] = {FACE_UV_0, FACE_UV_1, FACE_UV_2};
    for (int k = 0; k < 3; ++k) {
        const uint32_t v = corner(corner_ids[k]);
        write_u32(v + RV_FLAGS, c[k].outcode);
        write_i32(v + RV_SCREEN_X, c[k].x);
        write_i32(v + RV_SCREEN_Y, c[k].y);
        write_f32(v + RV_INV_DEPTH, c[k].w);
        write_u32(f + corner_at[k], v);
        write_u32(f + edge_at[k], edge(edges[k]));
        // Each face has its own 24 bytes of pairs, so faces sharing a corner can differ in texture
        // coordinates. Face 1's corner 2 is at PAIRS + 40.
        const uint32_t pair = PAIRS + 24 * static_cast<uint32_t>(i) + 8 * static_cast<uint32_t>(k);
        write_u32(f + pair_at[k], pair);
        write_i32(pair, c[k].tu);
        write_i32(pair + 4, c[k].tv);
        write_u8(f + FACE_CORNER_SHADES + k, c[k].light);
    }
    write_u8(f + FACE_SHADE_B, face_light);
    if (i == 0)
        write_u32(BLOCK + BLOCK_FRAME_FACES, f);
    else
        write_u32(face(i - 1) + FACE_NEXT, f);
}

void TexturedSetupTest::fill_edges(int n) {
    for (int i = 0; i < n; ++i) {
        for (uint32_t b = 0; b < TEXTURED_EDGE_BYTES; ++b)
            write_u8(edge(i) + b, static_cast<uint8_t>(0x80 + b + 3 * i));
        // Zero marks the edge as not yet started.
        write_u32(edge(i) + EDGE_SETUP_FLAGS, 0);
    }
}

std::vector<uint8_t> TexturedSetupTest::edge_bytes(int i) {
    std::vector<uint8_t> out(TEXTURED_EDGE_BYTES);
    for (uint32_t b = 0; b < TEXTURED_EDGE_BYTES; ++b) out[b] = read_u8(edge(i) + b);
    return out;
}

GuestCall TexturedSetupTest::run(uint32_t va) { return call_lifted(va, call_); }

void TexturedSetupTest::expect_contract(const GuestCall& r) const {
    expect_registers_kept(call_, r, CHANGES_EAX | CHANGES_EDX);
    EXPECT_EQ(r.edx, 0u);
    EXPECT_EQ(r.esp, r.call_esp);
    EXPECT_EQ(r.fpu, call_.fpu);
    EXPECT_EQ(r.fpu_control, call_.fpu_control);
}

TexturedChopSpy::TexturedChopSpy() : spy_(float_to_int_chop, spy_chop) { chop_returns.clear(); }
const std::vector<uint32_t>& TexturedChopSpy::returns() const { return chop_returns; }
