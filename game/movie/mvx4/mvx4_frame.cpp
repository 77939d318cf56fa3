// 0x44D921 mvx4_decode_frame and its write-out tail 0x44DA42.
#include "game/draw2d/pixels/pixel_support.h"
#include "game/movie/mvx4/mvx4.h"
#include "game/platform/platform.h"
#include "runtime/cpu/dispatch.h"

namespace {

constexpr uint32_t EPILOGUE = 0x44D93B;
constexpr uint32_t OUTPUT_LIMIT = 0x10000;  // bytes from movie_output_target

// Where the buffer holding va ends: one of the two frame buffers, else 64 KB on.
uint32_t source_limit(uint32_t va) {
    for (const uint32_t start : {mvx4_frame_ptr_a.get(), mvx4_frame_ptr_b.get()})
        if (va - start < MVX4_FRAME_BUFFER_SIZE) return start + MVX4_FRAME_BUFFER_SIZE - va;
    return MVX4_FRAME_BUFFER_SIZE;
}

// The write-out: the row pairs at esi become 256-byte rows at the output.
// The guest trusts the header: here a pair count of 0 writes nothing and no
// pair is written whose 512 bytes pass the source buffer or 64 KB of output.
void write_out(LiftedFrame& f) {
    GuestContext& g = guest();
    f.cmp8(mvx4_write_out_flag.get(), 1);
    if (!f.cond(COND_E)) {
        f.word(flags_with_carry(f.flags_kind, f.flags_a, f.flags_b, 0, f.direction), 0);
        return;
    }
    uint32_t pairs = mvx4_height.get() >> 1;
    g.edi = movie_output_target.get();
    g.edx = uint32_t{mvx4_width.get()} << 1;
    const uint32_t src_room = source_limit(g.esi);
    uint32_t done = 0;
    while (pairs != 0) {
        const uint64_t offset = uint64_t{done} * g.edx;
        if (offset + 512 > src_room || offset + 512 > OUTPUT_LIMIT) break;
        for (uint32_t j = 0; j < 128; ++j) {
            g.eax = read_u32(g.esi + 4 * j);
            g.ebx = (g.ebx << 16) | (g.eax >> 16);
            const uint32_t ah = (g.eax >> 8) & 0xFF;
            g.eax = (g.eax & 0xFFFF00FFu) | ((g.ebx & 0xFF) << 8);
            g.ebx = (g.ebx & 0xFFFFFF00u) | ah;
            write_u16(g.edi + 2 * j, static_cast<uint16_t>(g.eax));
            write_u16(g.edi + 256 + 2 * j, static_cast<uint16_t>(g.ebx));
        }
        g.esi = f.add(g.esi, g.edx);
        g.edi = f.add(g.edi, g.edx);
        pairs = f.dec(pairs);
        ++done;
    }
    g.ebp = 0;
    if (pairs != 0) f.dec(1);  // stopped early: end as after the last pair
    f.word(flags_with_carry(f.flags_kind, f.flags_a, f.flags_b, 0, f.direction), 0);
}

}  // namespace

// al = write-out request (1), bl = subtype letter, esi = payload. All eight
// registers kept. Every return of the tail lands on the epilogue while the
// stack top is its address, as the guest's pushed return point does.
void sub_0044D921() {
    LiftedFrame f = lifted_enter(0x44D921);
    GuestContext& g = guest();
    draw2d_push_all();
    mvx4_write_out_flag.set(static_cast<uint8_t>(g.eax));
    guest_push32(EPILOGUE);
    const uint32_t letter = g.ebx & 0xFF;
    f.cmp8(letter, 'U');
    if (f.cond(COND_E)) {
        g.edx = mvx4_width.get();
        g.ebx = mvx4_height.get();
        if (call_direct(f, 0x44E66A, mvx4_select_buffers)) return;
        guest_push32(g.edi);
        if (call_direct(f, 0x44E670, mvx4_decode_blocks)) return;
        g.esi = guest_pop32(&g.esp);
        write_out(f);
    } else if (f.cmp8(letter, 'Z'), f.cond(COND_E)) {
        if (call_direct(f, 0x44D988, mvx4_select_buffers)) return;
        guest_push32(g.edi);
        g.esi += 4;
        if (call_direct(f, 0x44D991, mvx4_unpack)) return;
        g.esi = guest_pop32(&g.esp);
        // Whole dwords, the last first; never past the 64 KB buffers.
        uint32_t n = (uint32_t{mvx4_width.get()} * mvx4_height.get()) >> 2;
        if (n > MVX4_FRAME_BUFFER_SIZE / 4) n = MVX4_FRAME_BUFFER_SIZE / 4;
        const uint32_t to = mvx4_previous_frame.get();
        for (uint32_t i = n; i-- > 0;) write_u32(to + 4 * i, read_u32(g.esi + 4 * i));
        write_out(f);
    } else {
        g.eax = guest_pop32(&g.esp);  // no decoder: straight to the epilogue
        goto epilogue;
    }
    // The tail's ret: the pushed point continues at the epilogue.
    if (read_u32(g.esp) != EPILOGUE) {
        lifted_return(f);
        return;
    }
    g.esp += 4;
epilogue:
    for (;;) {
        mvx4_frame_counter.set(static_cast<uint16_t>(mvx4_frame_counter.get() + 1));
        draw2d_pop_all();
        if (read_u32(g.esp) != EPILOGUE) break;
        g.esp += 4;
    }
    lifted_return(f);
}
LIFTED_FUNCTION(0x44D921, sub_0044D921);

// 0x44DA42 mvx4_decode_frame_alt: the write-out tail entered on its own;
// returns to whatever the stack holds, carry clear.
void sub_0044DA42() {
    LiftedFrame f = lifted_enter(0x44DA42);
    write_out(f);
    lifted_return(f);
}
LIFTED_FUNCTION(0x44DA42, sub_0044DA42);
