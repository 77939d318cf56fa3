// The frame sizes that routines push for __CHK, against the sizes their
// descriptions give. Each stack check registers its routine's (address,
// frame) pair at compile time (runtime/cpu/lifted.h); this test reads them all
// without running a routine, so a wrong size fails here even where no test
// of the routine looks at its prologue.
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
// Routines not built yet have no row and are skipped: each one joins the
// check when it is built.
constexpr Given GIVEN[] = {
#include "game/crt/tests/frame_table.inc"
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
            // No stack check registered: fine only while the routine is not built.
            EXPECT_EQ(lookup_lifted_function(k.va), nullptr)
                << std::hex << "0x" << k.va << " is built but registers no stack check (frame " << std::dec
                << k.frame << " given)";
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

}  // namespace
