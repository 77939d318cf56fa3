// The frame sizes that routines push for __CHK and the return addresses of
// those calls, against what their descriptions give. Each stack check
// registers its routine's (address, frame, return offset) at compile time
// (runtime/cpu/lifted.h); this test reads them all without running a routine,
// so a wrong size or a short push where the wide one is due fails here even
// where no test of the routine looks at its prologue.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <set>

#include "runtime/cpu/dispatch.h"
#include "runtime/cpu/lifted.h"

extern "C" const LiftedFrameSize __start_morvane_frames[];
extern "C" const LiftedFrameSize __stop_morvane_frames[];

namespace {

struct Given {
    uint32_t va, frame;
};

// The frames the routines' descriptions state, service lists included.
constexpr Given GIVEN[] = {
#include "game/crt/tests/frame_table.inc"
};

// The __CHK calls' return addresses that the descriptions state, and the
// wide prologues they leave open but siblings of the same layout show.
struct GivenReturn {
    uint32_t va, return_va;
};
constexpr GivenReturn GIVEN_RETURNS[] = {
#include "game/crt/tests/frame_returns.inc"
};

std::map<uint32_t, std::set<uint32_t>> registered() {
    std::map<uint32_t, std::set<uint32_t>> frames;
    for (const LiftedFrameSize* e = __start_morvane_frames; e != __stop_morvane_frames; ++e)
        frames[e->va].insert(e->frame);
    return frames;
}

TEST(FrameTable, EveryGivenFrameIsTheOnePushed) {
    ASSERT_NE(lifted_table_finalize(), 0);
    const auto frames = registered();
    int checked = 0;
    for (const Given& k : GIVEN) {
        const auto it = frames.find(k.va);
        if (it == frames.end()) {
            ADD_FAILURE() << std::hex << "0x" << k.va << " registers no stack check (frame " << std::dec << k.frame
                          << " given)";
            continue;
        }
        ++checked;
        EXPECT_EQ(it->second, std::set<uint32_t>{k.frame})
            << std::hex << "0x" << k.va << ": pushes " << std::dec << *it->second.begin() << ", given " << k.frame;
    }
    EXPECT_GE(checked, 100);
}

// Every registered pair names a routine of the table, and a routine pushes
// one size on every path.
TEST(FrameTable, RegisteredFramesBelongToRows) {
    ASSERT_NE(lifted_table_finalize(), 0);
    const auto frames = registered();
    EXPECT_GT(frames.size(), 300u);
    for (const auto& [va, sizes] : frames) {
        EXPECT_NE(lookup_lifted_function(va), nullptr) << std::hex << "0x" << va << " has no row";
        EXPECT_EQ(sizes.size(), 1u) << std::hex << "0x" << va << " pushes several sizes";
    }
}

// Where the stack check returns: entry + 7 for a short push, entry + 10 for
// a wide one, by routine.
std::map<uint32_t, std::set<uint32_t>> registered_returns() {
    std::map<uint32_t, std::set<uint32_t>> returns;
    for (const LiftedFrameSize* e = __start_morvane_frames; e != __stop_morvane_frames; ++e)
        returns[e->va].insert(e->va + e->return_offset);
    return returns;
}

// Every return address given is the one pushed: a routine whose description
// gives entry + 10 for a frame below 128 fails with the short push.
TEST(FrameTable, EveryGivenReturnAddressIsTheOnePushed) {
    ASSERT_NE(lifted_table_finalize(), 0);
    const auto returns = registered_returns();
    std::set<uint32_t> rows;
    int checked = 0;
    for (const GivenReturn& k : GIVEN_RETURNS) {
        EXPECT_TRUE(rows.insert(k.va).second) << std::hex << "0x" << k.va << " has two rows";
        const auto it = returns.find(k.va);
        if (it == returns.end()) {
            EXPECT_EQ(lookup_lifted_function(k.va), nullptr)
                << std::hex << "0x" << k.va << " is built but registers no stack check";
            continue;
        }
        ++checked;
        EXPECT_EQ(it->second, std::set<uint32_t>{k.return_va})
            << std::hex << "0x" << k.va << ": the stack check returns to 0x" << *it->second.begin() << ", given 0x"
            << k.return_va;
    }
    EXPECT_GE(checked, 60);
}

// Each registered prologue is one of the two forms, and a wide push of a
// frame below 128 (which the size alone does not imply) only where a row
// gives it: a routine that took the wide helper by mistake fails here.
TEST(FrameTable, EveryWidePushBelow128HasItsRow) {
    ASSERT_NE(lifted_table_finalize(), 0);
    std::set<uint32_t> rows;
    for (const GivenReturn& k : GIVEN_RETURNS) rows.insert(k.va);
    int wide = 0;
    for (const LiftedFrameSize* e = __start_morvane_frames; e != __stop_morvane_frames; ++e) {
        const bool short_form = e->return_offset == stack_check_return_offset(e->frame);
        EXPECT_TRUE(short_form || e->return_offset == STACK_CHECK_WIDE_RETURN)
            << std::hex << "0x" << e->va << ": return offset " << e->return_offset;
        if (e->frame >= 128 || short_form) continue;
        ++wide;
        EXPECT_TRUE(rows.count(e->va))
            << std::hex << "0x" << e->va << " pushes its frame " << std::dec << e->frame
            << " in the wide form, which no row gives";
    }
    EXPECT_GE(wide, 60);
}

}  // namespace
