// The depth-tested spans' shared core: the span's depth and step converted
// once and brought to the image's units, the sample pointer, and the
// per-pixel test against the image (signed 16-bit; larger is nearer). The
// image is read, never written.
#pragma once

#include "game/engine3d/engine3d.h"
#include "game/raster/spans_mixed/spans_mixed.h"

struct DepthSites {
    uint32_t step_store, depth_store;  // the two fistp
};

// Steps 1-4 of the set-up: the column and count, the conversions (step first,
// then depth, both through the x87 stack) and the shift to 16 bits.
inline void depth_setup(GuestContext& g, UnitState& unit, uint32_t block, const DepthSites& sites) {
    write_u32(block + DEPTH_BLOCK_X, g.ebx);
    raster_span_count.set(static_cast<int32_t>(g.ecx));
    fpu_load(static_cast<double>(read_f32(g.ebp + SURFACE_DEPTH)));
    fpu_load(static_cast<double>(read_f32(g.ebp + SURFACE_DEPTH_STEP)));
    write_u32(block + DEPTH_BLOCK_DZ_INTEGER, static_cast<uint32_t>(fistp32(unit, sites.step_store)));
    write_u32(block + DEPTH_BLOCK_Z_INTEGER, static_cast<uint32_t>(fistp32(unit, sites.depth_store)));
    const uint32_t image = current_depth_image.get();
    const uint32_t shift = read_u32(image + DEPTH_RAMP_SHIFT) & 31u;
    const int32_t dz = static_cast<int32_t>(read_u32(block + DEPTH_BLOCK_DZ_INTEGER)) >> shift;
    const int32_t z = static_cast<int32_t>(read_u32(block + DEPTH_BLOCK_Z_INTEGER)) >> shift;
    write_u16(block + DEPTH_BLOCK_DZ, static_cast<uint16_t>(dz));
    write_u16(block + DEPTH_BLOCK_Z, static_cast<uint16_t>(z));
}

// Step 6: the sample of the span's first column in the current row.
inline void depth_sample_pointer(uint32_t block) {
    const uint32_t image = current_depth_image.get();
    const uint32_t index = read_u32(image + DEPTH_WIDTH) * static_cast<uint32_t>(current_row.get()) +
                           read_u32(block + DEPTH_BLOCK_X);
    write_u32(block + DEPTH_BLOCK_SAMPLE, image + DEPTH_SAMPLES + 2 * index);
}

// The sample under the pixel is read and passed; true when the span is nearer.
inline bool depth_test(uint32_t block) {
    const uint32_t sample_va = read_u32(block + DEPTH_BLOCK_SAMPLE);
    write_u32(block + DEPTH_BLOCK_SAMPLE, sample_va + 2);
    return static_cast<int16_t>(read_u16(sample_va)) < static_cast<int16_t>(read_u16(block + DEPTH_BLOCK_Z));
}
inline void depth_skip_sample(uint32_t block) {
    write_u32(block + DEPTH_BLOCK_SAMPLE, read_u32(block + DEPTH_BLOCK_SAMPLE) + 2);
}

// End of a pixel: the next pixel, Z + DZ (16-bit), the count; true while pixels remain.
inline bool depth_next(GuestContext& g, uint32_t block) {
    g.edi += 2;
    write_u16(block + DEPTH_BLOCK_Z,
              static_cast<uint16_t>(read_u16(block + DEPTH_BLOCK_Z) + read_u16(block + DEPTH_BLOCK_DZ)));
    const int32_t left = raster_span_count.get() - 1;
    raster_span_count.set(left);
    return left != 0;
}
