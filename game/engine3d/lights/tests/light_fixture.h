// The lights' tests: the light table, the image's constants and the
// lighting's jump table planted, and a node with its face blocks, faces,
// vertices and normals built in the scratch area.
#pragma once

#include <array>
#include <cstdint>

#include "game/engine3d/engine3d.h"
#include "tests/guest_fixture.h"

using V3 = std::array<int32_t, 3>;

// Where the fixture builds its records.
inline constexpr uint32_t LIT_NODE = TEST_SCRATCH;
inline constexpr uint32_t LIT_BLOCKS = TEST_SCRATCH + 0x1000;   // 0x40 apart
inline constexpr uint32_t LIT_FACES = TEST_SCRATCH + 0x2000;    // 0x50 apart
inline constexpr uint32_t LIT_VERTICES = TEST_SCRATCH + 0x10000;  // 40 apart
inline constexpr uint32_t LIT_NORMALS = TEST_SCRATCH + 0x20000;   // 16 apart, the vertex normals
inline constexpr uint32_t LIT_FACE_NORMALS = TEST_SCRATCH + 0x30000;

// The planted constants: light_term_scale 2^-15, dot_scale 2^-30.
inline constexpr double PLANTED_TERM_SCALE = 1.0 / 32768.0;
inline constexpr double PLANTED_DOT_SCALE = 1.0 / 1073741824.0;

// Block types and the table entries the tests plant for them.
inline constexpr int32_t TYPE_FLAT_A = 1;
inline constexpr int32_t TYPE_FLAT_B = 2;
inline constexpr int32_t TYPE_DIFFUSE = 22;
inline constexpr int32_t TYPE_SPECULAR = 23;
inline constexpr int32_t TYPE_UNLIT = 5;

void put_vec(uint32_t va, const V3& v);
V3 vec(uint32_t va);
void put_identity(uint32_t va);
// A live record in `slot` with its model-space vectors already set.
uint32_t plant_light(uint32_t slot, uint32_t kind, const V3& local_position, const V3& local_direction,
                            int32_t near, int32_t far, int32_t row);
// The node: no blocks, its lights `slots`, `normal_count` vertex normals
// at LIT_NORMALS, the identity orientation at the origin.
void make_node(std::initializer_list<uint8_t> slots, int32_t normal_count = 0);
// Block i of the node's list (appended in order), its face list the
// faces given by index.
uint32_t add_block(uint32_t i, int32_t type, std::initializer_list<uint32_t> faces);
inline uint32_t face(uint32_t i) { return LIT_FACES + 0x50 * i; }
inline uint32_t vertex(uint32_t i) { return LIT_VERTICES + VERTEX_SIZE * i; }
inline uint32_t normal(uint32_t i) { return LIT_NORMALS + NORMAL_SIZE * i; }
// Face i with its three corners' vertices and vertex normals, its face
// normal record and plane offset.
void make_face(uint32_t i, std::array<uint32_t, 3> vertices, std::array<uint32_t, 3> normals,
                      uint32_t face_normal = 0, int32_t plane = 0, uint8_t flags = 0);

class LightTest : public GuestTest {
  protected:
    void SetUp() override;
    GuestCall light_node(const GuestCall& c = {.eax = LIT_NODE}) { return call_lifted(0x47B7E0, c); }
};
