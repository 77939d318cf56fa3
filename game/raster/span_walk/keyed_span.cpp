// The colour-keyed textured span (texel 0 transparent): set-up, a lone
// pixel to reach a 4-byte boundary, 16-pixel blocks drawn by group family A
// and a per-pixel tail with 8-bit fractions. Each block nests the host calls
// of its members and its continuation until the span's one ret.
#include "game/raster/span_walk/pattern_family.h"
#include "game/raster/span_walk/span_walk.h"

namespace {

// The u step (the du fraction in its upper word, the lower word what the
// previous span left) and its bytes the tail steps with.
constexpr GuestGlobal<uint32_t> keyed_u_step = raster_du_fraction.as<uint32_t>();
constexpr GuestGlobal<uint16_t> keyed_du_fraction = raster_du_fraction.as<uint16_t>(2);
constexpr GuestGlobal<uint16_t> keyed_dv_fraction = raster_dv_fraction.as<uint16_t>(2);
constexpr GuestGlobal<uint8_t> tail_du_step = raster_du_fraction.as<uint8_t>(3);
constexpr GuestGlobal<uint8_t> tail_dv_step = raster_dv_fraction.as<uint8_t>(3);

// raster_span_keyed's in-place labels; the block's own are the last two.
enum KeyedLabel : uint32_t {
    KEYED_ENTRY = 0x48C810,
    KEYED_AT_REFERENCE = 0x48C840,
    KEYED_ALIGN_PIXEL = 0x48C8A9,
    KEYED_ALIGN_DONE = 0x48C8DB,
    KEYED_SPLIT = 0x48C8E1,
    KEYED_TO_TAIL = 0x48C8E8,
    KEYED_BLOCK = 0x48C8EE,
    KEYED_DISPATCH = 0x48CB0F,
    KEYED_NEXT = 0x48CE0B,  // the block's continuation, family A's exit
};

bool keyed_owns(uint32_t va, uint32_t own_start) {
    switch (va) {
        case KEYED_BLOCK:
        case KEYED_DISPATCH: return true;
        case KEYED_ENTRY:
        case KEYED_AT_REFERENCE:
        case KEYED_ALIGN_PIXEL:
        case KEYED_ALIGN_DONE:
        case KEYED_SPLIT:
        case KEYED_TO_TAIL: return own_start == KEYED_ENTRY;
        default: return false;
    }
}

void keyed_tail(LiftedFrame& f, GuestContext& g);

// raster_span_keyed_next's steps before its branch: the walker back off the
// stack and the count down by a block; true when another block follows.
bool keyed_next(GuestContext& g) {
    g.esi = guest_pop32(&g.esp);
    g.edx = guest_pop32(&g.esp);
    g.ecx = guest_pop32(&g.esp);
    // Every path on records flags before any read (the tail's add, the
    // members' add, a fragment's fresh frame): the sub is plain arithmetic,
    // and jge after it is the signed comparison.
    const int32_t left = raster_span_count.get();
    raster_span_count.set(static_cast<int32_t>(static_cast<uint32_t>(left) - 16u));
    return left >= 16;
}

// From `label` on, in the lifted function that starts at own_start.
void keyed_run(LiftedFrame& f, GuestContext& g, uint32_t label, uint32_t own_start) {
    for (;;) {
        switch (label) {
            case KEYED_ENTRY: {
                raster_span_count.set(static_cast<int32_t>(g.ecx));
                g.eax = (g.eax & 0xFFFFFF00u) | read_u8(g.ebp + SURFACE_PALETTE_ROW);
                raster_colour_index.as<uint8_t>(1).set(static_cast<uint8_t>(g.eax));
                g.eax = static_cast<uint32_t>(static_cast<int32_t>(read_u32(g.ebp + SURFACE_REFERENCE_COLUMN)) >> 12);
                g.ebx = f.sub(g.ebx, g.eax);
                if (!f.cond(COND_G)) {
                    label = KEYED_AT_REFERENCE;
                    continue;
                }
                g.eax = read_u32(g.ebp + SURFACE_DU);
                g.edx = g.ebx;
                g.ebx = read_u32(g.ebp + SURFACE_DV);
                g.ecx = g.edx;
                g.edx = g.edx * g.eax + read_u32(g.ebp + SURFACE_U);
                g.ecx = g.ecx * g.ebx + read_u32(g.ebp + SURFACE_V);
                goto set_up;
            }
            case KEYED_AT_REFERENCE:
                g.eax = read_u32(g.ebp + SURFACE_DU);
                g.ebx = read_u32(g.ebp + SURFACE_DV);
                g.edx = read_u32(g.ebp + SURFACE_U);
                g.ecx = read_u32(g.ebp + SURFACE_V);
            set_up:
                // eax du, ebx dv, edx u, ecx v at the first pixel.
                g.ebp = read_u32(g.ebp + SURFACE_TEXTURE_PAGE);
                keyed_du_fraction.set(static_cast<uint16_t>(g.eax));
                keyed_dv_fraction.set(static_cast<uint16_t>(g.ebx));
                g.ebx = static_cast<uint32_t>(static_cast<int32_t>(g.ebx & 0xFFFF0000u) >> 8) +
                        static_cast<uint32_t>(static_cast<int32_t>(g.eax) >> 16);
                write_u32(RASTER_TEXEL_STEPS, g.ebx);
                write_u32(RASTER_TEXEL_STEPS - 4, g.ebx + 256);
                g.esi = g.ebp + static_cast<uint32_t>(static_cast<int32_t>(g.ecx & 0xFFFF0000u) >> 8) +
                        static_cast<uint32_t>(static_cast<int32_t>(g.edx) >> 16);
                g.ebp -= COLOUR_TABLE_BELOW_PAGE;
                g.ecx <<= 16;
                g.edx <<= 16;
                if ((g.edi & 2u) == 0) {
                    label = KEYED_SPLIT;
                    continue;
                }
                [[fallthrough]];
            case KEYED_ALIGN_PIXEL: {
                g.eax = raster_colour_index.get();
                const uint32_t v = g.ecx;
                g.ecx += raster_dv_fraction.get();
                g.ebx = 0u - (g.ecx < v ? 1u : 0u);
                g.eax = (g.eax & 0xFFFFFF00u) | read_u8(g.esi);
                g.edi += 2;
                const uint32_t u = g.edx;
                g.edx += keyed_u_step.get();
                g.esi += read_u32(RASTER_TEXEL_STEPS + 4 * g.ebx) + (g.edx < u ? 1u : 0u);
                if ((g.eax & 0xFFu) != 0) write_u16(g.edi - 2, read_u16(g.ebp + 4 * g.eax + 2));
                raster_span_count.set(static_cast<int32_t>(f.dec(static_cast<uint32_t>(raster_span_count.get()))));
                [[fallthrough]];
            }
            case KEYED_ALIGN_DONE:
                if (f.cond(COND_E)) {
                    jump_fragment(f, 0x48CE73);
                    return;
                }
                [[fallthrough]];
            case KEYED_SPLIT:
                raster_span_count.set(static_cast<int32_t>(f.sub(static_cast<uint32_t>(raster_span_count.get()), 16)));
                [[fallthrough]];
            case KEYED_TO_TAIL:
                if (f.cond(COND_L)) {
                    jump_fragment(f, 0x48CE1B);
                    return;
                }
                [[fallthrough]];
            case KEYED_BLOCK: {
                guest_push32(g.ebp);
                guest_push32(g.edi);
                // The walker in host copies: the block's byte stores could
                // otherwise alias the context. The steps are the set-up's,
                // which nothing in the block writes.
                const uint32_t u_step = keyed_u_step.get(), dv = raster_dv_fraction.get();
                const uint32_t step_no_carry = read_u32(RASTER_TEXEL_STEPS), step_carry = read_u32(RASTER_TEXEL_STEPS - 4);
                uint32_t eax = g.eax, ebx = g.ebx, ecx = g.ecx, edx = g.edx, esi = g.esi;
                for (uint32_t group = 0; group < 4; ++group) {
                    uint32_t mask = 0;
                    for (uint32_t i = 4 * group; i < 4 * group + 4; ++i) {
                        eax = (eax & 0xFFFFFF00u) | read_u8(esi);
                        const uint32_t v = ecx;
                        ecx += dv;
                        const bool carry_v = ecx < v;
                        ebx = 0u - (carry_v ? 1u : 0u);
                        const uint32_t u = edx;
                        edx += u_step;
                        esi += (carry_v ? step_carry : step_no_carry) + (edx < u ? 1u : 0u);
                        write_u8(RASTER_BLOCK_TEXELS + i, static_cast<uint8_t>(eax));
                        mask = 2 * mask + ((eax & 0xFFu) == 0 ? 1u : 0u);
                    }
                    write_u32(RASTER_GROUP_INDEX + 4 * group, mask);
                }
                g.ebx = ebx;
                g.eax = read_u32(RASTER_GROUP_INDEX);
                g.edi = guest_pop32(&g.esp);
                g.ebp = guest_pop32(&g.esp);
                guest_push32(ecx);
                guest_push32(edx);
                guest_push32(esi);
                g.ecx = g.edx = raster_colour_index.get();
                g.esi = 4;
                [[fallthrough]];
            }
            case KEYED_DISPATCH: {
                // Family A's members and the block's continuation open the
                // same frame (no flags read, no stack moved), so the block
                // runs them in place, as their entries would; the ring keeps
                // the jump into the family, not the family's own threading.
                uint32_t jump_target = read_u32(RASTER_PATTERN_A_TABLE + 4 * g.eax);
                if (family_a_mask(jump_target) >= 0) record_indirect(jump_target, g.current_va);
                const pattern::Member* member = nullptr;
                for (;;) {
                    int i = member != nullptr ? member->index_of(jump_target) : -1;  // inside the running member
                    if (i < 0) {
                        const int mask = family_a_mask(jump_target);
                        if (mask < 0) break;
                        member = &FAMILY_A_MEMBERS[static_cast<uint32_t>(mask)];
                        i = 0;
                        g.current_va = jump_target;
                    }
                    jump_target = pattern::run_to_jump(f, g, FAMILY_A_RECORD, *member, i);
                }
                if (jump_target == KEYED_NEXT) {
                    g.current_va = KEYED_NEXT;
                    if (keyed_next(g)) {
                        g.current_va = KEYED_BLOCK;
                        label = KEYED_BLOCK;
                        continue;
                    }
                    keyed_tail(f, g);
                    return;
                }
                if (keyed_owns(jump_target, own_start)) {
                    label = jump_target;
                    continue;
                }
                tail_jump(f, jump_target);
                return;
            }
            default: return;
        }
    }
}

// The tail and the ret: the last 0..15 pixels one at a time, u and v
// narrowed to their top fraction bytes in ch and cl.
void keyed_tail(LiftedFrame& f, GuestContext& g) {
    raster_span_count.set(static_cast<int32_t>(f.add(static_cast<uint32_t>(raster_span_count.get()), 16)));
    if (raster_span_count.get() != 0) {
        g.ecx >>= 24;
        g.edx >>= 16;
        g.ecx = (g.ecx & 0xFFFF00FFu) | (g.edx & 0xFF00u);
        g.ebx = raster_colour_index.get();
        uint32_t cl = (g.ecx & 0xFFu) + tail_dv_step.get();
        g.ecx = (g.ecx & 0xFFFFFF00u) | (cl & 0xFFu);
        g.edx = 0u - (cl >> 8);
        for (;;) {
            g.ebx = (g.ebx & 0xFFFFFF00u) | read_u8(g.esi);
            const uint32_t left = f.dec(static_cast<uint32_t>(raster_span_count.get()));
            raster_span_count.set(static_cast<int32_t>(left));
            if (static_cast<int32_t>(left) < 0) break;  // js on the dec
            g.edi += 2;
            const uint32_t ch = ((g.ecx >> 8) & 0xFFu) + tail_du_step.get();
            g.ecx = (g.ecx & 0xFFFF00FFu) | ((ch & 0xFFu) << 8);
            g.esi += read_u32(RASTER_TEXEL_STEPS + 4 * g.edx) + (ch >> 8);
            cl = (g.ecx & 0xFFu) + tail_dv_step.get();
            g.ecx = (g.ecx & 0xFFFFFF00u) | (cl & 0xFFu);
            g.edx = 0u - (cl >> 8);
            if ((g.ebx & 0xFFu) != 0) write_u16(g.edi - 2, read_u16(g.ebp + 4 * g.ebx + 2));
        }
    }
    lifted_return(f);
}

}  // namespace

// 0x48C810 raster_span_keyed. Mended: a count below 1 draws nothing (at
// 2 mod 4 the guest would write one pixel that belongs to no span).
void sub_0048C810() {
    LiftedFrame f = lifted_enter(0x48C810);
    GuestContext& g = guest();
    if (static_cast<int32_t>(g.ecx) < 1) {
        lifted_return(f);
        return;
    }
    keyed_run(f, g, KEYED_ENTRY, KEYED_ENTRY);
}
LIFTED_FUNCTION(0x48C810, sub_0048C810);

// 0x48C8EE raster_span_keyed_block: one block's texels and group masks, then
// family A; trampoline-capable (the continuation reaches it as a fragment).
void sub_0048C8EE() {
    LiftedFrame f = lifted_enter_fragment(0x48C8EE);
    keyed_run(f, guest(), KEYED_BLOCK, KEYED_BLOCK);
}
LIFTED_FUNCTION(0x48C8EE, sub_0048C8EE);

// 0x48CE0B raster_span_keyed_next: the walker back off the stack, then the
// next block or the tail.
void sub_0048CE0B() {
    LiftedFrame f = lifted_enter(0x48CE0B);
    GuestContext& g = guest();
    if (keyed_next(g)) {
        jump_fragment(f, 0x48C8EE);
        return;
    }
    keyed_tail(f, g);
}
LIFTED_FUNCTION(0x48CE0B, sub_0048CE0B);

// 0x48CE1B raster_span_keyed_tail: trampoline-capable.
void sub_0048CE1B() {
    LiftedFrame f = lifted_enter_fragment(0x48CE1B);
    keyed_tail(f, guest());
}
LIFTED_FUNCTION(0x48CE1B, sub_0048CE1B);

// 0x48CE73 raster_span_keyed_ret: the span's ret; trampoline-capable.
void sub_0048CE73() {
    LiftedFrame f = lifted_enter_fragment(0x48CE73);
    lifted_return(f);
}
LIFTED_FUNCTION(0x48CE73, sub_0048CE73);
