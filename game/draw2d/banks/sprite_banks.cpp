// The 24-slot sprite bank table: loading a bank file into a slot, a
// sprite's record, releasing a slot.
#include "game/crt/crt.h"
#include "game/draw2d/banks/bank_support.h"

namespace {
inline constexpr uint32_t TWO_BYTE_MARKER = 0x4C4A31;  // in the upper-cased name
inline constexpr uint32_t NO_RECORDS_TEXT = 0x4C4A36;  // also for the palette block
inline constexpr uint32_t NO_PIXELS_TEXT = 0x4C4A47;
inline constexpr uint32_t OPEN_READ_BINARY = 0x200;

// The palette block of each slot, for a bank none of whose records has an
// image (its records then lead to no block).
uint32_t kept_palettes[SPRITE_BANK_SLOTS];

// load_sprite_bank's frame below ebp: the name's copy and five words.
inline constexpr uint32_t NAME_COPY = 0x50, PALETTE = 0x54, TWO_BYTE = 0x58, HANDLE = 0x5C, INDEX = 0x60,
                          LOCALS = 0x60;

uint32_t slot_records(uint32_t slot) { return SPRITE_BANK_RECORDS + 4 * slot; }

void leave(LiftedFrame& f) {
    GuestContext& g = guest();
    g.esp = g.ebp;
    guest_pop_registers(SAVE_EBX | SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP);
    lifted_return(f);
}

// Two-byte pixels where the name held the marker.
constexpr banks::BankReader READER{checked_read, checked_seek, checked_close, SPRITE_BANK_RECORDS, PALETTE, HANDLE,
                                   INDEX, TWO_BYTE, SPRITE_BANK_TRAILERS, 0, NO_RECORDS_TEXT, NO_PIXELS_TEXT,
                                   0x4252FB, 0x425376, 0x425380, 0x42539F, 0x4253C0, 0x4253D8, 0x425583,
                                   0x4254A5, 0x4254D9, 0x425507, 0x425530};
}  // namespace

// 0x425254 load_sprite_bank: eax = file name (upper-cased in place), edx =
// slot. A name holding the marker gives two-byte pixels. Failures end the
// game. Keeps ebx, ecx, esi, edi, ebp.
void sub_00425254() {
    LiftedFrame f = lifted_enter(0x425254);
    GuestContext& g = guest();
    if (stack_check(f, 0xA8)) return;
    guest_push_registers(SAVE_EBX | SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP);
    g.ebp = g.esp;
    g.esp -= LOCALS;
    g.esi = g.eax;
    g.edi = g.edx;
    if (call_direct(f, 0x425274, build_product_tables)) return;
    g.eax = g.esi;
    if (call_direct(f, 0x42527B, crt_strupr)) return;
    g.eax = g.esi;
    g.edx = TWO_BYTE_MARKER;
    if (call_direct(f, 0x425287, crt_strstr)) return;
    write_u32(g.ebp - TWO_BYTE, g.eax != 0 ? 1u : 0u);
    g.eax = BANK_PALETTE_BYTES;
    if (call_direct(f, 0x42529A, checked_malloc)) return;
    write_u32(g.ebp - PALETTE, g.eax);
    if (g.eax == 0) {  // a palette read into no block: refused like the records
        if (banks::report(f, 0x4252B0, NO_RECORDS_TEXT, {g.edi})) return;
        return leave(f);
    }
    kept_palettes[g.edi] = g.eax;
    if (read_u32(slot_records(g.edi)) != 0) {
        g.eax = g.edi;
        if (call_direct(f, 0x4252CC, free_sprite_bank)) return;
        kept_palettes[g.edi] = read_u32(g.ebp - PALETTE);
    }
    g.eax = g.ebp - NAME_COPY;
    g.edx = g.esi;
    if (call_direct(f, 0x4252DA, crt_strcpy)) return;
    g.eax = g.ebp - NAME_COPY;
    g.edx = OPEN_READ_BINARY;
    if (call_direct(f, 0x4252E7, checked_open)) return;
    write_u32(g.ebp - HANDLE, g.eax);
    if (banks::read_bank(f, g, READER) == banks::BankStep::unwound) return;
    leave(f);
}
LIFTED_FUNCTION(0x425254, sub_00425254);

// 0x425593 sprite_bank_record: eax = slot, edx = index; eax = the slot's
// record array + 28 x index, nothing tested. edx is not kept.
void sub_00425593() {
    LiftedFrame f = lifted_enter(0x425593);
    GuestContext& g = guest();
    if (stack_check(f, 0x24)) return;
    g.eax = read_u32(slot_records(g.eax)) + SPRITE_RECORD_SIZE * g.edx;
    g.edx *= SPRITE_RECORD_SIZE;
    lifted_return(f);
}
LIFTED_FUNCTION(0x425593, sub_00425593);

// 0x425630 free_sprite_bank: eax = slot. Frees the palette block, every
// pixel block and the record array; the slot's pointer and trailer word
// become 0. An empty slot is left alone. Keeps all but eax.
void sub_00425630() {
    LiftedFrame f = lifted_enter(0x425630);
    static constexpr banks::BankRelease RELEASE{SPRITE_BANK_RECORDS, SPRITE_BANK_TRAILERS, 0x42565B, 0x425689,
                                                0x4256AB};
    banks::release_bank(f, guest(), RELEASE, kept_palettes, LIFTED_FRAME(0x30));
}
LIFTED_FUNCTION(0x425630, sub_00425630);

// 0x42574A clear_sprite_bank_table: every slot forgotten, nothing freed.
void sub_0042574A() {
    LiftedFrame f = lifted_enter(0x42574A);
    if (stack_check(f, 0x24)) return;
    for (uint32_t s = 0; s < SPRITE_BANK_SLOTS; ++s) {
        write_u32(SPRITE_BANK_TRAILERS + 4 * s, 0);
        write_u32(slot_records(s), 0);
        kept_palettes[s] = 0;
    }
    lifted_return(f);
}
LIFTED_FUNCTION(0x42574A, sub_0042574A);

// 0x4256FD free_all_sprite_banks: frees every loaded slot. Keeps all but eax.
void sub_004256FD() {
    LiftedFrame f = lifted_enter(0x4256FD);
    GuestContext& g = guest();
    if (stack_check(f, 0x24)) return;
    guest_push_registers(SAVE_EDX);
    for (g.edx = 0; g.edx < SPRITE_BANK_SLOTS; ++g.edx) {
        if (read_u32(slot_records(g.edx)) == 0) continue;
        g.eax = g.edx;
        if (call_direct(f, 0x42572D, free_sprite_bank)) return;
    }
    guest_pop_registers(SAVE_EDX);
    lifted_return(f);
}
LIFTED_FUNCTION(0x4256FD, sub_004256FD);

// 0x4256C7 sprite_bank_trailer: eax = slot; eax = its trailer word.
void sub_004256C7() {
    LiftedFrame f = lifted_enter(0x4256C7);
    GuestContext& g = guest();
    if (stack_check(f, 0x24)) return;
    g.eax = read_u32(SPRITE_BANK_TRAILERS + 4 * g.eax);
    lifted_return(f);
}
LIFTED_FUNCTION(0x4256C7, sub_004256C7);
