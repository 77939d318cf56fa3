// The choice ring's record, opening and closing, the entries' cubic paths,
// the menu loading with its approach paths, the approach frame and the ring
// paths.
#include "game/world/player/tests/ring_fixture.h"

namespace {

// The cubic as the weights are stored: each named value an f32.
struct Weights {
    double w0, w1, w2, w3;
};
Weights weights(float t) {
    const double k = w(lit::K), tt = w(t);
    const float u = f32(1.0 - tt);
    const float q = f32(w(u) * w(u));
    const float w0 = f32(w(q) * w(u));
    const float w1 = f32((w(q) * k) * tt);
    const float s = f32(tt * tt);
    const float w2 = f32((w(u) * k) * w(s));
    const float w3 = f32(w(s) * tt);
    return {w(w0), w(w1), w(w2), w(w3)};
}

}  // namespace

TEST_F(RingTest, OpenTakesTheFreeRecordOnce) {
    write_u8(OBJ_A + OBJ_FLAGS_A9, 0);
    write_u8(OBJ_B + OBJ_FLAGS_A9, RING_ENABLED);
    EXPECT_EQ(run(0x43F158, {.eax = OBJ_A, .edx = OBJ_B}, CHANGES_EAX | CHANGES_EDX).eax, 0u);
    EXPECT_EQ(read_u32(RING + RING_OBJECT_A), 0u);
    EXPECT_EQ(read_i32(OBJ_A + OBJ_RING_INDEX), -1);
    EXPECT_EQ(read_i32(OBJ_B + OBJ_RING_INDEX), -1);

    write_u8(OBJ_A + OBJ_FLAGS_A9, RING_ENABLED);
    write_u32(RING + RING_PHASE, 1), write_u32(RING + RING_MENU_RECORD, 3), write_u32(RING + RING_MENU_DEPTH, 2);
    write_f32(RING + RING_CURVE_T, 0.7f);
    write_u8(RING + RING_ENTRY_COUNT, 0);
    open();
    EXPECT_EQ(read_u32(RING + RING_OBJECT_A), OBJ_A);
    EXPECT_EQ(read_u32(RING + RING_OBJECT_B), OBJ_B);
    EXPECT_EQ(read_u32(RING + RING_PHASE) | read_u32(RING + RING_MENU_RECORD) | read_u32(RING + RING_MENU_DEPTH) |
                  read_u32(RING + RING_CURVE_T),
              0u);
    for (uint32_t o : {OBJ_A, OBJ_B}) EXPECT_EQ(run(0x43F0A4, {.eax = o}).eax, 1u);
    EXPECT_EQ(run(0x43F0A4, {.eax = OBJ_C}).eax, 0u);

    // Taken: any second pair is refused and nothing changes.
    write_u8(OBJ_C + OBJ_FLAGS_A9, RING_ENABLED);
    EXPECT_EQ(run(0x43F158, {.eax = OBJ_C, .edx = OBJ_A}, CHANGES_EAX | CHANGES_EDX).eax, 0u);
    EXPECT_EQ(read_u32(RING + RING_OBJECT_A), OBJ_A);
    EXPECT_EQ(read_i32(OBJ_C + OBJ_RING_INDEX), -1);

    EXPECT_EQ(run(0x43F0E7, {.eax = OBJ_C}).eax, 1u);
    EXPECT_EQ(run(0x43F12A, {.eax = OBJ_C}, KEEP_ALL).eax, OBJ_C);
    EXPECT_EQ(run(0x43F0E7, {.eax = OBJ_C}).eax, 0u);
    EXPECT_EQ(read_u32(OBJ_C + OBJ_RING_INDEX), 0xFFFFFFFFu);  // nothing but the bit
}

TEST_F(RingTest, CloseReleasesTheEntriesAndFreesTheRecord) {
    const StandIn u(unload_model, spy<unloads, sub_00456F68>);
    write_u8(OBJ_B + OBJ_FLAGS_A9, RING_ENABLED | RING_PARTNER);
    open();
    write_u8(RING + RING_ENTRY_COUNT, 15);
    for (uint32_t i = 0; i < 16; ++i) write_u32(RING + RING_ENTRY_NODES + 4 * i, 0x100 + i);
    run(0x43F254, {.eax = OBJ_B});  // closed from object_b
    ASSERT_EQ(unloads.size(), 15u);
    for (uint32_t i = 0; i < 15; ++i) EXPECT_EQ(unloads[i].eax, 0x100 + i);
    EXPECT_EQ(count(), 0u);
    EXPECT_EQ(read_u32(RING + RING_OBJECT_A), 0u);
    EXPECT_EQ(read_i32(OBJ_A + OBJ_RING_INDEX), -1);
    EXPECT_EQ(read_i32(OBJ_B + OBJ_RING_INDEX), -1);
    EXPECT_EQ(read_u8(OBJ_B + OBJ_FLAGS_A9), RING_PARTNER);  // the given object's ring
    EXPECT_EQ(read_u8(OBJ_A + OBJ_FLAGS_A9), RING_ENABLED);

    // From object_a: its flag goes, so it opens no ring again; no entries.
    open();
    unloads.clear();
    run(0x43F254, {.eax = OBJ_A});
    EXPECT_TRUE(unloads.empty());
    EXPECT_EQ(read_u8(OBJ_A + OBJ_FLAGS_A9), 0u);
    EXPECT_EQ(read_i32(OBJ_B + OBJ_RING_INDEX), -1);
    EXPECT_EQ(run(0x43F158, {.eax = OBJ_A, .edx = OBJ_B}, CHANGES_EAX | CHANGES_EDX).eax, 0u);

    // An object in no ring is refused: nothing changes.
    write_u8(OBJ_C + OBJ_FLAGS_A9, RING_ENABLED);
    write_u32(RING + RING_OBJECT_A, OBJ_A);
    write_u8(RING + RING_ENTRY_COUNT, 2);
    run(0x43F254, {.eax = OBJ_C});
    EXPECT_EQ(read_u8(OBJ_C + OBJ_FLAGS_A9), RING_ENABLED);
    EXPECT_EQ(read_u32(RING + RING_OBJECT_A), OBJ_A);
    EXPECT_EQ(count(), 2u);
    EXPECT_TRUE(unloads.empty());
}

TEST_F(RingTest, PlacingMovesEveryEntryAlongItsCubic) {
    const std::vector<uint32_t> h = {model(1), model(1)};
    for (uint32_t i = 0; i < 2; ++i) write_u32(RING + RING_ENTRY_NODES + 4 * i, h[i]);
    write_u8(RING + RING_ENTRY_COUNT, 2);
    const double p[2][4][3] = {
        {{10.7, -2.7, 5.3}, {100.1, 40.9, -20.3}, {-50.7, 80.3, 60.1}, {200.9, -10.1, 300.7}},
        {{-0.9, 7.7, -3.3}, {11.1, 22.3, 33.7}, {44.9, -55.1, 66.3}, {-77.7, 88.1, -99.9}},
    };
    for (uint32_t i = 0; i < 2; ++i)
        for (uint32_t k = 0; k < 4; ++k)
            for (uint32_t a = 0; a < 3; ++a) write_f64(path(i, k, a), p[i][k][a]);
    const Mat camera = {0x7000, 0x100, -0x200, 3, 0x7F00, 5, -6, 7, 0x7E00};
    put_mat(node_of(0) + NODE_ORIENTATION, camera);
    const auto placed = [&](uint32_t i) { return get_vec(node_of(h[i]) + NODE_POSITION); };

    // t 0: at the truncated P0 (-2.7 is -2), turned like the camera.
    write_f32(RING + RING_CURVE_SPEED, 0.1f);
    frame_delta.set(0.7);
    run(0x43F33F, {.eax = RING});
    EXPECT_EQ(placed(0), (Vec{10, -2, 5}));
    EXPECT_EQ(placed(1), (Vec{0, 7, -3}));
    for (uint32_t i = 0; i < 2; ++i) EXPECT_EQ(get_mat(node_of(h[i]) + NODE_ORIENTATION), camera);
    EXPECT_EQ(f32_bits_of(curve_t()), f32_bits_of(f32(w(0.1f) * 0.7 + 0.0)));

    // t 0.3: the point of the stored weights, in the Part's grouping.
    write_f32(RING + RING_CURVE_T, 0.3f);
    run(0x43F33F, {.eax = RING});
    const Weights k = weights(0.3f);
    for (uint32_t a = 0; a < 3; ++a) {
        const double want = ((k.w1 * p[1][1][a] + k.w0 * p[1][0][a]) + k.w2 * p[1][2][a]) + k.w3 * p[1][3][a];
        EXPECT_EQ(std::bit_cast<uint64_t>(read_f64(RING + RING_CURVE_POINT + 8 * a)), std::bit_cast<uint64_t>(want));
        EXPECT_EQ(placed(1)[a], static_cast<int32_t>(want));
    }
    EXPECT_EQ(f32_bits_of(curve_t()), f32_bits_of(f32(w(0.1f) * 0.7 + w(0.3f))));

    // t 1: at P3, and it stays 1.
    write_f32(RING + RING_CURVE_T, 1.0f);
    run(0x43F33F, {.eax = RING});
    EXPECT_EQ(placed(0), (Vec{200, -10, 300}));
    EXPECT_EQ(curve_t(), 1.0f);

    // A step past 1.0 holds it exactly; the entries stand at the old value.
    struct Case {
        float t, speed;
        double delta;
        uint32_t want;
    };
    const Case cases[] = {
        {0.998f, 0.005f, 1.0, 0x3F800000u},
        {std::nanf(""), 0.005f, 1.0, 0x3F800000u},
        {0.4f, 0.0f, 1.0, f32_bits_of(0.4f)},
        {0.4f, 0.005f, 0.0, f32_bits_of(0.4f)},
    };
    for (const Case& c : cases) {
        write_f32(RING + RING_CURVE_T, c.t);
        write_f32(RING + RING_CURVE_SPEED, c.speed);
        frame_delta.set(c.delta);
        run(0x43F33F, {.eax = RING});
        EXPECT_EQ(f32_bits_of(curve_t()), c.want) << c.t;
    }
}

TEST_F(RingTest, PlacingWithoutEntriesStillAdvances) {
    const StandIn s(node_set_position, [] { ADD_FAILURE() << "no node"; stand_in_return(); });
    write_f32(RING + RING_CURVE_T, 0.3f);
    write_f32(RING + RING_CURVE_SPEED, 0.1f);
    run(0x43F33F, {.eax = RING});
    EXPECT_EQ(f32_bits_of(curve_t()), f32_bits_of(f32(w(0.1f) * 1.0 + w(0.3f))));
    write_f32(RING + RING_CURVE_T, 0.95f);
    run(0x43F33F, {.eax = RING});
    EXPECT_EQ(curve_t(), 1.0f);
}
