/*
 * A table of callee and replacement pairs decides what a direct call runs: stand_in_for looks a
 * callee up, while StandIn objects add and remove rows over their lifetime. StackChecks uses one
 * such row to log stack checks into a shared list instead of running them. The two lifted_
 * functions report frames whose registration does not match the routine they run in.
 */
#include "tests/stand_ins.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "runtime/cpu/lifted.h"

// The registered frames (runtime/cpu/lifted.h); weak, so a test program
// without a registered frame links with an empty range.
extern "C" [[gnu::weak]] const LiftedFrameSize __start_morvane_frames[];
// With no registered frames both weak symbols are null, so a loop from start to stop ends at once.
extern "C" [[gnu::weak]] const LiftedFrameSize __stop_morvane_frames[];

namespace {
constexpr int CAPACITY = 64;
struct Row {
    LiftedFn callee, replacement;
};
// Live rows are 0 to row_count - 1, oldest first; lookup and removal both depend on that order.
Row rows[CAPACITY];
int row_count;

std::vector<StackChecks::Seen> stack_checks_seen;

// __CHK removes the frame size it was given.
void record_stack_check() {
    // On entry esp points at the return address, with the pushed frame size just above it. Both
    // are read before stand_in_return(4) moves esp up by 8.
    const GuestContext& g = guest();
    stack_checks_seen.push_back({read_u32(g.esp + 4), read_u32(g.esp)});
    stand_in_return(4);
}
}  // namespace

// The latest stand-in of a callee wins, so an inner scope can take over
// from a fixture's for a while.
LiftedFn stand_in_for(LiftedFn fn) {
    for (int i = row_count - 1; i >= 0; --i)
        if (rows[i].callee == fn) return rows[i].replacement;
    return fn;
}

StandIn::StandIn(LiftedFn callee, LiftedFn replacement) : callee_(callee) {
    EXPECT_LT(row_count, CAPACITY) << "too many stand-ins";
    if (row_count < CAPACITY) rows[row_count++] = {callee, replacement};
}

StandIn::~StandIn() {
    // Searches from the newest row, so an inner scope removes its own entry and uncovers the outer
    // one for the same callee. Later rows shift down to keep their order.
    for (int i = row_count - 1; i >= 0; --i) {
        if (rows[i].callee == callee_) {
            for (int j = i; j + 1 < row_count; ++j) rows[j] = rows[j + 1];
            --row_count;
            return;
        }
    }
}

void stand_in_return(uint32_t pop_bytes) { guest().esp += 4 + pop_bytes; }

// The list is shared, so it starts empty for each object and is emptied again at its end; copy
// what seen() returns if it must outlive the object.
StackChecks::StackChecks() : stand_in_(crt_chk, record_stack_check) { stack_checks_seen.clear(); }
StackChecks::~StackChecks() { stack_checks_seen.clear(); }
const std::vector<StackChecks::Seen>& StackChecks::seen() const { return stack_checks_seen; }

void lifted_frame_misnamed(const LiftedFrame& f, uint32_t named_va) {
    ADD_FAILURE() << std::hex << "a stack check of sub_" << named_va << " runs in a frame entered at 0x" << f.entry_va
                  << ": its frame is registered for the wrong routine";
}

void lifted_prologue_checked(const LiftedFrame& f, uint32_t return_offset) {
    // Built once, on the first check. One entry address may have several registered return
    // offsets, and any of them is accepted.
    static const std::map<uint32_t, std::set<uint32_t>> registered = [] {
        std::map<uint32_t, std::set<uint32_t>> offsets;
        for (const LiftedFrameSize* e = __start_morvane_frames; e != __stop_morvane_frames; ++e)
            offsets[e->va].insert(e->return_offset);
        return offsets;
    }();
    const auto it = registered.find(f.entry_va);
    // A routine with no registered frame passes.
    if (it == registered.end() || it->second.count(return_offset)) return;
    ADD_FAILURE() << std::hex << "the stack check of 0x" << f.entry_va << " returns to entry + " << std::dec
                  << return_offset << ", but its registered prologue returns to entry + " << *it->second.begin();
}
