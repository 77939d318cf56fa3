/*
 * Prepares guest memory for the lighting tests and builds the scene they light. SetUp commits the
 * pages and plants the constants and the dispatch table; the builders then write records straight
 * into guest memory, without calling the guest routines. Call make_node before add_block, since it
 * clears the node and with it the block list. Call make_face before add_block as well, since it
 * clears the face and with it the link to the next face.
 */
#include "game/engine3d/lights/tests/light_fixture.h"

#include <cstring>

void LightTest::SetUp() {
    GuestTest::SetUp();
    commit(0x47B000, 0x1000);
    commit(0x4AC000, 0x1000);
    commit(0x4C6000, 0x1000);
    commit(0x661000, 0xE000);
    // Covers all 100 records, 0x672700 to 0x6760D0, and the words just after them, which the table
    // tests use as a guard.
    commit(0x672000, 0x5000);
    scratch();
    light_term_scale.set(PLANTED_TERM_SCALE);
    dot_scale.set(PLANTED_DOT_SCALE);
    normalize_exponent.set(2.0);
    // Every entry gets the default first; the four writes below must follow or they would be lost.
    // TYPE_UNLIT keeps this default.
    for (uint32_t i = 0; i <= BLOCK_HANDLER_LAST_INDEX; ++i) write_u32(BLOCK_HANDLER_TABLE + 4 * i, 0x47B83F);
    write_u32(BLOCK_HANDLER_TABLE + 4 * (TYPE_FLAT_A + 15), 0x47B860);
    write_u32(BLOCK_HANDLER_TABLE + 4 * (TYPE_FLAT_B + 15), 0x47B821);
    // The index is the type plus 15, so type 22 lands in entry 37.
    write_u32(BLOCK_HANDLER_TABLE + 4 * (TYPE_DIFFUSE + 15), 0x47C158);
    write_u32(BLOCK_HANDLER_TABLE + 4 * (TYPE_SPECULAR + 15), 0x47CDB1);
}

void put_vec(uint32_t va, const V3& v) {
    for (uint32_t i = 0; i < 3; ++i) write_i32(va + 4 * i, v[i]);
}
V3 vec(uint32_t va) { return {read_i32(va), read_i32(va + 4), read_i32(va + 8)}; }
void put_identity(uint32_t va) {
    // Indices 0, 4 and 8 are the diagonal of the 3 x 3 matrix.
    for (uint32_t i = 0; i < 9; ++i) write_i32(va + 4 * i, i % 4 == 0 ? Q15_ONE : 0);
}

// Leaves light_count and the world and camera fields as they were, and stores row without reducing
// it.
uint32_t plant_light(uint32_t slot, uint32_t kind, const V3& local_position, const V3& local_direction,
                                int32_t near, int32_t far, int32_t row) {
    const uint32_t r = light_record(slot);
    write_u32(r + LIGHT_KIND, kind);
    put_vec(r + LIGHT_LOCAL_POSITION, local_position);
    put_vec(r + LIGHT_LOCAL_DIRECTION, local_direction);
    write_i32(r + LIGHT_NEAR_DISTANCE, near);
    write_i32(r + LIGHT_FAR_DISTANCE, far);
    write_i32(r + LIGHT_ROW, row);
    return r;
}

// Nothing checks the number of slots; pass no more than NODE_LIGHT_CAPACITY.
void make_node(std::initializer_list<uint8_t> slots, int32_t normal_count) {
    for (uint32_t i = 0; i < 0xD0; i += 4) write_u32(LIT_NODE + i, 0);
    put_identity(LIT_NODE + NODE_WORLD_ORIENTATION);
    write_u32(LIT_NODE + NODE_LIGHT_COUNT, static_cast<uint32_t>(slots.size()));
    uint32_t i = 0;
    for (uint8_t s : slots) write_u8(LIT_NODE + NODE_LIGHTS + i++, s);
    write_i32(LIT_NODE + NODE_NORMAL_COUNT, normal_count);
    write_u32(LIT_NODE + NODE_NORMALS, LIT_NORMALS);
}

// Add blocks in the order 0, 1, 2: each one after the first is linked from block i - 1.
uint32_t add_block(uint32_t i, int32_t type, std::initializer_list<uint32_t> faces) {
    const uint32_t b = LIT_BLOCKS + 0x40 * i;
    write_u32(b + BLOCK_NEXT, 0);
    write_i32(b + BLOCK_TYPE, type);
    if (i == 0) {
        write_u32(LIT_NODE + NODE_FACE_BLOCKS, b);
    } else {
        write_u32(LIT_BLOCKS + 0x40 * (i - 1) + BLOCK_NEXT, b);
    }
    uint32_t head = 0;
    // Linking from the back keeps the given order: for {0, 1, 2} face 2 ends the list and head
    // finishes at face 0. An empty list leaves head 0.
    for (auto it = std::rbegin(faces); it != std::rend(faces); ++it) {
        write_u32(face(*it) + FACE_NEXT, head);
        head = face(*it);
    }
    write_u32(b + BLOCK_FRAME_FACES, head);
    return b;
}

void make_face(uint32_t i, std::array<uint32_t, 3> vertices, std::array<uint32_t, 3> normals,
                          uint32_t face_normal, int32_t plane, uint8_t flags) {
    const uint32_t f = face(i);
    // Clears 68 bytes, the larger face size, so the shade bytes start at zero.
    for (uint32_t k = 0; k < 0x44; k += 4) write_u32(f + k, 0);
    write_u8(f + FACE_FLAGS, flags);
    for (uint32_t k = 0; k < 3; ++k) {
        write_u32(f + FACE_CORNER_VERTEX + FACE_CORNER_STRIDE * k, vertex(vertices[k]));
        write_u32(f + FACE_CORNER_NORMAL + FACE_CORNER_STRIDE * k, normal(normals[k]));
    }
    write_u32(f + FACE_NORMAL, LIT_FACE_NORMALS + NORMAL_SIZE * face_normal);
    write_i32(f + FACE_PLANE_DISTANCE, plane);
}

