/*
 * Builds a small scene in guest memory for edge set-up routines, runs one by its address and
 * checks the machine state it leaves. SetUp must come first: it prepares the memory, the scales,
 * the colour and texel tables and the register image that run passes in and expect_contract
 * compares against. Faces are to be added in rising order, because each set_face ends the list at
 * its face and hooks it to the one before. The spy's list is shared by the whole file and is
 * emptied by each new ChopSpy and by TearDown.
 */
#include "game/raster/setups/tests/setups_fixture.h"

#include "runtime/memory/guest_memory.h"

namespace {

std::vector<uint32_t> chop_returns;

// On entry esp points at the return address, so it must be read before the real conversion runs;
// passing the call on leaves the results unchanged.
void spy_chop() {
    chop_returns.push_back(read_u32(guest().esp));
    sub_0045943E();
}

}  // namespace

void SetupTest::SetUp() {
    GuestTest::SetUp();
    scratch();
    commit(0x4C6000, 0x1000);
    setup_a1_slope_scale.set(4096.0f);
    setup_a1_start_row_offset.set(1.0);
    setup_a7_slope_scale.set(4096.0f);
    setup_a7_start_row_offset.set(1.0);
    write_u32(BLOCK + BLOCK_FRAME_FACES, 0);
    write_u32(MATERIAL, TEXEL_MAP);
    // Each 4-byte entry holds the colour in its upper half and 0xEEEE in the lower, so a read of
    // the wrong half shows.
    for (uint32_t r = 0; r < 32; ++r)
        for (uint32_t k = 0; k < 256; ++k) {
            write_u16(COLOUR_TABLE + r * 1024 + 4 * k, 0xEEEE);
            write_u16(COLOUR_TABLE + r * 1024 + 4 * k + 2, colour_of(r, k));
        }
    // 31 is odd, so any 256 neighbouring texels have different values.
    for (uint32_t i = 0; i < 0x10000; ++i) write_u8(TEXEL_MAP + i, static_cast<uint8_t>(i * 31 + 5));
    call_ = GuestCall{.eax = BLOCK, .edx = NODE, .ebx = NODE, .ecx = BLOCK, .esi = 0x51, .edi = 0xD1, .ebp = 0xB9,
                      .fpu = {1.5, -2.25}, .fpu_control = 0x27F};
}

void SetupTest::TearDown() {
    chop_returns.clear();
    GuestTest::TearDown();
}

void SetupTest::set_corner(int i, const Corner& c) {
    const uint32_t v = corner(i);
    write_u32(v + RV_FLAGS, c.outcode);
    write_i32(v + RV_SCREEN_X, c.x);
    write_i32(v + RV_SCREEN_Y, c.y);
    write_f32(v + RV_INV_DEPTH, c.a);
}

void SetupTest::set_face(int i, const int (&corners)[3], const int (&edges)[3], uint8_t flags) {
    const uint32_t f = face(i);
    // Filling the face with a nonzero pattern first makes a read of a field not set below
    // noticeable.
    for (uint32_t b = 0; b < FACE_STRIDE; b += 4) write_u32(f + b, 0x5A5A5A5A);
    write_u8(f + FACE_FLAGS, flags);
    write_u32(f + FACE_NEXT, 0);
    const uint32_t corner_at[3] = {FACE_CORNER_A, FACE_CORNER_B, FACE_CORNER_C};
    const uint32_t edge_at[3] = {FACE_EDGE_01, FACE_EDGE_12, FACE_EDGE_20};
    for (int k = 0; k < 3; ++k) {
        write_u32(f + corner_at[k], corner(corners[k]));
        write_u32(f + edge_at[k], edge(edges[k]));
    }
    write_u8(f + FACE_SHADE_A, 0);
    write_u8(f + FACE_SHADE_B, 0);
    set_sample(i, FACE_UV_0, 0);
    set_sample(i, FACE_UV_1, 0);
    if (i == 0)
        write_u32(BLOCK + BLOCK_FRAME_FACES, f);
    else
        write_u32(face(i - 1) + FACE_NEXT, f);
}

void SetupTest::set_sample(int face_index, uint32_t pointer_offset, uint32_t w) {
    // Each face owns 16 bytes of samples; doubling the pointer's offset turns a 4-byte pointer
    // distance into an 8-byte record distance.
    const uint32_t record = SAMPLES + 16 * static_cast<uint32_t>(face_index) + (pointer_offset - FACE_UV_0) * 2;
    write_u32(face(face_index) + pointer_offset, record);
    write_u32(record, w);
    write_u32(record + 4, 0x77777777);
}

void SetupTest::fill_edges(int n) {
    for (int i = 0; i < n; ++i) {
        for (uint32_t b = 0; b < EDGE_BYTES; ++b) write_u8(edge(i) + b, static_cast<uint8_t>(0x80 + b + 3 * i));
        // A zero mark means not yet set up.
        write_u32(edge(i) + EDGE_SETUP_FLAGS, 0);
    }
}

std::vector<uint8_t> SetupTest::edge_bytes(int i) {
    std::vector<uint8_t> out(EDGE_BYTES);
    for (uint32_t b = 0; b < EDGE_BYTES; ++b) out[b] = read_u8(edge(i) + b);
    return out;
}

GuestCall SetupTest::run(uint32_t va) { return call_lifted(va, call_); }

void SetupTest::expect_contract(uint32_t va, const GuestCall& r) const {
    expect_registers_kept(call_, r, CHANGES_EAX | CHANGES_EDX);
    EXPECT_EQ(r.esp, r.call_esp);
    EXPECT_EQ(r.fpu, call_.fpu);
    EXPECT_EQ(r.fpu_control, call_.fpu_control);
    // Only A7 is held to a value in edx.
    if (va == A7_VA) EXPECT_EQ(r.edx, 0u);
}

ChopSpy::ChopSpy() : spy_(float_to_int_chop, spy_chop) { chop_returns.clear(); }
const std::vector<uint32_t>& ChopSpy::returns() const { return chop_returns; }
