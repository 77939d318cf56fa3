// The fixture of the palette actors' tests: the image's data pages, a
// material table with images and their palettes in the scratch area, a
// Project record, and recorders for the routines the palette code calls.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "game/draw2d/draw2d.h"
#include "game/draw2d/palette/palette_inputs.h"
#include "tests/guest_fixture.h"

// One build_tinted_palette call: the offsets, the colours and the row.
struct TintCall {
    int32_t red, green, blue;
    uint32_t source, row;
    bool operator==(const TintCall&) const = default;
};
extern std::vector<TintCall> tint_calls;
void record_tint_call();  // a stand-in for build_tinted_palette

// The material table and the Project record.
inline constexpr uint32_t MATERIALS = TEST_SCRATCH;
inline constexpr uint32_t MATERIAL_ENTRY_BYTES = 60;
inline constexpr uint32_t PROJECT = TEST_SCRATCH + 0x2000;
inline constexpr uint32_t TEXT = TEST_SCRATCH + 0x3000;  // names handed to routines
// Material images with their 0x8000-byte palettes below them.
inline constexpr uint32_t IMAGE_AREA = TEST_SCRATCH + 0x10000;
inline constexpr uint32_t IMAGE_SPAN = MATERIAL_PALETTE_BYTES + MATERIAL_IMAGE_BYTES;
inline uint32_t image_at(uint32_t k) { return IMAGE_AREA + MATERIAL_PALETTE_BYTES + IMAGE_SPAN * k; }
inline uint32_t object_at(uint32_t i) { return GAME_OBJECTS + GAME_OBJECT_SIZE * i; }

class PaletteTest : public GuestTest {
  protected:
    void SetUp() override;
    void TearDown() override;
    // Appends a material entry: name and value (its image, or 0).
    void add_material(const std::string& name, uint32_t value);
    // Adds the name through add_palette_actor; answers its eax.
    uint32_t add_actor(const std::string& name);
    void set_active_objects(const std::vector<uint32_t>& objects);
    uint32_t material_count = 0;
};
