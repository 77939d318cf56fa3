// The refill continuations' rows: (slot, resume) for every used slot of the
// stub area, slots 0..21 for the inter routines, 22..51 for the intra ones
// and the oriented sub-block copies. Each row runs the one body
// (refill_continuation.cpp).
#include <cstddef>

#include "game/movie/mvx6_blocks/mvx6_blocks.h"
#include "runtime/cpu/dispatch.h"

namespace {
struct RefillStub {
    uint32_t slot, resume;
};

constexpr uint32_t STUB_AREA = 0x481EF4, STUB_SLOT_BYTES = 28, STUB_SLOTS = 52;
// The last slot is 27 bytes long; the first 8x8 copy follows it.
constexpr uint32_t STUB_AREA_END = 0x4824A3;

constexpr RefillStub STUBS[] = {
    // Inter routines: the 2x4 and 2x2 parts' bits, then the index bits of
    // the 8x4 half, the 4x8 half and the 4x4 sub-block.
    {0x481EF4, 0x481147}, {0x481F2C, 0x4811EE}, {0x481F64, 0x481252}, {0x481F80, 0x48129B},
    {0x481F9C, 0x4812C7}, {0x481FB8, 0x481347}, {0x481FD4, 0x481352},
    {0x482060, 0x48093A}, {0x48207C, 0x48094B}, {0x482098, 0x480956},
    {0x4820B4, 0x480BFA}, {0x4820D0, 0x480C0B}, {0x4820EC, 0x480C16},
    {0x482108, 0x480E66}, {0x482124, 0x480E77}, {0x482140, 0x480E82},
    // Intra routines' decision bits: block, 8x4 half, 4x8 half, quarter,
    // the 4x2 and 2x4 sub-block copies.
    {0x48215C, 0x481453}, {0x482178, 0x48145E}, {0x482194, 0x481477}, {0x4821CC, 0x48149E},
    {0x4821E8, 0x4814CB}, {0x482204, 0x4814D6},
    {0x48223C, 0x48156F}, {0x482258, 0x481587}, {0x482274, 0x481617}, {0x482290, 0x48162F},
    {0x4822C8, 0x4816D2}, {0x4822E4, 0x48175B}, {0x482300, 0x481773}, {0x48231C, 0x48177E},
    {0x482354, 0x4818AB}, {0x482370, 0x4818F3}, {0x48238C, 0x481983}, {0x4823A8, 0x4819CB},
    // Intra routines' index bits i2, i1: block, 8x4 half, 4x8 half, quarter.
    {0x4823C4, 0x4814FE}, {0x4823E0, 0x48150F}, {0x4823FC, 0x48159A}, {0x482418, 0x4815AB},
    {0x482434, 0x481642}, {0x482450, 0x481653}, {0x48246C, 0x4816E5}, {0x482488, 0x4816F6},
};
constexpr size_t STUB_COUNT = sizeof(STUBS) / sizeof(STUBS[0]);
static_assert(STUB_COUNT == 42);
static_assert(STUB_AREA + STUB_SLOT_BYTES * (STUB_SLOTS - 1) + 27 == STUB_AREA_END);

// Every row on a slot start, in slot order, and the used slots exactly those
// of all 52 but 1, 3, 9..12, 25, 29, 34 and 39.
constexpr bool rows_on_slots() {
    uint64_t used = 0;
    for (size_t i = 0; i < STUB_COUNT; ++i) {
        const uint32_t at = STUBS[i].slot - STUB_AREA;
        if (STUBS[i].slot < STUB_AREA || at % STUB_SLOT_BYTES != 0 || at / STUB_SLOT_BYTES >= STUB_SLOTS) return false;
        if (i > 0 && STUBS[i].slot <= STUBS[i - 1].slot) return false;
        used |= uint64_t{1} << (at / STUB_SLOT_BYTES);
    }
    uint64_t unused = 0;
    for (uint32_t k : {1u, 3u, 9u, 10u, 11u, 12u, 25u, 29u, 34u, 39u}) unused |= uint64_t{1} << k;
    return used == (((uint64_t{1} << STUB_SLOTS) - 1) & ~unused);
}
static_assert(rows_on_slots());
}  // namespace

#define REFILL_ROW(i, fn)                                              \
    void fn() { mvx6_refill_continuation(STUBS[i].slot, STUBS[i].resume); } \
    LIFTED_FUNCTION(STUBS[i].slot, fn)

REFILL_ROW(0, sub_00481EF4);
REFILL_ROW(1, sub_00481F2C);
REFILL_ROW(2, sub_00481F64);
REFILL_ROW(3, sub_00481F80);
REFILL_ROW(4, sub_00481F9C);
REFILL_ROW(5, sub_00481FB8);
REFILL_ROW(6, sub_00481FD4);
REFILL_ROW(7, sub_00482060);
REFILL_ROW(8, sub_0048207C);
REFILL_ROW(9, sub_00482098);
REFILL_ROW(10, sub_004820B4);
REFILL_ROW(11, sub_004820D0);
REFILL_ROW(12, sub_004820EC);
REFILL_ROW(13, sub_00482108);
REFILL_ROW(14, sub_00482124);
REFILL_ROW(15, sub_00482140);
REFILL_ROW(16, sub_0048215C);
REFILL_ROW(17, sub_00482178);
REFILL_ROW(18, sub_00482194);
REFILL_ROW(19, sub_004821CC);
REFILL_ROW(20, sub_004821E8);
REFILL_ROW(21, sub_00482204);
REFILL_ROW(22, sub_0048223C);
REFILL_ROW(23, sub_00482258);
REFILL_ROW(24, sub_00482274);
REFILL_ROW(25, sub_00482290);
REFILL_ROW(26, sub_004822C8);
REFILL_ROW(27, sub_004822E4);
REFILL_ROW(28, sub_00482300);
REFILL_ROW(29, sub_0048231C);
REFILL_ROW(30, sub_00482354);
REFILL_ROW(31, sub_00482370);
REFILL_ROW(32, sub_0048238C);
REFILL_ROW(33, sub_004823A8);
REFILL_ROW(34, sub_004823C4);
REFILL_ROW(35, sub_004823E0);
REFILL_ROW(36, sub_004823FC);
REFILL_ROW(37, sub_00482418);
REFILL_ROW(38, sub_00482434);
REFILL_ROW(39, sub_00482450);
REFILL_ROW(40, sub_0048246C);
REFILL_ROW(41, sub_00482488);
