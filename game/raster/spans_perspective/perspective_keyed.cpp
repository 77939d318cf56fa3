// The keyed perspective span: the set-up and boundaries of the other
// perspective spans, then 16-texel blocks gathered into a buffer and four
// group masks and written group by group by the member of each mask, the
// last 1..16 pixels one at a time. Texel 0 leaves its pixel alone.
//
// The stages are one state machine over the guest labels; a computed jump
// whose target is a label inside the running function's window continues
// there (no ring entry, current_va kept), any other target leaves through
// the resolution of indirect jumps.
#include "game/raster/spans_perspective/perspective_frame.h"
#include "game/raster/spans_perspective/span_stores.h"
#include "game/raster/span_walk/pattern_family.h"

namespace {

using namespace perspective;

enum Label : uint32_t {
    SETUP = 0x48CE80,
    HEAD = 0x48CF69,
    HEAD_DIVIDE = 0x48CF7D,   // K pushed: the division in place
    HEAD_GATHER = 0x48CF7F,   // the integer half of the block head
    HEAD_DISPATCH = 0x48D199,  // the first mask, ebp popped, the jump
    HEAD_JUMP = 0x48D1B0,
    TAIL_BRANCH = 0x48D4EB,   // the back edge, by the flags
    LAST_JUMP = 0x48D74F,
    BLOCK_TAIL = 0x48D4AC,
    LAST_BLOCK = 0x48D4F1,
    REMAINDER = 0x48DA4B,
    STEP_SETUP = 0x48DAA3,
    RETURN_LOOP = 0x48DB3C,
    SHORT_SPAN = 0x48DB3D,
    TWO_PIXELS = 0x48DC02,
    RETURN_TWO = 0x48DCBF,
    ONE_PIXEL = 0x48DCC0,
    RETURN_ONE = 0x48DD18,
};

constexpr uint32_t KEYED_END = 0x48DD19;  // one past the routine's last instruction

// Families B and C: family A's layout from 0x48D1B7 and 0x48D756, their
// masks read from the block's own group masks.
constexpr std::array<pattern::Member, 16> B_MEMBERS = pattern::family_members(0x48D1B7);
constexpr std::array<pattern::Member, 16> C_MEMBERS = pattern::family_members(0x48D756);
static_assert(B_MEMBERS[15].va == 0x48D1F2 && B_MEMBERS[14].va == 0x48D205 && B_MEMBERS[8].va == 0x48D2FE);
static_assert(B_MEMBERS[7].va == 0x48D33E && B_MEMBERS[4].va == 0x48D3BF && B_MEMBERS[1].va == 0x48D46D);
static_assert(C_MEMBERS[15].va == 0x48D791 && C_MEMBERS[14].va == 0x48D7A4 && C_MEMBERS[8].va == 0x48D89D);
static_assert(C_MEMBERS[7].va == 0x48D8DD && C_MEMBERS[4].va == 0x48D95E && C_MEMBERS[1].va == 0x48DA0C);
static_assert(C_MEMBERS[1].end == 0x48DA4B);

constexpr pattern::EntryIndex B_ENTRIES = pattern::entry_index(B_MEMBERS);
constexpr pattern::EntryIndex C_ENTRIES = pattern::entry_index(C_MEMBERS);
static_assert(B_MEMBERS[1].end - B_MEMBERS[0].va == pattern::FAMILY_BYTES);

// The member entered at va: 1 + its mask in family B, 17 + its mask in
// family C, 0 for none.
int member_at(uint32_t va) {
    const int b = B_ENTRIES.at(va);
    if (b >= 0) return 1 + b;
    const int c = C_ENTRIES.at(va);
    return c >= 0 ? 17 + c : 0;
}

constexpr PatternFamily FAMILY_B{RASTER_GROUP_INDEX_BC, RASTER_PATTERN_B_TABLE, &B_MEMBERS};
constexpr PatternFamily FAMILY_C{RASTER_GROUP_INDEX_BC, RASTER_PATTERN_C_TABLE, &C_MEMBERS};

bool is_label(uint32_t va) {
    switch (va) {
        case HEAD_DIVIDE: case HEAD_GATHER: case HEAD_DISPATCH: case HEAD_JUMP: case TAIL_BRANCH: case LAST_JUMP:
        case SETUP: case HEAD: case BLOCK_TAIL: case LAST_BLOCK: case REMAINDER: case STEP_SETUP:
        case RETURN_LOOP: case SHORT_SPAN: case TWO_PIXELS: case RETURN_TWO: case ONE_PIXEL: case RETURN_ONE:
            return true;
        default:
            return member_at(va) != 0;
    }
}

uint32_t low8(uint32_t r, uint32_t v) { return (r & 0xFFFFFF00u) | (v & 0xFFu); }

// The block's 16 texels from ecx, edx to the block end's low dwords: the
// buffer, the four masks and the step words; then the first mask in eax,
// the colour index base in ecx and edx, esi = 4. The steps are read once:
// the gathering stores only the buffer and the masks, at fixed words clear
// of them, and its push goes to the thread's stack.
static_assert(RASTER_BLOCK_TEXELS >= RASTER_TEXEL_STEPS + 4 && RASTER_GROUP_INDEX_BC >= RASTER_TEXEL_STEPS + 4);
void gather(GuestContext& g) {
    const uint32_t du = static_cast<uint32_t>(static_cast<int32_t>(low_of(raster_block_end_u) - g.ecx) >> 4);
    const uint32_t dv = static_cast<uint32_t>(static_cast<int32_t>(low_of(raster_block_end_v) - g.edx) >> 4);
    Walker w = walker_start(g.ebp + COLOUR_TABLE_BELOW_PAGE, g.ecx, g.edx, du, dv);
    const WalkerSteps steps = walker_steps_stored();
    guest_push32(g.ebp);
    // The walker is the host's own: its advance past the last texel is
    // never seen.
    for (uint32_t group = 0; group < 4; ++group) {
        uint32_t mask = 0;
        for (uint32_t k = 4 * group; k < 4 * group + 4; ++k) {
            const uint32_t t = read_u8(w.q);
            walker_advance(w, steps);
            write_u8(RASTER_BLOCK_TEXELS + k, static_cast<uint8_t>(t));
            mask = 2 * mask + (t == 0 ? 1u : 0u);
        }
        write_u32(RASTER_GROUP_INDEX_BC + 4 * group, mask);
    }
}

// The end of both gatherings: the first mask, ebp back, the colour index
// base in ecx and edx, esi = 4.
void gather_dispatch(GuestContext& g) {
    g.eax = read_u32(RASTER_GROUP_INDEX_BC);
    g.ebp = guest_pop32(&g.esp);
    g.ecx = g.edx = raster_colour_index.get();
    g.esi = 4;
}

// The pixel loop from ecx, edx with the biased steps: raster_span_count
// pixels one at a time, the count ending at -1. Host copies of the
// registers and the count, the steps read once: the row's stores miss
// them, as the caller shows first. Only the last decrement's flags reach
// the ret, so it alone is recorded.
void pixel_loop_kept(LiftedFrame& f, GuestContext& g, Walker w) {
    const WalkerSteps steps = walker_steps_stored();
    const uint32_t ebp = g.ebp;
    uint32_t ebx = raster_colour_index.get(), edi = g.edi;
    uint32_t count = static_cast<uint32_t>(raster_span_count.get());
    for (;;) {
        ebx = low8(ebx, read_u8(w.q));
        const uint32_t before = count--;
        raster_span_count.set(static_cast<int32_t>(count));
        if (static_cast<int32_t>(count) < 0) {
            (void)f.dec(before);
            break;
        }
        edi += 2;
        walker_advance(w, steps);
        if ((ebx & 0xFFu) != 0) write_u16(edi - 2, read_u16(ebp + 4 * ebx + 2));
    }
    g.ebx = ebx;
    g.edi = edi;
    g.esi = w.q;
}

// The same loop over a row that reaches the count or the steps, in the
// guest's order: every word read where the guest reads it, the v fraction
// byte one step ahead with its carry in edx, and a written pixel's count
// decremented before its store.
void pixel_loop_per_step(LiftedFrame& f, GuestContext& g, const Walker& w) {
    const uint32_t ebp = g.ebp;
    uint32_t ebx = raster_colour_index.get(), edi = g.edi, q = w.q, ch = w.fu;
    uint32_t cl = w.fv + raster_dv_fraction.as<uint8_t>().get();
    uint32_t edx = 0u - (cl >> 8);  // adc cl; sbb edx, edx
    cl &= 0xFFu;
    const auto dec_count = [] {
        const uint32_t before = static_cast<uint32_t>(raster_span_count.get());
        raster_span_count.set(static_cast<int32_t>(before - 1));
        return before;
    };
    ebx = low8(ebx, read_u8(q));
    uint32_t before = dec_count();
    while (static_cast<int32_t>(before - 1) >= 0) {
        edi += 2;
        ch += raster_du_fraction.as<uint8_t>().get();
        q += read_u32(RASTER_TEXEL_STEPS + 4 * edx) + (ch >> 8);
        ch &= 0xFFu;
        cl += raster_dv_fraction.as<uint8_t>().get();
        edx = 0u - (cl >> 8);
        cl &= 0xFFu;
        if ((ebx & 0xFFu) == 0) {
            ebx = low8(ebx, read_u8(q));
            before = dec_count();
            continue;
        }
        const uint16_t colour = read_u16(ebp + 4 * ebx + 2);
        before = dec_count();
        write_u16(edi - 2, colour);
        ebx = low8(ebx, read_u8(q));
    }
    (void)f.dec(before);
    g.ebx = ebx;
    g.edi = edi;
    g.esi = q;
}

// The step set-up, then the loop by whether the row's stores (2 bytes a
// pixel from edi) reach the count or the steps.
void pixel_loop(LiftedFrame& f, GuestContext& g) {
    const Walker w =
        walker_start(g.ebp + COLOUR_TABLE_BELOW_PAGE, g.ecx, g.edx, low_of(raster_run_du), low_of(raster_run_dv));
    const uint32_t count = static_cast<uint32_t>(raster_span_count.get());
    const uint64_t row_end = uint64_t{g.edi} + 2 * uint64_t{count};
    if (static_cast<int32_t>(count) <= 0 ||
        (row_end <= 0x100000000u && (row_end <= raster_span_count.va || g.edi >= RASTER_TEXEL_STEPS + 4)))
        pixel_loop_kept(f, g, w);
    else
        pixel_loop_per_step(f, g, w);
}

// A lone pixel of the short paths at the low dwords of u, v (ebp the texture).
bool lone_texel(GuestContext& g, GuestGlobal<double> u, GuestGlobal<double> v) {
    g.ecx = g.ebp + static_cast<uint32_t>(static_cast<int32_t>(low_of(u)) >> 16);
    g.edx = static_cast<uint32_t>(static_cast<int32_t>(low_of(v) & 0xFFFF0000u) >> 8);
    g.ebx = low8(raster_colour_index.get(), read_u8(g.edx + g.ecx));
    return (g.ebx & 0xFFu) != 0;
}
uint16_t lone_colour(GuestContext& g) { return read_u16(g.ebp + 4 * g.ebx - 32766); }

// Runs the routine from `at` inside the window [entry, entry + window):
// every computed jump to a label there continues in place.
void run_keyed(LiftedFrame& f, GuestContext& g, uint32_t entry, uint32_t window, uint32_t at) {
    uint32_t rec = g.ebp;
    for (;;) {
        uint32_t jump_target = 0;
        switch (at) {
            case SETUP: {
                rec = g.ebp;
                setup(f, g, raster_keyed_prestep_scale);
                if (static_cast<int32_t>(g.ecx) <= 0) {
                    at = SHORT_SPAN;
                    continue;
                }
                const int32_t first = static_cast<int32_t>(g.ecx);
                first_boundaries();
                g.ebp = read_u32(g.ebp + SURFACE_TEXTURE_PAGE) - COLOUR_TABLE_BELOW_PAGE;
                g.esi = f.sub(static_cast<uint32_t>(raster_span_count.get()), 16);
                g.ecx = low_of(raster_block_start_u);
                g.edx = low_of(raster_block_start_v);
                raster_span_count.set(static_cast<int32_t>(g.esi));
                at = first <= 16 ? LAST_BLOCK : HEAD;
                continue;
            }
            case HEAD:
                advance();
                push_divide();
                gather(g);
                gather_dispatch(g);
                jump_target = read_u32(RASTER_PATTERN_B_TABLE + 4 * g.eax);
                break;
            case HEAD_DIVIDE:
                fpu_st(0) = fpu_st(0) / fpu_st(1);
                [[fallthrough]];
            case HEAD_GATHER:
                gather(g);
                [[fallthrough]];
            case HEAD_DISPATCH:
                gather_dispatch(g);
                [[fallthrough]];
            case HEAD_JUMP:
                jump_target = read_u32(RASTER_PATTERN_B_TABLE + 4 * g.eax);
                break;
            case TAIL_BRANCH:
                if (f.cond(COND_G)) {
                    if (HEAD - entry >= window) {
                        jump_fragment(f, HEAD);
                        return;
                    }
                    at = HEAD;
                } else {
                    at = LAST_BLOCK;
                }
                continue;
            case BLOCK_TAIL: {
                next_boundary(g);
                write_u32(raster_block_start_u.va, g.ecx);
                g.esi = f.sub(static_cast<uint32_t>(raster_span_count.get()), 16);
                write_u32(raster_block_start_v.va, g.edx);
                raster_span_count.set(static_cast<int32_t>(g.esi));
                at = TAIL_BRANCH;  // jg on the subtraction's flags
                continue;
            }
            case LAST_BLOCK:
                last_run_end_point(g.esi);
                gather(g);
                gather_dispatch(g);
                [[fallthrough]];
            case LAST_JUMP:
                jump_target = read_u32(RASTER_PATTERN_C_TABLE + 4 * g.eax);
                break;
            case REMAINDER:
                last_run_steps(static_cast<uint32_t>(raster_span_count.get()));
                g.esi = f.add(static_cast<uint32_t>(raster_span_count.get()), 16);
                g.ecx = low_of(raster_block_end_u);
                g.edx = low_of(raster_block_end_v);
                raster_span_count.set(static_cast<int32_t>(g.esi));
                if (g.esi == 0) {
                    lifted_return(f);
                    return;
                }
                at = STEP_SETUP;
                continue;
            case STEP_SETUP:
                pixel_loop(f, g);
                lifted_return(f);
                return;
            case SHORT_SPAN:
                push_divide();
                g.ecx = f.add(g.ecx, 14);
                if (g.ecx == 0) {
                    at = TWO_PIXELS;
                    continue;
                }
                g.ecx = f.inc(g.ecx);
                if (g.ecx == 0) {
                    at = ONE_PIXEL;
                    continue;
                }
                g.ecx = f.inc(g.ecx);
                raster_span_count.set(static_cast<int32_t>(g.ecx));
                short_span(g.ecx, raster_keyed_short_u, raster_keyed_short_v);
                g.edx = low_of(raster_block_start_v);
                g.ebp = read_u32(rec + SURFACE_TEXTURE_PAGE) - COLOUR_TABLE_BELOW_PAGE;
                g.ecx = low_of(raster_block_start_u);
                at = STEP_SETUP;
                continue;
            case TWO_PIXELS: {
                two_pixel_start(rec);
                g.edi += 4;
                g.ebp = read_u32(rec + SURFACE_TEXTURE_PAGE);
                const bool first = lone_texel(g, raster_block_start_u, raster_block_start_v);
                two_pixel_end();
                if (first) write_u16(g.edi - 4, lone_colour(g));
                if (!lone_texel(g, raster_block_end_u, raster_block_end_v)) {
                    lifted_return(f);  // through 0x48DB3C
                    return;
                }
                write_u16(g.edi - 2, lone_colour(g));
                lifted_return(f);
                return;
            }
            case ONE_PIXEL:
                g.ebp = read_u32(rec + SURFACE_TEXTURE_PAGE);
                one_pixel();
                if (lone_texel(g, raster_block_start_u, raster_block_start_v)) write_u16(g.edi, lone_colour(g));
                g.edi = f.add(g.edi, 2);
                lifted_return(f);
                return;
            case RETURN_LOOP:
            case RETURN_TWO:
            case RETURN_ONE:
                lifted_return(f);
                return;
            default: {
                const int k = member_at(at);
                const PatternFamily& family = k <= 16 ? FAMILY_B : FAMILY_C;
                const uint32_t mask = static_cast<uint32_t>(k - 1) & 15u;
                jump_target = pattern::run_from_entry(f, g, family, mask);
                break;
            }
        }
        // A computed jump: in place inside the window, else out. Members
        // run on here, each jumping to the next.
        for (int k; jump_target - entry < window && (k = member_at(jump_target)) != 0;)
            jump_target = pattern::run_from_entry(f, g, k <= 16 ? FAMILY_B : FAMILY_C, static_cast<uint32_t>(k - 1) & 15u);
        if (jump_target - entry < window && is_label(jump_target)) {
            at = jump_target;
            continue;
        }
        tail_jump(f, jump_target);
        return;
    }
}

}  // namespace

// 0x48CE80 raster_span_perspective: the walk's span protocol. Mended: a
// count below 1 draws nothing (near INT_MIN, count - 16 overflows and the
// block path would run through about 2^31 pixels).
void sub_0048CE80() {
    LiftedFrame f = lifted_enter(SETUP);
    if (static_cast<int32_t>(guest().ecx) < 1) {
        lifted_return(f);
        return;
    }
    run_keyed(f, guest(), SETUP, KEYED_END - SETUP, SETUP);
}
LIFTED_FUNCTION(0x48CE80, sub_0048CE80);

// 0x48CF69 raster_span_perspective_block: the block head with the state the
// block tail leaves (six x87 values, ecx and edx the block's start).
void sub_0048CF69() {
    LiftedFrame f = lifted_enter_fragment(HEAD);
    run_keyed(f, guest(), HEAD, KEYED_END - HEAD, HEAD);
}
LIFTED_FUNCTION(0x48CF69, sub_0048CF69);

// 0x48D4AC raster_span_keyed_persp_next: the block tail and the last full
// block; the back edge to the block head runs the trampoline.
void sub_0048D4AC() {
    LiftedFrame f = lifted_enter(BLOCK_TAIL);
    run_keyed(f, guest(), BLOCK_TAIL, 0x48D756 - BLOCK_TAIL, BLOCK_TAIL);
}
LIFTED_FUNCTION(0x48D4AC, sub_0048D4AC);

// 0x48DA4B raster_span_perspective_tail: the last 1..16 pixels after the
// last full block's writers.
void sub_0048DA4B() {
    LiftedFrame f = lifted_enter(REMAINDER);
    run_keyed(f, guest(), REMAINDER, RETURN_LOOP + 1 - REMAINDER, REMAINDER);
}
LIFTED_FUNCTION(0x48DA4B, sub_0048DA4B);

#define PATTERN_MEMBER(VA, FAMILY, MASK)                         \
    void sub_00##VA() {                                          \
        LiftedFrame f = lifted_enter(0x##VA);                    \
        run_pattern_member(f, guest(), FAMILY, MASK, 0x##VA);    \
    }                                                            \
    LIFTED_FUNCTION(0x##VA, sub_00##VA)

// The skip members are trampoline-capable.
void sub_0048D1F2() {
    LiftedFrame f = lifted_enter_fragment(0x48D1F2);
    run_pattern_member(f, guest(), FAMILY_B, 15, 0x48D1F2);
}
LIFTED_FUNCTION(0x48D1F2, sub_0048D1F2);
void sub_0048D791() {
    LiftedFrame f = lifted_enter_fragment(0x48D791);
    run_pattern_member(f, guest(), FAMILY_C, 15, 0x48D791);
}
LIFTED_FUNCTION(0x48D791, sub_0048D791);

PATTERN_MEMBER(48D1B7, FAMILY_B, 0);   // raster_pattern_b_put_0123
PATTERN_MEMBER(48D205, FAMILY_B, 14);  // raster_pattern_b_put_3
PATTERN_MEMBER(48D227, FAMILY_B, 13);  // raster_pattern_b_put_2
PATTERN_MEMBER(48D249, FAMILY_B, 12);  // raster_pattern_b_put_23
PATTERN_MEMBER(48D27A, FAMILY_B, 11);  // raster_pattern_b_put_1
PATTERN_MEMBER(48D29C, FAMILY_B, 10);  // raster_pattern_b_put_13
PATTERN_MEMBER(48D2CD, FAMILY_B, 9);   // raster_pattern_b_put_12
PATTERN_MEMBER(48D2FE, FAMILY_B, 8);   // raster_pattern_b_put_123
PATTERN_MEMBER(48D33E, FAMILY_B, 7);   // raster_pattern_b_put_0
PATTERN_MEMBER(48D35F, FAMILY_B, 6);   // raster_pattern_b_put_03
PATTERN_MEMBER(48D38F, FAMILY_B, 5);   // raster_pattern_b_put_02
PATTERN_MEMBER(48D3BF, FAMILY_B, 4);   // raster_pattern_b_put_023
PATTERN_MEMBER(48D3FE, FAMILY_B, 3);   // raster_pattern_b_put_01
PATTERN_MEMBER(48D42E, FAMILY_B, 2);   // raster_pattern_b_put_013
PATTERN_MEMBER(48D46D, FAMILY_B, 1);   // raster_pattern_b_put_012
PATTERN_MEMBER(48D756, FAMILY_C, 0);   // raster_pattern_c_put_0123
PATTERN_MEMBER(48D7A4, FAMILY_C, 14);  // raster_pattern_c_put_3
PATTERN_MEMBER(48D7C6, FAMILY_C, 13);  // raster_pattern_c_put_2
PATTERN_MEMBER(48D7E8, FAMILY_C, 12);  // raster_pattern_c_put_23
PATTERN_MEMBER(48D819, FAMILY_C, 11);  // raster_pattern_c_put_1
PATTERN_MEMBER(48D83B, FAMILY_C, 10);  // raster_pattern_c_put_13
PATTERN_MEMBER(48D86C, FAMILY_C, 9);   // raster_pattern_c_put_12
PATTERN_MEMBER(48D89D, FAMILY_C, 8);   // raster_pattern_c_put_123
PATTERN_MEMBER(48D8DD, FAMILY_C, 7);   // raster_pattern_c_put_0
PATTERN_MEMBER(48D8FE, FAMILY_C, 6);   // raster_pattern_c_put_03
PATTERN_MEMBER(48D92E, FAMILY_C, 5);   // raster_pattern_c_put_02
PATTERN_MEMBER(48D95E, FAMILY_C, 4);   // raster_pattern_c_put_023
PATTERN_MEMBER(48D99D, FAMILY_C, 3);   // raster_pattern_c_put_01
PATTERN_MEMBER(48D9CD, FAMILY_C, 2);   // raster_pattern_c_put_013
PATTERN_MEMBER(48DA0C, FAMILY_C, 1);   // raster_pattern_c_put_012
