// The game's sound bank: one indexed file read into one data block, with a
// table of each entry's place and length in it.
#include "game/banks/sound_bank.h"

#include "game/crt/crt.h"
#include "game/system/system_globals.h"

namespace {
inline constexpr uint32_t OPEN_FAILED_TEXT = 0x4C4A60, SIGNATURE = 0x4C4AD0, READ_FAILED_TEXT = 0x4C4ADD,
                          NO_MEMORY_TEXT = 0x4C4B22;
inline constexpr uint32_t NO_MEMORY_EXIT = 1;
inline constexpr uint32_t OPEN_READ_BINARY = 0x200, SIGNATURE_SIZE = 12, HEADER_SIZE = 16;
inline constexpr uint32_t FAILED = 0xFFFFFFFF;
// Below ebp: the signature's bytes, one entry's size.
inline constexpr uint32_t SIGNATURE_BYTES = 12, ENTRY_SIZE_WORD = 16;

void leave(LiftedFrame& f) {
    GuestContext& g = guest();
    g.esp = g.ebp;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}

// fatal_error_box(text, code, 1); it does not come back in the game.
[[nodiscard]] bool fatal(LiftedFrame& f, ReturnVa return_va, uint32_t text, uint32_t code) {
    GuestContext& g = guest();
    guest_push32(1);
    guest_push32(code);
    guest_push32(text);
    if (call_direct(f, return_va, fatal_error_box)) return true;
    g.esp += 12;
    return false;
}

// read(esi, buffer, n) == n.
[[nodiscard]] bool read_exactly(LiftedFrame& f, ReturnVa return_va, uint32_t buffer, uint32_t n, bool& ok) {
    GuestContext& g = guest();
    g.eax = g.esi;
    g.edx = buffer;
    g.ebx = n;
    if (call_direct(f, return_va, crt_read)) return true;
    ok = g.eax == n;
    return false;
}
}  // namespace

// 0x426143 load_sound_bank: eax = the bank file's name. Reads the count, the
// sizes and every byte after them; entry i lies at the sum of the sizes
// before it. Every failure ends the game (999; 1 for the blocks). A count
// whose table would pass 32 bits is refused as a failed block, sizes that
// run past the data as a failed read. Keeps every register but eax.
void sub_00426143() {
    LiftedFrame f = lifted_enter(0x426143);
    GuestContext& g = guest();
    if (stack_check(f, 0x4C)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.ebp = g.esp;
    g.esp -= ENTRY_SIZE_WORD;
    guest_push32(OPEN_READ_BINARY);
    guest_push32(g.eax);
    if (call_direct(f, 0x426161, crt_open)) return;
    g.esp += 8;
    g.esi = g.eax;
    if (g.esi == FAILED) {
        if (fatal(f, 0x42617B, OPEN_FAILED_TEXT, FATAL_EXIT_CODE)) return;
        return leave(f);
    }
    bool ok = false;
    if (read_exactly(f, 0x426193, g.ebp - SIGNATURE_BYTES, SIGNATURE_SIZE, ok)) return;
    if (ok) {
        g.eax = g.ebp - SIGNATURE_BYTES;
        g.edx = SIGNATURE;
        g.ebx = SIGNATURE_SIZE;
        if (call_direct(f, 0x4261AA, crt_strncmp)) return;
        ok = g.eax == 0;
    }
    if (ok && read_exactly(f, 0x4261D5, sound_bank_count.va, 4, ok)) return;
    if (!ok) {
        if (fatal(f, 0x4261C4, READ_FAILED_TEXT, FATAL_EXIT_CODE)) return;
        return leave(f);
    }
    g.eax = g.esi;
    g.edx = 0;
    g.ebx = 2;
    if (call_direct(f, 0x426202, crt_lseek)) return;
    g.eax = g.esi;
    if (call_direct(f, 0x426209, crt_tell)) return;
    sound_bank_data_size.set(g.eax - (4 * sound_bank_count.get() + HEADER_SIZE));
    g.eax = g.esi;
    g.edx = HEADER_SIZE;
    g.ebx = 0;
    if (call_direct(f, 0x426230, crt_lseek)) return;
    g.eax = 0;  // a table past 32 bits: no block
    if (sound_bank_count.get() < (1u << 29)) {
        g.eax = SOUND_ENTRY_SIZE * sound_bank_count.get();
        if (call_direct(f, 0x426244, crt_malloc)) return;
    }
    sound_bank_entries.set(g.eax);
    if (g.eax != 0) {
        g.eax = sound_bank_data_size.get();
        if (call_direct(f, 0x42627A, crt_malloc)) return;
        sound_bank_data.set(g.eax);
    }
    if (g.eax == 0) {
        if (fatal(f, 0x426266, NO_MEMORY_TEXT, NO_MEMORY_EXIT)) return;
        return leave(f);
    }
    g.ecx = 0;  // the running offset
    for (g.edi = 0; g.edi < sound_bank_count.get(); ++g.edi) {
        if (read_exactly(f, 0x4262C4, g.ebp - ENTRY_SIZE_WORD, 4, ok)) return;
        const uint32_t size = read_u32(g.ebp - ENTRY_SIZE_WORD);
        if (ok && uint64_t{g.ecx} + size > sound_bank_data_size.get()) ok = false;  // an entry past the data
        if (!ok) {
            if (fatal(f, 0x4262DE, READ_FAILED_TEXT, FATAL_EXIT_CODE)) return;
            return leave(f);
        }
        const uint32_t entry = sound_bank_entries.get() + SOUND_ENTRY_SIZE * g.edi;
        write_u32(entry + SOUND_ENTRY_SIZE_FIELD, size);
        write_u32(entry + SOUND_ENTRY_DATA, sound_bank_data.get() + g.ecx);
        g.ecx += size;
    }
    if (read_exactly(f, 0x426315, sound_bank_data.get(), sound_bank_data_size.get(), ok)) return;
    if (!ok) {
        if (fatal(f, 0x42632A, READ_FAILED_TEXT, FATAL_EXIT_CODE)) return;
        return leave(f);
    }
    g.eax = g.esi;
    if (call_direct(f, 0x426336, crt_close)) return;
    leave(f);
}
LIFTED_FUNCTION(0x426143, sub_00426143);

// 0x426340 free_sound_bank: frees both blocks when both are held; harmless
// twice. The count and the data size stay.
void sub_00426340() {
    LiftedFrame f = lifted_enter(0x426340);
    if (stack_check(f, 0x20)) return;
    GuestContext& g = guest();
    if (sound_bank_data.get() != 0 && sound_bank_entries.get() != 0) {
        g.eax = sound_bank_data.get();
        if (call_direct(f, 0x42636B, crt_free)) return;
        g.eax = sound_bank_entries.get();
        if (call_direct(f, 0x426375, crt_free)) return;
        sound_bank_data.set(0);
        sound_bank_entries.set(0);
    }
    lifted_return(f);
}
LIFTED_FUNCTION(0x426340, sub_00426340);

// 0x42639D sound_bank_entry: al = entry number (signed byte); eax = that
// entry's data. Nothing is tested. Keeps every other register.
void sub_0042639D() {
    LiftedFrame f = lifted_enter(0x42639D);
    GuestContext& g = guest();
    if (stack_check(f, 0x24)) return;
    const uint32_t n = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(g.eax & 0xFFu)));
    g.eax = read_u32(sound_bank_entries.get() + SOUND_ENTRY_SIZE * n);
    lifted_return(f);
}
LIFTED_FUNCTION(0x42639D, sub_0042639D);
