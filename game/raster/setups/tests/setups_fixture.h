// Face blocks for the first list's set-ups: a node, one block, corners,
// 88-byte edges and faces planted in the scratch megabyte, the two scales
// of each routine, and for A7 a material whose 32 KB colour table lies just
// below a 64 KB texel map.
#pragma once

#include <cstdint>
#include <vector>

#include "game/engine3d/engine3d.h"
#include "game/raster/setups/setups.h"
#include "game/render/render.h"
#include "tests/guest_fixture.h"
#include "tests/stand_ins.h"

inline constexpr uint32_t A1_VA = 0x466C08, A7_VA = 0x471838;
inline constexpr uint32_t EDGE_BYTES = 88;

class SetupTest : public GuestTest {
  protected:
    static constexpr uint32_t NODE = TEST_SCRATCH;
    static constexpr uint32_t BLOCK = TEST_SCRATCH + 0x100;
    static constexpr uint32_t MATERIAL = TEST_SCRATCH + 0x200;
    static constexpr uint32_t VERTICES = TEST_SCRATCH + 0x1000;
    static constexpr uint32_t EDGES = TEST_SCRATCH + 0x10000;
    static constexpr uint32_t FACES = TEST_SCRATCH + 0x20000;
    static constexpr uint32_t SAMPLES = TEST_SCRATCH + 0x30000;
    static constexpr uint32_t COLOUR_TABLE = TEST_SCRATCH + 0x40000;
    static constexpr uint32_t TEXEL_MAP = COLOUR_TABLE + 0x8000;
    static constexpr uint32_t FACE_STRIDE = 68;

    void SetUp() override;
    void TearDown() override;

    struct Corner {
        int32_t x, y;
        float a;
        uint32_t outcode = 0;
    };
    // Corner i, 40 bytes apart.
    static uint32_t corner(int i) { return VERTICES + 40 * static_cast<uint32_t>(i); }
    static void set_corner(int i, const Corner& c);
    static uint32_t edge(int i) { return EDGES + EDGE_BYTES * static_cast<uint32_t>(i); }
    static uint32_t face(int i) { return FACES + FACE_STRIDE * static_cast<uint32_t>(i); }
    // Face i over corners and edges (by number), linked after face i - 1
    // when i > 0 and first in the block when i == 0; the list ends with it.
    static void set_face(int i, const int (&corners)[3], const int (&edges)[3], uint8_t flags = 0);
    // Edges 0..n-1 filled with a pattern (each byte its own), dword +4 zero.
    static void fill_edges(int n);
    static std::vector<uint8_t> edge_bytes(int i);

    // A7's colours: entry k of row r holds colour_of(r, k) in its upper half.
    static uint16_t colour_of(uint32_t row, uint32_t texel) { return static_cast<uint16_t>(row * 0x801u + texel * 7u); }
    // A sample record of face i (+0x34 or +0x38) holding word w.
    static void set_sample(int face_index, uint32_t pointer_offset, uint32_t w);

    // The call: the block in eax and ecx, the node in edx and ebx, a
    // 2-deep x87 stack and a control word to keep.
    GuestCall run(uint32_t va);
    // Registers (eax, edx free), stack, x87 stack and control word as at
    // entry; A7 also leaves edx 0.
    void expect_contract(uint32_t va, const GuestCall& r) const;
    // The routine's frame after the call: esp after its prologue.
    uint32_t frame(uint32_t va, const GuestCall& r) const { return r.call_esp - 4 - 20 - (va == A1_VA ? 124 : 168); }

    GuestCall call_{};
};

// float_to_int_chop's return addresses while a ChopSpy lives.
class ChopSpy {
  public:
    ChopSpy();
    const std::vector<uint32_t>& returns() const;

  private:
    StandIn spy_;
};
