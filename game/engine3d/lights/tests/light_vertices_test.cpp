// light_vertices: the dispatch, the flat shades and the corner shades.
#include <climits>
#include <cmath>

#include "game/engine3d/lights/tests/light_fixture.h"

namespace {

const GuestCall KEEP{.eax = LIT_NODE, .edx = 0xD0, .ebx = 0xB0, .ecx = 0xC0, .esi = 0x50, .edi = 0xE0, .ebp = 0xBB,
                         .fpu = {1.5, -2.5}};

uint32_t shades(uint32_t i) { return read_u32(face(i) + FACE_CORNER_SHADES) & 0xFFFFFFu; }
uint32_t shade_bytes(uint32_t a, uint32_t b, uint32_t c) { return a | b << 8 | c << 16; }

// A flat face whose three corners lie at `at` (so its centre is there),
// facing +z, with the face normal record f_n.
void flat_face(uint32_t i, const V3& at, uint32_t f_n = 0, uint8_t flags = 0) {
    put_vec(vertex(i), {});
    put_vec(vertex(i) + VERTEX_MODEL_POSITION, at);
    put_vec(LIT_FACE_NORMALS + NORMAL_SIZE * f_n, {0, 0, Q15_ONE});
    make_face(i, {i, i, i}, {0, 0, 0}, f_n, 0, flags);
}

// A directional light along -z: every +z normal gets the term -32768 and
// the row r gives the term -r at full strength.
void directional(uint32_t slot, int32_t near, int32_t far, int32_t row) {
    plant_light(slot, LIGHT_DIRECTIONAL, {0, 0, 0}, {0, 0, -32768}, near, far, row);
}

TEST_F(LightTest, NoLightsWritesNothing) {
    make_node({});
    flat_face(0, {0, 0, 0});
    write_u8(face(0) + FACE_SHADE_B, 0x77);
    add_block(0, TYPE_FLAT_B, {0});
    GuestCall c = KEEP;
    const GuestCall r = light_node(c);
    EXPECT_EQ(r.eax, LIT_NODE);
    expect_registers_kept(c, r, KEEP_ALL);
    EXPECT_EQ(r.esp, r.call_esp);
    EXPECT_EQ(r.fpu[0], 1.5);
    EXPECT_EQ(r.fpu[1], -2.5);
    EXPECT_EQ(read_u8(face(0) + FACE_SHADE_B), 0x77u);
}

TEST_F(LightTest, DispatchByBlockType) {
    directional(0, 1000, 2000, 9);
    make_node({0});
    // Types outside -15..31 are passed over; -15 and 31 use entries 0 and
    // 46; an entry of next_block_step lights nothing.
    write_u32(BLOCK_HANDLER_TABLE, 0x47B821);
    write_u32(BLOCK_HANDLER_TABLE + 4 * 46, 0x47B821);
    const int32_t types[] = {-16, 32, 0x7FFFFFF1, INT_MIN, TYPE_UNLIT, -15, 31, TYPE_FLAT_B};
    const bool lit[] = {false, false, false, false, false, true, true, true};
    for (uint32_t i = 0; i < 8; ++i) {
        flat_face(i, {0, 0, 0});
        write_u8(face(i) + FACE_SHADE_B, 0x77);
    }
    flat_face(8, {0, 0, 0}, 0, FACE_CULLED);
    write_u8(face(8) + FACE_SHADE_B, 0x77);
    for (uint32_t i = 0; i < 8; ++i) add_block(i, types[i], i == 7 ? std::initializer_list<uint32_t>{7, 8}
                                                                    : std::initializer_list<uint32_t>{i});
    const GuestCall r = light_node(KEEP);
    EXPECT_EQ(r.eax, 0u) << "the null link that ended the walk";
    expect_registers_kept(KEEP, r, CHANGES_EAX);
    EXPECT_EQ(r.esp, r.call_esp);
    EXPECT_EQ(r.fpu[0], 1.5);
    EXPECT_EQ(r.fpu[1], -2.5);
    for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(read_u8(face(i) + FACE_SHADE_B), lit[i] ? 9u : 0x77u) << types[i];
    EXPECT_EQ(read_u8(face(8) + FACE_SHADE_B), 0x77u) << "a culled face is untouched";
    EXPECT_EQ(read_i32(LIT_FACE_NORMALS + NORMAL_LIGHT_TERM), -32768);

    write_u32(LIT_NODE + NODE_FACE_BLOCKS, 0);
    EXPECT_EQ(light_node(KEEP).eax, 0u);
}

TEST_F(LightTest, FlatShadeAttenuationAndClamps) {
    // near 100, far 400: at distance 100 the term is whole, at 101 it is
    // -31 x 299/400 = -23.17, chopped to -23; from 400 on nothing.
    directional(0, 100, 400, 31);
    make_node({0});
    const V3 at[] = {{0, 0, 100}, {0, 0, 101}, {0, 0, 399}, {0, 0, 400}, {0, 3, 0}};
    const uint32_t expected[] = {31, static_cast<uint32_t>(std::trunc(31.0 * (400.0 - 101.0) / 400.0)),
                                 static_cast<uint32_t>(std::trunc(31.0 * (1.0 / 400.0))), 0, 31};
    for (uint32_t i = 0; i < 5; ++i) flat_face(i, at[i], i);
    add_block(0, TYPE_FLAT_A, {0, 1, 2, 3, 4});
    light_node();
    for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(read_u8(face(i) + FACE_SHADE_A), expected[i]) << i;
    EXPECT_EQ(expected[1], 23u);

    // Two full lights sum to -62, clamped to 31; a light facing away adds 0.
    directional(1, 1000, 2000, 31);
    plant_light(2, LIGHT_DIRECTIONAL, {}, {0, 0, 32768}, 1000, 2000, 31);
    make_node({1, 1, 2});
    flat_face(0, {0, 0, 0});
    add_block(0, TYPE_FLAT_A, {0});
    light_node();
    EXPECT_EQ(read_u8(face(0) + FACE_SHADE_A), 31u);
}

TEST_F(LightTest, FlatCarriedTermStartsAtZeroAndCarries) {
    // A light of kind 0 first adds nothing; after the -5 light it adds -5
    // again: 0 - 5 - 5 gives 10. A second face starts its sum afresh but
    // carries the term.
    directional(0, 1000, 2000, 5);
    plant_light(1, 0, {}, {}, 0, 0, 0);
    make_node({1, 0, 1});
    flat_face(0, {0, 0, 0});
    flat_face(1, {0, 0, 0});
    add_block(0, TYPE_FLAT_B, {0});
    light_node();
    EXPECT_EQ(read_u8(face(0) + FACE_SHADE_B), 10u);
    make_node({1});
    add_block(0, TYPE_FLAT_B, {0});
    light_node();
    EXPECT_EQ(read_u8(face(0) + FACE_SHADE_B), 0u) << "a fresh call starts the carry at 0";
    make_node({0, 1});
    add_block(0, TYPE_FLAT_B, {0, 1});
    light_node();
    EXPECT_EQ(read_u8(face(0) + FACE_SHADE_B), 10u);
    EXPECT_EQ(read_u8(face(1) + FACE_SHADE_B), 10u);
}

TEST_F(LightTest, FlatPointLight) {
    // Face centre (0, 0, 0) from corners whose sums divide toward zero;
    // light at (0, 0, 200), plane offset 0: light_term = 200, q = -200 x 20,
    // t = -4000 / 200 = -20, whole within near.
    plant_light(0, LIGHT_POINT, {0, 0, 200}, {}, 500, 1000, 20);
    make_node({0});
    put_vec(vertex(0) + VERTEX_MODEL_POSITION, {-3, 1, 0});
    put_vec(vertex(1) + VERTEX_MODEL_POSITION, {-2, 0, 0});
    put_vec(vertex(2) + VERTEX_MODEL_POSITION, {4, 1, 0});  // sums -1 and 2: centre (0, 0, 0)
    put_vec(LIT_FACE_NORMALS, {0, 0, Q15_ONE});
    make_face(0, {0, 1, 2}, {0, 0, 0}, 0, 0);
    add_block(0, TYPE_FLAT_A, {0});
    light_node();
    EXPECT_EQ(read_i32(LIT_FACE_NORMALS + NORMAL_LIGHT_TERM), 200);
    EXPECT_EQ(read_u8(face(0) + FACE_SHADE_A), 20u);
}

// The corner examples: a light at the origin, near 100, far 200, row 32;
// corner normals (0x8000, 0, 0).
TEST_F(LightTest, DiffusePointCorners) {
    plant_light(0, LIGHT_POINT, {0, 0, 0}, {}, 100, 200, 32);
    make_node({0}, 1);
    put_vec(normal(0), {Q15_ONE, 0, 0});
    const V3 at[] = {{-50, 0, 0}, {-50, 50, 0}, {-100, 1, 0}, {-150, 0, 0}, {-200, 0, 0}, {50, 0, 0}};
    for (uint32_t i = 0; i < 6; ++i) put_vec(vertex(i) + VERTEX_MODEL_POSITION, at[i]);
    make_face(0, {0, 1, 2}, {0, 0, 0});
    make_face(1, {3, 4, 5}, {0, 0, 0});
    make_face(2, {0, 0, 0}, {0, 0, 0}, 0, 0, FACE_CULLED);
    write_u32(face(2) + FACE_CORNER_SHADES, 0xAAAAAA);
    add_block(0, TYPE_DIFFUSE, {0, 1, 2});
    light_node();
    EXPECT_EQ(shades(0), shade_bytes(32, 22, 15));
    EXPECT_EQ(shades(1), shade_bytes(8, 0, 0));
    EXPECT_EQ(shades(2), 0xAAAAAAu);
    EXPECT_EQ(read_i32(normal(0) + NORMAL_LIGHT_TERM), 0);
}

// The plane offset of a corner is its product sum shifted right: toward
// minus infinity, so -16384 gives -1 (not 0) and -49152 gives -2 (not -1).
TEST_F(LightTest, CornerPlaneOffsetRoundsTowardMinusInfinity) {
    plant_light(0, LIGHT_POINT, {0, 0, 0}, {}, 100, 200, 32);
    make_node({0}, 1);
    put_vec(normal(0), {0x4000, 0, 0});
    const V3 at[] = {{-1, 0, 0}, {-3, 0, 0}, {1, 0, 0}};
    for (uint32_t i = 0; i < 3; ++i) put_vec(vertex(i) + VERTEX_MODEL_POSITION, at[i]);
    make_face(0, {0, 1, 2}, {0, 0, 0});
    add_block(0, TYPE_DIFFUSE, {0});
    light_node();
    // -1 x 32 / 1 gains 32; -2 x 32 / 3 = -21.3 chops to -21; +0 gains nothing.
    EXPECT_EQ(shades(0), shade_bytes(32, 21, 0));
}

TEST_F(LightTest, CornerBytesWrapAndDirectionalCornersMatchInBothHandlers) {
    // Directional terms -250 and -10: 250 + 10 wraps to 4.
    directional(0, 1000, 2000, 250);
    directional(1, 1000, 2000, 10);
    // near 100, far 200, row 32 with light_term -20480: t = -20; at
    // (100, 1, 0) the factor is 0.49998, 9 not 10; at (150, 0, 0) 5.
    plant_light(2, LIGHT_DIRECTIONAL, {0, 0, 0}, {-20480, 0, 0}, 100, 200, 32);
    make_node({0, 1}, 2);
    put_vec(normal(0), {0, 0, Q15_ONE});
    put_vec(normal(1), {Q15_ONE, 0, 0});
    const V3 at[] = {{0, 0, 0}, {100, 1, 0}, {150, 0, 0}, {200, 0, 0}};
    for (uint32_t i = 0; i < 4; ++i) put_vec(vertex(i) + VERTEX_MODEL_POSITION, at[i]);
    make_face(0, {0, 0, 0}, {0, 0, 0});
    make_face(1, {1, 2, 3}, {1, 1, 1});
    add_block(0, TYPE_DIFFUSE, {0});
    light_node();
    EXPECT_EQ(shades(0), shade_bytes(4, 4, 4));
    for (int32_t type : {TYPE_DIFFUSE, TYPE_SPECULAR}) {
        make_node({2}, 2);
        add_block(0, type, {1});
        light_node();
        EXPECT_EQ(shades(1), shade_bytes(9, 5, 0)) << type;
    }
}

// The highlight examples: a corner at the origin with the normal
// (0, 0, 0x8000), a point light at (0, 0, 1000), near 2000, far 4000, row
// 20: the quotient is -20, and the highlight factor scales it.
TEST_F(LightTest, SpecularHighlight) {
    plant_light(0, LIGHT_POINT, {0, 0, 1000}, {}, 2000, 4000, 20);
    put_vec(normal(0), {0, 0, Q15_ONE});
    put_vec(vertex(0) + VERTEX_MODEL_POSITION, {0, 0, 0});
    make_face(0, {0, 0, 0}, {0, 0, 0});
    // The node's world position t puts the eye at -t (identity rotation).
    const struct {
        V3 eye;
        uint32_t gain;
    } cases[] = {
        {{0, 0, 1000}, 20},   // straight above: h = 1
        {{1000, 0, 1000}, static_cast<uint32_t>(-std::trunc(-20.0 * std::pow(23170.0 * 32768.0 / 1073741824.0, 4)))},
        {{1000, 0, 0}, 0},    // at right angles to the reflected ray
        {{0, 0, -1000}, 20},  // against it: the even power counts it alike
    };
    for (const auto& c : cases) {
        make_node({0}, 1);
        put_vec(LIT_NODE + NODE_WORLD_POSITION, {-c.eye[0], -c.eye[1], -c.eye[2]});
        add_block(0, TYPE_SPECULAR, {0});
        light_node();
        EXPECT_EQ(shades(0), shade_bytes(c.gain, c.gain, c.gain)) << c.eye[0] << " " << c.eye[2];
    }
    EXPECT_EQ(cases[1].gain, 4u);
    // The same corner in a diffuse block gains the whole 20.
    make_node({0}, 1);
    add_block(0, TYPE_DIFFUSE, {0});
    light_node();
    EXPECT_EQ(shades(0), shade_bytes(20, 20, 20));
}

TEST_F(LightTest, AQuotientOfZeroDistanceWarnsAtItsStore) {
    plant_light(0, LIGHT_POINT, {-50, 0, 0}, {}, 100, 200, 32);
    make_node({0}, 1);
    put_vec(normal(0), {Q15_ONE, 0, 0});
    put_vec(vertex(0) + VERTEX_MODEL_POSITION, {-50, 0, 0});
    make_face(0, {0, 0, 0}, {0, 0, 0});
    add_block(0, TYPE_DIFFUSE, {0});
    capture_stderr_begin();
    light_node();
    const std::string err = capture_stderr_end();
    EXPECT_NE(err.find("at 0x0047C471: integer indefinite"), std::string::npos) << err;
    EXPECT_NE(err.find("at 0x0047C604: integer indefinite"), std::string::npos) << err;
    EXPECT_EQ(shades(0), 0u) << "-2^31 adds nothing";
}

}  // namespace
