// The developer overlay's screenshot: the draw target as an uncompressed
// 24-bit TGA file, named from the first actor's model name and a number.
#include "game/app/app_globals.h"
#include "game/crt/crt.h"
#include "game/crt/write_calls.h"
#include "game/loading/paths/paths.h"
#include "game/platform/platform.h"

namespace {
inline constexpr uint32_t SCREENSHOT_LOCALS = 0x144;
inline constexpr uint32_t LOCAL_FILE_NAME = 0x144;  // 256 bytes
inline constexpr uint32_t LOCAL_PREFIX = 0x44;      // three characters and a zero
inline constexpr uint32_t LOCAL_STREAM = 0x14, LOCAL_ROW = 0x10, LOCAL_COLUMN = 0x0C, LOCAL_PIXEL = 0x08,
                          LOCAL_BASE = 0x04;
inline constexpr uint32_t FILE_NAME_SIZE = 256, PREFIX_LENGTH = 3;
inline constexpr uint32_t FIRST_ACTOR_MODEL_NAME = project_field::ACTORS + project_field::ACTOR_MODEL_NAME;
// TgaScreenshotHeader.
inline constexpr uint32_t TGA_IMAGE_TYPE = 2, TGA_WIDTH = 12, TGA_HEIGHT = 14, TGA_DEPTH = 16, TGA_DESCRIPTOR = 17;
inline constexpr uint8_t TGA_TRUE_COLOUR = 2, TGA_BITS = 24, TGA_TOP_DOWN = 0x20;
inline constexpr uint32_t PIXEL_BYTES = 3;
}  // namespace

// 0x4479C7 write_screenshot_tga: the header, then every pixel of the draw
// target from the top row down as blue, green, red (one fwrite each). The
// number advances whether or not the file opens; a name that would not fit
// its 256 bytes is a file that does not open.
void sub_004479C7() {
    LiftedFrame f = lifted_enter(0x4479C7);
    GuestContext& g = guest();
    if (stack_check(f, 0x170)) return;
    paths_open_frame(SCREENSHOT_LOCALS);
    write_u32(g.ebp - LOCAL_BASE, current_draw_target.get());
    crt_call(f, 0x4479F0, crt_memset, TGA_SCREENSHOT_HEADER, 0, TGA_HEADER_SIZE);
    write_u8(TGA_SCREENSHOT_HEADER + TGA_IMAGE_TYPE, TGA_TRUE_COLOUR);
    write_u16(TGA_SCREENSHOT_HEADER + TGA_WIDTH, static_cast<uint16_t>(screen_width.get()));
    write_u16(TGA_SCREENSHOT_HEADER + TGA_HEIGHT, static_cast<uint16_t>(screen_height.get()));
    write_u8(TGA_SCREENSHOT_HEADER + TGA_DEPTH, TGA_BITS);
    write_u8(TGA_SCREENSHOT_HEADER + TGA_DESCRIPTOR, TGA_TOP_DOWN);
    const uint32_t model = current_project.get() + FIRST_ACTOR_MODEL_NAME, prefix = g.ebp - LOCAL_PREFIX;
    uint32_t n = 0;
    for (; n < PREFIX_LENGTH && read_u8(model + n) != 0; ++n) write_u8(prefix + n, read_u8(model + n));
    write_u8(prefix + n, 0);
    const uint32_t number = screenshot_counter.get();
    screenshot_counter.set(number + 1);
    const uint32_t name = g.ebp - LOCAL_FILE_NAME;
    guest_push32(number);
    guest_push32(prefix);
    guest_push32(SCREENSHOT_NAME_FORMAT);
    guest_push32(name);
    const bool fits = paths_format_fits(SCREENSHOT_NAME_FORMAT, g.esp + 8, FILE_NAME_SIZE);
    if (fits && call_direct(f, 0x447A5A, crt_sprintf)) return;
    g.esp += 16;
    write_u32(g.ebp - LOCAL_STREAM, fits ? crt_call(f, 0x447A6A, crt_fopen, name, SCREENSHOT_MODE) : 0);
    if (read_u32(g.ebp - LOCAL_STREAM) != 0) {
        crt_call(f, 0x447A87, crt_fwrite, TGA_SCREENSHOT_HEADER, TGA_HEADER_SIZE, 1, read_u32(g.ebp - LOCAL_STREAM));
        // The loop's locals are this frame's own: the calls in it write only
        // below esp, the stream's record and the file, so each local is kept
        // here as well as stored where the guest keeps it. The globals are
        // read at every step, as the guest reads them.
        const uint32_t ebp = g.ebp, stream = read_u32(ebp - LOCAL_STREAM), base = read_u32(ebp - LOCAL_BASE);
        uint32_t row = 0;
        for (write_u32(ebp - LOCAL_ROW, row); static_cast<int32_t>(row) < static_cast<int32_t>(screen_height.get());
             write_u32(ebp - LOCAL_ROW, ++row)) {
            uint32_t column = 0;
            for (write_u32(ebp - LOCAL_COLUMN, column);
                 static_cast<int32_t>(column) < static_cast<int32_t>(screen_width.get());
                 write_u32(ebp - LOCAL_COLUMN, ++column)) {
                const uint32_t p = read_u16(base + 2 * (row * screen_width.get() + column));
                const uint32_t r = (p >> 11) & 0x1F, gr = (p >> 5) & 0x3F, b = p & 0x1F;
                write_u32(ebp - LOCAL_PIXEL, (r << 19) + (gr << 10) + (b << 3));
                crt_fwrite_call(f, 0x447B2C, ebp - LOCAL_PIXEL, PIXEL_BYTES, 1, stream);
            }
        }
        crt_call(f, 0x447B5B, crt_fclose, read_u32(g.ebp - LOCAL_STREAM));
    }
    paths_close_frame();
    lifted_return(f);
}
LIFTED_FUNCTION(0x4479C7, sub_004479C7);
