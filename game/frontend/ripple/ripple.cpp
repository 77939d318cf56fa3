// The ripple module's driver, buffers, picture, drawing and wave step.
#include "game/app/app_globals.h"
#include "game/crt/crt.h"
#include "game/frontend/ripple/ripple.h"
#include "game/platform/platform.h"

namespace {

constexpr uint32_t OPEN_READ_BINARY = 0x200;
constexpr uint32_t FILE_HEADER = 18;
constexpr uint32_t PICTURE_ROW = 1280;  // 640 pixels of the picture and of the drawn rows
constexpr uint32_t CELL_ROW_BYTES = 2560;

bool buffers_obtained() {
    return read_u32(RIPPLE_HEIGHTS) != 0 && read_u32(RIPPLE_HEIGHTS + 4) != 0 && ripple_picture.get() != 0;
}

}  // namespace

// 0x43A0D8 ripple_test_main: set-up, the picture, then a flip and a step per
// frame until a step answers -1, and the tear-down. A buffer that could not
// be allocated ends it at once. eax = 1; keeps every other register.
void sub_0043A0D8() {
    LiftedFrame f = lifted_enter(0x43A0D8);
    GuestContext& g = guest();
    if (stack_check(f, 28)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.ebp = g.esp;
    g.esp -= 4;
    write_u32(g.ebp - 4, 1);  // the mode
    if (call_direct(f, 0x43A0EC, ripple_setup)) return;
    if (buffers_obtained()) {
        g.eax = RIPPLE_PICTURE_NAME;
        g.edx = ripple_picture.get();
        if (call_direct(f, 0x43A0FD, ripple_load_picture)) return;
        do {
            if (call_direct(f, 0x43A104, flip_page)) return;
            g.eax = read_u32(g.ebp - 4);
            if (call_direct(f, 0x43A10E, ripple_step)) return;
            write_u32(g.ebp - 4, g.eax);
        } while (read_u32(g.ebp - 4) != RIPPLE_END);
        if (call_direct(f, 0x43A11D, ripple_teardown)) return;
    }
    g.eax = 1;
    g.esp = g.ebp;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x43A0D8, sub_0043A0D8);

// 0x4395BE ripple_setup: the two height buffers (cleared) and the picture
// buffer (the screen as it stands, cut to the buffer). A failed allocation
// prints the image's message and leaves that buffer alone. Keeps every
// register but eax.
void sub_004395BE() {
    LiftedFrame f = lifted_enter(0x4395BE);
    GuestContext& g = guest();
    if (stack_check(f, 24)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.eax = RIPPLE_HEIGHTS_BYTES;
    if (call_direct(f, 0x4395D5, crt_malloc)) return;
    write_u32(RIPPLE_HEIGHTS, g.eax);
    g.eax = RIPPLE_HEIGHTS_BYTES;
    if (call_direct(f, 0x4395E4, crt_malloc)) return;
    write_u32(RIPPLE_HEIGHTS + 4, g.eax);
    g.eax = RIPPLE_PICTURE_BYTES;
    if (call_direct(f, 0x4395F3, crt_malloc)) return;
    ripple_picture.set(g.eax);
    if (!buffers_obtained()) {
        guest_push32(RIPPLE_NO_MEMORY_TEXT);
        if (call_direct(f, 0x439612, crt_printf)) return;
        g.esp += 4;
    }
    for (uint32_t k = 0; k < 2; ++k) {
        if (read_u32(RIPPLE_HEIGHTS + 4 * k) == 0) continue;
        g.eax = read_u32(RIPPLE_HEIGHTS + 4 * k);
        g.edx = 0;
        g.ebx = RIPPLE_HEIGHTS_BYTES;
        if (call_direct(f, ReturnVa::at(0x439628 + 0x12 * k), crt_memset)) return;
    }
    if (ripple_picture.get() != 0) {
        const uint32_t screen = screen_width.get() * screen_height.get() * 2;
        g.eax = ripple_picture.get();
        g.edx = current_draw_target.get();
        g.ebx = screen < RIPPLE_PICTURE_BYTES ? screen : RIPPLE_PICTURE_BYTES;
        if (call_direct(f, 0x439660, crt_memcpy)) return;
    }
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x4395BE, sub_004395BE);

// 0x439679 ripple_teardown: frees the three buffers; the pointers keep their
// values. Keeps every register but eax.
void sub_00439679() {
    LiftedFrame f = lifted_enter(0x439679);
    GuestContext& g = guest();
    if (stack_check(f, 24)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.eax = read_u32(RIPPLE_HEIGHTS);
    if (call_direct(f, 0x43968A, crt_free)) return;
    g.eax = read_u32(RIPPLE_HEIGHTS + 4);
    if (call_direct(f, 0x439694, crt_free)) return;
    g.eax = ripple_picture.get();
    if (call_direct(f, 0x43969E, crt_free)) return;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x439679, sub_00439679);

// 0x43A01F ripple_load_picture: eax = name, edx = buffer. Reads the 18-byte
// header and then 614400 bytes of pixels over it, and turns each 1-5-5-5
// pixel into 5-6-5 in place. eax = 1 when the file opened (whatever the
// reads gave), 0 when it did not (nothing touched). Keeps ebx, ecx, esi,
// edi, ebp.
void sub_0043A01F() {
    LiftedFrame f = lifted_enter(0x43A01F);
    GuestContext& g = guest();
    if (stack_check(f, 28)) return;
    guest_push_registers(SAVE_EBX | SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP);
    g.ebp = g.esp;
    g.esp -= 8;
    write_u32(g.ebp - 4, g.edx);  // the buffer
    guest_push32(OPEN_READ_BINARY);
    guest_push32(g.eax);
    if (call_direct(f, 0x43A040, crt_open)) return;
    g.esp += 8;
    write_u32(g.ebp - 8, g.eax);  // the handle
    if (g.eax == 0xFFFFFFFF) {
        g.eax = 0;
    } else {
        g.eax = read_u32(g.ebp - 8), g.edx = read_u32(g.ebp - 4), g.ebx = FILE_HEADER;
        if (call_direct(f, 0x43A055, crt_read)) return;
        g.eax = read_u32(g.ebp - 8), g.edx = read_u32(g.ebp - 4), g.ebx = RIPPLE_PICTURE_BYTES;
        if (call_direct(f, 0x43A066, crt_read)) return;
        g.eax = read_u32(g.ebp - 8);
        if (call_direct(f, 0x43A070, crt_close)) return;
        const uint32_t buffer = read_u32(g.ebp - 4);
        for (uint32_t i = 0; i < RIPPLE_FILE_PIXELS; ++i) {
            const uint16_t v = read_u16(buffer + 2 * i);
            write_u16(buffer + 2 * i, static_cast<uint16_t>(((v & 0x7FE0u) << 1) | (v & 0x001Fu)));
        }
        g.edx = buffer;
        g.eax = 1;
    }
    g.esp = g.ebp;
    guest_pop_registers(SAVE_EBX | SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x43A01F, sub_0043A01F);

// 0x439FE1 ripple_step: eax = mode. Draws the frame, computes the next
// generation and makes it current. eax = the mode; keeps every other
// register.
void sub_00439FE1() {
    LiftedFrame f = lifted_enter(0x439FE1);
    GuestContext& g = guest();
    if (stack_check(f, 28)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.ebp = g.esp;
    g.esp -= 4;
    write_u32(g.ebp - 4, g.eax);
    if (call_direct(f, 0x439FF5, ripple_draw)) return;
    if (call_direct(f, 0x439FFA, ripple_update)) return;
    ripple_page.as<uint8_t>().set(ripple_page.as<uint8_t>().get() ^ 1);
    g.eax = read_u32(g.ebp - 4);
    g.esp = g.ebp;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x439FE1, sub_00439FE1);

// 0x4396B8 ripple_draw: each of 319 x 200 cells is two pixels of two rows,
// taken from the picture cell the local slope points to (clamped to the
// picture); only words inside the draw target are written. Keeps every
// register but eax.
void sub_004396B8() {
    LiftedFrame f = lifted_enter(0x4396B8);
    GuestContext& g = guest();
    if (stack_check(f, 24)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.esi = ripple_buffer(ripple_page.get());
    if (call_direct(f, 0x4396CC, lock_draw_target)) return;
    {
        const uint32_t h = g.esi;
        const uint32_t picture = ripple_picture.get();
        const uint32_t width = screen_width.get();
        const uint64_t target_bytes = uint64_t{width} * screen_height.get() * 2;
        const auto cell = [h](uint32_t i) { return read_u32(h + 4 * i); };
        for (uint32_t y = 0; y < RIPPLE_ROWS; ++y) {
            ripple_out.set(current_draw_target.get() + y * CELL_ROW_BYTES);
            for (uint32_t x = 0; x + 1 < RIPPLE_COLUMNS; ++x) {
                const uint32_t i = x * RIPPLE_ROWS + y;
                const int32_t dx = static_cast<int32_t>(cell(i) - cell(i + RIPPLE_ROWS));
                const int32_t dy = static_cast<int32_t>(cell(i) - cell(i + 1));
                int64_t cx = int64_t{x} + (dx >> 3), cy = int64_t{y} + (dy >> 3);
                cx = cx < 0 ? 0 : cx > RIPPLE_COLUMNS - 1 ? RIPPLE_COLUMNS - 1 : cx;
                cy = cy < 0 ? 0 : cy > RIPPLE_ROWS - 1 ? RIPPLE_ROWS - 1 : cy;
                const uint32_t src = picture + static_cast<uint32_t>(cy * 640 + cx) * 4;
                const uint64_t at = uint64_t{y} * CELL_ROW_BYTES + 4 * x;
                const uint32_t out = ripple_out.get();
                if (2 * x + 1 < width) {
                    if (at + 4 <= target_bytes) write_u32(out, read_u32(src));
                    if (at + PICTURE_ROW + 4 <= target_bytes) write_u32(out + PICTURE_ROW, read_u32(src + PICTURE_ROW));
                }
                ripple_out.set(out + 4);
            }
        }
    }
    if (call_direct(f, 0x4397C4, unlock_draw_target)) return;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x4396B8, sub_004396B8);

// 0x4397D2 ripple_update: the next generation into the other buffer, in
// place of the one before: N = (sum of four neighbours >> 1) - N, damped by
// N >> (damping & 31). Border cells are never written. Keeps every register
// but eax.
void sub_004397D2() {
    LiftedFrame f = lifted_enter(0x4397D2);
    if (stack_check(f, 24)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    const uint32_t c = ripple_buffer(ripple_page.get());
    const uint32_t n = ripple_buffer(ripple_page.get() ^ 1);
    const auto at = [](uint32_t buffer, uint32_t i) { return read_u32(buffer + 4 * i); };
    uint32_t i = RIPPLE_ROWS + 1;
    for (uint32_t x = 1; x < RIPPLE_COLUMNS - 1; ++x) {
        for (uint32_t y = 1; y < RIPPLE_ROWS - 1; ++y, ++i) {
            const uint32_t s = at(c, i + RIPPLE_ROWS) + at(c, i - RIPPLE_ROWS) + at(c, i + 1) + at(c, i - 1);
            uint32_t v = static_cast<uint32_t>(static_cast<int32_t>(s) >> 1) - at(n, i);
            v -= static_cast<uint32_t>(static_cast<int32_t>(v) >> (ripple_damping.as<uint8_t>().get() & 31));
            write_u32(n + 4 * i, v);
        }
        i += 2;
    }
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x4397D2, sub_004397D2);
