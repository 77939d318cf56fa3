// The row walk: the terminator alone, empty spans, the entry protocol, an
// unresolved routine, the two guards, and the two set-up routines.
#include "game/raster/span_walk/tests/span_fixture.h"
#include "tests/differential.h"

namespace {

class Walk : public SpanTest {};

// The registers all differ, so a swapped pair shows up. Neither 0.1 nor -7.3 is exact in binary,
// so a trip through a float would change them.
const GuestCall CALLER{.eax = 0x11, .edx = 0x22, .ebx = 0x33, .ecx = 0x44, .esi = 0x55, .edi = 0x66,
                           .ebp = 0x77, .fpu = {0.1, -7.3}};

void expect_caller_state(const GuestCall& r) {
    expect_registers_kept(CALLER, r, CHANGES_EAX);
    EXPECT_EQ(r.esp, r.call_esp);
    // A failed ASSERT leaves only this helper, not the test that called it; it keeps the two reads
    // below from indexing a short vector.
    ASSERT_EQ(r.fpu.size(), 2u);
    EXPECT_EQ(r.fpu[0], 0.1);
    EXPECT_EQ(r.fpu[1], -7.3);
}

// The exit address in eax comes from the table entry below kind 0, and the row base is stored even
// though no span is drawn.
TEST_F(Walk, TerminatorAloneRunsTheExitAtOnce) {
    const GuestCall r = walk(CALLER);
    expect_caller_state(r);
    EXPECT_EQ(r.eax, 0x486A09u);
    EXPECT_EQ(raster_row_base.get(), ROW);
    EXPECT_TRUE(span_entries.empty());
}

// The third node needs a signed comparison of the two ends, not the sign of their difference:
// 0x7FFFFFFF - 0x80000000 wraps to 0xFFFFFFFF, which read as signed is -1 and would look empty.
// The recording routine draws no pixels, so that huge count costs nothing here.
TEST_F(Walk, EmptySpansAreSkippedWithoutTheirSurface) {
    append(10, 10, 3, 0x0F000000);  // end = start
    append(12, 11, 3, 0x0F000000);  // end < start
    append(static_cast<int32_t>(0x80000000u), 0x7FFFFFFF, 3, 0x0F000000);  // end - start overflows: still end > start
    const GuestCall r = walk(CALLER);
    expect_caller_state(r);
    ASSERT_EQ(span_entries.size(), 1u);
    EXPECT_EQ(span_entries[0].ecx, 0xFFFFFFFFu);  // 0x7FFFFFFF - 0x80000000
}

TEST_F(Walk, SpansRunLastAppendedFirstWithTheProtocol) {
    const uint32_t a = append(0, 1, 2, 0xA0);
    const uint32_t b = append(5, 9, 7, 0xB0);
    const uint32_t c = append(300, 640, 30, 0xC0);
    write_u32(RASTER_SPAN_TABLE + 4 * 30, RECORDING_ROUTINE);
    const GuestCall r = walk(CALLER);
    expect_caller_state(r);
    ASSERT_EQ(span_entries.size(), 3u);
    // Listed in the order the walk visits them, newest node first. The count is end - start, so
    // 640 - 300 gives 340.
    const struct {
        uint32_t node, start, count, surface;
    } want[3] = {{c, 300, 340, 0xC0}, {b, 5, 4, 0xB0}, {a, 0, 1, 0xA0}};
    for (int i = 0; i < 3; ++i) {
        const SpanEntry& e = span_entries[static_cast<size_t>(i)];
        EXPECT_EQ(e.eax, RECORDING_ROUTINE);
        EXPECT_EQ(e.ebx, want[i].start);
        EXPECT_EQ(e.ecx, want[i].count);
        EXPECT_EQ(e.edi, ROW + 2 * want[i].start);
        EXPECT_EQ(e.ebp, want[i].surface);
        // Each node is 16 bytes, so the next one is 16 below; for a that is the terminator. The
        // recording routine wipes esi, so the walk can reach b and a only if it does not rely on
        // the register surviving.
        EXPECT_EQ(e.esi, want[i].node - 16);
        EXPECT_EQ(e.next_node, want[i].node - 16);
        EXPECT_EQ(e.ret, RASTER_SPAN_RETURN);
        EXPECT_EQ(e.st0, static_cast<double>(BIAS));
        // The caller's two values plus the bias.
        EXPECT_EQ(e.depth, 3);
    }
    EXPECT_EQ(span_entries[0].edx, 0x22u);  // the caller's edx for the first span
    EXPECT_EQ(span_entries[1].edx, 0xBADBADu);  // what the previous routine left
}

TEST_F(Walk, UnresolvedRoutineIsReportedAndTheRestDrawn) {
    // No routine is registered at this address, so the call has to fail in the middle of the list,
    // between two kinds that do resolve.
    write_u32(RASTER_SPAN_TABLE + 4 * 9, 0xE0009990);
    append(0, 4, 2, 0xA0);
    append(8, 12, 9, 0xB0);
    append(20, 24, 2, 0xC0);
    capture_stderr_begin();
    const GuestCall r = walk(CALLER);
    const std::string err = capture_stderr_end();
    EXPECT_EQ(err, "ICALL: unresolved VA 0xE0009990 from 0x004869C0\n");
    expect_caller_state(r);
    ASSERT_EQ(span_entries.size(), 2u);
    // The newest span, then the oldest; the one between them left no entry.
    EXPECT_EQ(span_entries[0].ebp, 0xC0u);
    EXPECT_EQ(span_entries[1].ebp, 0xA0u);
}

TEST_F(Walk, CallsAreRecordedUnderTheWalk) {
    append(0, 4, 2, 0xA0);
    const uint32_t before = indirect_call_ring.total.load();
    walk(CALLER);
    // One call for the span and one for the terminator's exit.
    ASSERT_EQ(indirect_call_ring.total.load(), before + 2);
    // The ring has 128 slots and index is the next one to fill, so the mask handles the wrap:
    // index 1 gives slot 127 for the span and slot 0 for the exit.
    const uint32_t i = (indirect_call_ring.index.load() - 2) & 127u;
    EXPECT_EQ(indirect_call_ring.targets[i].load(), RECORDING_ROUTINE);
    EXPECT_EQ(indirect_call_ring.sources[i].load(), 0x4869C0u);
    EXPECT_EQ(indirect_call_ring.targets[(i + 1) & 127u].load(), 0x486A09u);
    EXPECT_EQ(indirect_call_ring.sources[(i + 1) & 127u].load(), 0x4869C0u);
}

// Mended: a terminator whose entry does not resolve ends the walk anyway.
TEST_F(Walk, TerminatorEntryOfZeroStillEndsTheWalk) {
    // Were the walk to go on after the failed call, it would take SPAN_LIST - 16 as its next node,
    // where the fixture has put none.
    write_u32(RASTER_SPAN_TABLE - 4, 0);
    append(0, 4, 2, 0xA0);
    capture_stderr_begin();
    const GuestCall r = walk(CALLER);
    EXPECT_EQ(capture_stderr_end(), "ICALL: unresolved VA 0x00000000 from 0x004869C0\n");
    expect_caller_state(r);
    EXPECT_EQ(span_entries.size(), 1u);
}

// Mended: a routine that leaves a dword pushed and two x87 values (and no
// ret) has the walk's frame and bias put back; the spans below still draw.
TEST_F(Walk, UnbalancedRoutineIsPutBack) {
    // The unbalanced span sits between two recording ones, so the entry for the oldest node shows
    // what state it left behind.
    write_u32(RASTER_SPAN_TABLE + 4 * 6, UNBALANCED_ROUTINE);
    append(0, 4, 2, 0xA0);
    append(8, 12, 6, 0xB0);
    append(20, 24, 2, 0xC0);
    const GuestCall r = walk(CALLER);
    expect_caller_state(r);
    EXPECT_EQ(r.eax, 0x486A09u);
    ASSERT_EQ(span_entries.size(), 3u);
    EXPECT_EQ(span_entries[2].ebp, 0xA0u);
    EXPECT_EQ(span_entries[2].esi, SPAN_LIST);
    EXPECT_EQ(span_entries[2].next_node, SPAN_LIST);
    // Without the repair, 2.5 would be on top here and the depth would be 5: the caller's two, the
    // bias and the two values left over.
    EXPECT_EQ(span_entries[2].st0, static_cast<double>(BIAS));
    EXPECT_EQ(span_entries[2].depth, 3);
}

// Both masks are a full pixel with the top bit of each colour field cleared: 0x3DEF for 5-5-5 and
// 0x7BEF for 5-6-5. Only a depth of 15 selects the first; 0 and 0xFFFFFFFF fall to the second.
TEST_F(Walk, BlendMaskByPixelFormat) {
    const struct {
        uint32_t bits;
        uint16_t mask;
    } cases[] = {{15, 0x3DEF}, {16, 0x7BEF}, {0, 0x7BEF}, {0xFFFFFFFF, 0x7BEF}};
    for (const auto& c : cases) {
        // Cleared each time so that a mask left by the case before cannot pass for this one's.
        raster_blend_mask.set(0);
        const GuestCall in{.eax = c.bits, .edx = 2, .ebx = 3, .ecx = 4};
        const GuestCall r = call_lifted(0x486630, in);
        EXPECT_EQ(raster_blend_mask.get(), c.mask) << c.bits;
        expect_registers_kept(in, r, KEEP_ALL);
    }
}

TEST_F(Walk, CurrentDepthImageIsStored) {
    const GuestCall in{.eax = 0x01234560};
    const GuestCall r = call_lifted(0x48664C, in);
    EXPECT_EQ(current_depth_image.get(), 0x01234560u);
    expect_registers_kept(in, r, KEEP_ALL);
}

// The bias every span sees is the image's f32 widened once, on top of the
// caller's stack, which comes back untouched.
TEST_F(Walk, BiasReachesEverySpanWidenedFromItsFloat) {
    struct In {
        float bias;
        float caller;
    };
    // Appended once, outside the lambdas, so every run walks the same single span and only the
    // bias and the caller's value change.
    append(0, 3, 2, 0xA0);
    std::vector<In> edges;
    for (float e : f32_edges()) edges.push_back({e, 0.1f});
    const Differential<In> d{
        .edges = edges,
        .random = [](Seeded& s) { return In{s.f32_in(-1e7f, 1e7f), s.f32_in(-3.0f, 3.0f)}; },
        .plant = [](const In& k) { raster_x87_constant.set(k.bias); },
        .lifted =
            [&](const In& k) {
                // The vector outlives a run, so without this the first entry would stay that of
                // the first run.
                span_entries.clear();
                const GuestCall r = walk({.fpu = {static_cast<double>(k.caller)}});
                ResultBits out;
                // If no span was entered, the depth of -1 cannot match the reference's 2, which is
                // the caller's one value plus the bias.
                out.f64(span_entries.empty() ? -1.0 : span_entries[0].st0).i32(span_entries.empty() ? -1 : span_entries[0].depth);
                return out.f64(r.fpu.empty() ? -1.0 : r.fpu[0]).i32(static_cast<int32_t>(r.fpu.size()));
            },
        .reference =
            [](const In& k) {
                return ResultBits().f64(static_cast<double>(k.bias)).i32(2).f64(static_cast<double>(k.caller)).i32(1);
            },
    };
    EXPECT_DIFFERENTIAL(d);
    // Control: the dword loaded as an integer instead of a float.
    EXPECT_NE(differing(d,
                        std::function<ResultBits(const In&)>([](const In& k) {
                            // The float 1.0 has the bits 0x3F800000 and would come out as
                            // 1065353216.0, so the comparison has to find differences; if it found
                            // none, the test above would prove nothing.
                            return ResultBits()
                                .f64(static_cast<double>(std::bit_cast<int32_t>(k.bias)))
                                .i32(2)
                                .f64(static_cast<double>(k.caller))
                                .i32(1);
                        })),
              0);
}

}  // namespace
