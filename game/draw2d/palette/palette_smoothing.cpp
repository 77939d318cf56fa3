// Smoothing of a palette actor's material image by nearest-colour search,
// and the palette module's spare word.
#include "game/crt/crt.h"
#include "game/draw2d/draw2d.h"
#include "game/engine3d/engine3d.h"

namespace {
inline constexpr uint32_t SMOOTH_SAVES = SAVE_EBX_TO_EBP;
inline constexpr uint32_t FIRST_PIXEL = 2;
inline constexpr uint32_t PIXEL_END = 254;
inline constexpr uint32_t IMAGE_STRIDE = 256;
inline constexpr uint32_t NO_DISTANCE = 10000;
// Locals: the pixel, the average colour, the best entry and its distance.
inline constexpr uint32_t LOCAL_X = 0, LOCAL_Y = 4, LOCAL_RED = 8, LOCAL_GREEN = 12, LOCAL_BLUE = 16;
inline constexpr uint32_t LOCAL_BEST = 20, LOCAL_BEST_DISTANCE = 24, SMOOTH_LOCALS = 28;

uint32_t channel(uint32_t colour, uint32_t shift) { return colour >> shift & 0xFFu; }

// eax = |a - b| through the guest's abs, added to ebx. True: the frame is gone.
bool add_distance(LiftedFrame& f, ReturnVa site, uint32_t a, uint32_t b) {
    GuestContext& g = guest();
    g.eax = a - b;
    if (call_direct(f, site, crt_abs)) return true;
    g.ebx += g.eax;
    return false;
}
}  // namespace

// 0x42E345 smooth_palette_actor_image: eax = record. Every pixel with both
// coordinates even in 2..252 becomes the first colour entry nearest (sum of
// channel distances) to the average of its four neighbours. Nothing happens
// when the name finds no material. Keeps every register but eax.
void sub_0042E345() {
    LiftedFrame f = lifted_enter(0x42E345);
    GuestContext& g = guest();
    guest_push_registers(SMOOTH_SAVES);
    g.esp -= SMOOTH_LOCALS;
    g.esi = g.eax + PA_COLOURS;
    g.eax += PA_NAME;
    if (call_direct(f, 0x42E362, find_material_value)) return;
    g.edi = g.eax;
    if (g.edi != 0) {
        for (write_u32(g.esp + LOCAL_X, FIRST_PIXEL); read_u32(g.esp + LOCAL_X) < PIXEL_END;
             write_u32(g.esp + LOCAL_X, read_u32(g.esp + LOCAL_X) + 2)) {
            for (write_u32(g.esp + LOCAL_Y, FIRST_PIXEL); read_u32(g.esp + LOCAL_Y) < PIXEL_END;
                 write_u32(g.esp + LOCAL_Y, read_u32(g.esp + LOCAL_Y) + 2)) {
                const uint32_t pixel = g.edi + read_u32(g.esp + LOCAL_X) + IMAGE_STRIDE * read_u32(g.esp + LOCAL_Y);
                const uint32_t neighbours[] = {pixel - 1, pixel + 1, pixel - IMAGE_STRIDE, pixel + IMAGE_STRIDE};
                uint32_t red = 0, green = 0, blue = 0;
                for (const uint32_t n : neighbours) {
                    const uint32_t c = read_u32(g.esi + 4 * read_u8(n));
                    red += channel(c, 16);
                    green += channel(c, 8);
                    blue += channel(c, 0);
                }
                write_u32(g.esp + LOCAL_RED, divide_i64_by_i32(0, red, 4).quotient);
                write_u32(g.esp + LOCAL_GREEN, divide_i64_by_i32(0, green, 4).quotient);
                write_u32(g.esp + LOCAL_BLUE, divide_i64_by_i32(0, blue, 4).quotient);
                write_u32(g.esp + LOCAL_BEST, 0);
                write_u32(g.esp + LOCAL_BEST_DISTANCE, NO_DISTANCE);
                for (g.ecx = 0; g.ecx < PALETTE_ENTRIES; ++g.ecx) {
                    const auto entry = [&g] { return read_u32(g.esi + 4 * g.ecx); };
                    g.ebx = 0;
                    if (add_distance(f, 0x42E4C6, channel(entry(), 16), read_u32(g.esp + LOCAL_RED))) return;
                    if (add_distance(f, 0x42E4E2, channel(entry(), 8), read_u32(g.esp + LOCAL_GREEN))) return;
                    if (add_distance(f, 0x42E4FE, channel(entry(), 0), read_u32(g.esp + LOCAL_BLUE))) return;
                    f.cmp(g.ebx, read_u32(g.esp + LOCAL_BEST_DISTANCE));
                    if (f.cond(COND_L)) {
                        write_u32(g.esp + LOCAL_BEST, g.ecx);
                        write_u32(g.esp + LOCAL_BEST_DISTANCE, g.ebx);
                    }
                }
                const uint32_t target =
                    g.edi + read_u32(g.esp + LOCAL_X) + IMAGE_STRIDE * read_u32(g.esp + LOCAL_Y);
                write_u8(target, static_cast<uint8_t>(read_u32(g.esp + LOCAL_BEST)));
            }
        }
    }
    g.esp += SMOOTH_LOCALS;
    guest_pop_registers(SMOOTH_SAVES);
    lifted_return(f);
}
LIFTED_FUNCTION(0x42E345, sub_0042E345);

// 0x42F21B clear_palette_spare_word: palette_spare_word = 0. Keeps every
// register.
void sub_0042F21B() {
    LiftedFrame f = lifted_enter(0x42F21B);
    palette_spare_word.set(0);
    lifted_return(f);
}
LIFTED_FUNCTION(0x42F21B, sub_0042F21B);
