#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "runtime/cpu/bridges.h"
#include "runtime/cpu/dispatch.h"
#include "tests/guest_fixture.h"

namespace {
void sub_E1000000() {}
void sub_E1000004() {}
LIFTED_FUNCTION(0xE1000004, sub_E1000004);
LIFTED_FUNCTION(0xE1000000, sub_E1000000);
}  // namespace

TEST(LiftedTable, SortedLookupAndThunks) {
    ASSERT_EQ(lifted_table_finalize(), 1);
    const LiftedRow* rows = lifted_table_rows();
    for (uint32_t i = 1; i < lifted_table_count(); ++i) ASSERT_LT(rows[i - 1].va, rows[i].va);
    EXPECT_EQ(lookup_lifted_function(0xE1000000), &sub_E1000000);
    EXPECT_EQ(lookup_lifted_function(0xE1000004), &sub_E1000004);
    EXPECT_EQ(lookup_lifted_function(0xE1000002), nullptr);
    EXPECT_EQ(lookup_lifted_function(0), nullptr);
    EXPECT_EQ(lookup_lifted_function(0xFFFFFFFF), nullptr);
    // The 109 import thunks are rows, 6 bytes apart, the last at 0x49B2F4.
    for (uint32_t i = 0; i < BRIDGE_COUNT; ++i) EXPECT_NE(lookup_lifted_function(IMPORT_THUNK_FIRST + 6 * i), nullptr);
    EXPECT_EQ(IMPORT_THUNK_FIRST + 6 * (BRIDGE_COUNT - 1), 0x49B2F4u);
    EXPECT_EQ(lookup_lifted_function(IMPORT_THUNK_FIRST + 3), nullptr);
    // Finalising again adds nothing.
    const uint32_t count = lifted_table_count();
    ASSERT_EQ(lifted_table_finalize(), 1);
    EXPECT_EQ(lifted_table_count(), count);
}

template <int N>
void row_fn() {}

// Rows of one granule, at both ends of the code span and outside it, given
// out of order: each is found, and nothing between them.
TEST(LiftedTable, RowsInAndAroundTheCodeSpan) {
    const std::pair<uint32_t, LiftedFn> rows[] = {
        {0x4500A0, row_fn<0>}, {0x40100F, row_fn<1>}, {0x401000, row_fn<2>}, {0x49BFFF, row_fn<3>},
        {0x400FFF, row_fn<4>}, {0x401005, row_fn<5>}, {0x49C000, row_fn<6>}, {0x401001, row_fn<7>},
        {0x001000, row_fn<8>}, {0x401010, row_fn<9>},
    };
    for (const auto& [va, fn] : rows) lifted_register(va, fn);
    ASSERT_EQ(lifted_table_finalize(), 1);
    const LiftedRow* table = lifted_table_rows();
    for (uint32_t i = 1; i < lifted_table_count(); ++i) ASSERT_LT(table[i - 1].va, table[i].va);
    for (const auto& [va, fn] : rows) {
        EXPECT_EQ(lookup_lifted_function(va), fn) << std::hex << va;
        EXPECT_EQ(resolve_guest_target(va), fn) << std::hex << va;
    }
    for (uint32_t miss : {0x401002u, 0x40100Eu, 0x401011u, 0x4500A1u, 0x49BFFEu, 0x401FFFu})
        EXPECT_EQ(lookup_lifted_function(miss), nullptr) << std::hex << miss;
    EXPECT_NE(lookup_lifted_function(IMPORT_THUNK_FIRST + 6), nullptr);
}

template <int... I>
constexpr std::array<LiftedFn, sizeof...(I)> row_fns(std::integer_sequence<int, I...>) {
    return {&row_fn<100 + I>...};
}

// Many rows, three or four to a granule, given in a scrambled order: the
// sort moves each to its place and every one is found.
TEST(LiftedTable, ScrambledRowsSharingGranules) {
    constexpr auto fns = row_fns(std::make_integer_sequence<int, 64>{});
    constexpr uint32_t ROWS = 256, FIRST = 0x470000, STEP = 5;
    for (uint32_t i = 0; i < ROWS; ++i) {
        const uint32_t k = i * 97 % ROWS;
        lifted_register(FIRST + STEP * k, fns[k % 64]);
    }
    ASSERT_EQ(lifted_table_finalize(), 1);
    const LiftedRow* table = lifted_table_rows();
    for (uint32_t i = 1; i < lifted_table_count(); ++i) ASSERT_LT(table[i - 1].va, table[i].va);
    for (uint32_t k = 0; k < ROWS; ++k) {
        EXPECT_EQ(lookup_lifted_function(FIRST + STEP * k), fns[k % 64]) << k;
        EXPECT_EQ(resolve_guest_target(FIRST + STEP * k + 1), nullptr) << k;
    }
}

TEST(LiftedTable, DuplicateAddressIsRefused) {
    EXPECT_EXIT(
        {
            lifted_register(0xE1000000, sub_E1000004);
            std::exit(lifted_table_finalize() ? 0 : 3);
        },
        ::testing::ExitedWithCode(3), "FATAL: two lifted functions at 0xE1000000");
    // Inside the code span too, among other rows of the same granule.
    EXPECT_EXIT(
        {
            lifted_register(0x401003, row_fn<1>);
            lifted_register(0x401008, row_fn<2>);
            lifted_register(0x401003, row_fn<3>);
            std::exit(lifted_table_finalize() ? 0 : 3);
        },
        ::testing::ExitedWithCode(3), "FATAL: two lifted functions at 0x00401003");
}

TEST(LiftedTable, NamesGiveTheirAddress) {
    EXPECT_EQ(lifted_name_address("sub_0043A6BB"), 0x43A6BBu);
    EXPECT_EQ(lifted_name_address("sub_0045FD36_body"), 0x45FD36u);
    EXPECT_EQ(lifted_name_address("sub_E1000004"), 0xE1000004u);
    for (const char* other : {"sub_0043a6bb", "sub_43A6BB", "sub_0043A6BBx", "sub_", "test_window_procedure", ""})
        EXPECT_EQ(lifted_name_address(other), 0u) << other;
    EXPECT_EQ(lifted_name_address(nullptr), 0u);
}

// The bad row exists only in the child process of the death test.
TEST(LiftedTable, RowWhoseNameGivesAnotherAddressIsRefused) {
    EXPECT_EXIT(
        {
            lifted_register(0xE1000010, sub_E1000000, "sub_E1000014");
            std::exit(lifted_table_finalize() ? 0 : 3);
        },
        ::testing::ExitedWithCode(3),
        "FATAL: lifted function sub_E1000014 is registered at 0xE1000010, not at the address its name gives");
    // A row without a sub_ name, and a suffixed name at its own address, pass.
    EXPECT_EXIT(
        {
            lifted_register(0xE1000020, sub_E1000000, "test_helper");
            lifted_register(0xE1000030, sub_E1000000, "sub_E1000030_body");
            std::exit(lifted_table_finalize() ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(BridgeTable, SlotsNamesAndLookup) {
    // Six runs of slots, 4 bytes apart, ascending.
    EXPECT_EQ(bridge_table[0].slot, 0x49C258u);
    EXPECT_EQ(bridge_table[7].slot, 0x49C274u);
    EXPECT_EQ(bridge_table[8].slot, 0x49C27Cu);
    EXPECT_EQ(bridge_table[14].slot, 0x49C298u);
    EXPECT_EQ(bridge_table[36].slot, 0x49C2F4u);
    EXPECT_EQ(bridge_table[106].slot, 0x49C40Cu);
    EXPECT_EQ(bridge_table[107].slot, 0x49C414u);
    EXPECT_EQ(bridge_table[108].slot, 0x49C41Cu);
    for (uint32_t i = 1; i < BRIDGE_COUNT; ++i) ASSERT_LT(bridge_table[i - 1].slot, bridge_table[i].slot);
    EXPECT_STREQ(bridge_names[0], "imp_CreateCompatibleDC");
    EXPECT_STREQ(bridge_names[45], "imp_ExitProcess");
    EXPECT_STREQ(bridge_names[108], "imp_DirectDrawCreate");
    EXPECT_EQ(lookup_bridge(0x49C2F4), &imp_CloseHandle);
    EXPECT_EQ(lookup_bridge(0x49C41C), &imp_DirectDrawCreate);
    EXPECT_EQ(lookup_bridge(0x49C278), nullptr);  // the gap between two runs
    // Only a slot's own address is a bridge: the bytes inside a slot are none.
    for (const uint32_t slot : {bridge_table[0].slot, bridge_table[36].slot, bridge_table[108].slot})
        for (uint32_t k = 1; k < 4; ++k) {
            EXPECT_EQ(lookup_bridge(slot + k), nullptr) << std::hex << slot << "+" << k;
            EXPECT_EQ(resolve_guest_target(slot + k), nullptr) << std::hex << slot << "+" << k;
        }
}

TEST(IndirectRing, RecordsWrapAfter128) {
    const uint32_t total = indirect_call_ring.total;
    for (uint32_t i = 0; i < 130; ++i) record_indirect(0x1000 + i, 0x2000 + i);
    EXPECT_EQ(indirect_call_ring.total, total + 130);
    const uint32_t last = (indirect_call_ring.index - 1) & 127;
    EXPECT_EQ(indirect_call_ring.targets[last].load(), 0x1000u + 129);
    EXPECT_EQ(indirect_call_ring.sources[last].load(), 0x2000u + 129);
}
