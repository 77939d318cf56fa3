// The capture record's defaults and copies, and the scene capture file:
// round trips of every written version, the version choice, the early
// formats, and refusal of every malformed or hostile input.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>

#include "gpu/scene/capture_file.h"
#include "gpu/scene/tests/capture_compare.h"
#include "gpu/scene/tests/scene_builder.h"
#include "tests/guest_fixture.h"
#include "tests/test_temp.h"

namespace {

TEST(CaptureRecord, DefaultsAndDeepCopies) {
    SceneCapture c;
    EXPECT_TRUE(c.nodes.empty() && c.faces.empty());
    for (const CapturedLightSlot& l : c.lights) EXPECT_EQ(l.kind, 0u);
    CapturedFace f;
    captured_face_init(f);
    EXPECT_EQ(f.material_index, -1);
    CapturedNode n;
    EXPECT_EQ(n.shade_row, 15u);
    EXPECT_EQ(n.orientation[4], 32768);
    EXPECT_EQ(n.orientation[1], 0);

    int provider = 0;
    c.nodes.push_back(n);
    c.nodes[0].normal_pool.push_back({16, {1, 2, 3}, 4});
    c.materials.emplace_back();
    c.materials[0].page.assign(4, 9);
    // The image pointer is borrowed from a local variable, so the copy must carry the same
    // address, while the pool and the page become separate storage. The edits through the copy
    // below would show in the original if either were shared.
    c.materials[0].page_image = &provider;
    SceneCapture copy = scene_capture_copy(c);
    copy.nodes[0].normal_pool[0].w = 99;
    copy.materials[0].page[0] = 1;
    EXPECT_EQ(c.nodes[0].normal_pool[0].w, 4);
    EXPECT_EQ(c.materials[0].page[0], 9);
    EXPECT_EQ(copy.materials[0].page_image, c.materials[0].page_image);
    captured_material_destroy(copy.materials[0]);
    captured_node_destroy(copy.nodes[0]);
    EXPECT_TRUE(copy.materials[0].page.empty() && copy.nodes[0].normal_pool.empty());
}

std::string temp_path(const char* name) { return (test_temp_root() / name).string(); }

std::vector<uint8_t> file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

bool read_bytes(const std::vector<uint8_t>& b, std::string* message = nullptr) {
    SceneCapture c;
    std::string m;
    const bool ok = read_scene_capture_bytes(b.data(), b.size(), c, m);
    if (message) *message = m;
    return ok;
}

// Overwrites four bytes in little-endian order and never grows the vector, so at + 3 must already
// lie inside it. For example 10001 is 0x2711 and is stored as 11 27 00 00.
void put_u32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Holds one capture of the planted scene; tests copy live and change the copy. The builder is
// emplaced only after GuestTest::SetUp has run. A failed capture is a fatal failure in SetUp,
// after which gtest skips the test body.
class CaptureFile : public GuestTest {
  protected:
    void SetUp() override {
        GuestTest::SetUp();
        builder.emplace();
        s = plant_posed_scene(*builder);
        std::string message;
        ASSERT_TRUE(capture_scene_inputs(guarded_source(), s.root, live, message)) << message;
    }
    std::optional<SceneBuilder> builder;
    PlantedScene s;
    SceneCapture live;
};

TEST_F(CaptureFile, RoundTripsEveryWrittenVersionBitForBit) {
    // Both patterns carry payload bits that a floating point comparison cannot check, since a NaN
    // is unequal even to itself. 0x7FC01234 has the top mantissa bit set and is quiet; 0xFF812345
    // has it clear. Passing either through arithmetic could change its bits.
    const float payload_nan = std::bit_cast<float>(0x7FC01234u);
    SceneCapture c = live;
    c.vertices[3][1] = payload_nan;
    c.faces[2].corners[1].v = std::bit_cast<float>(0xFF812345u);  // a signalling NaN pattern
    c.fog_enabled = 1, c.fog_colour = 0x123456, c.fog_table[63] = 200;
    struct Case {
        const char* magic;
        bool hooked;
        bool lit;
    };
    // Each step adds one condition: the plain capture gives B, a hooked palette gives C, and a lit
    // palette on top of that gives D. In the last case only material 1 has a lit palette, so the
    // file must also record that material 0 has none.
    for (const Case& k : {Case{"TSSB", false, false}, Case{"TSSC", true, false}, Case{"TSSD", true, true}}) {
        SCOPED_TRACE(k.magic);
        SceneCapture w = c;
        w.palette_hooked = k.hooked;
        if (k.lit) w.materials[1].lit_palette.assign(8192, 0), w.materials[1].lit_palette[77] = 0xF00D;
        const std::string path = temp_path("round.tss");
        std::string error;
        ASSERT_TRUE(write_scene_capture(w, path.c_str(), error)) << error;
        const std::vector<uint8_t> bytes = file_bytes(path);
        EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), k.magic);
        SceneCapture r;
        ASSERT_TRUE(read_scene_capture(path.c_str(), r, error)) << error;
        expect_same_capture(w, r);
        // Writing the decoded capture again must reproduce the file byte for byte, which catches a
        // stored value that the reader loses or alters even if the field comparison does not look
        // at it.
        std::vector<uint8_t> again;
        ASSERT_TRUE(write_scene_capture_bytes(r, again, error));
        EXPECT_EQ(again, bytes);
    }
}

TEST_F(CaptureFile, ChoosesTheVersionFromTheRecord) {
    struct Case {
        bool exact, view_transforms, hooked, lit;
        char version;
    };
    // The rows fix an order of precedence. Without exact vertices the version is 3, whatever else
    // is set; without light view transforms it is A; without a hooked palette it is B, even when a
    // lit palette is present; the lit palette then decides between D and C. The fourth row, {true,
    // true, false, true}, stops at the missing hook and gives B.
    const Case cases[] = {
        {false, true, true, true, '3'},  {true, true, true, true, 'D'},    {true, true, true, false, 'C'},
        {true, true, false, true, 'B'},  {true, false, true, true, 'A'},   {true, false, false, false, 'A'},
    };
    for (const Case& k : cases) {
        SceneCapture w = live;
        if (!k.exact) w.exact_vertices.clear();
        w.has_light_view_transforms = k.view_transforms;
        w.palette_hooked = k.hooked;
        if (k.lit) w.materials[0].lit_palette.assign(8192, 1);
        std::vector<uint8_t> bytes;
        std::string error;
        ASSERT_TRUE(write_scene_capture_bytes(w, bytes, error)) << error;
        EXPECT_EQ(bytes[3], k.version) << k.version;
    }
}

TEST_F(CaptureFile, ATss3FileReadsBackWithoutItsLaterSections) {
    SceneCapture w = live;
    w.exact_vertices.clear();
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(write_scene_capture_bytes(w, bytes, error));
    ASSERT_EQ(bytes[3], '3');
    // Below version 7 Gouraud types are refused, below 9 a node of flag 0x800, below A type 27.
    SceneCapture r;
    // The writer does not check that the node flags and face types suit the version it has chosen,
    // so the write above succeeds and it is the reader that refuses.
    EXPECT_FALSE(read_scene_capture_bytes(bytes.data(), bytes.size(), r, error));
    // Node 2 is B, the planted node with flag 0x800. With that flag gone and types 27 and 22
    // turned into 1 and 2, the reader accepts the same scene as version 3.
    w.nodes[2].flags = 0;
    for (CapturedFace& f : w.faces)
        if (f.type == 27) f.type = 1;
        else if (f.type == 22) f.type = 2;
    ASSERT_TRUE(write_scene_capture_bytes(w, bytes, error));
    error.clear();
    ASSERT_TRUE(read_scene_capture_bytes(bytes.data(), bytes.size(), r, error)) << error;
    EXPECT_TRUE(r.exact_vertices.empty());
    for (const CapturedLightSlot& l : r.lights) EXPECT_EQ(l.kind, 0u);
    for (const CapturedNode& n : r.nodes) EXPECT_TRUE(n.normal_pool.empty());
    for (const CapturedMaterial& m : r.materials) EXPECT_TRUE(m.lit_palette.empty());
    EXPECT_EQ(r.has_light_view_transforms, 0);
    EXPECT_EQ(r.materials.size(), 2u);
    EXPECT_EQ(r.faces[0].normal_address, 0u);  // from version 5
    EXPECT_EQ(r.fog_enabled, w.fog_enabled);
}

// A small scene without 0x800 nodes and type-27 faces: root, one node of three
// vertices, one Gouraud face of type 23 with corner normals, no lights.
SceneCapture small_capture() {
    // The light view transforms stay unset and the exact vertices are filled in, which makes the
    // writer choose version A. The tests below compute byte offsets from this shape, so a change
    // in the number of nodes, vertices, faces or pool records must be carried into their sums.
    SceneCapture c;
    c.camera.surface_width = 640, c.camera.surface_height = 480;
    c.camera.focal_x = 300.1f, c.camera.focal_y = 280.3f;
    c.camera.near = 5, c.camera.far = 90000;
    c.nodes.resize(2);
    c.node_transforms.resize(2);
    c.node_transforms[0].parent_index = -1;
    c.node_transforms[1].parent_index = 0;
    for (CapturedTransform& t : c.node_transforms) t.local[0] = t.local[5] = t.local[10] = 1;
    c.nodes[1].first_vertex = 0;
    c.nodes[1].vertex_count = 3;
    c.nodes[1].drawable = 1;
    c.nodes[1].normal_pool = {{0x1000, {1, 2, 3}, 4}};
    for (int i = 0; i < 3; ++i) {
        c.vertices.push_back({0.1f * i, -0.3f, 1.7f});
        c.exact_vertices.push_back({i, -3, 17});
        c.vertex_addresses.push_back(0x2000 + 40 * i);
    }
    CapturedFace f;
    captured_face_init(f);
    f.node_index = 1;
    f.type = 23;
    for (int k = 0; k < 3; ++k) {
        f.corners[k] = {1, static_cast<uint32_t>(k), 0.5f, 0.25f};
        f.corner_normals[k] = {0x1000, {1, 2, 3}, 4};
    }
    c.faces.push_back(f);
    return c;
}

TEST(CaptureFileFormat, EarlyVersionsByTheirSectionSizes) {
    const SceneCapture c = small_capture();
    std::vector<uint8_t> a;
    std::string error;
    ASSERT_TRUE(write_scene_capture_bytes(c, a, error));
    ASSERT_EQ(a[3], 'A');
    // Each node has a 4-byte record count followed by 20 bytes per record: 4 for the empty root,
    // then 4 + 20 for node 1, 28 in all.
    const size_t N = 2, F = 1, pools = 4 + 20 + 4;
    const size_t tail9 = 40 * N + 36 * F + 20 * N + 4 * F;  // versions 9 and A
    // Later versions append their sections at the end, so cutting the tail and changing the
    // version character turns this A file into an older one. Here 80 + 36 + 40 + 4 = 160 bytes go
    // for version 8, and a further 12 + 28 + 60 = 100 for version 6.
    std::vector<uint8_t> v8(a.begin(), a.end() - tail9);
    v8[3] = '8';
    EXPECT_TRUE(read_bytes(v8));  // type 23 without lights is fine from version 8
    std::vector<uint8_t> v6(v8.begin(), v8.end() - (12 * F + pools + 60 * F));
    v6[3] = '6';
    EXPECT_FALSE(read_bytes(v6));  // type 23 needs version 7

    // "TSS1": 16 + 148 + 72N + 16V + 92F bytes, no materials, every index -1.
    SceneCapture one = c;
    one.faces[0].type = 2;
    std::vector<uint8_t> b;
    ASSERT_TRUE(write_scene_capture_bytes(one, b, error));
    std::vector<uint8_t> v1(b.begin(), b.begin() + 16 + 148);
    // Version 1 node records are the first 72 bytes of the 80-byte ones, so the last 8 bytes of
    // each are left out.
    for (size_t n = 0; n < N; ++n) {
        const size_t at = 16 + 148 + 80 * n;
        v1.insert(v1.end(), b.begin() + at, b.begin() + at + 72);
    }
    const size_t vertices = 16 + 148 + 80 * N;
    v1.insert(v1.end(), b.begin() + vertices, b.begin() + vertices + 16 * 3);
    v1.insert(v1.end(), b.begin() + vertices + 48, b.begin() + vertices + 48 + 92);
    v1[3] = '1';
    ASSERT_EQ(v1.size(), 16 + 148 + 72 * N + 16 * 3 + 92 * F);
    SceneCapture r;
    ASSERT_TRUE(read_scene_capture_bytes(v1.data(), v1.size(), r, error)) << error;
    EXPECT_TRUE(r.materials.empty());
    EXPECT_EQ(r.faces[0].material_index, -1);
    EXPECT_EQ(r.nodes[1].shade_row, 15u);
    EXPECT_EQ(r.vertices[1][0], 0.1f);
}

TEST(CaptureFileFormat, RefusesCutsAppendedBytesAndUnknownVersions) {
    std::vector<uint8_t> a;
    std::string error;
    ASSERT_TRUE(write_scene_capture_bytes(small_capture(), a, error));
    ASSERT_TRUE(read_bytes(a));
    // Each proper prefix is tried, from the empty input to one byte short of the whole file, so no
    // section boundary may pass for the end of a file.
    for (size_t n = 0; n < a.size(); ++n) {
        std::vector<uint8_t> cut(a.begin(), a.begin() + n);
        std::string m;
        ASSERT_FALSE(read_bytes(cut, &m)) << n;
        ASSERT_EQ(m, "invalid/truncated scene capture") << n;
    }
    std::vector<uint8_t> longer = a;
    longer.push_back(0);
    EXPECT_FALSE(read_bytes(longer));
    for (char v : {'0', 'E', 'a'}) {
        std::vector<uint8_t> other = a;
        other[3] = static_cast<uint8_t>(v);
        EXPECT_FALSE(read_bytes(other)) << v;
    }
    // Counts beyond the limits, and counts the input cannot hold, before anything is sized.
    std::vector<uint8_t> header(a.begin(), a.begin() + 16);
    put_u32(header, 4, 10001);
    EXPECT_FALSE(read_bytes(header));
    // The header claims a million records of two kinds. In version 1 even the smallest record
    // takes 16 bytes, so they would need at least 32 million bytes where the input has 16.
    std::vector<uint8_t> hostile = {'T', 'S', 'S', '1'};
    hostile.resize(16);
    put_u32(hostile, 8, 1000000);
    put_u32(hostile, 12, 1000000);
    EXPECT_FALSE(read_bytes(hostile));
}

TEST(CaptureFileFormat, RefusesBadRecords) {
    const SceneCapture c = small_capture();
    std::vector<uint8_t> a;
    std::string error;
    ASSERT_TRUE(write_scene_capture_bytes(c, a, error));
    const size_t N = 2, V = 3;
    const size_t faces = 16 + 148 + 80 * N + 16 * V;
    // Patches one 32-bit word in a fresh copy of the good file, so each refusal has a single
    // cause. The message must match too: a refusal in different words counts as a failure.
    const auto refused = [&](size_t at, uint32_t value, const char* message = "invalid/truncated scene capture") {
        std::vector<uint8_t> b = a;
        put_u32(b, at, value);
        std::string m;
        const bool ok = read_bytes(b, &m);
        return !ok && m == message;
    };
    // The face array starts at 16 + 148 + 160 + 48 = 372. The first corner lies 44 bytes into the
    // face, node index first and vertex index 4 bytes on, so this case writes 3 at offset 420, one
    // past the last vertex index, 2.
    EXPECT_TRUE(refused(faces + 44 + 4, 3));        // corner beyond V
    EXPECT_TRUE(refused(faces + 44, 0));            // corner naming the root, vertex 0 is not the root's
    EXPECT_TRUE(refused(faces + 4, 2));             // face owner N
    EXPECT_TRUE(refused(faces + 24, 256));          // shade
    EXPECT_TRUE(refused(16 + 148 + 16, 2));         // drawable 2
    EXPECT_TRUE(refused(16 + 148 + 80 + 20, 1));    // node 1 its own parent
    EXPECT_TRUE(refused(16 + 148 + 20, 1));         // two-cycle: the root under node 1
    EXPECT_TRUE(refused(16 + 140, 0, "invalid captured projection"));  // near 0
    EXPECT_TRUE(refused(16 + 148 + 80 + 12, 4));    // vertex range past V
    EXPECT_TRUE(refused(faces + 96, 0));            // material index 0 of none

    // Writing: inconsistent arrays, no path, an uncreatable file, a page held elsewhere.
    SceneCapture w = c;
    w.vertex_addresses.pop_back();
    error.clear();
    EXPECT_FALSE(write_scene_capture(w, temp_path("x.tss").c_str(), error));
    EXPECT_EQ(error, "inconsistent scene arrays");
    error.clear();
    EXPECT_FALSE(write_scene_capture(c, nullptr, error));
    EXPECT_EQ(error, "missing scene output path");
    error.clear();
    EXPECT_FALSE(write_scene_capture(c, temp_path("no/such/dir.tss").c_str(), error));
    EXPECT_EQ(error, "cannot create scene capture");
    w = c;
    w.materials.emplace_back();
    error.clear();
    EXPECT_FALSE(write_scene_capture(w, temp_path("held.tss").c_str(), error));
    EXPECT_EQ(error, "scene capture write failed");
    EXPECT_FALSE(std::filesystem::exists(temp_path("held.tss")));  // no partial file is left
    error.clear();
    SceneCapture r;
    // The temporary stream is closed at the end of this statement, so its 40 bytes are in the file
    // before the reader opens it. They cover the 16-byte header and 24 of the 148 bytes after it.
    std::ofstream(temp_path("cut.tss"), std::ios::binary).write(reinterpret_cast<const char*>(a.data()), 40);
    EXPECT_FALSE(read_scene_capture(temp_path("cut.tss").c_str(), r, error));
    EXPECT_EQ(error, "invalid/truncated scene capture");
    error.clear();
    EXPECT_FALSE(read_scene_capture(temp_path("none.tss").c_str(), r, error));
    EXPECT_EQ(error, "cannot open scene capture");
    error.clear();
    EXPECT_FALSE(read_scene_capture(nullptr, r, error));
    EXPECT_EQ(error, "missing scene input path");
}

TEST(CaptureFileFormat, PoolsAddUpToAMillionAtMost) {
    SceneCapture c = small_capture();
    c.nodes[1].normal_pool.assign(1000000, {0x1000, {1, 2, 3}, 4});
    std::vector<uint8_t> a;
    std::string error;
    ASSERT_TRUE(write_scene_capture_bytes(c, a, error));
    ASSERT_TRUE(read_bytes(a));
    // The root's pool word (0) becomes 1 with one record: 1,000,001 in all.
    const size_t N = 2, F = 1;
    // Counts everything from the root's count word to the end: face and node sections of 60 + 120
    // + 40 bytes, the two count words, and node 1's million records of 20 bytes, 20,000,228 in
    // all.
    const size_t tail = 60 * F + 60 * N + 40 * F + (4 + 20 * 1000000) + 4;
    const size_t root_pool = a.size() - tail;
    ASSERT_EQ(a[root_pool], 0);
    put_u32(a, root_pool, 1);
    // A pool record that starts with the address 0x1000 in little-endian order and is zero after
    // it. It goes in directly after the root's count word, where the reader looks for the root's
    // records.
    const uint8_t record[20] = {0, 0x10};
    a.insert(a.begin() + root_pool + 4, record, record + 20);
    EXPECT_FALSE(read_bytes(a));
    // The limit is on the sum over the nodes: neither pool exceeds a million alone, yet the writer
    // refuses the pair just as the reader does.
    c.nodes[0].normal_pool.push_back({0x1000, {}, 0});
    error.clear();
    EXPECT_FALSE(write_scene_capture_bytes(c, a, error));
}

}  // namespace
