// The five UI sprite banks, read through the sub-file layer, and the UI
// sprite name table.
#include "game/crt/crt.h"
#include "game/draw2d/banks/bank_support.h"
#include "game/movie/movie.h"

namespace {
inline constexpr uint32_t NO_MEMORY_TEXT = 0x4C4B6C;  // every block of these banks
inline constexpr uint32_t OPEN_READ_BINARY = 0x200;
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

// Every image with two-byte pixels, whatever the bank.
constexpr banks::BankReader READER{vfile_read, vfile_seek, vfile_close, UI_BANK_RECORDS, PALETTE, HANDLE, INDEX, 0, 0,
                                   TRAILER, NO_MEMORY_TEXT, NO_MEMORY_TEXT, 0x426CD3, 0x426D3F, 0x426D49, 0x426D69,
                                   0x426D8A, 0x426D9B, 0x426ED5, 0x426E0F, 0x426E3B, 0x426E69, 0x426E92};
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
        const banks::BankStep step = banks::read_bank(f, g, READER);
        if (step == banks::BankStep::unwound) return;
        if (step == banks::BankStep::ended) return leave(f);
    }
    leave(f);
}
LIFTED_FUNCTION(0x426C46, sub_00426C46);

// 0x426EE8 ui_bank_free: eax = bank. Frees its palette block, pixel blocks
// and record array; the entry becomes 0. An empty bank is left alone.
// Keeps every register but eax.
void sub_00426EE8() {
    LiftedFrame f = lifted_enter(0x426EE8);
    static constexpr banks::BankRelease RELEASE{UI_BANK_RECORDS, 0, 0x426F0F, 0x426F3E, 0x426F5F};
    banks::release_bank(f, guest(), RELEASE, kept_palettes, LIFTED_FRAME(0x30));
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
