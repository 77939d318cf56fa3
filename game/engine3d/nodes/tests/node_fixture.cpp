/*
 * Prepares the scene that the node tests run in and carries vectors and matrices, as consecutive
 * 32-bit words, between the tests and guest memory. Both jump tables are filled during set-up, so
 * they are ready before a test unloads or scales a file.
 */
#include "game/engine3d/nodes/tests/node_fixture.h"

void NodeTest::SetUp() {
    SceneTest::SetUp();
    // unload_model: models and meshes have their releases, the rest the common one.
    const uint32_t unload[6] = {0x456FAF, 0x456FDF, 0x456FDF, 0x456FDF, 0x45704E, 0x456FDF};
    // scale_model: models their node, the two track kinds their keys.
    const uint32_t scale[6] = {0x4570B5, 0x45720F, 0x45720F, 0x45722E, 0x45720F, 0x4572A8};
    for (uint32_t i = 0; i < 6; ++i) {
        // One word for each type: type 4 is at offset 16 and unloads through 0x45704E.
        write_u32(UNLOAD_TYPE_TABLE + 4 * i, unload[i]);
        write_u32(SCALE_TYPE_TABLE + 4 * i, scale[i]);
    }
}

uint32_t NodeTest::model(uint32_t n, const std::vector<std::pair<uint32_t, uint32_t>>& tree) {
    ModelImage m(arena_next.get(), n);
    for (const auto& [parent, child] : tree) m.attach(parent, child);
    return link(m.at, m.size);
}

void NodeTest::put_vec(uint32_t va, const Vec& v) {
    for (uint32_t i = 0; i < 3; ++i) write_i32(va + 4 * i, v[i]);
}
Vec NodeTest::get_vec(uint32_t va) { return {read_i32(va), read_i32(va + 4), read_i32(va + 8)}; }
void NodeTest::put_mat(uint32_t va, const Mat& m) {
    for (uint32_t i = 0; i < 9; ++i) write_i32(va + 4 * i, m[i]);
}
Mat NodeTest::get_mat(uint32_t va) {
    Mat m;
    for (uint32_t i = 0; i < 9; ++i) m[i] = read_i32(va + 4 * i);
    return m;
}
