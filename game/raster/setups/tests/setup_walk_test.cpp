// The face walks of both set-ups: empty lists, flagged faces, the cull, the
// colours of A1 and A7, and the choice of vertex-order case.
#include <cstring>
#include <string>
#include <utility>

#include "game/raster/setups/tests/setups_fixture.h"


class SetupWalk : public SetupTest {
  protected:
    // Face i over its own corners 3i.. and edges 3i.., case 2.
    void own_face(int i, uint8_t flags = 0) {
        set_corner(3 * i, {50, 10, 0.3f});
        set_corner(3 * i + 1, {20, 40, 0.7f});
        set_corner(3 * i + 2, {60, 70, 0.1f});
        set_face(i, {3 * i, 3 * i + 1, 3 * i + 2}, {3 * i, 3 * i + 1, 3 * i + 2}, flags);
    }
    static uint16_t colour_at(int e) { return read_u16(edge(e) + EDGE_COLOUR); }
    static uint32_t flags_at(int e) { return read_u32(edge(e) + EDGE_SETUP_FLAGS); }
};

TEST_F(SetupWalk, EmptyListsReturnAtOnce) {
    write_u32(BLOCK + BLOCK_MATERIAL, 0xABCD1234);
    GuestCall r = run(A1_VA);
    EXPECT_EQ(r.eax, BLOCK);
    EXPECT_EQ(r.edx, 0x1234u);  // the colour word, zero-extended
    expect_contract(A1_VA, r);

    write_u32(BLOCK + BLOCK_MATERIAL, MATERIAL);
    r = run(A7_VA);
    EXPECT_EQ(r.eax, BLOCK);
    expect_contract(A7_VA, r);
    // The material is read before the list is tested.
    EXPECT_EQ(read_u32(frame(A7_VA, r) + 76), TEXEL_MAP);
    EXPECT_EQ(read_u32(frame(A7_VA, r) + 64), NODE);
}

TEST_F(SetupWalk, WithdrawnFacesClearOnlyTheirEdgesWord52) {
    for (const uint32_t va : {A1_VA, A7_VA}) {
        SCOPED_TRACE(va);
        write_u32(BLOCK + BLOCK_MATERIAL, va == A1_VA ? 0 : MATERIAL);
        fill_edges(9);
        own_face(0, 2);
        own_face(1, 3);
        own_face(2, 1);
        std::vector<std::vector<uint8_t>> before;
        for (int e = 0; e < 9; ++e) before.push_back(edge_bytes(e));
        const GuestCall r = run(va);
        expect_contract(va, r);
        for (int e = 0; e < 9; ++e) {
            std::vector<uint8_t> want = before[e];
            if (e < 6) std::memset(want.data() + EDGE_CACHE, 0, 4);
            EXPECT_EQ(edge_bytes(e), want) << "edge " << e;
        }
        // The last face, passed over, put its flags into bits 8..15 of the
        // edge2 that the face before it left in eax.
        EXPECT_EQ(r.eax, (edge(5) & 0xFFFF00FFu) | 0x100u);
        if (va == A1_VA) EXPECT_EQ(r.edx, 3u * 0x13881388u);  // advanced for every face reached
    }
}

TEST_F(SetupWalk, UnlitColoursAdvanceForEveryFaceReached) {
    write_u32(BLOCK + BLOCK_MATERIAL, 0);
    fill_edges(9);
    for (int i = 0; i < 3; ++i) own_face(i);
    GuestCall r = run(A1_VA);
    expect_contract(A1_VA, r);
    const uint16_t want[3] = {0x1388, 0x2710, 0x3A98};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(colour_at(3 * i), want[i]);
        EXPECT_EQ(colour_at(3 * i + 1), want[i]);
    }
    EXPECT_EQ(r.eax, edge(8));  // every case ends on edge2
    EXPECT_EQ(r.edx, 0x3A983A98u);

    // The first face withdrawn: the others keep their places in the count.
    fill_edges(9);
    write_u8(face(0) + FACE_FLAGS, 2);
    r = run(A1_VA);
    EXPECT_EQ(flags_at(0), 0u);
    EXPECT_EQ(colour_at(3), 0x2710);
    EXPECT_EQ(colour_at(6), 0x3A98);
}

TEST_F(SetupWalk, DropsFacesWhoseAreaIsNotNegative) {
    struct Row {
        const char* what;
        SetupTest::Corner c[3];
        bool kept;
        uint32_t a1_status;  // A1's eax low half after a drop
    };
    const Row rows[] = {
        {"area 0, two corners coincide", {{50, 10, 0.3f}, {50, 10, 0.7f}, {60, 70, 0.1f}}, false, 0x4000},
        {"positive, the case-2 corners reversed", {{50, 10, 0.3f}, {60, 70, 0.1f}, {20, 40, 0.7f}}, false, 0x0100},
        {"negative", {{50, 10, 0.3f}, {20, 40, 0.7f}, {60, 70, 0.1f}}, true, 0},
        // dx01 * dy12 = 2^32 wraps to 0, leaving -1: the wrapped area decides.
        {"wrapped products", {{0, 0, 0.3f}, {65536, 1, 0.7f}, {65537, 65537, 0.1f}}, true, 0},
    };
    for (const Row& k : rows)
        for (const uint32_t va : {A1_VA, A7_VA}) {
            SCOPED_TRACE(std::string(k.what) + (va == A1_VA ? " A1" : " A7"));
            write_u32(BLOCK + BLOCK_MATERIAL, va == A1_VA ? 0 : MATERIAL);
            fill_edges(3);
            for (int i = 0; i < 3; ++i) set_corner(i, k.c[i]);
            set_face(0, {0, 1, 2}, {0, 1, 2});
            const auto before = edge_bytes(0);
            const GuestCall r = run(va);
            expect_contract(va, r);
            EXPECT_EQ(flags_at(0) != 0, k.kept);
            if (!k.kept) {
                EXPECT_EQ(edge_bytes(0), before);
                if (va == A1_VA) EXPECT_EQ(r.eax, (BLOCK & 0xFFFF0000u) | k.a1_status);
            }
        }
}

TEST_F(SetupWalk, LitA1FacesTakeTheirLightLevel) {
    struct Row {
        uint16_t word;
        uint8_t level;
        uint16_t colour;
    };
    const Row rows[] = {
        {0x1234, 20, 0x3B79}, {0x0000, 40, 0x528A},  {0x0780, 8, 0x17E2},   {0x0000, 255, 0xFFFF},
        {0xFFFF, 0, 0xFFFF},  {0xFFFF, 131, 0xFFFF}, {0x4321, 0, 0x4321},   // L 0: the word itself
        {0x4321, 3, 0x4341},  // L 3: only the middle field, by 1
    };
    write_u32(NODE + NODE_LIGHT_COUNT, 2);
    for (const Row& k : rows) {
        SCOPED_TRACE(k.word);
        write_u32(BLOCK + BLOCK_MATERIAL, 0xBEEF0000u | k.word);
        fill_edges(3);
        own_face(0);
        write_u8(face(0) + FACE_SHADE_A, k.level);
        const GuestCall r = run(A1_VA);
        expect_contract(A1_VA, r);
        EXPECT_EQ(colour_at(0), k.colour);
        EXPECT_EQ(r.edx, k.colour);
    }
}

// Per channel: a quarter of the first sample, a quarter and a half of the
// second (the third repeats it), each halving rounding down.
uint16_t mixed(uint16_t c0, uint16_t c1) {
    uint32_t out = 0;
    for (const auto [shift, bits] : {std::pair{0, 5}, std::pair{5, 6}, std::pair{11, 5}}) {
        const uint32_t mask = (1u << bits) - 1;
        const uint32_t a = (c0 >> shift) & mask, b = (c1 >> shift) & mask;
        out |= ((a / 2 + b / 2) / 2 + b / 2) << shift;
    }
    return static_cast<uint16_t>(out);
}

TEST_F(SetupWalk, A7ColoursComeFromTheShadesRow) {
    write_u32(BLOCK + BLOCK_MATERIAL, MATERIAL);
    const auto texel = [](uint32_t index) { return read_u8(TEXEL_MAP + index); };
    const auto entry = [](uint32_t row, uint32_t t) { return read_u16(COLOUR_TABLE + row * 1024 + 4 * t + 2); };
    struct Row {
        const char* what;
        uint32_t lights, face_level, node_level;
        uint32_t w0, w1;
        uint32_t row;   // the colour row read
        uint8_t shade;  // the left edges' +46
        int32_t i0, i1;  // the texel indices
    };
    const Row rows[] = {
        {"lit, level 0", 1, 0, 9, 0x12345678, 0x00AB0000, 31, 31, 0x3634, 0xABAB},
        {"lit, level 31", 3, 31, 9, 0x12345678, 0x00AB0000, 0, 0, 0x3634, 0xABAB},
        {"unlit, the node's level", 0, 200, 5, 0x00ABFFFF, 0x00AB0001, 26, 26, 0xABAB, 0xABAB},
        {"sign of the sample word", 1, 7, 0, 0x80FF0000, 0x7FFF0000, 24, 24, -1, 0xFFFF},
        // Levels past 31: the row the shade byte names, the last for bytes above 31.
        {"node level 0x0305", 0, 0, 0x0305, 0x12345678, 0x00AB0000, 26, 0x1A, 0x3634, 0xABAB},
        {"face level 255", 2, 255, 0, 0x12345678, 0x00AB0000, 31, 0x20, 0x3634, 0xABAB},
    };
    for (const Row& k : rows) {
        SCOPED_TRACE(k.what);
        write_u32(NODE + NODE_LIGHT_COUNT, k.lights);
        write_u32(NODE + NODE_LIGHT_LEVELS, k.node_level);
        fill_edges(3);
        own_face(0);
        write_u8(face(0) + FACE_SHADE_B, static_cast<uint8_t>(k.face_level));
        set_sample(0, FACE_UV_0, k.w0);
        set_sample(0, FACE_UV_1, k.w1);
        const GuestCall r = run(A7_VA);
        expect_contract(A7_VA, r);
        const uint16_t c0 = entry(k.row, texel(static_cast<uint32_t>(k.i0)));
        const uint16_t c1 = entry(k.row, texel(static_cast<uint32_t>(k.i1)));
        for (const int e : {0, 1}) {
            EXPECT_EQ(read_u16(edge(e) + EDGE_COLOUR), mixed(c0, c1)) << e;
            EXPECT_EQ(read_u8(edge(e) + EDGE_SHADE), k.shade) << e;
        }
        const uint32_t level = k.lights ? k.face_level : k.node_level;
        EXPECT_EQ(read_u32(frame(A7_VA, r) + 144), 31u - level);  // the whole shade stays
    }
}

TEST_F(SetupWalk, A7AveragesItsSamplesChannelByChannel) {
    write_u32(BLOCK + BLOCK_MATERIAL, MATERIAL);
    write_u32(NODE + NODE_LIGHT_COUNT, 1);  // face level 0: row 31
    const uint32_t t0 = 0x11, t1 = 0x22;
    struct Row {
        uint16_t c0, c1, colour;
    };
    const Row rows[] = {
        {0xFFFF, 0xFFFF, 0xF7DE}, {0xFFFF, 0x0000, 0x39E7}, {0x0000, 0xFFFF, 0xB5D6}, {0x0821, 0x0821, 0x0000},
    };
    for (const Row& k : rows) {
        SCOPED_TRACE(k.colour);
        fill_edges(3);
        own_face(0);
        // Texels t0 and t1 at the indices 0x3030 and 0x4444.
        write_u8(TEXEL_MAP + 0x3030, t0);
        write_u8(TEXEL_MAP + 0x4444, t1);
        set_sample(0, FACE_UV_0, 0x00300000);
        set_sample(0, FACE_UV_1, 0x44440000);
        write_u16(COLOUR_TABLE + 31 * 1024 + 4 * t0 + 2, k.c0);
        write_u16(COLOUR_TABLE + 31 * 1024 + 4 * t1 + 2, k.c1);
        run(A7_VA);
        EXPECT_EQ(read_u16(edge(0) + EDGE_COLOUR), k.colour);
    }
}

// The six cases by their rows: the first chop return of a face names the
// block that set its first edge up.
TEST_F(SetupWalk, RowOrdersChooseTheirCases) {
    const int32_t level[3] = {-7, 13, 40};
    struct Row {
        int r0, r1, r2;  // ranks of y0, y1, y2
        int cases;       // 0: dropped (all on one row)
    };
    const Row rows[] = {
        {0, 1, 2, 2}, {0, 2, 1, 3}, {1, 0, 2, 5}, {1, 2, 0, 1}, {2, 0, 1, 6}, {2, 1, 0, 4}, {0, 0, 1, 5},
        {0, 1, 0, 3}, {1, 0, 0, 6}, {1, 1, 0, 4}, {1, 0, 1, 6}, {0, 1, 1, 3}, {0, 0, 0, 0},
    };
    const uint32_t a1_first[6][3] = {{0x466EBE, 0x466F50, 0x466FD7}, {0x467087, 0x46711E, 0x4671B7},
                                     {0x467246, 0x4672E5, 0x467392}, {0x467428, 0x4674B4, 0x46753B},
                                     {0x4675EF, 0x467675, 0x46770D}, {0x4677A3, 0x467831, 0x4678FF}};
    const uint32_t a7_first[6][3] = {{0x471BF3, 0x471CBC, 0x471D70}, {0x471E55, 0x471F28, 0x471FF0},
                                     {0x47208C, 0x47215F, 0x472215}, {0x4722C7, 0x472373, 0x472424},
                                     {0x4724F9, 0x4725A7, 0x47266F}, {0x472712, 0x4727C7, 0x4728D3}};
    const auto case_of_return = [](const uint32_t (&table)[6][3], uint32_t ret) {
        for (int c = 0; c < 6; ++c)
            for (const uint32_t a : table[c])
                if (a == ret) return c + 1;
        return -1;
    };
    for (const Row& k : rows)
        for (const uint32_t va : {A1_VA, A7_VA}) {
            SCOPED_TRACE(std::to_string(k.r0) + std::to_string(k.r1) + std::to_string(k.r2) +
                         (va == A1_VA ? " A1" : " A7"));
            write_u32(BLOCK + BLOCK_MATERIAL, va == A1_VA ? 0 : MATERIAL);
            const int32_t y[3] = {level[k.r0], level[k.r1], level[k.r2]};
            // x values that give this row order a negative area.
            const int32_t xs[6][3] = {{0, 100, 37}, {100, 0, 37}, {37, 0, 100},
                                      {0, 37, 100}, {100, 37, 0}, {37, 100, 0}};
            const int32_t* x = xs[0];
            for (const auto& c : xs) {
                const int64_t area = int64_t(c[1] - c[0]) * (y[2] - y[1]) - int64_t(c[2] - c[1]) * (y[1] - y[0]);
                if (area < 0) {
                    x = c;
                    break;
                }
            }
            fill_edges(3);
            for (int i = 0; i < 3; ++i) set_corner(i, {x[i], y[i], 0.3f * static_cast<float>(i + 1)});
            set_face(0, {0, 1, 2}, {0, 1, 2});
            const ChopSpy spy;
            const GuestCall r = run(va);
            expect_contract(va, r);
            if (k.cases == 0) {
                EXPECT_TRUE(spy.returns().empty());
                continue;
            }
            ASSERT_FALSE(spy.returns().empty());
            EXPECT_EQ(case_of_return(va == A1_VA ? a1_first : a7_first, spy.returns()[0]), k.cases);
            EXPECT_EQ(r.eax, edge(2));
        }
}
