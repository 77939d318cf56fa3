// Field-by-field equality of two captures, floats bit for bit.
#pragma once

#include <gtest/gtest.h>

#include <cstring>

#include "gpu/scene/capture_record.h"

// Compares storage, not values: 0.0 and -0.0 differ, while NaNs with the same bits match. Padding
// bytes count too, so T should have none left unset.
template <typename T>
bool same_bits(const T& a, const T& b) {
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// ASSERT_ macros return from this function only, so it must stay void and the caller runs on after
// a fatal failure. EXPECT_ failures let the remaining fields be compared.
inline void expect_same_capture(const SceneCapture& a, const SceneCapture& b) {
    EXPECT_TRUE(same_bits(a.camera, b.camera));
    EXPECT_EQ(a.fog_enabled, b.fog_enabled);
    EXPECT_EQ(a.fog_colour, b.fog_colour);
    EXPECT_EQ(std::memcmp(a.fog_table, b.fog_table, 64), 0);
    ASSERT_EQ(a.nodes.size(), b.nodes.size());
    for (size_t i = 0; i < a.nodes.size(); ++i) {
        // Adds the node index to each failure message raised in this pass.
        SCOPED_TRACE(i);
        const CapturedNode &x = a.nodes[i], &y = b.nodes[i];
        EXPECT_EQ(x.address, y.address);
        EXPECT_EQ(x.flags, y.flags);
        EXPECT_EQ(x.first_vertex, y.first_vertex);
        EXPECT_EQ(x.vertex_count, y.vertex_count);
        EXPECT_EQ(x.drawable, y.drawable);
        EXPECT_EQ(x.shade_row, y.shade_row);
        EXPECT_EQ(x.light_count, y.light_count);
        EXPECT_EQ(std::memcmp(x.lights, y.lights, 8), 0);
        // Stops before the loop below can index past the shorter pool.
        ASSERT_EQ(x.normal_pool.size(), y.normal_pool.size());
        for (size_t k = 0; k < x.normal_pool.size(); ++k) EXPECT_TRUE(same_bits(x.normal_pool[k], y.normal_pool[k]));
        EXPECT_EQ(x.lit, y.lit);
        EXPECT_EQ(std::memcmp(x.orientation, y.orientation, sizeof x.orientation), 0);
        EXPECT_EQ(std::memcmp(x.position, y.position, sizeof x.position), 0);
        EXPECT_EQ(x.face_normal_base, y.face_normal_base);
        EXPECT_EQ(x.face_normal_count, y.face_normal_count);
        EXPECT_TRUE(same_bits(a.node_transforms[i], b.node_transforms[i]));
    }
    ASSERT_EQ(a.node_transforms.size(), b.node_transforms.size());
    // Passes on equal values or equal bytes. For floats, == alone would reject matching NaNs but
    // accept 0.0 against -0.0; the byte comparison below still catches the latter.
    EXPECT_TRUE(a.vertices == b.vertices || (a.vertices.size() == b.vertices.size() &&
                                             std::memcmp(a.vertices.data(), b.vertices.data(),
                                                         a.vertices.size() * sizeof a.vertices[0]) == 0));
    // Must come before the memcmp, which reads as many bytes from b as a holds.
    ASSERT_EQ(a.vertices.size(), b.vertices.size());
    EXPECT_EQ(std::memcmp(a.vertices.data(), b.vertices.data(), a.vertices.size() * 12), 0);
    // The coordinates are integers, so == is already exact.
    EXPECT_EQ(a.exact_vertices, b.exact_vertices);
    EXPECT_EQ(a.vertex_addresses, b.vertex_addresses);
    for (size_t i = 0; i < a.lights.size(); ++i) EXPECT_TRUE(same_bits(a.lights[i], b.lights[i])) << i;
    EXPECT_EQ(a.light_count, b.light_count);
    EXPECT_EQ(a.has_light_view_transforms, b.has_light_view_transforms);
    EXPECT_EQ(a.palette_hooked, b.palette_hooked);
    ASSERT_EQ(a.faces.size(), b.faces.size());
    // Covers the whole struct, so a field added to CapturedFace is compared without a change here.
    for (size_t i = 0; i < a.faces.size(); ++i) EXPECT_TRUE(same_bits(a.faces[i], b.faces[i])) << "face " << i;
    ASSERT_EQ(a.materials.size(), b.materials.size());
    for (size_t i = 0; i < a.materials.size(); ++i) {
        // Materials, like nodes, are compared by named field: a new field needs its own line here
        // to be checked.
        const CapturedMaterial &x = a.materials[i], &y = b.materials[i];
        EXPECT_EQ(x.material_address, y.material_address);
        EXPECT_EQ(x.page_address, y.page_address);
        EXPECT_EQ(x.page, y.page);
        EXPECT_EQ(x.palette, y.palette);
        EXPECT_EQ(x.lit_palette, y.lit_palette);
        EXPECT_EQ(x.page_image, y.page_image);
        EXPECT_EQ(x.page_generation, y.page_generation);
    }
}
