// The six 32-level blend tables, for 5-5-5 or 5-6-5 pixels: each entry is
// one channel of an index byte scaled by its weight and already in place.
#include "game/raster/span_support/span_support.h"

namespace {

struct ChannelRule {
    uint32_t green_mask, green_shift;  // 0x1F and 5, or 0x3F and 6
    uint32_t red_shift, red_place;     // b >> 2 to bit 10, or b >> 3 to bit 11
};
constexpr ChannelRule RULE_555{0x1F, 5, 2, 10};
constexpr ChannelRule RULE_565{0x3F, 6, 3, 11};

// One pass over the 32 levels: the destination pass (weights 32 down to 1)
// or the source pass (weights 0 up to 31). Answers the last entry stored.
uint32_t fill_pass(const ChannelRule& rule, bool destination) {
    const ShadingTable blue = destination ? SHADE_DST_BLUE : SHADE_SRC_BLUE;
    const ShadingTable green = destination ? SHADE_DST_GREEN : SHADE_SRC_GREEN;
    const ShadingTable red = destination ? SHADE_DST_RED : SHADE_SRC_RED;
    uint32_t last = 0;
    for (uint32_t level = 0; level < 32; ++level) {
        const uint32_t w = destination ? 32 - level : level;
        for (uint32_t b = 0; b < 256; ++b) {
            write_u32(shading_entry(blue, level, b), ((b & 0x1F) * w) >> 5);
            write_u32(shading_entry(green, level, b), (((b & rule.green_mask) * w) >> rule.green_shift)
                                                          << rule.green_shift);
            last = ((((b >> rule.red_shift) & 0x1F) * w) >> 5) << rule.red_place;
            write_u32(shading_entry(red, level, b), last);
        }
    }
    return last;
}

void build(const ChannelRule& rule) {
    GuestContext& g = guest();
    fill_pass(rule, true);
    g.eax = fill_pass(rule, false);
}

}  // namespace

// 0x4998E0 raster_build_shading_tables: the tables for 5-5-5 pixels; eax
// is left with a scratch value, every other register kept.
void sub_004998E0() {
    LiftedFrame f = lifted_enter(0x4998E0);
    build(RULE_555);
    lifted_return(f);
}
LIFTED_FUNCTION(0x4998E0, sub_004998E0);

// 0x4999E8 raster_build_shading_tables_565: the same for 5-6-5 pixels.
void sub_004999E8() {
    LiftedFrame f = lifted_enter(0x4999E8);
    build(RULE_565);
    lifted_return(f);
}
LIFTED_FUNCTION(0x4999E8, sub_004999E8);
