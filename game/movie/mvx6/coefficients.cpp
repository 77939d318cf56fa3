// The coefficient decoder: one transform-coded block's three component
// blocks from the nibble buffer, a chain of handlers that the image's code
// tables name, each decoding its group of coefficients and reading the
// next code.
#include "game/draw2d/pixels/pixel_support.h"
#include "game/movie/mvx6/mvx6.h"

namespace {
using namespace mvx6_coef_labels;

// The handlers' working registers: read position, slot byte offset, block
// mask, the code and the escapes' hand-over. `end` is one past the block's
// last slot.
struct Coder {
    uint32_t edi, esi, ebp, eax, ebx, ecx, edx, end;
};

inline uint32_t nibble(uint32_t va) { return read_u8(va); }
inline uint32_t level(uint32_t table, uint32_t n) { return read_u32(table + 4 * n); }
inline uint32_t pair_first(uint32_t n) { return level(MVX6_PAIR_FIRST_LEVEL_TABLE, n); }
inline uint32_t pair_second(uint32_t n) { return level(MVX6_PAIR_SECOND_LEVEL_TABLE, n); }
inline uint32_t single(uint32_t n) { return level(MVX6_SINGLE_LEVEL_TABLE, n); }

inline void put(Coder& c, uint32_t slot, uint32_t value) {
    write_u32(MVX6_COEF_BLOCKS + read_u32(MVX6_COEF_OFFSET_TABLE + slot), value);
    c.ebp |= read_u32(MVX6_COEF_MASK_TABLE + slot);
}
// Slot i of the group from esi: level x step, stored only inside the block
// (a stream that breaks the slot rule would write into the next block and,
// past slot 191, beyond the tables).
inline void put_level(Coder& c, uint32_t i, uint32_t lvl) {
    const uint32_t slot = c.esi + 4 * i;
    if (slot < c.end) put(c, slot, lvl * read_u32(MVX6_DEQUANT_TABLE + slot));
}
inline void put_step(Coder& c, uint32_t i, uint32_t table) {
    const uint32_t slot = c.esi + 4 * i;
    if (slot < c.end) put(c, slot, read_u32(table + slot));
}

inline uint32_t dispatch(uint32_t table, uint32_t index) { return read_u32(table + 4 * index); }

// The common tail of a storing handler: the next code after `advance`
// bytes, esi past `slots`, and the block-full test. A group that passed the
// block's last slot ends the block as the end code does.
inline uint32_t finish(Coder& c, uint32_t advance, uint32_t slots) {
    c.eax = nibble(c.edi + advance - 1);
    c.edi += advance;
    c.esi += 4 * slots;
    if (c.esi > c.end) return end_code;
    if (c.esi == c.end) return end_give_back;
    return dispatch(MVX6_COEF_CODE_TABLE, c.eax);
}
inline uint32_t skip(Coder& c, uint32_t slots) {
    c.eax = nibble(c.edi);
    c.edi += 1;
    c.esi += 4 * slots;
    return dispatch(MVX6_COEF_CODE_TABLE, c.eax);
}
inline uint32_t run(Coder& c, uint32_t zeros, uint32_t table) {
    put_step(c, zeros, table);
    return finish(c, 1, zeros + 1);
}

// Spreads the rest of the packed stream behind the unread tail, which moves
// to the buffer's start in whole 16-byte units.
void refill(GuestContext& g, Coder& c) {
    const uint32_t base = mvx6_nibble_base.get(), top = base + 0x4000;
    const uint32_t from = c.edi & ~15u;
    const uint32_t units = (top - from) >> 4;
    guest_push32(c.edi & 15);
    for (uint32_t k = 0; k < units; ++k)
        for (uint32_t w = 0; w < 16; w += 4) write_u32(base + 16 * k + w, read_u32(from + 16 * k + w));
    const uint32_t to = base + 16 * units;
    const uint32_t room = (top - to) >> 4;
    const uint32_t source = mvx6_nibble_source.get();
    const uint32_t groups = (mvx6_nibble_stream_end.get() - source + 7) >> 3;
    if (groups != 0) mvx6_nibble_source.set(mvx6_spread_groups(source, to, groups > room ? room : groups));
    c.edi = base + guest_pop32(&g.esp);
}
}  // namespace

// 0x47EF83 mvx6_decode_coefficients: the next block's 192 coefficients into
// the three coefficient blocks and their mask words. Keeps all eight
// registers (pushad order).
void sub_0047EF83() {
    LiftedFrame f = lifted_enter(0x47EF83);
    GuestContext& g = guest();
    draw2d_push_all();
    g.eax = 0;
    g.ecx = 192;
    mvx6_loop_counter.set(0);
    g.edi = MVX6_COEF_BLOCKS;
    rep_stos(f, 0x47EF95, 4);
    Coder c{mvx6_nibble_read.get(), 0, 0, 0, g.ebx, 0, g.edx, 0};
    f.cmp(c.edi, mvx6_nibble_refill_limit.get());
    if (f.cond(COND_A)) refill(g, c);
    c.esi = 0;
    for (;;) {
        c.eax = 0;
        mvx6_block_slot_base.set(c.esi);
        c.ebp = c.ecx = c.edx = 0;
        c.end = c.esi + 256;
        const uint32_t x = nibble(c.edi), y = nibble(c.edi + 1);
        c.eax = nibble(c.edi + 2);
        const uint32_t dc = static_cast<uint32_t>(static_cast<int32_t>(x << 28) >> 24) | y;
        put(c, c.esi, dc * read_u32(MVX6_DEQUANT_TABLE + c.esi));
        c.edi += 3;
        c.esi += 4;
        uint32_t target = dispatch(MVX6_COEF_CODE_TABLE, c.eax);
        for (bool ended = false; !ended;) {
            // A skip that carried the slot to or past the block's end is
            // followed by the end, whatever code comes.
            if (c.esi >= c.end && target != end_give_back) target = end_code;
            switch (target) {
            case skip1: target = skip(c, 1); break;
            case skip5: target = skip(c, 5); break;
            case run1_plus: target = run(c, 1, MVX6_DEQUANT_TABLE); break;
            case run1_minus: target = run(c, 1, MVX6_DEQUANT_NEG_TABLE); break;
            case run2_plus: target = run(c, 2, MVX6_DEQUANT_TABLE); break;
            case run2_minus: target = run(c, 2, MVX6_DEQUANT_NEG_TABLE); break;
            case run3_plus: target = run(c, 3, MVX6_DEQUANT_TABLE); break;
            case run3_minus: target = run(c, 3, MVX6_DEQUANT_NEG_TABLE); break;
            case escape_a: {
                const uint32_t selector = nibble(c.edi), pair = nibble(c.edi + 1);
                c.ebx = (selector >> 2) & 3;
                c.eax = selector & 3;
                c.ecx = pair_first(pair);
                c.edx = pair_second(pair);
                c.esi += 4 * c.ebx + 4;
                target = dispatch(MVX6_ESCAPE_A_TABLE, c.eax);
                break;
            }
            case escape_a_members[0]:
            case escape_a_members[1]:
            case escape_a_members[2]:
            case escape_a_members[3]: {
                put_level(c, 0, c.ecx);
                put_level(c, 1, c.edx);
                if (target == escape_a_members[0]) {
                    target = finish(c, 3, 2);
                    break;
                }
                const uint32_t n2 = nibble(c.edi + 2);
                put_level(c, 2, pair_first(n2));
                if (target == escape_a_members[1]) {
                    target = finish(c, 4, 3);
                    break;
                }
                put_level(c, 3, pair_second(n2));
                if (target == escape_a_members[2]) {
                    target = finish(c, 4, 4);
                    break;
                }
                put_level(c, 4, pair_first(nibble(c.edi + 3)));
                target = finish(c, 5, 5);
                break;
            }
            case level_pair: {
                const uint32_t n0 = nibble(c.edi);
                put_level(c, 0, pair_first(n0));
                put_level(c, 1, pair_second(n0));
                target = finish(c, 2, 2);
                break;
            }
            case escape_b: {
                const uint32_t selector = nibble(c.edi);
                c.ecx = single(nibble(c.edi + 1));
                c.ebx = (selector >> 2) & 3;
                c.eax = selector & 3;
                c.esi += 4 * c.ebx + 4;
                target = dispatch(MVX6_ESCAPE_B_TABLE, c.eax);
                break;
            }
            case escape_b_members[0]:
            case escape_b_members[1]:
            case escape_b_members[2]:
            case escape_b_members[3]: {
                put_level(c, 0, c.ecx);
                if (target == escape_b_members[0]) {
                    target = finish(c, 3, 1);
                    break;
                }
                put_level(c, 1, single(nibble(c.edi + 2)));
                if (target == escape_b_members[1]) {
                    target = finish(c, 4, 2);
                    break;
                }
                put_level(c, 2, single(nibble(c.edi + 3)));
                if (target == escape_b_members[2]) {
                    // This member takes its next code in ebx.
                    target = finish(c, 5, 3);
                    c.ebx = c.eax;
                    c.eax = 0;
                    break;
                }
                put_level(c, 3, single(nibble(c.edi + 4)));
                target = finish(c, 6, 4);
                break;
            }
            case level1:
            case level2:
            case level3: {
                const uint32_t count = target == level1 ? 1 : target == level2 ? 2 : 3;
                for (uint32_t i = 0; i < count; ++i) put_level(c, i, single(nibble(c.edi + i)));
                target = finish(c, count + 1, count);
                break;
            }
            case end_give_back:
                c.edi -= 1;
                [[fallthrough]];
            case end_code:
                ended = true;
                break;
            default:
                // No label of this routine: the guest's jump would leave it
                // with the saved registers on the stack, and the driver would
                // then convert into whatever it pops. The block ends instead,
                // as the end code ends it.
                ended = true;
                break;
            }
        }
        const uint32_t b = mvx6_loop_counter.get();
        write_u32(MVX6_COEF_MASKS + 4 * b, c.ebp);
        const uint32_t done = b + 1;
        mvx6_loop_counter.set(done);
        c.ebp = 0;
        f.cmp(done, 3);
        if (!f.cond(COND_B)) break;
        c.esi = mvx6_block_slot_base.get() + 256;
    }
    mvx6_nibble_read.set(c.edi);
    draw2d_pop_all();
    lifted_return(f);
}
LIFTED_FUNCTION(0x47EF83, sub_0047EF83);
