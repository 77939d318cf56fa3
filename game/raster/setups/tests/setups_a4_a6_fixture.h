// Face blocks for the textured set-ups: a node, one block, corners with
// inv_depth, 100-byte edges (A6 writes up to +99; A4 and A5 stop at +87),
// faces with texture-coordinate pairs, every routine's constants and the
// half-power scales from their builder.
#pragma once

#include <cstdint>
#include <vector>

#include "game/engine3d/engine3d.h"
#include "game/raster/setups/setups.h"
#include "game/render/render.h"
#include "tests/guest_fixture.h"
#include "tests/stand_ins.h"

inline constexpr uint32_t A4_VA = 0x46C8EC, A5_VA = 0x46E334, A6_VA = 0x46FE20;
inline constexpr uint32_t TEXTURED_EDGE_BYTES = 100;
inline constexpr uint32_t TEXTURE_WORD = 0x00ABCDE0;

class TexturedTest : public GuestTest {
  public:
    struct Corner {
        int32_t x, y;
        float w;
        uint32_t outcode = 0;
        int32_t u = 0, v = 0;
    };

    static constexpr uint32_t EDGES = TEST_SCRATCH + 0x10000;
    static uint32_t edge(int i) { return EDGES + TEXTURED_EDGE_BYTES * static_cast<uint32_t>(i); }

  protected:
    static constexpr uint32_t NODE = TEST_SCRATCH;
    static constexpr uint32_t BLOCK = TEST_SCRATCH + 0x100;
    static constexpr uint32_t MATERIAL = TEST_SCRATCH + 0x200;
    static constexpr uint32_t VERTICES = TEST_SCRATCH + 0x1000;
    static constexpr uint32_t FACES = TEST_SCRATCH + 0x40000;
    static constexpr uint32_t PAIRS = TEST_SCRATCH + 0x70000;
    static constexpr uint32_t FACE_STRIDE = 68;
    // A vertex pointer into no committed page: a read of it would fault.
    static constexpr uint32_t UNMAPPED = 0x2FFF0000;

    void SetUp() override;

    static uint32_t corner(int i) { return VERTICES + 40 * static_cast<uint32_t>(i); }
    static uint32_t face(int i) { return FACES + FACE_STRIDE * static_cast<uint32_t>(i); }
    // Face i over corners 3i..3i+2 and edges 3i..3i+2 with their pairs,
    // linked after face i - 1 (first in the block when i is 0).
    static void set_face(int i, const Corner (&c)[3], uint8_t flags = 0, uint8_t shade = 0);
    // Edges 0..n-1 filled with a pattern (each byte its own), dword +4 zero.
    static void fill_edges(int n);
    static uint32_t planted(int i, uint32_t off);
    static std::vector<uint8_t> edge_bytes(int i);
    static void set_kind(int32_t kind) { write_i32(BLOCK + BLOCK_TYPE, kind); }
    // The six thresholds of a tree at `at`, given in level order (each the
    // measure's bound between level i and i + 1).
    static void set_thresholds(uint32_t at, const double (&bounds)[6]);

    GuestCall run(uint32_t va);
    // ebx, ecx, esi, edi, ebp, esp, the x87 stack and its control word as at
    // entry; edx 0.
    void expect_contract(const GuestCall& r) const;
    // A4's and A5's frame after the call: esp after the prologue.
    static uint32_t frame(const GuestCall& r) { return r.call_esp - 4 - 20 - 256; }

    GuestCall call_{};
};

// float_to_int_chop's return addresses while a ChopReturns lives.
class ChopReturns {
  public:
    ChopReturns();
    const std::vector<uint32_t>& returns() const;

  private:
    StandIn spy_;
};
