// Every rep stosd of the codec is offered to the GPU path with its site.
#include <tuple>

#include "game/movie/mvx6/tests/mvx6_fixture.h"
#include "runtime/cpu/lifted.h"

namespace {
using Fill = std::tuple<uint32_t, uint32_t, uint32_t, uint32_t, uint32_t>;  // site, destination, value, count, size
// Shared by the hook and the test; entries stay in call order, so comparing the whole vector
// checks sequence as well as content.
std::vector<Fill> fills;
}  // namespace

// Drops the direction, so the expectations below say nothing about it.
static int recording_block_fill(uint32_t site, uint32_t destination, uint32_t value, uint32_t count,
                                uint32_t size, int32_t direction) {
    fills.emplace_back(site, destination, value, count, size);
    return 0;
}
// The comma expression installs the hook during static initialisation, before a test body runs.
// Nothing here removes it, so the test clears the list before each part.
static const bool block_fill_hooked = (set_block_fill_hook(recording_block_fill), true);

namespace {
class Mvx6Fills : public Mvx6Test {};

TEST_F(Mvx6Fills, SitesOfTheZeroRunsClearAndFastFill) {
    fills.clear();
    call_lifted(0x47EC48, {});
    call_lifted(0x47ECEC, {});
    const std::vector<Fill> runs{{0x47EC5A, MVX6_RED_FIELD_TABLE, 0, 64, 4},   {0x47EC8E, MVX6_GREEN_FIELD_TABLE, 0, 64, 4},
                                 {0x47ECC0, MVX6_BLUE_FIELD_TABLE, 0, 64, 4},  {0x47ECFE, MVX6_RED_FIELD_TABLE, 0, 64, 4},
                                 {0x47ED32, MVX6_GREEN_FIELD_TABLE, 0, 64, 4}, {0x47ED66, MVX6_BLUE_FIELD_TABLE, 0, 64, 4}};
    EXPECT_EQ(fills, runs);

    fills.clear();
    // With code 0 as the end code, a zero nibble after a block's two DC nibbles ends that block.
    write_u32(MVX6_COEF_CODE_TABLE, mvx6_coef_labels::end_code);
    mvx6_nibble_base.set(MVX6_NIBBLE_BUFFER);
    mvx6_nibble_read.set(MVX6_NIBBLE_BUFFER);
    // Reading starts below this limit, so no refill is needed and no source stream is planted.
    mvx6_nibble_refill_limit.set(MVX6_NIBBLE_BUFFER + 0x3E00);
    call_lifted(0x47EF83, {});
    write_u32(MVX6_COEF_BLOCKS + 512, 0xABC);
    // Mask 0x101 marks only row 0 and column 0, the DC slot; its value 0xABC is then expected
    // across all 64 entries of the third block.
    call_lifted(0x47FB20, {.eax = 0x101, .esi = MVX6_COEF_BLOCKS + 512});
    const std::vector<Fill> clear_and_fill{{0x47EF95, MVX6_COEF_BLOCKS, 0, 192, 4},
                                           {0x4801BC, MVX6_COEF_BLOCKS + 512, 0xABC, 64, 4}};
    EXPECT_EQ(fills, clear_and_fill);
}
}  // namespace
