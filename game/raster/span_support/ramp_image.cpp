// A run-coded RampImage into the DepthImage layout: the header, then every
// value in row order, literal runs as block moves and ramp runs value by
// value.
#include "game/raster/span_support/span_support.h"

namespace {

constexpr uint8_t LITERAL_RUN = 1;

// Frame slots below the five saves.
constexpr uint32_t RAMP_COUNT = 0;  // u16 n of the ramp run
constexpr uint32_t RAMP_VALUE = 2;  // i32 running value
constexpr uint32_t RAMP_STEP = 6;   // i32 step
constexpr uint32_t LITERAL_COUNT = 12;
constexpr uint32_t SHIFT_WORD = 16;
constexpr uint32_t FIRST_VALUE = 20;
constexpr uint32_t VALUE_COUNT = 24;

// Moves `values` 16-bit values from esi to edi through the literal run's two sites.
void move_values(LiftedFrame& f, GuestContext& g, uint32_t values) {
    g.ecx = (2 * values) >> 2;
    rep_movs(f, 0x486990, 4);
    g.ecx = (2 * values) & 3;
    rep_movs(f, 0x486997, 1);
}

}  // namespace

// 0x4868CC unpack_ramp_image: eax = destination, edx = RampImage. A literal
// run that would carry the values past width x height copies those that fit
// and ends the decode.
void sub_004868CC() {
    LiftedFrame f = lifted_enter(0x4868CC);
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX | SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP);
    g.esp -= 28;
    write_u32(g.esp + FIRST_VALUE, g.eax);
    write_u32(g.esp + VALUE_COUNT, read_u32(g.edx + DEPTH_WIDTH) * read_u32(g.edx + DEPTH_HEIGHT));
    write_u32(g.esp + SHIFT_WORD, read_u32(g.edx + DEPTH_RAMP_SHIFT));
    g.ebx = 0;
    g.esi = g.edx;
    g.edi = g.eax;
    g.ecx = DEPTH_HEADER_SIZE;
    guest_push32(g.edi);
    const uint32_t header = g.ecx;
    g.ecx = header >> 2;
    rep_movs(f, 0x4868FC, 4);
    g.ecx = header & 3;
    rep_movs(f, 0x486903, 1);
    g.edi = guest_pop32(&g.esp);
    write_u32(g.esp + FIRST_VALUE, read_u32(g.esp + FIRST_VALUE) + DEPTH_HEADER_SIZE);
    g.edx += DEPTH_SAMPLES;
    const int32_t count = read_i32(g.esp + VALUE_COUNT);
    if (count > 0) {
        do {
            const uint8_t tag = read_u8(g.edx);
            g.edx += 1;
            g.edi = read_u32(g.esp + FIRST_VALUE) + 2 * g.ebx;
            if (tag == LITERAL_RUN) {
                const uint32_t n = read_u16(g.edx);
                g.edx += 2;
                write_u32(g.esp + LITERAL_COUNT, n);
                g.esi = g.edx;
                const uint32_t room = static_cast<uint32_t>(count) - g.ebx;
                if (n > room) {
                    move_values(f, g, room);
                    g.edx += 2 * n;
                    g.ebx += room;
                    break;
                }
                move_values(f, g, n);
                g.edx += 2 * n;
                g.ebx += n;
            } else {
                write_u32(g.esp + RAMP_COUNT, read_u32(g.edx));
                write_u32(g.esp + RAMP_COUNT + 4, read_u32(g.edx + 4));
                write_u16(g.esp + RAMP_COUNT + 8, read_u16(g.edx + 8));
                g.edx += 10;
                bool full = false;
                for (uint32_t i = read_u16(g.esp + RAMP_COUNT); i != 0; --i) {
                    const uint32_t shift = read_u8(g.esp + SHIFT_WORD) & 31;
                    write_u16(g.edi, static_cast<uint16_t>(read_i32(g.esp + RAMP_VALUE) >> shift));
                    g.edi += 2;
                    write_u32(g.esp + RAMP_VALUE, read_u32(g.esp + RAMP_VALUE) + read_u32(g.esp + RAMP_STEP));
                    g.ebx += 1;
                    if (g.ebx == static_cast<uint32_t>(count)) {
                        full = true;
                        break;
                    }
                }
                if (full) break;
            }
            f.cmp(g.ebx, static_cast<uint32_t>(count));
        } while (f.cond(COND_L));
    }
    g.esp += 28;
    guest_pop_registers(SAVE_EBX | SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x4868CC, sub_004868CC);
