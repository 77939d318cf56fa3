/*
 * Builds a small guest scene for the textured set-ups: a block, a material, a node and a linked
 * list of faces with their corners, u, v pairs and patterned edges. SetUp plants the constants and
 * start registers; a test then lays the edge pattern, links its faces and calls run, and
 * expect_contract compares the registers afterwards. A file-wide list records where the chop
 * routine was called from, filled by a spy while a ChopReturns object lives.
 */
#include "game/raster/setups/tests/setups_a4_a6_fixture.h"

#include "runtime/memory/guest_memory.h"

namespace {

std::vector<uint32_t> chop_returns;

// On entry esp points at the return address the call pushed, so it is read before passing control
// on to the real routine.
void spy_chop() {
    chop_returns.push_back(read_u32(guest().esp));
    sub_0045943E();
}

}  // namespace

void TexturedTest::SetUp() {
    GuestTest::SetUp();
    scratch();
    commit(0x4C6000, 0x1000);
    commit(HALF_POWER_SCALES & ~0xFFFu, 0x1000);
    call_lifted(0x4665C8, {});
    setup_a4_slope_scale.set(4096.0f);
    setup_a4_start_row_offset.set(1.0);
    setup_a5_x_step_scale.set(4096.0f);
    setup_a5_edge_prestep.set(1.0);
    setup_a6_edge_x_scale.set(4096.0f);
    setup_a6_edge_prestep.set(1.0);
    edge_gradient_scale.set(16.0f);
    // Keep these equal to BOUNDS in the differential test, which works out its expected levels
    // from them.
    const double bounds[6] = {2.5, 10.0, 40.0, 160.0, 640.0, 2560.0};
    for (const uint32_t at : {SETUP_A4_LEVEL_THRESHOLDS, SETUP_A5_LEVEL_THRESHOLDS, SETUP_A6_LEVEL_THRESHOLDS})
        set_thresholds(at, bounds);
    write_u32(BLOCK + BLOCK_FRAME_FACES, 0);
    write_u32(BLOCK + BLOCK_MATERIAL, MATERIAL);
    write_u32(MATERIAL, TEXTURE_WORD);
    set_kind(3);
    write_u32(NODE + NODE_LIGHT_COUNT, 0);
    write_u32(NODE + NODE_LIGHT_LEVELS, 0);
    // Distinct register and FPU values let expect_contract notice one that was not restored.
    call_ = GuestCall{.eax = BLOCK, .edx = NODE, .ebx = NODE, .ecx = BLOCK, .esi = 0x51, .edi = 0xD1, .ebp = 0xB9,
                      .fpu = {1.5, -2.25}, .fpu_control = 0x27F};
    chop_returns.clear();
}

// Takes ascending bounds and stores them in tree order: 40, 2.5, 10, 640, 160, 2560 for the bounds
// of SetUp.
void TexturedTest::set_thresholds(uint32_t at, const double (&b)[6]) {
    // The tree's slots: root (2 | 3), 0 | 1, 1 | 2, (3-4 | 5-6), 3 | 4, 5 | 6.
    const double slots[6] = {b[2], b[0], b[1], b[4], b[3], b[5]};
    for (uint32_t i = 0; i < 6; ++i) write_f64(at + 8 * i, slots[i]);
}

// Faces must be set in ascending order from 0, because each later one is linked onto face i - 1.
void TexturedTest::set_face(int i, const Corner (&c)[3], uint8_t flags, uint8_t shade) {
    const uint32_t f = face(i);
    // Filler in the fields not set below makes a stray read show up.
    for (uint32_t b = 0; b < FACE_STRIDE; b += 4) write_u32(f + b, 0x5A5A5A5A);
    write_u8(f + FACE_FLAGS, flags);
    write_u32(f + FACE_NEXT, 0);
    const uint32_t corner_at[3] = {FACE_CORNER_A, FACE_CORNER_B, FACE_CORNER_C};
    const uint32_t edge_at[3] = {FACE_EDGE_01, FACE_EDGE_12, FACE_EDGE_20};
    for (int k = 0; k < 3; ++k) {
        const uint32_t v = corner(3 * i + k);
        write_u32(v + RV_FLAGS, c[k].outcode);
        write_i32(v + RV_SCREEN_X, c[k].x);
        write_i32(v + RV_SCREEN_Y, c[k].y);
        write_f32(v + RV_INV_DEPTH, c[k].w);
        write_u32(f + corner_at[k], v);
        write_u32(f + edge_at[k], edge(3 * i + k));
        // Each face owns 24 bytes of pairs: corner 2 of face 1 is at PAIRS + 40.
        const uint32_t pair = PAIRS + 24 * static_cast<uint32_t>(i) + 8 * static_cast<uint32_t>(k);
        write_i32(pair, c[k].u);
        write_i32(pair + 4, c[k].v);
        write_u32(f + FACE_UV_0 + 4 * static_cast<uint32_t>(k), pair);
    }
    write_u8(f + FACE_SHADE_B, shade);
    if (i == 0)
        write_u32(BLOCK + BLOCK_FRAME_FACES, f);
    else
        write_u32(face(i - 1) + FACE_NEXT, f);
}

// The little-endian word fill_edges leaves at off: 0x8A898887 for edge 1, offset 4.
uint32_t TexturedTest::planted(int i, uint32_t off) {
    if (off == EDGE_SETUP_FLAGS) return 0;
    uint32_t v = 0;
    for (uint32_t b = 0; b < 4; ++b) v |= static_cast<uint32_t>(static_cast<uint8_t>(0x80 + off + b + 3 * i)) << (8 * b);
    return v;
}

void TexturedTest::fill_edges(int n) {
    for (int i = 0; i < n; ++i) {
        for (uint32_t b = 0; b < TEXTURED_EDGE_BYTES; ++b) write_u8(edge(i) + b, static_cast<uint8_t>(0x80 + b + 3 * i));
        write_u32(edge(i) + EDGE_SETUP_FLAGS, 0);
    }
}

std::vector<uint8_t> TexturedTest::edge_bytes(int i) {
    std::vector<uint8_t> out(TEXTURED_EDGE_BYTES);
    for (uint32_t b = 0; b < TEXTURED_EDGE_BYTES; ++b) out[b] = read_u8(edge(i) + b);
    return out;
}

GuestCall TexturedTest::run(uint32_t va) { return call_lifted(va, call_); }

void TexturedTest::expect_contract(const GuestCall& r) const {
    expect_registers_kept(call_, r, CHANGES_EAX | CHANGES_EDX);
    EXPECT_EQ(r.edx, 0u);
    EXPECT_EQ(r.esp, r.call_esp);
    EXPECT_EQ(r.fpu, call_.fpu);
    EXPECT_EQ(r.fpu_control, call_.fpu_control);
}

// Clearing here limits the list to calls made since this object was built.
ChopReturns::ChopReturns() : spy_(float_to_int_chop, spy_chop) { chop_returns.clear(); }
const std::vector<uint32_t>& ChopReturns::returns() const { return chop_returns; }
