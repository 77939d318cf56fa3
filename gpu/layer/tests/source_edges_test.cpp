/*
 * Exercises the welding of open edges between neighbouring faces, on the host alone. Small scenes
 * hold nodes, faces and a flat corner array; build_source_edges reads the first two through a
 * SceneDrawInput and moves the corners in place. The tests compare the corners before and after,
 * along with the weld count and the error text. They cover one weld that must happen, near misses
 * that must change nothing, and bad input that must fail without touching a corner.
 */
#include <cmath>
#include <cstring>
#include <limits>

#include "gpu/layer/gpu_layer.h"
#include "gpu/scene/scene.h"
#include <gtest/gtest.h>

namespace {

struct Scene {
    std::vector<PosedNode> nodes;
    std::vector<SceneFace> faces;
    std::vector<float> corners;  // stride 3

    // Gives each face three new corners, even where positions coincide, so faces are joined by
    // position and not by index.
    void triangle(const float (&p)[3][3], uint32_t node = 0, int mode = 0) {
        SceneFace f{};
        for (int k = 0; k < 3; ++k) {
            f.corners[k] = {node, uint32_t(corners.size() / 3), 0, 0};
            corners.insert(corners.end(), p[k], p[k] + 3);
        }
        f.mode = mode;
        faces.push_back(f);
    }
    // The result points into this scene's vectors, so take it after the last triangle or node is
    // added and keep the scene alive while it is used.
    SceneDrawInput input(float q) const {
        SceneDrawInput in{};
        in.nodes = nodes.data();
        in.node_count = nodes.size();
        in.faces = faces.data();
        in.face_count = faces.size();
        in.weld_quantum = q;
        return in;
    }
};

// Parent -1 marks a root; the twelve numbers are an identity transform in rows of four, so local
// and posed positions agree.
PosedNode root() { return {-1, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}}; }
PosedNode child(int32_t parent) { return {parent, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}}; }

// The worked example: the facing edges close a gap of 0.05.
Scene example(int second_mode = 0) {
    Scene s;
    s.nodes = {root()};
    s.triangle({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    // Runs the facing edge in the opposite direction, from x = 1 to x = 0. This face stands
    // upright on the first one's plane, so the two are far from parallel.
    s.triangle({{1, 0, 0.05f}, {0, 0, 0.05f}, {0, 0, 1}}, 0, second_mode);
    return s;
}

uint64_t weld(Scene& s, float q, std::string* error = nullptr) {
    // Starts at a value no test expects, so a count of 0 has to come from the call.
    uint64_t count = 99;
    std::string text;
    SceneDrawInput in = s.input(q);
    EXPECT_TRUE(build_source_edges(in, s.corners.data(), 3, &count, text, nullptr)) << text;
    if (error) *error = text;
    return count;
}

}  // namespace

TEST(SourceEdges, WeldsTheWorkedExample) {
    Scene s = example();
    std::map<uint32_t, uint64_t> groups;
    uint64_t count = 0;
    std::string error;
    SceneDrawInput in = s.input(0.1f);
    ASSERT_TRUE(build_source_edges(in, s.corners.data(), 3, &count, error, &groups));
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(groups[0], 1u);
    // The first face stays put; the second face's first two corners drop from z 0.05 to 0 and its
    // third keeps z 1.
    const std::vector<float> want = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1};
    EXPECT_EQ(s.corners, want);
}

TEST(SourceEdges, LeavesAloneWhatItMayNotWeld) {
    struct Case {
        const char* what;
        Scene scene;
        float q;
    };
    Scene shared = example();
    // The new face runs along the first face's edge in reverse, so that edge no longer borders a
    // gap.
    shared.triangle({{1, 0, 0}, {0, 0, 0}, {0, -1, 0}});  // the first edge is used twice
    Scene groups;
    // Two children of one root form separate groups, so their faces may not weld although the gap
    // is within q.
    groups.nodes = {root(), child(0), child(0)};
    groups.triangle({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, 1);
    groups.triangle({{1, 0, 0.05f}, {0, 0, 0.05f}, {0, 0, 1}}, 2);
    Scene tilted;
    tilted.nodes = {root()};
    tilted.triangle({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    // The normals are (0, 0, 1) and, up to length, (0, 0.25, -1), so |cos| is 1 / sqrt(1.0625),
    // about 0.97.
    tilted.triangle({{1, 0, 0.05f}, {0, 0, 0.05f}, {0, 1, 0.3f}});  // |cos| 0.97
    Scene sliver = example();
    sliver.triangle({{0, 0, 0.05f}, {1, 0, 0.05f}, {0.5f, 0, 0.06f}});
    Case cases[] = {
        {"translucent", example(2), 0.1f},
        {"alpha-tested", example(1), 0.1f},
        {"farther than q", example(), 0.04f},
        {"nearly parallel planes", tilted, 0.1f},
        {"shared edge", shared, 0.1f},
        {"two groups", groups, 0.1f},
    };
    for (Case& c : cases) {
        const std::vector<float> before = c.scene.corners;
        EXPECT_EQ(weld(c.scene, c.q), 0u) << c.what;
        EXPECT_EQ(c.scene.corners, before) << c.what;
    }
    // A sliver's corners never move, even where an opaque face shares them.
    const std::vector<float> before = sliver.corners;
    weld(sliver, 0.1f);
    // Floats 9 to 14 are the second face's first two corners, the very ones that move in the
    // worked example.
    for (int i = 9; i < 15; ++i) EXPECT_EQ(sliver.corners[i], before[i]) << i;
}

TEST(SourceEdges, Failures) {
    // Quantum 0 looks at nothing.
    SceneDrawInput empty{};
    uint64_t count = 5;
    std::string error;
    // Null positions and stride 0 are accepted here, and the count is still reset from 5 to 0.
    EXPECT_TRUE(build_source_edges(empty, nullptr, 0, &count, error, nullptr));
    EXPECT_EQ(count, 0u);
    for (float q : {-0.1f, std::numeric_limits<float>::infinity(), std::nanf("")}) {
        empty.weld_quantum = q;
        EXPECT_FALSE(build_source_edges(empty, nullptr, 0, &count, error, nullptr));
        EXPECT_EQ(error, "invalid source edge quantum");
    }
    struct Case {
        const char* message;
        void (*change)(Scene&);
        uint32_t stride;
    } cases[] = {
        {"invalid source edge parent", [](Scene& s) { s.nodes.push_back({-2, {}}); }, 3},
        {"cyclic source edge hierarchy", [](Scene& s) { s.nodes = {child(1), child(0)}; }, 3},
        {"invalid source edge corner", [](Scene& s) { s.faces[1].corners[2].node = 1; }, 3},
        {"nonfinite source edge position", [](Scene& s) { s.corners[17] = INFINITY; }, 3},
        {"invalid source edge arrays", [](Scene&) {}, 2},
        {"source edge coordinates exceed grid range",
         [](Scene& s) {
             // The scaled values still fit a float, so they get past the nonfinite check and fail
             // on the grid range.
             for (float& f : s.corners) f *= 1e20f;
         },
         3},
    };
    for (const Case& c : cases) {
        Scene s = example();
        c.change(s);
        // Taken after the change, so the comparison shows only what the failed call wrote.
        // Infinity equals itself and compares cleanly; a NaN corner would not.
        const std::vector<float> before = s.corners;
        SceneDrawInput in = s.input(0.1f);
        // Removes the previous case's message, so it cannot stand in for this one.
        error.clear();
        EXPECT_FALSE(build_source_edges(in, s.corners.data(), c.stride, &count, error, nullptr)) << c.message;
        EXPECT_EQ(error, c.message);
        EXPECT_EQ(s.corners, before) << c.message;
    }
    // Groups: a root and each child of a root start one; deeper nodes join it.
    Scene s;
    s.nodes = {root(), child(0), child(1), child(2), child(0)};
    std::vector<uint32_t> groups;
    ASSERT_TRUE(check_edge_hierarchy(s.input(0.1f), groups, error));
    // Node 3 climbs through 2 to 1 and takes group 1, while node 4 hangs directly from the root
    // and starts group 4.
    EXPECT_EQ(groups, (std::vector<uint32_t>{0, 1, 1, 1, 4}));
}
