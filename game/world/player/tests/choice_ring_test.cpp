// The choice ring's record, opening and closing, the entries' cubic paths,
// the menu loading with its approach paths, the approach frame and the ring
// paths.
#include "game/world/player/tests/ring_fixture.h"

namespace {

// The cubic as the weights are stored: each named value an f32.
struct Weights {
    // Kept as doubles although each weight was rounded to f32 when made, so the sums in the
    // placing test multiply at double width from already rounded values.
    double w0, w1, w2, w3;
};
Weights weights(float t) {
    const double k = w(lit::K), tt = w(t);
    const float u = f32(1.0 - tt);
    const float q = f32(w(u) * w(u));
    const float w0 = f32(w(q) * w(u));
    // q times k is formed first and tt comes last. Floating-point products depend on their order,
    // so regrouping these factors can change the rounded weight.
    const float w1 = f32((w(q) * k) * tt);
    const float s = f32(tt * tt);
    const float w2 = f32((w(u) * k) * w(s));
    const float w3 = f32(w(s) * tt);
    return {w(w0), w(w1), w(w2), w(w3)};
}

}  // namespace

// Takes the single record through refusal, success and a second refusal. Each failure returns 0 in
// eax and leaves the objects' ring index at -1, so both the return value and the stored fields are
// checked.
TEST_F(RingTest, OpenTakesTheFreeRecordOnce) {
    // The flag is looked for on the object passed in eax. OBJ_B has it here and OBJ_A does not,
    // and that is enough to refuse the pair.
    write_u8(OBJ_A + OBJ_FLAGS_A9, 0);
    write_u8(OBJ_B + OBJ_FLAGS_A9, RING_ENABLED);
    EXPECT_EQ(run(0x43F158, {.eax = OBJ_A, .edx = OBJ_B}, CHANGES_EAX | CHANGES_EDX).eax, 0u);
    EXPECT_EQ(read_u32(RING + RING_OBJECT_A), 0u);
    EXPECT_EQ(read_i32(OBJ_A + OBJ_RING_INDEX), -1);
    EXPECT_EQ(read_i32(OBJ_B + OBJ_RING_INDEX), -1);

    write_u8(OBJ_A + OBJ_FLAGS_A9, RING_ENABLED);
    // Leftovers from an earlier use, planted so that the zeros checked after open() must have been
    // written by the opening itself.
    write_u32(RING + RING_PHASE, 1), write_u32(RING + RING_MENU_RECORD, 3), write_u32(RING + RING_MENU_DEPTH, 2);
    write_f32(RING + RING_CURVE_T, 0.7f);
    write_u8(RING + RING_ENTRY_COUNT, 0);
    open();
    EXPECT_EQ(read_u32(RING + RING_OBJECT_A), OBJ_A);
    EXPECT_EQ(read_u32(RING + RING_OBJECT_B), OBJ_B);
    // The OR of the four words is 0 just when each of them is 0. curve_t is read as raw bits, so a
    // stored -0.0 would fail here too.
    EXPECT_EQ(read_u32(RING + RING_PHASE) | read_u32(RING + RING_MENU_RECORD) | read_u32(RING + RING_MENU_DEPTH) |
                  read_u32(RING + RING_CURVE_T),
              0u);
    // 0x43F0A4 answers 1 for either object of the open pair and 0 for an object outside it.
    for (uint32_t o : {OBJ_A, OBJ_B}) EXPECT_EQ(run(0x43F0A4, {.eax = o}).eax, 1u);
    EXPECT_EQ(run(0x43F0A4, {.eax = OBJ_C}).eax, 0u);

    // Taken: any second pair is refused and nothing changes.
    write_u8(OBJ_C + OBJ_FLAGS_A9, RING_ENABLED);
    // OBJ_C carries the flag, so this refusal cannot come from the flag check seen at the start of
    // the test. The record still holding OBJ_A and OBJ_B is what stops it.
    EXPECT_EQ(run(0x43F158, {.eax = OBJ_C, .edx = OBJ_A}, CHANGES_EAX | CHANGES_EDX).eax, 0u);
    EXPECT_EQ(read_u32(RING + RING_OBJECT_A), OBJ_A);
    EXPECT_EQ(read_i32(OBJ_C + OBJ_RING_INDEX), -1);

    // 0x43F0E7 reports the enabling flag and 0x43F12A clears it. The latter must hand back all
    // registers unchanged, hence KEEP_ALL and the eax check.
    EXPECT_EQ(run(0x43F0E7, {.eax = OBJ_C}).eax, 1u);
    EXPECT_EQ(run(0x43F12A, {.eax = OBJ_C}, KEEP_ALL).eax, OBJ_C);
    EXPECT_EQ(run(0x43F0E7, {.eax = OBJ_C}).eax, 0u);
    EXPECT_EQ(read_u32(OBJ_C + OBJ_RING_INDEX), 0xFFFFFFFFu);  // nothing but the bit
}

// Closes the ring from each side in turn, then from an object outside it. The enabling flag is
// lost just by the object that was passed in, while both objects lose their ring index and the
// record becomes free.
TEST_F(RingTest, CloseReleasesTheEntriesAndFreesTheRecord) {
    // The spy records the registers of each unload, which lets made-up handles such as 0x100 be
    // checked by value and order.
    const StandIn u(unload_model, spy<unloads, sub_00456F68>);
    write_u8(OBJ_B + OBJ_FLAGS_A9, RING_ENABLED | RING_PARTNER);
    open();
    write_u8(RING + RING_ENTRY_COUNT, 15);
    // Sixteen handles are written for a count of 15. The last one, 0x10F, lies past the count and
    // must not be unloaded, which the size check below proves.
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
    // Drops the 15 calls recorded by the first close, so that an empty list now means this close
    // unloaded nothing.
    unloads.clear();
    run(0x43F254, {.eax = OBJ_A});
    EXPECT_TRUE(unloads.empty());
    EXPECT_EQ(read_u8(OBJ_A + OBJ_FLAGS_A9), 0u);
    EXPECT_EQ(read_i32(OBJ_B + OBJ_RING_INDEX), -1);
    // The record is free again, so the refusal is due to OBJ_A's cleared flag. Closing from OBJ_A
    // therefore also bars it from opening until the flag is set again.
    EXPECT_EQ(run(0x43F158, {.eax = OBJ_A, .edx = OBJ_B}, CHANGES_EAX | CHANGES_EDX).eax, 0u);

    // An object in no ring is refused: nothing changes.
    write_u8(OBJ_C + OBJ_FLAGS_A9, RING_ENABLED);
    // The record is filled by hand instead of through open(), so it names OBJ_A while no object's
    // index points at it. Closing must go by the index of the object given, not by finding a
    // record in use.
    write_u32(RING + RING_OBJECT_A, OBJ_A);
    write_u8(RING + RING_ENTRY_COUNT, 2);
    run(0x43F254, {.eax = OBJ_C});
    EXPECT_EQ(read_u8(OBJ_C + OBJ_FLAGS_A9), RING_ENABLED);
    EXPECT_EQ(read_u32(RING + RING_OBJECT_A), OBJ_A);
    EXPECT_EQ(count(), 2u);
    EXPECT_TRUE(unloads.empty());
}

// Runs the placing step at t 0, 0.3 and 1.0 and then at the clamp. In each run the entries are
// placed with the curve_t found on entry, and curve_t is advanced afterwards.
TEST_F(RingTest, PlacingMovesEveryEntryAlongItsCubic) {
    const std::vector<uint32_t> h = {model(1), model(1)};
    for (uint32_t i = 0; i < 2; ++i) write_u32(RING + RING_ENTRY_NODES + 4 * i, h[i]);
    write_u8(RING + RING_ENTRY_COUNT, 2);
    // Indexed by entry, control point and axis. The fractions and mixed signs tell truncation from
    // rounding down: -0.9 must become 0, not -1, and -2.7 must become -2, not -3.
    const double p[2][4][3] = {
        {{10.7, -2.7, 5.3}, {100.1, 40.9, -20.3}, {-50.7, 80.3, 60.1}, {200.9, -10.1, 300.7}},
        {{-0.9, 7.7, -3.3}, {11.1, 22.3, 33.7}, {44.9, -55.1, 66.3}, {-77.7, 88.1, -99.9}},
    };
    for (uint32_t i = 0; i < 2; ++i)
        for (uint32_t k = 0; k < 4; ++k)
            for (uint32_t a = 0; a < 3; ++a) write_f64(path(i, k, a), p[i][k][a]);
    // Nine different values, so a transposed or partly copied matrix would show up in the
    // comparison with the entries' orientation.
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
    // The step is speed times frame_delta plus the old t, worked out in double and rounded to f32
    // once: 0.1 * 0.7 + 0 gives about 0.07.
    EXPECT_EQ(f32_bits_of(curve_t()), f32_bits_of(f32(w(0.1f) * 0.7 + 0.0)));

    // t 0.3: the point of the stored weights, in the Part's grouping.
    write_f32(RING + RING_CURVE_T, 0.3f);
    run(0x43F33F, {.eax = RING});
    const Weights k = weights(0.3f);
    for (uint32_t a = 0; a < 3; ++a) {
        // The sum starts with w1 and w0, then adds w2 and w3. Addition in floating point is not
        // associative, so this order has to stay as it is for the bit comparison to hold.
        const double want = ((k.w1 * p[1][1][a] + k.w0 * p[1][0][a]) + k.w2 * p[1][2][a]) + k.w3 * p[1][3][a];
        // RING_CURVE_POINT is shared by the entries and keeps the point of the last one placed, so
        // it is compared with entry 1.
        EXPECT_EQ(std::bit_cast<uint64_t>(read_f64(RING + RING_CURVE_POINT + 8 * a)), std::bit_cast<uint64_t>(want));
        // The node gets the point cut to whole numbers, while RING_CURVE_POINT keeps the full
        // double.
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
    // 0.998 + 0.005 is 1.003 and is held at 0x3F800000, the bits of 1.0f. A NaN ends there as
    // well, so the limit cannot be a plain "greater than 1" test. With speed or delta 0, t keeps
    // its exact bits.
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

// With no entries the node call must not happen, yet curve_t still moves: 0.3 becomes 0.4, and
// 0.95 + 0.1 is held at 1.0. The expected sum counts on a frame_delta of 1.0 from the fixture.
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

// Loads three records in turn: one with shown and hidden codes, one with no codes, and one whose
// codes are all hidden. Each load starts from what the one before left, so releasing old clones is
// covered too.
TEST_F(RingTest, LoadingTakesTheRecordAfterItsSizeSteps) {
    const StandIn c(clone_model, spy<clones, sub_00456E88>), a(set_approach_paths, spy<approach_calls, sub_0043F56E>);
    const StandIn u(unload_model, spy<unloads, sub_00456F68>);
    const auto h = entry_models(3);
    // A code with bit 0x80 set is hidden. The second record thus yields 5 and 7 with 0x83 dropped,
    // and the last one yields nothing.
    plant_menus({menu(1, {9}, "First"), menu(0, {5, 0x83, 7}, "Second", 4), menu(1, {}, ""),
                 menu(0, {0x81, 0x90}, "Hidden")});
    open();
    write_u32(RING + RING_MENU_RECORD, 1);
    // Set to a stale value so that the reset to 0 checked below is visible.
    write_u32(RING + RING_CURRENT_ENTRY, 2);
    run(0x43F8C0, {.eax = OBJ_A});
    EXPECT_EQ(count(), 2u);
    EXPECT_EQ(read_u8(RING + RING_ENTRY_CODES), 5u);
    EXPECT_EQ(read_u8(RING + RING_ENTRY_CODES + 1), 7u);
    // 255 closes the list of kept codes, directly behind the last one.
    EXPECT_EQ(read_u8(RING + RING_ENTRY_CODES + 2), 255u);
    ASSERT_EQ(clones.size(), 2u);
    for (uint32_t i = 0; i < 2; ++i) {
        // Models go by position among the kept entries, not by code: code 7 is the second one kept
        // and so clones h[1].
        EXPECT_EQ(clones[i].eax, h[i]);  // position i clones element i
        const uint32_t node = read_u32(RING + RING_ENTRY_NODES + 4 * i);
        EXPECT_NE(node, h[i]);
        EXPECT_EQ(read_u32(node_of(node) + NODE_PARENT), root());
    }
    EXPECT_EQ(read_u32(RING + RING_CURRENT_ENTRY), 0u);
    EXPECT_EQ(guest_string(RING + RING_TITLE), "Second");
    EXPECT_EQ(read_i32(RING + RING_TITLE_X), 100);
    EXPECT_EQ(read_i32(RING + RING_TEXT_Y), 240);
    ASSERT_EQ(approach_calls.size(), 1u);
    EXPECT_EQ(approach_calls[0].eax, OBJ_A);
    EXPECT_EQ(approach_calls[0].edx, OBJ_B);
    EXPECT_TRUE(unloads.empty());

    // An empty list: no clone, no paths, an empty title; the clones held
    // before are released first.
    const uint32_t held[2] = {read_u32(RING + RING_ENTRY_NODES), read_u32(RING + RING_ENTRY_NODES + 4)};
    write_u32(RING + RING_MENU_RECORD, 2);
    clones.clear();
    run(0x43F8C0, {.eax = OBJ_A});
    ASSERT_EQ(unloads.size(), 2u);
    EXPECT_EQ(unloads[0].eax, held[0]);
    EXPECT_EQ(unloads[1].eax, held[1]);
    EXPECT_EQ(count(), 0u);
    EXPECT_EQ(read_u8(RING + RING_ENTRY_CODES), 255u);
    EXPECT_TRUE(clones.empty());
    // Still the one call from the first load. A list without codes skips the path step, whereas
    // the all-hidden list further down does enter it.
    EXPECT_EQ(approach_calls.size(), 1u);
    EXPECT_EQ(guest_string(RING + RING_TITLE), "");

    // Every code hidden: the paths are entered and lay out nothing.
    write_u32(RING + RING_MENU_RECORD, 3);
    // A marker in entry 0's first point. It survives the load, which shows that path layout with a
    // count of 0 writes no point there.
    write_f64(path(0, 0, 0), 1234.5);
    run(0x43F8C0, {.eax = OBJ_A});
    EXPECT_EQ(count(), 0u);
    EXPECT_EQ(approach_calls.size(), 2u);
    EXPECT_EQ(read_f64(path(0, 0, 0)), 1234.5);
    EXPECT_EQ(guest_string(RING + RING_TITLE), "Hidden");
}

// Tests the two length limits: a title of 255 characters and a list with more shown codes than the
// ring keeps.
TEST_F(RingTest, LoadingTitlesAndLongLists) {
    entry_models(16);
    // 255 title characters (the size byte wraps; record 0 is not stepped over).
    plant_menus({menu(1, {}, std::string(255, 'x'))});
    open();
    run(0x43F8C0, {.eax = OBJ_A});
    EXPECT_EQ(guest_string(RING + RING_TITLE), std::string(255, 'x'));
    // The terminator lands at offset 255, so a title of full length takes 256 bytes at RING_TITLE.
    EXPECT_EQ(read_u8(RING + RING_TITLE + 255), 0u);

    // Seventeen shown codes: the first 15 are kept, the rest passed over.
    std::vector<uint8_t> codes;
    for (uint8_t c = 1; c <= 17; ++c) codes.push_back(c);
    plant_menus({menu(1, codes, "Long")});
    write_u8(RING + RING_ENTRY_COUNT, 0);
    const StandIn c(clone_model, spy<clones, sub_00456E88>);
    run(0x43F8C0, {.eax = OBJ_A});
    EXPECT_EQ(count(), 15u);
    for (uint32_t i = 0; i < 15; ++i) EXPECT_EQ(read_u8(RING + RING_ENTRY_CODES + i), i + 1);
    // With 15 codes kept, the closing 255 falls in slot 15, so the code array needs 16 bytes.
    EXPECT_EQ(read_u8(RING + RING_ENTRY_CODES + 15), 255u);
    EXPECT_EQ(clones.size(), 15u);
    EXPECT_EQ(read_u32(RING + RING_CURRENT_ENTRY), 0u);
    EXPECT_EQ(guest_string(RING + RING_TITLE), "Long");
    // load_ring_entries answers the title length byte behind all 17 codes.
    write_u8(RING + RING_ENTRY_COUNT, 0);
    // Called directly to see its result. The address returned has moved over all 17 codes although
    // 15 were kept. If it stopped after the kept ones, the title would be read from the middle of
    // the code list.
    const GuestCall r = run(0x43F78E, {.eax = OBJ_A, .edx = DATA + MENU_CODE_COUNT}, CHANGES_EAX | CHANGES_EDX);
    EXPECT_EQ(r.eax, DATA + MENU_CODES + 17);
}

// Asks for records that cannot be read in full. Each case must end as a clean empty page: no
// entries, no clones, an empty title and the current entry back at 0.
TEST_F(RingTest, LoadingPastTheDataGivesAnEmptyPage) {
    entry_models(2);
    const StandIn c(clone_model, spy<clones, sub_00456E88>);
    struct Case {
        std::vector<std::vector<uint8_t>> records;
        uint32_t record, top_cut;
    };
    std::vector<uint8_t> zero_size = menu(1, {3}, "Z");
    // Byte 0 of a record is its size. With 0 there, stepping from record 0 towards record 1 would
    // make no progress.
    zero_size[0] = 0;
    const Case cases[] = {
        {{menu(1, {3}, "A"), menu(1, {4}, "B")}, 2, 0},  // one past the last record
        {{menu(1, {3}, "A"), menu(1, {4}, "B")}, 9, 0},
        {{zero_size, menu(1, {4}, "B")}, 1, 0},           // a size byte of 0
        {{menu(1, {3}, "A"), menu(1, {4}, "Bee")}, 1, 1},  // the title passes the top
    };
    open();
    for (const Case& k : cases) {
        plant_menus(k.records);
        // Lowers the end of the data below what was planted. In the last case one byte is cut off,
        // so the title of record 1 no longer fits.
        object_data_top.set(object_data_top.get() - k.top_cut);
        write_u32(RING + RING_MENU_RECORD, k.record);
        // The old title and the current entry of 3 are stale on purpose. Without them, a load that
        // returned early and wrote nothing could pass.
        put_guest_string(RING + RING_TITLE, "old");
        write_u8(RING + RING_ENTRY_COUNT, 0);
        write_u32(RING + RING_CURRENT_ENTRY, 3);
        clones.clear();
        run(0x43F8C0, {.eax = OBJ_A});
        EXPECT_EQ(count(), 0u) << k.record;
        EXPECT_EQ(read_u8(RING + RING_ENTRY_CODES), 255u);
        EXPECT_EQ(read_u32(RING + RING_CURRENT_ENTRY), 0u);
        EXPECT_EQ(guest_string(RING + RING_TITLE), "") << k.record;
        // The title position is still set, so an empty page goes through the normal layout and is
        // not simply abandoned.
        EXPECT_EQ(read_i32(RING + RING_TITLE_X), 100);
        EXPECT_TRUE(clones.empty());
    }
}

TEST_F(RingTest, ApproachPathsRunFromObjectAToAColumnBesideB) {
    set_position(OBJ_A, 10.3, -20.7, 30.9, 0);
    write_u8(RING + RING_ENTRY_COUNT, 2);
    // Two neighbouring yaws on either side of the wrap. Adding 0xA00 and keeping 12 bits turns
    // 0x600 into 0 and 0x5FF into 4095, the two ends of the range, and that is the s used below.
    for (const int32_t yaw : {0x600, 0x5FF}) {
        set_position(OBJ_B, -400.1, 60.3, 250.7, yaw);
        run(0x43F56E, {.eax = OBJ_A, .edx = OBJ_B, .ebx = RING});
        const double s = yaw == 0x600 ? 0.0 : 4095.0;
        const double a = ((lit::ANGLE_BASE - s) * lit::ANGLE_1) * lit::ANGLE_2;
        const double ax = 10.3, ay = -20.7, az = 30.9, bx = -400.1, by = 60.3, bz = 250.7;
        // The index of the entry being checked. Entry 1 is used because at index 0 the terms that
        // grow with the index would vanish and a wrong spacing would go unnoticed.
        const double i = 1;
        // P0 and P1 are built from OBJ_A's position, P2 and P3 from OBJ_B's. The brackets matter,
        // since the results are compared bit by bit.
        const double want[4][3] = {
            {30 * i + ax, (ay + lit::P0_Y) + 50 * i, az - 30 * i},
            {(ax + lit::P1_XZ) - 100 * i, (ay + lit::P1_Y) + 50 * i, (az + lit::P1_XZ) - 70 * i},
            {(bx + lit::P2_X) + 100 * i, (by + lit::P23_Y) + 50 * i, (bz + lit::P2_Z) + 100 * i},
            {std::cos(a) * lit::P3_RADIUS + bx, (by + lit::P23_Y) + 50 * i, std::sin(a) * lit::P3_RADIUS + bz},
        };
        for (uint32_t k = 0; k < 4; ++k)
            for (uint32_t x = 0; x < 3; ++x)
                EXPECT_EQ(std::bit_cast<uint64_t>(read_f64(path(1, k, x))), std::bit_cast<uint64_t>(want[k][x]))
                    << yaw << " P" << k << " " << x;
        // Entry 0's end differs from entry 1's only in y.
        EXPECT_EQ(read_f64(path(0, 3, 0)), read_f64(path(1, 3, 0)));
        EXPECT_EQ(read_f64(path(0, 3, 2)), read_f64(path(1, 3, 2)));
        EXPECT_EQ(read_f64(path(1, 3, 1)) - read_f64(path(0, 3, 1)), 50.0);
    }
}

// Works out the whole flight first and then runs the frame routine against it, so the speed, the
// title position and the frame on which the phase changes are all fixed in advance.
TEST_F(RingTest, ApproachFrameSlowsTheFlightToThePhaseSwitch) {
    const StandIn p(print_plain_text, see_print), l(load_ring_menu, spy<menu_loads, sub_0043F8C0>);
    entry_models(2);
    plant_menus({menu(1, {4, 6}, "Hello")});
    open();
    set_position(OBJ_B, 500.5, 0.3, -200.9, 100);
    // The flight as the Part gives it, frame by frame.
    std::vector<int32_t> title_x;
    std::vector<uint32_t> speeds;
    float t = 0.0f;
    for (;;) {
        const double left = 1.0 - w(t);
        // The title slides with the distance left and is stopped at 40, so it reaches its resting
        // place before the flight is over.
        title_x.push_back(std::max<int32_t>(static_cast<int32_t>(left * lit::TITLE_FACTOR + lit::TITLE_ADDEND), 40));
        float speed = f32(left / lit::SPEED_DIVISOR);
        // 0x3BA3D70A is 0.005 as an f32. Speed shrinks with the distance left, so without this
        // floor the entries would creep ever more slowly towards 1.0. The negated comparison sends
        // a NaN to the floor too.
        if (!(w(speed) >= lit::SPEED_FLOOR)) speed = std::bit_cast<float>(0x3BA3D70Au);
        speeds.push_back(f32_bits_of(speed));
        t = f32(w(speed) * 1.0 + w(t));
        if (!(1.0 > w(t))) break;
    }
    // Guards against a prediction that ends at once, which would leave the loop below with little
    // to check.
    ASSERT_GT(title_x.size(), 20u);
    EXPECT_EQ(title_x.back(), 40);
    EXPECT_EQ(speeds.back(), 0x3BA3D70Au);
    for (size_t n = 0; n < title_x.size(); ++n) {
        // Checked before each call, so the phase must still be 0 going into the last frame and can
        // change in that frame alone.
        EXPECT_EQ(read_u32(RING + RING_PHASE), 0u) << n;
        prints.clear();
        run(0x43FABB, {.eax = OBJ_A});
        EXPECT_EQ(read_i32(RING + RING_TITLE_X), title_x[n]) << n;
        EXPECT_EQ(read_u32(RING + RING_CURVE_SPEED), speeds[n]) << n;
        ASSERT_EQ(prints.size(), 1u);
        EXPECT_EQ(prints[0].text, "Hello");
        EXPECT_EQ(prints[0].x, 40u);
        EXPECT_EQ(prints[0].y, 255u);
        EXPECT_EQ(prints[0].font, 0x80u);
    }
    EXPECT_EQ(read_u32(RING + RING_PHASE), 1u);
    EXPECT_EQ(read_u32(RING + RING_CURVE_T), 0u);
    // One load for the whole flight: it happens while curve_t equals 0, which is true of the first
    // frame and not of the later ones.
    EXPECT_EQ(menu_loads.size(), 1u);
    // The entries stand at their paths' point for the last frame's start,
    // never at P3.
    EXPECT_NE(read_f64(RING + RING_CURVE_POINT), read_f64(path(1, 3, 0)));

    // curve_t -0.0 loads the menu again; a NaN loads nothing, takes 40 and
    // 0.005 and ends the approach.
    write_u32(RING + RING_PHASE, 0);
    // These are the bits of -0.0, which compares equal to 0. The start of the flight is thus found
    // by a floating-point comparison, not by testing for zero bits.
    write_u32(RING + RING_CURVE_T, 0x80000000u);
    run(0x43FABB, {.eax = OBJ_A});
    EXPECT_EQ(menu_loads.size(), 2u);
    write_u32(RING + RING_CURVE_T, 0x7FC00000u);
    run(0x43FABB, {.eax = OBJ_A});
    EXPECT_EQ(menu_loads.size(), 2u);
    EXPECT_EQ(read_i32(RING + RING_TITLE_X), 40);
    EXPECT_EQ(read_u32(RING + RING_CURVE_SPEED), 0x3BA3D70Au);
    EXPECT_EQ(read_u32(RING + RING_PHASE), 1u);
    EXPECT_EQ(read_u32(RING + RING_CURVE_T), 0u);
}

// Checks the closed curve each entry follows once the approach is over. P3 repeats P0, and the
// radius depends on whether the entry is the current one.
TEST_F(RingTest, RingPathsLoopBesideTheObject) {
    const double x = 100.3, y = 20.7, z = -50.9;
    set_position(OBJ_B, x, y, z, 1536);
    write_u8(RING + RING_ENTRY_COUNT, 3);
    write_u32(RING + RING_CURRENT_ENTRY, 1);
    // A marker in the first slot past the count of 3, checked at the end to show that layout stops
    // at the count.
    write_f64(path(3, 0, 0), 777.7);
    const GuestCall r = run(0x43FB15, {.eax = OBJ_B, .edx = RING});
    EXPECT_EQ(r.eax, 3u);
    EXPECT_EQ(r.edx, RING);
    const double a = (lit::LOOP_BASE * lit::LOOP_1) * lit::LOOP_2;  // s = 0
    for (uint32_t i = 0; i < 3; ++i) {
        // The current entry is drawn in to radius 130 while the others stay at 150.
        const double r2 = i == 1 ? 130 : 150;
        const double c = std::cos(a) * r2, s = std::sin(a) * r2;
        const double want[4][3] = {
            {c + x, (y + lit::LOOP_P03_Y) + 50.0 * i, s + z},
            {c + (200 + x), (y + lit::LOOP_P1_Y) + 60.0 * i, s + z},
            {c + x, (y + lit::LOOP_P2_Y) + 40.0 * i, s + (200 + z)},
            {c + x, (y + lit::LOOP_P03_Y) + 50.0 * i, s + z},
        };
        for (uint32_t k = 0; k < 4; ++k)
            for (uint32_t ax = 0; ax < 3; ++ax)
                EXPECT_EQ(std::bit_cast<uint64_t>(read_f64(path(i, k, ax))), std::bit_cast<uint64_t>(want[k][ax]))
                    << i << " P" << k << " " << ax;
        // Equal to the last bit, so an entry whose t goes from 1 back to 0 does not jump.
        for (uint32_t ax = 0; ax < 3; ++ax)
            EXPECT_EQ(std::bit_cast<uint64_t>(read_f64(path(i, 3, ax))), std::bit_cast<uint64_t>(read_f64(path(i, 0, ax))));
        // A second check that does not lean on the formula above: radius and direction are
        // recovered from the stored point. Both angles go through atan2 so that they fall in the
        // same range.
        EXPECT_NEAR(std::hypot(read_f64(path(i, 0, 0)) - x, read_f64(path(i, 0, 2)) - z), r2, 1e-9);
        EXPECT_NEAR(std::atan2(read_f64(path(i, 0, 2)) - z, read_f64(path(i, 0, 0)) - x), std::atan2(std::sin(a), std::cos(a)),
                    1e-12);
    }
    EXPECT_EQ(read_f64(path(3, 0, 0)), 777.7);

    // Only yaw + 2560's low 12 bits count.
    const double p0x = read_f64(path(0, 0, 0));
    // -2560 + 2560 is 0 and 5632 + 2560 is 8192, twice 4096, so both have the same low 12 bits as
    // the 1536 used above.
    for (const int32_t yaw : {-2560, 5632}) {
        // Cleared first, so a call that wrote nothing could not pass on the old value.
        write_f64(path(0, 0, 0), 0.0);
        write_i32(OBJ_B + OBJECT_YAW, yaw);
        run(0x43FB15, {.eax = OBJ_B, .edx = RING});
        EXPECT_EQ(read_f64(path(0, 0, 0)), p0x) << yaw;
    }
    write_i32(OBJ_B + OBJECT_YAW, 0);
    run(0x43FB15, {.eax = OBJ_B, .edx = RING});
    EXPECT_NE(read_f64(path(0, 0, 0)), p0x);
    // A current entry that names no entry: every one at 150.
    write_u32(RING + RING_CURRENT_ENTRY, 0xFFFFFFFFu);
    run(0x43FB15, {.eax = OBJ_B, .edx = RING});
    EXPECT_EQ(read_f64(path(1, 0, 0)), read_f64(path(0, 0, 0)));
}

// With no entries the path routine is not called at all. With one entry it is called once, and
// although OBJ_A is passed in, the centre handed on is OBJ_B, taken from the ring.
TEST_F(RingTest, RefreshLaysTheLoopsOutAroundObjectB) {
    const StandIn s(set_ring_paths, spy<ring_path_calls, sub_0043FB15>);
    open();
    run(0x43FD80, {.eax = OBJ_A});
    EXPECT_TRUE(ring_path_calls.empty());
    write_u8(RING + RING_ENTRY_COUNT, 1);
    run(0x43FD80, {.eax = OBJ_A});
    ASSERT_EQ(ring_path_calls.size(), 1u);
    EXPECT_EQ(ring_path_calls[0].eax, OBJ_B);
    EXPECT_EQ(ring_path_calls[0].edx, RING);
}
