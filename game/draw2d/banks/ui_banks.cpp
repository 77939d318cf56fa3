// The five UI sprite banks, read through the sub-file layer, and the UI
// sprite name table.
#include "game/crt/crt.h"
#include "game/draw2d/banks/bank_support.h"
#include "game/movie/movie.h"

namespace {
inline constexpr uint32_t NO_MEMORY_TEXT = 0x4C4B6C;  // every block of these banks
inline constexpr uint32_t OPEN_READ_BINARY = 0x200;
inline constexpr uint32_t FROM_START = 0, FROM_END = 2;
inline constexpr uint32_t NOT_FOUND = 0xFFFFFFFF;
// ui_banks_load's frame below ebp.
inline constexpr uint32_t PALETTE = 4, HANDLE = 8, TRAILER = 12, INDEX = 16, LOCALS = 16;

// Each bank's palette block, for a bank none of whose records has an image.
uint32_t kept_palettes[UI_BANK_COUNT];

uint32_t bank_records(uint32_t b) { return UI_BANK_RECORDS + 4 * b; }

void leave(LiftedFrame& f) {
    GuestContext& g = guest();
    g.esp = g.ebp;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}

enum class Step { next, unwound, ended };

// Record j of bank edi, two bytes a pixel whatever the bank.
Step load_image(LiftedFrame& f, GuestContext& g, uint32_t j) {
    const uint32_t r = read_u32(bank_records(g.edi)) + SPRITE_RECORD_SIZE * j;
    if (read_u32(r + SPRITE_PIXELS) == 0) return Step::next;
    write_u32(r + SPRITE_PALETTE, read_u32(g.ebp - PALETTE));
    g.eax = read_u32(g.ebp - HANDLE);
    g.edx = read_u32(r + SPRITE_PIXELS);
    g.ebx = FROM_START;
    if (call_direct(f, 0x426E0F, vfile_seek)) return Step::unwound;
    uint32_t read = 0, take = 0;
    const uint32_t w = read_u32(r + SPRITE_WIDTH), h = read_u32(r + SPRITE_HEIGHT);
    if (banks::pixel_block_size(w, h, true, read, take)) {
        g.eax = take;
        if (call_direct(f, 0x426E3B, checked_malloc)) return Step::unwound;
        take = g.eax;
    } else {
        take = 0;
    }
    if (take == 0) {
        if (banks::report(f, 0x426E69, NO_MEMORY_TEXT, {w, h, g.edi, j})) return Step::unwound;
        return Step::ended;
    }
    g.esi = take;
    g.eax = read_u32(g.ebp - HANDLE);
    g.edx = g.esi;
    g.ebx = read;
    if (call_direct(f, 0x426E92, vfile_read)) return Step::unwound;
    write_u32(read_u32(bank_records(g.edi)) + SPRITE_RECORD_SIZE * j + SPRITE_PIXELS, g.esi);
    return Step::next;
}
}  // namespace

// 0x426C46 ui_banks_load: the five banks, each a plain file or a sub-file,
// every image with two-byte pixels; a loaded bank is released once its new
// file is open. Failures end the game. Keeps every register but eax.
void sub_00426C46() {
    LiftedFrame f = lifted_enter(0x426C46);
    GuestContext& g = guest();
    if (stack_check(f, 0x58)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.ebp = g.esp;
    g.esp -= LOCALS;
    if (call_direct(f, 0x426C5E, build_product_tables)) return;
    for (g.edi = 0; g.edi < UI_BANK_COUNT; ++g.edi) {
        g.eax = BANK_PALETTE_BYTES;
        if (call_direct(f, 0x426C6F, checked_malloc)) return;
        write_u32(g.ebp - PALETTE, g.eax);
        if (g.eax == 0) {  // a palette read into no block: refused like the others
            if (banks::report(f, 0x426C85, NO_MEMORY_TEXT, {g.edi})) return;
            return leave(f);
        }
        g.eax = UI_BANK_FILE_NAMES + UI_BANK_NAME_SIZE * g.edi;
        g.edx = OPEN_READ_BINARY;
        if (call_direct(f, 0x426CA0, vfile_open)) return;
        write_u32(g.ebp - HANDLE, g.eax);
        if (read_u32(bank_records(g.edi)) != 0) {
            g.eax = g.edi;
            if (call_direct(f, 0x426CBD, ui_bank_free)) return;
        }
        kept_palettes[g.edi] = read_u32(g.ebp - PALETTE);
        g.eax = read_u32(g.ebp - HANDLE);
        g.edx = read_u32(g.ebp - PALETTE);
        g.ebx = BANK_PALETTE_BYTES;
        if (call_direct(f, 0x426CD3, vfile_read)) return;
        banks::convert_palette(read_u32(g.ebp - PALETTE));
        g.eax = read_u32(g.ebp - HANDLE);
        g.edx = 0u - BANK_TAIL_BYTES;
        g.ebx = FROM_END;
        if (call_direct(f, 0x426D3F, vfile_seek)) return;
        g.eax = BANK_RECORDS_BYTES;
        if (call_direct(f, 0x426D49, checked_malloc)) return;
        write_u32(bank_records(g.edi), g.eax);
        if (g.eax == 0) {
            if (banks::report(f, 0x426D69, NO_MEMORY_TEXT, {g.edi})) return;
            return leave(f);
        }
        g.eax = read_u32(g.ebp - HANDLE);
        g.edx = read_u32(bank_records(g.edi));
        g.ebx = BANK_RECORDS_BYTES;
        if (call_direct(f, 0x426D8A, vfile_read)) return;
        g.eax = read_u32(g.ebp - HANDLE);
        g.edx = g.ebp - TRAILER;
        g.ebx = 4;
        if (call_direct(f, 0x426D9B, vfile_read)) return;
        for (write_u32(g.ebp - INDEX, 0); read_u32(g.ebp - INDEX) < BANK_SPRITES;
             write_u32(g.ebp - INDEX, read_u32(g.ebp - INDEX) + 1)) {
            const Step step = load_image(f, g, read_u32(g.ebp - INDEX));
            if (step == Step::unwound) return;
            if (step == Step::ended) return leave(f);
        }
        g.eax = read_u32(g.ebp - HANDLE);
        if (call_direct(f, 0x426ED5, vfile_close)) return;
    }
    leave(f);
}
LIFTED_FUNCTION(0x426C46, sub_00426C46);

// 0x426EE8 ui_bank_free: eax = bank. Frees its palette block, pixel blocks
// and record array; the entry becomes 0. An empty bank is left alone.
// Keeps every register but eax.
void sub_00426EE8() {
    LiftedFrame f = lifted_enter(0x426EE8);
    GuestContext& g = guest();
    if (stack_check(f, 0x30)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.ebp = g.esp;
    g.esp -= 8;  // [ebp-4] the block to free, [ebp-8] the index
    g.esi = g.eax;
    if (read_u32(bank_records(g.esi)) != 0) {
        write_u32(g.ebp - 4, banks::bank_palette(read_u32(bank_records(g.esi)), kept_palettes[g.esi]));
        g.eax = g.ebp - 4;
        if (call_direct(f, 0x426F0F, checked_free)) return;
        for (write_u32(g.ebp - 8, 0); read_u32(g.ebp - 8) < BANK_SPRITES; write_u32(g.ebp - 8, read_u32(g.ebp - 8) + 1)) {
            const uint32_t r = read_u32(bank_records(g.esi)) + SPRITE_RECORD_SIZE * read_u32(g.ebp - 8);
            write_u32(g.ebp - 4, read_u32(r + SPRITE_PIXELS));
            g.eax = g.ebp - 4;
            if (call_direct(f, 0x426F3E, checked_free)) return;
        }
        g.eax = bank_records(g.esi);
        if (call_direct(f, 0x426F5F, checked_free)) return;
        kept_palettes[g.esi] = 0;
    }
    g.esp = g.ebp;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x426EE8, sub_00426EE8);

// 0x426F6F ui_banks_free: banks 0..4 in turn.
void sub_00426F6F() {
    LiftedFrame f = lifted_enter(0x426F6F);
    GuestContext& g = guest();
    if (stack_check(f, 0x24)) return;
    guest_push_registers(SAVE_EDX);
    for (g.edx = 0; g.edx < UI_BANK_COUNT; ++g.edx) {
        g.eax = g.edx;
        if (call_direct(f, 0x426F95, ui_bank_free)) return;
    }
    guest_pop_registers(SAVE_EDX);
    lifted_return(f);
}
LIFTED_FUNCTION(0x426F6F, sub_00426F6F);

namespace {
// The first of the 72 names equal to the name at esi (stricmp); eax = its
// index or -1. True: unwound.
bool find_name(LiftedFrame& f, GuestContext& g, uint32_t va) {
    for (g.edi = 0; g.edi < UI_SPRITE_COUNT; ++g.edi) {
        g.eax = g.esi;
        g.edx = UI_SPRITE_NAMES + UI_SPRITE_NAME_SIZE * g.edi;
        if (call_direct(f, ReturnVa::at(va + 0x30), crt_stricmp)) return true;
        if (g.eax == 0) {
            g.eax = g.edi;
            return false;
        }
    }
    g.eax = NOT_FOUND;
    return false;
}
}  // namespace

// 0x427217 ui_sprite_lookup_by_name: eax = name, edx = &bank, ebx =
// &sprite. The first entry that matches without regard to case writes its
// pair (bank first), else both get -1; eax = the index or -1. edx is not
// kept.
void sub_00427217() {
    LiftedFrame f = lifted_enter(0x427217);
    GuestContext& g = guest();
    if (stack_check(f, 0x28)) return;
    guest_push_registers(SAVE_EBX | SAVE_ECX | SAVE_ESI | SAVE_EDI);
    g.esi = g.eax;
    g.ecx = g.edx;
    if (find_name(f, g, 0x427217)) return;
    const bool found = g.eax != NOT_FOUND;
    write_u32(g.ecx, found ? read_u32(UI_SPRITE_REFS + 8 * g.eax) : NOT_FOUND);
    write_u32(g.ebx, found ? read_u32(UI_SPRITE_REFS + 8 * g.eax + 4) : NOT_FOUND);
    g.edx = g.ecx;
    guest_pop_registers(SAVE_EBX | SAVE_ECX | SAVE_ESI | SAVE_EDI);
    lifted_return(f);
}
LIFTED_FUNCTION(0x427217, sub_00427217);

// 0x4272B1 ui_sprite_index_by_name: eax = name; eax = the index or -1.
void sub_004272B1() {
    LiftedFrame f = lifted_enter(0x4272B1);
    GuestContext& g = guest();
    if (stack_check(f, 0x28)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.esi = g.eax;
    if (find_name(f, g, 0x4272B1)) return;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x4272B1, sub_004272B1);
