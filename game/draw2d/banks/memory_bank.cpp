// The one-sprite bank of the captions, built in the application pool from
// a bank file image held in memory.
#include "game/crt/crt.h"
#include "game/draw2d/banks/bank_support.h"

namespace {
inline constexpr uint32_t FAILED = 0xFFFFFFFF;
// Below ebp: the palette block, the pixel block.
inline constexpr uint32_t PALETTE = 4, PIXELS = 8, LOCALS = 8;

void leave(LiftedFrame& f, uint32_t result) {
    GuestContext& g = guest();
    g.esp = g.ebp;
    guest_pop_registers(SAVE_EBX | SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP);
    g.eax = result;
    lifted_return(f);
}

// pool_release(application_pool, block). True: unwound.
[[nodiscard]] bool release(LiftedFrame& f, ReturnVa return_va, uint32_t block) {
    GuestContext& g = guest();
    g.eax = application_pool.get();
    g.edx = block;
    return call_direct(f, return_va, pool_release);
}

// The record's image is refused unless it has pixels, sizes that fit and a
// pixel run inside the image of edi bytes at esi.
bool image_usable(uint32_t record, uint32_t length, uint32_t& bytes, uint32_t& take) {
    const uint32_t offset = read_u32(record + SPRITE_PIXELS);
    if (offset == 0) return false;
    if (!banks::pixel_block_size(read_u32(record + SPRITE_WIDTH), read_u32(record + SPRITE_HEIGHT), true, bytes,
                                 take))
        return false;
    return uint64_t{offset} + bytes <= length;
}
}  // namespace

// 0x427020 memory_bank_load: eax = image, edx = its length. Builds the
// image's sprite 0 in three pool blocks (palette, record, pixels); eax = 0,
// or -1 when the pool has no room or the image does not hold a drawable
// sprite 0 (its blocks then released). Keeps ebx, ecx, esi, edi, ebp.
void sub_00427020() {
    LiftedFrame f = lifted_enter(0x427020);
    GuestContext& g = guest();
    if (stack_check(f, 0x38)) return;
    guest_push_registers(SAVE_EBX | SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP);
    g.ebp = g.esp;
    g.esp -= LOCALS;
    g.esi = g.eax;
    g.edi = g.edx;
    if (memory_bank.get() != 0) {
        if (call_direct(f, 0x427043, memory_bank_free)) return;
    }
    if (g.edi < BANK_TAIL_BYTES) return leave(f, FAILED);  // no directory
    g.eax = application_pool.get();
    g.edx = BANK_PALETTE_BYTES;
    if (call_direct(f, 0x427057, pool_alloc)) return;
    write_u32(g.ebp - PALETTE, g.eax);
    if (g.eax == 0) return leave(f, FAILED);
    g.edx = g.esi;
    g.ebx = BANK_PALETTE_BYTES;
    if (call_direct(f, 0x42707A, crt_memcpy)) return;
    banks::convert_palette(read_u32(g.ebp - PALETTE));
    g.eax = application_pool.get();
    g.edx = SPRITE_RECORD_SIZE;
    if (call_direct(f, 0x4270E1, pool_alloc)) return;
    memory_bank.set(g.eax);
    if (g.eax == 0) {
        if (release(f, 0x427105, read_u32(g.ebp - PALETTE))) return;
        return leave(f, FAILED);
    }
    g.edx = g.esi + g.edi - BANK_TAIL_BYTES;
    g.ebx = SPRITE_RECORD_SIZE;
    if (call_direct(f, 0x427128, crt_memcpy)) return;
    uint32_t bytes = 0, take = 0;
    bool usable = image_usable(memory_bank.get(), g.edi, bytes, take);
    if (usable) {
        write_u32(memory_bank.get() + SPRITE_PALETTE, read_u32(g.ebp - PALETTE));
        g.eax = application_pool.get();
        g.edx = take;
        if (call_direct(f, 0x42719E, pool_alloc)) return;
        write_u32(g.ebp - PIXELS, g.eax);
        usable = g.eax != 0;
    }
    if (!usable) {
        if (release(f, 0x4271B8, memory_bank.get())) return;
        if (release(f, 0x4271C7, read_u32(g.ebp - PALETTE))) return;
        memory_bank.set(0);
        return leave(f, FAILED);
    }
    g.eax = read_u32(g.ebp - PIXELS);
    g.edx = g.esi + read_u32(memory_bank.get() + SPRITE_PIXELS);
    g.ebx = bytes;
    if (call_direct(f, 0x4271F9, crt_memcpy)) return;
    write_u32(memory_bank.get() + SPRITE_PIXELS, read_u32(g.ebp - PIXELS));
    leave(f, 0);
}
LIFTED_FUNCTION(0x427020, sub_00427020);

// 0x426FAD memory_bank_free: the pixel block, the record, the palette block
// back to the pool, newest first; memory_bank becomes 0 in every case.
// Keeps every register but eax.
void sub_00426FAD() {
    LiftedFrame f = lifted_enter(0x426FAD);
    GuestContext& g = guest();
    if (stack_check(f, 0x28)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.ebp = g.esp;
    g.esp -= LOCALS;
    if (memory_bank.get() != 0) {
        write_u32(g.ebp - PALETTE, read_u32(memory_bank.get() + SPRITE_PALETTE));
        write_u32(g.ebp - PIXELS, read_u32(memory_bank.get() + SPRITE_PIXELS));
        if (release(f, 0x426FE1, read_u32(g.ebp - PIXELS))) return;
        if (release(f, 0x426FF1, memory_bank.get())) return;
        if (release(f, 0x427001, read_u32(g.ebp - PALETTE))) return;
    }
    memory_bank.set(0);
    g.esp = g.ebp;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x426FAD, sub_00426FAD);
