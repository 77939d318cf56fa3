/*
 * Builds the guest memory a row call needs and runs the function on it. SetUp commits the pages,
 * fills the kind table, shade tables and textures, and puts a spy in place of the float
 * conversion. A test then writes surfaces with affine() or persp(), appends records with add(),
 * closes them with end() and calls run(), which starts from LIST. Records and row outlive a run,
 * so a second one in the same test needs restart(), and fill_row() where old pixels matter.
 */
#include "game/raster/rows/tests/rows_fixture.h"

#include "game/crt/crt.h"
#include "runtime/memory/guest_memory.h"

namespace {

void spy_chop() {
    // The return address has to be read first, while it is still on top of the stack.
    row_chop_returns().push_back(read_u32(guest().esp));
    sub_0045943E();
}

}  // namespace

int32_t kind_of(uint32_t body) {
    for (int i = 0; i < BODY_COUNT; ++i)
        if (BODIES[i] == body) return i;
    // Not the kind of a body; those are 0 to 19.
    return 99;
}

// Shared by the whole process, since the spy is a plain function with no fixture to write to.
// SetUp and TearDown both clear it.
std::vector<uint32_t>& row_chop_returns() {
    static std::vector<uint32_t> seen;
    return seen;
}

void RowsTest::SetUp() {
    GuestTest::SetUp();
    scratch();
    commit(0x473000, 0x1000);
    commit(0x4AC000, 0x1000);
    commit(0x4C6000, 0x1000);
    commit(0x661000, 0x1000);
    commit(0x672000, 0x1000);
    commit(0x680000, 0x1000);
    // Index 14 is the end, 15 to 34 are the bodies, and the others go straight to the next record.
    for (uint32_t i = 0; i <= ROW_SPAN_KIND_LAST_INDEX; ++i) {
        const int32_t kind = static_cast<int32_t>(i) - 15;
        uint32_t target = row_labels::next_span;
        if (kind == KIND_END) target = row_labels::row_spans_end;
        if (kind >= 0 && kind < BODY_COUNT) target = BODIES[kind];
        write_u32(ROW_SPAN_KIND_TABLE + 4 * i, target);
    }
    run_factor.set(8.0f);
    for (uint32_t k = 0; k < 32; ++k)
        for (uint32_t t = 0; t < 256; ++t)
            for (uint32_t base : {SHADES, LEVEL_SHADES}) {
                // An entry is four bytes with the colour in the upper two. The lower two get a
                // value that colour() doesn't make for these texels' tables, so reading the wrong
                // half shows.
                write_u16(base + k * 1024 + 4 * t, 0xEEEE);
                write_u16(base + k * 1024 + 4 * t + 2, colour(k, t));
            }
    for (uint32_t r = 0; r < 256; ++r)
        for (uint32_t c = 0; c < 256; ++c) {
            write_u8(TEXELS + 256 * r + c, texel(c, r));
            write_u16(TEXELS16 + 2 * (256 * r + c), texel16(c, r));
        }
    fill_row(ROW_FILL);
    next_ = LIST;
    chop_returns().clear();
    spy_.emplace(float_to_int_chop, spy_chop);
    // Each register has its own value, so a lost or swapped one is noticed. Control word 0x27F
    // sets x87 arithmetic to 53 bits, on which the expected texels depend.
    call_ = GuestCall{.eax = 0xA1, .edx = 0xD1, .ebx = 0xB1, .ecx = 0xC1, .esi = 0x51, .edi = 0xE1, .ebp = 0xB9,
                      .stack = {ROW, LIST}, .fpu = {1.5, -2.25}, .fpu_control = 0x27F};
}

void RowsTest::TearDown() {
    // The spy goes before the base class takes the guest down.
    spy_.reset();
    chop_returns().clear();
    GuestTest::TearDown();
}

void RowsTest::add(int32_t x_start, int32_t x_end, int32_t kind, uint32_t surf) {
    write_i32(next_ + RECORD_X_END, x_end);
    write_i32(next_ + RECORD_X_START, x_start);
    write_i32(next_ + RECORD_KIND, kind);
    write_u32(next_ + RECORD_EDGE, surf);
    next_ -= SPAN_RECORD_SIZE;
}

void RowsTest::affine(int i, int32_t x_ref, uint32_t u, uint32_t v, uint32_t du, uint32_t dv, uint32_t texture,
                      uint8_t level) {
    const uint32_t s = surface(i);
    // Fills the 0x80 bytes up to the next surface, so a field the test didn't set reads as junk.
    // Extra fields must be written after this call.
    for (uint32_t b = 0; b < 0x80; b += 4) write_u32(s + b, 0xC0C0C0C0);
    write_i32(s + EDGE_X, x_ref);
    write_u8(s + EDGE_SHADE, level);
    write_u32(s + EDGE_EXTRA_A, u);
    write_u32(s + EDGE_EXTRA_B, v);
    write_u32(s + SURFACE_U_DX, du);
    write_u32(s + SURFACE_V_DX, dv);
    write_u32(s + SURFACE_TEXTURE, texture);
}

void RowsTest::persp(int i, int32_t x_ref, float inv_z, float inv_z_dx, float u_over_z, float v_over_z, float u_dx,
                     float v_dx, uint32_t texture, uint8_t level) {
    const uint32_t s = surface(i);
    for (uint32_t b = 0; b < 0x80; b += 4) write_u32(s + b, 0xC0C0C0C0);
    write_i32(s + EDGE_X, x_ref);
    write_f32(s + EDGE_VALUE, inv_z);
    write_f32(s + EDGE_PIXEL_STEP, inv_z_dx);
    write_u8(s + EDGE_SHADE, level);
    write_f32(s + EDGE_EXTRA_A, u_over_z);
    write_f32(s + EDGE_EXTRA_B, v_over_z);
    write_f32(s + SURFACE_U_DX, u_dx);
    write_f32(s + SURFACE_V_DX, v_dx);
    write_u32(s + SURFACE_TEXTURE, texture);
}

void RowsTest::fill_row(uint16_t v) {
    for (uint32_t x = 0; x < 2048; ++x) write_u16(ROW + 2 * x, v);
}

uint16_t RowsTest::pixel(int32_t x) const { return read_u16(ROW + 2 * static_cast<uint32_t>(x)); }

GuestCall RowsTest::run() { return call_lifted(ROWS_VA, call_); }
