// The ripple module's console keys and its drops.
#include "game/crt/crt.h"
#include "game/frontend/ripple/ripple.h"

namespace {

UnitState unit;

// Key handler frame (ebp offsets).
constexpr uint32_t HK_RESULT = 4, HK_KEY = 8, HK_READ = 12, HK_STREAM = 16, HK_CX = 20, HK_CY = 24;
constexpr uint32_t HK_LOCALS = 24;
constexpr uint32_t BYTES_SKIPPED = 800;
constexpr uint32_t SQUARE = 10;

uint32_t local(GuestContext& g, uint32_t off) { return read_u32(g.ebp - off); }
void set_local(GuestContext& g, uint32_t off, uint32_t v) { write_u32(g.ebp - off, v); }

// Cell (x, y) of the current buffer, written only inside the 64000 cells.
void set_cell(uint32_t x, uint32_t y, uint32_t v) {
    const uint32_t i = x * RIPPLE_ROWS + y;
    if (i < RIPPLE_CELLS) write_u32(ripple_buffer(ripple_page.get()) + 4 * i, v);
}

// rand() % divisor as the guest's idiv leaves it (a zero divisor: 0).
[[nodiscard]] bool rand_mod(LiftedFrame& f, GuestContext& g, ReturnVa site, uint32_t divisor) {
    if (call_direct(f, site, crt_rand)) return true;
    g.eax = divide_i64_by_i32(static_cast<int32_t>(g.eax) < 0 ? 0xFFFFFFFFu : 0, g.eax, divisor).remainder;
    return false;
}

// Digits 6 and 7: a disc or a ring of the drop height at a random place.
[[nodiscard]] bool round_drop(LiftedFrame& f, GuestContext& g, uint32_t site, bool ring) {
    const uint32_t r = ripple_drop_radius.get();
    if (rand_mod(f, g, ReturnVa::at(site), 154 - 2 * r)) return true;
    set_local(g, HK_CX, r + 2 + g.eax);
    if (rand_mod(f, g, ReturnVa::at(site + 0x20), 94 - 2 * r)) return true;
    set_local(g, HK_CY, ripple_drop_radius.get() + 2 + g.eax);
    const int32_t rr = static_cast<int32_t>(ripple_drop_radius.get());
    const int32_t r2 = static_cast<int32_t>(static_cast<uint32_t>(rr) * static_cast<uint32_t>(rr));
    for (int32_t dy = -rr; dy < rr; ++dy) {
        for (int32_t dx = -rr; dx < rr; ++dx) {
            const int32_t d = static_cast<int32_t>(static_cast<uint32_t>(dx) * static_cast<uint32_t>(dx) +
                                                   static_cast<uint32_t>(dy) * static_cast<uint32_t>(dy));
            const bool hit = ring ? static_cast<int32_t>(static_cast<uint32_t>(r2) - 1) <= d && d <= r2 : d < r2;
            if (hit)
                set_cell(local(g, HK_CX) + static_cast<uint32_t>(dx), local(g, HK_CY) + static_cast<uint32_t>(dy),
                         ripple_drop_height.get());
        }
    }
    return false;
}

// The cases of one key; true: return at once.
bool handle(LiftedFrame& f, GuestContext& g, uint32_t key) {
    switch (key) {
    case 27: set_local(g, HK_RESULT, RIPPLE_END); return false;
    case '4': {
        // The picture's bytes, row by row, added into the cells.
        set_local(g, HK_READ, 0);
        g.eax = RIPPLE_BYTES_NAME;
        g.edx = RIPPLE_BYTES_MODE;
        if (call_direct(f, 0x439950, crt_fopen)) return true;
        set_local(g, HK_STREAM, g.eax);
        if (g.eax == 0) return false;  // no file: nothing to add
        g.eax = local(g, HK_STREAM), g.edx = BYTES_SKIPPED, g.ebx = 0;
        if (call_direct(f, 0x439965, crt_fseek)) return true;
        for (g.edi = 0; g.edi < RIPPLE_ROWS; ++g.edi) {
            for (g.esi = 0; g.esi < RIPPLE_COLUMNS; ++g.esi) {
                g.eax = g.ebp - HK_READ, g.edx = 1, g.ebx = 1, g.ecx = local(g, HK_STREAM);
                if (call_direct(f, 0x43998A, crt_fread)) return true;
                const uint32_t i = g.esi * RIPPLE_ROWS + g.edi;
                const uint32_t cell = ripple_buffer(ripple_page.get()) + 4 * i;
                write_u32(cell, read_u32(cell) + local(g, HK_READ));
            }
        }
        g.eax = local(g, HK_STREAM);
        return call_direct(f, 0x4399B0, crt_fclose);
    }
    case '5': {
        if (rand_mod(f, g, ReturnVa::at(0x4399E0), 309)) return true;
        set_local(g, HK_CX, g.eax + 1);
        if (rand_mod(f, g, ReturnVa::at(0x4399F5), 189)) return true;
        set_local(g, HK_CY, g.eax + 1);
        for (uint32_t y = 0; y < SQUARE; ++y)
            for (uint32_t x = 0; x < SQUARE; ++x)
                set_cell(local(g, HK_CX) + x, local(g, HK_CY) + y, ripple_drop_height.get());
        return false;
    }
    case '6': return round_drop(f, g, 0x439A60, false);
    case '7': return round_drop(f, g, 0x439B60, true);
    case '8':
        for (g.esi = 0; g.esi < RIPPLE_CELLS; g.esi += 2) {
            if (rand_mod(f, g, ReturnVa::at(0x439C60), 101)) return true;
            const uint32_t b = ripple_buffer(ripple_page.get());
            write_u32(b + 4 * g.esi, read_u32(b + 4 * g.esi) + read_u32(b + 4 * g.esi + 4) + g.eax - 50);
        }
        return false;
    case 'a': ripple_damping.set(ripple_damping.get() - 1); return false;
    case 'c':
        for (uint32_t k = 0; k < 2; ++k) {
            g.eax = read_u32(RIPPLE_HEIGHTS + 4 * k), g.edx = 0, g.ebx = RIPPLE_HEIGHTS_BYTES / 8;
            if (call_direct(f, ReturnVa::at(0x439CB0 + 0x15 * k), crt_memset)) return true;
        }
        return false;
    case 'q': ripple_drop_height.set(ripple_drop_height.get() - 20); return false;
    case 's': ripple_drop_height.set(ripple_drop_height.get() + 20); return false;
    case 'w': ripple_drop_radius.set(ripple_drop_radius.get() - 1); return false;
    case 'x': ripple_drop_radius.set(ripple_drop_radius.get() + 1); return false;
    case 'z': ripple_damping.set(ripple_damping.get() + 1); return false;
    default: set_local(g, HK_RESULT, key - 48); return false;
    }
}

}  // namespace

// 0x4398BE ripple_handle_key: eax = mode. Takes at most one console key:
// Esc answers -1, the digits 4..8 and the letters a c q s w x z act (the
// mode comes back), any other key answers its code - 48. No key waiting:
// the mode comes back and nothing is read. Keeps every other register.
void sub_004398BE() {
    LiftedFrame f = lifted_enter(0x4398BE);
    GuestContext& g = guest();
    if (stack_check(f, HK_LOCALS + 24)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.ebp = g.esp;
    g.esp -= HK_LOCALS;
    set_local(g, HK_RESULT, g.eax);
    if (call_direct(f, 0x4398D2, crt_kbhit)) return;
    if (g.eax != 0) {
        if (call_direct(f, 0x4398DE, crt_getch)) return;
        set_local(g, HK_KEY, g.eax);
        if (handle(f, g, local(g, HK_KEY))) return;
    }
    g.eax = local(g, HK_RESULT);
    g.esp = g.ebp;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x4398BE, sub_004398BE);

namespace {

// ripple_drop's frame.
constexpr uint32_t RD_MODE = 4, RD_X = 8, RD_Y = 12;

// cos or sin of the double on the guest stack (the callee removes it),
// times k_mul plus k_add, truncated through float_to_int_chop and this
// unit's fistp into the frame slot.
[[nodiscard]] bool pen_axis(LiftedFrame& f, GuestContext& g, uint32_t site, LiftedFn trig, uint32_t k_mul,
                            uint32_t k_add, uint32_t slot) {
    if (call_direct(f, ReturnVa::at(site), trig)) return true;
    fpu_st(0) = fpu_st(0) * read_f64(k_mul);
    fpu_st(0) = fpu_st(0) + read_f64(k_add);
    if (call_direct(f, ReturnVa::at(site + 0x10), float_to_int_chop)) return true;
    write_u32(g.ebp - slot, static_cast<uint32_t>(fistp32(unit, site + 0x10)));
    return false;
}

}  // namespace

// 0x439DC7 ripple_drop: eax = mode, edx = x, ebx = y. Mode 1: a pen on a
// curve of the phase writes the drop height at its cell and half of it on
// either side, then the phase steps; mode 2: a 2 x 2 square at (x, y); any
// other mode does nothing. Cells outside the buffer are skipped. Keeps ebx,
// ecx, esi, edi, ebp and the x87 stack.
void sub_00439DC7() {
    LiftedFrame f = lifted_enter(0x439DC7);
    GuestContext& g = guest();
    if (stack_check(f, 44)) return;
    guest_push_registers(SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP);
    g.ebp = g.esp;
    g.esp -= 16;
    write_u32(g.ebp - RD_MODE, g.eax);
    write_u32(g.ebp - RD_X, g.edx);
    write_u32(g.ebp - RD_Y, g.ebx);
    f.cmp(g.eax, 1);
    if (f.cond(COND_E)) {
        guest_push32(ripple_pen_phase.as<uint32_t>(4).get());
        guest_push32(ripple_pen_phase.as<uint32_t>().get());
        if (pen_axis(f, g, 0x439E20, crt_cos, RIPPLE_K1, RIPPLE_K2, RD_X)) return;
        const double inner = ripple_pen_phase.get() * read_f64(RIPPLE_K3) + 1.0;
        g.esp -= 8;
        write_f64(g.esp, inner);
        if (pen_axis(f, g, 0x439E60, crt_sin, RIPPLE_K4, RIPPLE_K1, RD_Y)) return;
        ripple_pen_phase.set(ripple_pen_phase.get() + read_f64(RIPPLE_K5));
        const uint32_t h = ripple_drop_height.get();
        const uint32_t x = read_u32(g.ebp - RD_X), y = read_u32(g.ebp - RD_Y);
        set_cell(x, y, h);
        set_cell(x - 1, y, static_cast<uint32_t>(static_cast<int32_t>(h) >> 1));
        set_cell(x + 1, y, static_cast<uint32_t>(static_cast<int32_t>(h) >> 1));
    } else if (read_u32(g.ebp - RD_MODE) == 2) {
        const uint32_t x = read_u32(g.ebp - RD_X), y = read_u32(g.ebp - RD_Y);
        set_cell(x + 1, y + 1, ripple_drop_height.get());
        set_cell(x, y + 1, ripple_drop_height.get());
        set_cell(x + 1, y, ripple_drop_height.get());
        set_cell(x, y, ripple_drop_height.get());
    }
    g.esp = g.ebp;
    guest_pop_registers(SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x439DC7, sub_00439DC7);
