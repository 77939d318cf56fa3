#include "tests/stand_ins.h"

#include <gtest/gtest.h>

#include "runtime/lifted.h"

namespace {
constexpr int CAPACITY = 16;
struct Row {
    LiftedFn callee, replacement;
};
Row rows[CAPACITY];
int row_count;
}  // namespace

LiftedFn stand_in_for(LiftedFn fn) {
    for (int i = 0; i < row_count; ++i)
        if (rows[i].callee == fn) return rows[i].replacement;
    return fn;
}

StandIn::StandIn(LiftedFn callee, LiftedFn replacement) : callee_(callee) {
    EXPECT_LT(row_count, CAPACITY) << "too many stand-ins";
    if (row_count < CAPACITY) rows[row_count++] = {callee, replacement};
}

StandIn::~StandIn() {
    for (int i = 0; i < row_count; ++i) {
        if (rows[i].callee == callee_) {
            rows[i] = rows[--row_count];
            return;
        }
    }
}

void stand_in_return(uint32_t pop_bytes) { guest().esp += 4 + pop_bytes; }
