// The keyed span against a model of its walker (32-bit fractions in the
// alignment pixel and the blocks, the low words the previous span left
// included; 8-bit fractions in the tail), and family A's members one by one.
#include "game/raster/span_walk/tests/span_fixture.h"

namespace {

// Checks the colour-keyed span in two ways. Whole spans are drawn over a guarded row and compared
// with a host-side model that repeats the walker's arithmetic, both by direct call and through the
// row walk. Single group members are entered with hand-made registers, masks and texels, and their
// jump table is pointed at a recording stub, so the registers they hand on can be inspected. The
// indirect call ring shows which jumps left a member and which continued inside it. Masks, step
// words and table entries live in shared guest memory, so they must be written before the call
// that reads them.
constexpr uint32_t MEMBER_EXIT = 0xE0001020;  // records the registers a member leaves
struct MemberExit {
    uint32_t eax, ebx, ecx, edx, esi, edi, ebp, in_trampoline, current_va;
};
std::vector<MemberExit> member_exits;

}  // namespace

// Stands in the jump table at EXIT_INDEX, so a member's jump out lands here. It copies the
// registers before returning, because the return ends the chain and control goes back to the test.
void sub_E0001020() {
    LiftedFrame f = lifted_enter(MEMBER_EXIT);
    const GuestContext& g = guest();
    member_exits.push_back({g.eax, g.ebx, g.ecx, g.edx, g.esi, g.edi, g.ebp, g.in_trampoline, 0});
    lifted_return(f);
}
LIFTED_FUNCTION(0xE0001020, sub_E0001020);

namespace {

// Positions and steps are 16.16. The low words extend the steps by 16 more fraction bits, so a
// leftover there can cause a carry the record's own values would not.
struct Walker {
    int32_t u, v, du, dv;
    uint16_t low_u = 0, low_v = 0;  // the lower words at 0x4C2B18 and 0x4C2B1C
};

// The row after a keyed span of `count` pixels from `start`, drawn over `row`.
std::vector<uint16_t> keyed_model(const Walker& w, uint8_t palette, int32_t start, int32_t count,
                                  std::vector<uint16_t> row) {
    const uint32_t address = ROW + 2 * static_cast<uint32_t>(start);
    // A start at 2 mod 4 draws one pixel first so that the blocks begin on a dword. Start 1 with
    // count 40 gives lead 1, two blocks, wide 33 and a tail of 7.
    int32_t lead = (address & 2u) ? 1 : 0;
    if (lead > count) lead = count;
    const int32_t blocks = (count - lead) / 16;
    const int32_t wide = lead + 16 * blocks;  // pixels drawn with 32-bit fractions
    // 16.32 accumulators.
    const int64_t step_u = static_cast<int64_t>(w.du) * 65536 + w.low_u;
    // The low word is added as an unsigned amount even when the step is negative, so it moves the
    // position forward in both cases.
    const int64_t step_v = static_cast<int64_t>(w.dv) * 65536 + w.low_v;
    const int64_t U0 = static_cast<int64_t>(w.u) * 65536, V0 = static_cast<int64_t>(w.v) * 65536;
    // The offset is one sum, not wrapped per row: column -1 of row 1 reads byte 255 of row 0.
    auto texel = [](int64_t col, int64_t row_) {
        return read_u8(PAGE + static_cast<uint32_t>(256 * row_ + col));
    };
    auto put = [&](int32_t k, uint8_t t) {
        if (t != 0) row[static_cast<size_t>(start + k)] = colour_for(palette * 256u + t);
    };
    for (int32_t k = 0; k < wide; ++k) {
        const int64_t U = U0 + k * step_u, V = V0 + k * step_v;
        put(k, texel(U >> 32, V >> 32));
    }
    // The tail starts from the exact position after the wide pixels, then keeps just the top 8
    // bits of each fraction; what is cut off here never carries again.
    const int64_t UN = U0 + wide * step_u, VN = V0 + wide * step_v;
    const int64_t fu = (UN >> 24) & 0xFF, fv = (VN >> 24) & 0xFF;
    // The shift by 16 below rounds down, so the fraction stays positive for negative steps:
    // -0x1C71C splits into -2 and 0x38.
    const int64_t su = (w.du >> 8) & 0xFF, sv = (w.dv >> 8) & 0xFF;
    for (int32_t j = 0; j < count - wide; ++j) {
        // The fraction is summed over j pixels before the shift, so its carries accumulate. With
        // fu 0x80 and su 0x80 the column gains its first extra step at j = 1.
        const int64_t col = (UN >> 32) + j * static_cast<int64_t>(w.du >> 16) + ((fu + j * su) >> 8);
        const int64_t rw = (VN >> 32) + j * static_cast<int64_t>(w.dv >> 16) + ((fv + j * sv) >> 8);
        put(wide + j, texel(col, rw));
    }
    return row;
}

class Keyed : public SpanTest {
  protected:
    void SetUp() override {
        SpanTest::SetUp();
        member_exits.clear();
        for (uint32_t v = 0; v < 256; ++v)
            for (uint32_t u = 0; u < 256; ++u) {
                // Two of any seven neighbouring columns hold texel 0, which mixes the group masks.
                // The final OR with 1 keeps the other texels from wrapping to 0 and turning
                // transparent by accident.
                const uint32_t h = (u * 37 + v * 11) % 7;
                set_texel(u, v, h < 2 ? 0 : static_cast<uint8_t>(u + v * 3 + 1) | 1);
            }
        commit(0x800000, 0x10000);
    }
    std::vector<uint16_t> row_now(uint32_t pixels = ROW_PIXELS + 2) {
        std::vector<uint16_t> out;
        for (uint32_t i = 0; i < pixels; ++i) out.push_back(pixel(static_cast<int32_t>(i)));
        return out;
    }
    // Runs one span and its model from identical state. The reference column equals the start, so
    // u and v apply to the first pixel without a prestep.
    void check(const Walker& w, int32_t start, int32_t count, const char* what) {
        fill_row(ROW_GUARD, ROW - 16, ROW_PIXELS + 16);
        write_u16(0x4C2B18, w.low_u);
        write_u16(0x4C2B1C, w.low_v);
        const uint32_t record = surface(start, w.u, w.v, w.du, w.dv, 5);
        // The model must be computed before the span is drawn, because it takes the untouched row
        // as its background for transparent texels.
        const std::vector<uint16_t> want = keyed_model(w, 5, start, count, row_now());
        const GuestCall r = span(0x48C810, record, start, count);
        EXPECT_EQ(r.esp, r.call_esp) << what;
        EXPECT_EQ(read_u32(r.esp), SPAN_LIST) << what;  // the walk's next-node slot on top again
        EXPECT_EQ(r.edi, ROW + 2 * static_cast<uint32_t>(start + count)) << what;
        const std::vector<uint16_t> got = row_now();
        // Stops at the first difference, since one wrong step would otherwise report the rest of
        // the row as well.
        for (size_t i = 0; i < got.size(); ++i)
            if (got[i] != want[i]) {
                ADD_FAILURE() << what << ": start " << start << " count " << count << " pixel " << i << " is 0x"
                              << std::hex << got[i] << ", want 0x" << want[i];
                break;
            }
        EXPECT_TRUE(row_guards_kept(start, count)) << what;
    }
};

// The pairs sit on the borders between the walker's phases: {1, 16} is an alignment pixel and a
// tail of 15 with no block, while {1, 17} is an alignment pixel and exactly one block.
TEST_F(Keyed, LengthsAndAlignments) {
    const Walker w{0x30000 + 0x2345, 0x50000 + 0x6789, 0x13579, 0x0ACE1};
    const struct {
        int32_t start, count;
    } cases[] = {{1, 1}, {0, 1}, {0, 5}, {0, 15}, {0, 16}, {1, 16}, {1, 17}, {0, 17}, {0, 33}, {1, 40}, {3, 100}};
    for (const auto& c : cases) check(w, c.start, c.count, "lengths");
    for (int32_t n = 1; n < 16; ++n) check(w, 4, n, "tail only");
}

TEST_F(Keyed, NegativeStepsAndHalfTexelSteps) {
    check(Walker{0x80000 + 0x8000, 0x40000 + 0x1234, -0x8000, 0x0}, 0, 40, "du -0.5");
    check(Walker{0xC0000 + 0x0F0F, 0xA0000 + 0x7000, -0x1C71C, -0x0B3B3}, 1, 70, "negative du and dv");
    // One block and a tail of 15: the block still accumulates these small fractions, while the
    // tail sees a step of 0.
    check(Walker{0x10000, 0x20000, 0x00FF, 0x0080}, 0, 31, "fractions below 0x100");
    // In the tail a du fraction below 0x100 never moves the column, though
    // a 16-bit fraction from 0xFF00 would carry at the second pixel.
    check(Walker{0x10000 + 0xFF00, 0x20000 + 0xFF00, 0x00FF, 0x00FF}, 0, 15, "tail fractions below 0x100");
}

TEST_F(Keyed, LowWordsThePreviousSpanLeft) {
    // u fraction 0xFFFF, du 0: with a low word of 0xFFFF the column moves at
    // the second advance (pixel 2), with 0 it never does.
    const Walker moves{0x20000 + 0xFFFF, 0x10000, 0, 0, 0xFFFF, 0};
    check(moves, 0, 16, "low word 0xFFFF");
    const Walker stays{0x20000 + 0xFFFF, 0x10000, 0, 0, 0, 0};
    check(stays, 0, 16, "low word 0");
    // The two models differ, so the check above sees the carry.
    fill_row(ROW_GUARD, ROW - 16, 64);
    EXPECT_NE(keyed_model(moves, 5, 0, 16, row_now(32)), keyed_model(stays, 5, 0, 16, row_now(32)));
}

// The row is filled with a colour other than the guard, so the test shows that existing pixels
// survive, whatever they hold.
TEST_F(Keyed, TexelsOfZeroLeaveTheirPixels) {
    for (uint32_t u = 0; u < 64; ++u) set_texel(u, 1, 0);
    fill_row(0x4321, ROW - 16, 64);
    span(0x48C810, surface(0, 0x0, 0x10000, 0x10000, 0, 5), 1, 40);
    for (int32_t x = 1; x < 41; ++x) EXPECT_EQ(pixel(x), 0x4321) << x;
}

// 2048 pixels make 128 blocks, and 2047 from column 1 make an alignment pixel, 127 blocks and a
// tail of 14. The small du ends at column 248, inside one 256-texel row.
TEST_F(Keyed, FullRowSpanNestsAndUnwinds) {
    check(Walker{0x8000, 0x30000 + 0x4444, 0x1F00, 0x0110}, 0, static_cast<int32_t>(ROW_PIXELS), "2048 aligned");
    check(Walker{0x8000, 0x30000 + 0x4444, 0x1F00, 0x0110}, 1, static_cast<int32_t>(ROW_PIXELS) - 1, "2047");
}

// Here the routine is reached through its table entry for kind 12. The caller's registers and its
// x87 value 0.7 must come back unchanged, although the walk keeps its own bias in ST0.
TEST_F(Keyed, ThroughTheWalk) {
    write_u32(RASTER_SPAN_TABLE + 4 * 12, 0x48C810);
    const Walker w{0x30000 + 0x2345, 0x50000 + 0x6789, 0x13579, 0x0ACE1};
    const uint32_t record = surface(7, w.u, w.v, w.du, w.dv, 5);
    append(7, 7 + 90, 12, record);
    write_u16(0x4C2B18, 0);
    write_u16(0x4C2B1C, 0);
    const std::vector<uint16_t> want = keyed_model(w, 5, 7, 90, row_now());
    const GuestCall r = walk({.ebx = 1, .ecx = 2, .esi = 3, .edi = 4, .ebp = 5, .fpu = {0.7}});
    EXPECT_EQ(r.esp, r.call_esp);
    ASSERT_EQ(r.fpu.size(), 1u);
    EXPECT_EQ(r.fpu[0], 0.7);
    EXPECT_EQ(r.ebx, 1u);
    EXPECT_EQ(r.ebp, 5u);
    EXPECT_EQ(row_now(), want);
}

// Mended: a count below 1 at 2 mod 4 writes nothing, over opaque texels
// that would show any pixel drawn.
TEST_F(Keyed, NoPixelsDrawsNothing) {
    for (uint32_t u = 0; u < 64; ++u) set_texel(u, 1, 9);
    for (int32_t count : {0, -1}) {
        fill_row(ROW_GUARD, ROW - 16, 64);
        span(0x48C810, surface(0, 0x10000, 0x10000, 0x10000, 0, 5), 1, count);
        for (int32_t x = -8; x < 40; ++x) EXPECT_EQ(pixel(x), ROW_GUARD) << "count " << count << ", pixel " << x;
    }
}

// The jump out of a block goes through the table at the exit index, and -1 wraps to the dword just
// before the table. The opposite end is set to 0 in each half, so using the wrong index cannot
// reach 0x48CE0B. Count 50 takes that exit for three blocks before a tail of 2.
TEST_F(Keyed, ExitIndexMinusOneOrSixteen) {
    const Walker w{0x30000 + 0x2345, 0x50000 + 0x6789, 0x13579, 0x0ACE1};
    write_u32(RASTER_GROUP_EXIT_INDEX, 0xFFFFFFFFu);
    write_u32(RASTER_PATTERN_A_TABLE - 4, 0x48CE0B);
    write_u32(RASTER_PATTERN_A_TABLE + 4 * 16, 0);
    check(w, 0, 50, "exit index -1");
    write_u32(RASTER_GROUP_EXIT_INDEX, 16);
    write_u32(RASTER_PATTERN_A_TABLE - 4, 0);
    write_u32(RASTER_PATTERN_A_TABLE + 4 * 16, 0x48CE0B);
    check(w, 0, 50, "exit index 16");
}

TEST_F(Keyed, BlockStartingWithMaskFifteenEntersTheSkipMember) {
    // Four transparent texels give the first group mask 15; the other twelve are opaque, so the
    // later groups draw.
    for (uint32_t u = 0; u < 4; ++u) set_texel(u, 0, 0);
    for (uint32_t u = 4; u < 16; ++u) set_texel(u, 0, 9);
    const uint32_t before = indirect_call_ring.total.load();
    span(0x48C810, surface(0, 0, 0, 0x10000, 0, 5), 0, 16);
    const uint32_t n = indirect_call_ring.total.load() - before;
    ASSERT_GE(n, 1u);
    // The ring holds 128 entries and index points past the newest, so going back n entries finds
    // the first jump this span made.
    const uint32_t first = (indirect_call_ring.index.load() - n) & 127u;
    EXPECT_EQ(indirect_call_ring.targets[first].load(), 0x48CB51u);
    EXPECT_EQ(indirect_call_ring.sources[first].load(), 0x48C810u);
    for (int32_t x = 4; x < 16; ++x) EXPECT_EQ(pixel(x), colour_for(5 * 256 + 9));
    EXPECT_EQ(pixel(0), ROW_GUARD);
}

// Enters members directly, without the span's set-up, so the fixture supplies what a block would
// have prepared.
class FamilyA : public Keyed {
  protected:
    static constexpr uint32_t DEST = ROW + 64;
    static constexpr uint32_t BASE = 0x00000300;  // bits 8..31 of the colour index
    void SetUp() override {
        Keyed::SetUp();
        write_u32(RASTER_PATTERN_A_TABLE + 4 * EXIT_INDEX, MEMBER_EXIT);
        // Texels run from 0x40 to 0x6D, all different and non-zero, so a slot that reads its
        // neighbour's texel shows a wrong colour.
        for (uint32_t i = 0; i < 16; ++i) write_u8(RASTER_BLOCK_TEXELS + i, static_cast<uint8_t>(0x40 + 3 * i));
    }
    // Group masks of groups 1..3 and the exit index after them.
    static void masks(uint32_t g1, uint32_t g2, uint32_t g3) {
        // Group 0 has no entry written here because its mask is already spent on choosing the
        // member that run enters.
        write_u32(RASTER_GROUP_INDEX + 4, g1);
        write_u32(RASTER_GROUP_INDEX + 8, g2);
        write_u32(RASTER_GROUP_INDEX + 12, g3);
    }
    // esi is 4 x (group + 1), so the default starts at group 0. The low bytes 0x11 and 0x22 are
    // leftovers that a texel must replace, and 0xABCD marks the half of ebx that must survive.
    GuestCall run(uint32_t va, uint32_t mask, uint32_t esi = 4) {
        return call_lifted(va, {.eax = mask, .edx = BASE | 0x11, .ebx = 0xABCD0000, .ecx = BASE | 0x22, .esi = esi,
                                .edi = DEST, .ebp = COLOURS});
    }
    static uint16_t colour_of_slot(uint32_t group, uint32_t slot) {
        return colour_for(BASE + 0x40 + 3 * (4 * group + slot));
    }
};

// Indexed by mask, where a set bit means a transparent slot and bit 3 is slot 0. Mask 12 hides
// slots 0 and 1, so its entry 0x48CBA8 writes slots 2 and 3.
constexpr uint32_t MEMBERS[16] = {0x48CB16, 0x48CDCC, 0x48CD8D, 0x48CD5D, 0x48CD1E, 0x48CCEE, 0x48CCBE, 0x48CC9D,
                                  0x48CC5D, 0x48CC2C, 0x48CBFB, 0x48CBD9, 0x48CBA8, 0x48CB86, 0x48CB64, 0x48CB51};

TEST_F(FamilyA, EachMaskWritesItsOpaqueSlots) {
    for (uint32_t mask = 0; mask < 16; ++mask) {
        fill_row(ROW_GUARD, ROW - 16, 64);
        member_exits.clear();
        write_u32(RASTER_GROUP_INDEX + 12, EXIT_INDEX);
        const uint32_t before = indirect_call_ring.total.load();
        run(MEMBERS[mask], mask, 16);  // group 3: the next mask read is the exit index
        ASSERT_EQ(member_exits.size(), 1u) << mask;
        EXPECT_EQ(indirect_call_ring.total.load(), before + 1) << mask;
        for (uint32_t s = 0; s < 4; ++s) {
            const uint16_t got = read_u16(DEST + 2 * s);
            if (mask & (8u >> s))
                EXPECT_EQ(got, ROW_GUARD) << mask << " slot " << s;
            else
                EXPECT_EQ(got, colour_of_slot(3, s)) << mask << " slot " << s;
        }
        EXPECT_EQ(read_u16(DEST - 2), ROW_GUARD);
        EXPECT_EQ(read_u16(DEST + 8), ROW_GUARD);
        const MemberExit& e = member_exits[0];
        EXPECT_EQ(e.eax, EXIT_INDEX);
        EXPECT_EQ(e.esi, 20u);
        EXPECT_EQ(e.edi, DEST + 8);
        EXPECT_EQ(e.ebp, COLOURS);
        EXPECT_EQ(e.ecx & 0xFFFFFF00u, BASE);
        EXPECT_EQ(e.edx & 0xFFFFFF00u, BASE);
        EXPECT_EQ(e.ebx & 0xFFFF0000u, 0xABCD0000u);
        // Mask 15 writes nothing and must leave ebx and ecx as they came. For the others the
        // search for the last slot ends because at least one bit is clear: mask 9 stops at slot 2.
        const uint32_t opaque = 4 - static_cast<uint32_t>(__builtin_popcount(mask));
        if (opaque == 0) {
            EXPECT_EQ(e.ebx, 0xABCD0000u);
            EXPECT_EQ(e.ecx, BASE | 0x22);
        } else {
            // The last slot written went through bx (and dl).
            uint32_t last = 3;
            while (mask & (8u >> last)) --last;
            EXPECT_EQ(e.ebx & 0xFFFFu, colour_of_slot(3, last)) << mask;
            EXPECT_EQ(e.edx & 0xFFu, 0x40u + 3 * (12 + last)) << mask;
        }
    }
}

// Group 1 repeats mask 14, so the member jumps to its own start, and esi grows by 4 for each of
// the two groups.
TEST_F(FamilyA, SameMaskAgainContinuesInPlace) {
    masks(14, EXIT_INDEX, 0);
    const uint32_t before = indirect_call_ring.total.load();
    run(0x48CB64, 14);
    EXPECT_EQ(indirect_call_ring.total.load(), before + 1);  // only the jump out
    EXPECT_EQ(read_u16(DEST + 6), colour_of_slot(0, 3));
    EXPECT_EQ(read_u16(DEST + 14), colour_of_slot(1, 3));
    EXPECT_EQ(read_u16(DEST + 8), ROW_GUARD);
    ASSERT_EQ(member_exits.size(), 1u);
    EXPECT_EQ(member_exits[0].esi, 12u);
}

TEST_F(FamilyA, PutAllThenSkipsRunInOneFunction) {
    masks(15, 15, 0);
    // Group 3 has mask 0 again, so the chain returns from the skip tail to the member's start
    // before this entry sends it out. That makes 16 pixels, or 32 bytes of edi.
    write_u32(RASTER_GROUP_INDEX + 16, EXIT_INDEX);
    const uint32_t before = indirect_call_ring.total.load();
    fill_row(ROW_GUARD, ROW - 16, 64);
    run(0x48CB16, 0);
    EXPECT_EQ(indirect_call_ring.total.load(), before + 1);
    for (uint32_t p = 0; p < 16; ++p) {
        const uint16_t got = read_u16(DEST + 2 * p);
        if (p >= 4 && p < 12)
            EXPECT_EQ(got, ROW_GUARD) << p;
        else
            EXPECT_EQ(got, colour_of_slot(p / 4, p % 4)) << p;
    }
    ASSERT_EQ(member_exits.size(), 1u);
    EXPECT_EQ(member_exits[0].esi, 20u);
    EXPECT_EQ(member_exits[0].edi, DEST + 32);
}

TEST_F(FamilyA, SkipMemberClearsTheTrampolineFlag) {
    masks(EXIT_INDEX, 0, 0);
    // The flag is set by hand to imitate an arrival through the trampoline; it must be down by the
    // time the next routine runs, not just after the return.
    guest().in_trampoline = 1;
    run(0x48CB51, 15);
    ASSERT_EQ(member_exits.size(), 1u);
    EXPECT_EQ(member_exits[0].in_trampoline, 0u);
    EXPECT_EQ(guest().in_trampoline, 0u);
}

TEST_F(FamilyA, UnresolvedEntryNamesTheMembersStart) {
    write_u32(RASTER_PATTERN_A_TABLE + 4 * 13, 0xE000DEAD);
    masks(14, 13, 0);  // put_3 twice (in place), then an entry that resolves to nothing
    capture_stderr_begin();
    run(0x48CB64, 14);
    // The source in the message is the member's entry address, even though the failing jump came
    // from its second pass.
    EXPECT_EQ(capture_stderr_end(), "ITAIL: unresolved VA 0xE000DEAD from 0x0048CB64\n");
    EXPECT_TRUE(member_exits.empty());
}

}  // namespace
