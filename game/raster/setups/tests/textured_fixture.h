// Textured face blocks for A2 and A3: a node, one block with its material
// word, corners, 112-byte edges, 68-byte faces with their texture pairs and
// light bytes, the routines' scales and ascending level thresholds, and the
// half-power table as build_half_power_scales fills it.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "game/engine3d/engine3d.h"
#include "game/raster/setups/setups.h"
#include "game/render/render.h"
#include "tests/guest_fixture.h"
#include "tests/stand_ins.h"

inline constexpr uint32_t A2_VA = 0x468CE8, A3_VA = 0x46AAFC;
inline constexpr uint32_t TEXTURED_EDGE_BYTES = 112;
inline constexpr uint32_t A2_FRAME = 276, A3_FRAME = 324;

struct TexturedCorner {
    int32_t x, y;
    float w;
    int32_t tu = 0, tv = 0;
    uint8_t light = 0;
    uint32_t outcode = 0;
};

class TexturedSetupTest : public GuestTest {
  protected:
    using Corner = TexturedCorner;
    static constexpr uint32_t NODE = TEST_SCRATCH;
    static constexpr uint32_t BLOCK = TEST_SCRATCH + 0x400;
    static constexpr uint32_t MATERIAL = TEST_SCRATCH + 0x500;
    static constexpr uint32_t MATERIAL_WORD = 0x00C0FFEE;
    static constexpr uint32_t VERTICES = TEST_SCRATCH + 0x1000;
    static constexpr uint32_t EDGES = TEST_SCRATCH + 0x10000;
    static constexpr uint32_t FACES = TEST_SCRATCH + 0x40000;
    static constexpr uint32_t PAIRS = TEST_SCRATCH + 0x80000;

    void SetUp() override;

    static uint32_t corner(int i) { return VERTICES + 40 * static_cast<uint32_t>(i); }
    static uint32_t edge(int i) { return EDGES + TEXTURED_EDGE_BYTES * static_cast<uint32_t>(i); }
    static uint32_t face(int i) { return FACES + 68 * static_cast<uint32_t>(i); }
    // Face i over corners and edges (by number), its texture pairs and
    // light bytes from the corners; linked after face i - 1, or first.
    static void set_face(int i, const std::array<Corner, 3>& corners, const int (&corner_ids)[3], const int (&edges)[3],
                         uint8_t flags = 0, uint8_t face_light = 0);
    // Edges 0..n-1 filled with a pattern (each byte its own), dword +4 zero.
    static void fill_edges(int n);
    static std::vector<uint8_t> edge_bytes(int i);
    // Thresholds in the order of the levels they separate (0|1 .. 5|6),
    // planted at their places in a routine's tree.
    static void set_thresholds(uint32_t base, const std::array<double, 6>& ascending);
    static void set_kind(int32_t kind) { write_i32(BLOCK + BLOCK_TYPE, kind); }
    static void set_lights(uint32_t count, uint32_t level) {
        write_u32(NODE + NODE_LIGHT_COUNT, count);
        write_u32(NODE + NODE_LIGHT_LEVELS, level);
    }

    // The block in eax and ecx, the node in edx and ebx, a 2-deep x87 stack.
    GuestCall run(uint32_t va);
    // Registers but eax and edx kept, edx 0, stack, x87 stack and control word.
    void expect_contract(const GuestCall& r) const;

    GuestCall call_{};
};

// float_to_int_chop's return addresses while a TexturedChopSpy lives.
class TexturedChopSpy {
  public:
    TexturedChopSpy();
    const std::vector<uint32_t>& returns() const;

  private:
    StandIn spy_;
};
