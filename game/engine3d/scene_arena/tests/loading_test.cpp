// Loading by name, material files, and a model's materials registered and
// given back. The loader is a stand-in that places hand-built images.
#include <cstring>
#include <map>

#include "game/draw2d/draw2d.h"
#include "game/engine3d/scene_arena/tests/scene_fixture.h"
#include "tests/stand_ins.h"

namespace {
// What the stand-in loader delivers: an image by name, its result, and the
// names it was asked for.
struct LoaderScript {
    std::map<std::string, std::vector<uint8_t>> images;
    std::map<std::string, uint32_t> results;  // in place of the image's size + 8
    std::vector<std::string> asked;
    std::vector<uint32_t> limits;
} loader;

void fake_load_resource_data() {
    GuestContext& g = guest();
    const std::string name = guest_string(g.eax);
    loader.asked.push_back(name);
    loader.limits.push_back(g.ebx);
    uint32_t result = 0xFFFFFFFF;
    resource_bytes_placed = 0;
    if (auto it = loader.images.find(name); it != loader.images.end()) {
        for (size_t i = 0; i < it->second.size(); ++i) write_u8(g.edx + static_cast<uint32_t>(i), it->second[i]);
        result = static_cast<uint32_t>(it->second.size()) + 8;  // the 8 bytes the loader drops
        resource_bytes_placed = static_cast<uint32_t>(it->second.size());
    }
    if (auto it = loader.results.find(name); it != loader.results.end()) result = it->second;
    g.eax = result;
    g.edx = 0xBAD;
    g.ebx = 0xBAD;
    stand_in_return();
}

// A material file image: palette words holding colour, type 3.
std::vector<uint8_t> material_image(uint16_t colour) {
    std::vector<uint8_t> image(MATERIAL_PAGE + 0x100 - 8, 0);
    image[FILE_TYPE] = FILE_MATERIALS;
    for (uint32_t w = 0; w < MATERIAL_PALETTE_SIZE / 4; ++w) {
        image[FILE_BODY + 4 * w + 2] = static_cast<uint8_t>(colour);
        image[FILE_BODY + 4 * w + 3] = static_cast<uint8_t>(colour >> 8);
    }
    return image;
}
}  // namespace

class LoadingTest : public SceneTest {
  protected:
    void SetUp() override {
        SceneTest::SetUp();
        loader = LoaderScript{};
    }
    uint32_t load(const char* name) {
        put_guest_string(NAME, name);
        const GuestCall c{.eax = NAME, .edx = 1, .ebx = 2, .ecx = 3, .esi = 4, .edi = 5, .ebp = 6};
        const GuestCall r = call_lifted(0x456E24, c);
        expect_registers_kept(c, r, CHANGES_EAX);
        return r.eax;
    }
    // A model image at arena_next, moved into the loader's script.
    void script_model(const char* name, const std::vector<TestMaterial>& materials, const char* block_material) {
        ModelImage m(arena_next.get(), 1, materials);
        m.add_face_block(0, 0, 0, FACE_SIZE_TEXTURED, block_material);
        std::vector<uint8_t> bytes(m.size);
        for (uint32_t i = 0; i < m.size; ++i) bytes[i] = read_u8(m.at + i), write_u8(m.at + i, 0);
        loader.images[name] = bytes;
    }
    uint32_t request(uint32_t va, const char* name, const char* file) {
        put_guest_string(NAME, name);
        put_guest_string(NAME + 0x100, file);
        const GuestCall c{.eax = NAME, .edx = NAME + 0x100, .ebx = 2, .ecx = 3, .esi = 4, .edi = 5, .ebp = 6};
        const GuestCall r = call_lifted(va, c);
        expect_registers_kept(c, r, CHANGES_EAX | CHANGES_EDX);
        return r.eax;
    }
    uint32_t slot_entry(uint32_t handle) { return read_u32(SCENE_BLOCK + 4 * (handle >> 16)); }
    static constexpr uint32_t NAME = TEST_SCRATCH;
    const StandIn loader_{load_resource_data, fake_load_resource_data};
};

TEST_F(LoadingTest, AFileIsReadToTheTopAndLinked) {
    std::vector<uint8_t> image(0x40, 0);
    image[FILE_TYPE] = 9;
    loader.images["THING.BIN"] = image;
    const uint32_t top = arena_next.get();
    EXPECT_EQ(load("THING.BIN"), 0x10000u);
    EXPECT_EQ(loader.limits[0], SCENE_SIZE - (top - SCENE_BLOCK) - 20);
    EXPECT_EQ(arena_next.get(), top + 0x48);
    EXPECT_EQ(slot_entry(0x10000), top);
    EXPECT_EQ(read_u32(top + FILE_SIZE), 0x48u);
    EXPECT_EQ(last_loaded_file.get(), top);
    EXPECT_EQ(read_u32(file0() + FILE_NEXT), top);
}

TEST_F(LoadingTest, AFailedLoadTakesNoSlotAndNoSpace) {
    loader.results["EMPTY"] = 0;
    loader.results["SHORT"] = 19;
    const uint32_t top = arena_next.get();
    for (const char* name : {"MISSING", "EMPTY", "SHORT"}) {
        EXPECT_EQ(load(name), FAILED) << name;
        EXPECT_EQ(read_u32(SCENE_BLOCK + 4), SLOT_FREE) << name;
        EXPECT_EQ(arena_next.get(), top) << name;
        EXPECT_EQ(last_loaded_file.get(), file0()) << name;
    }
    // With every slot taken nothing is read.
    for (uint32_t slot = 1; slot < 1024; ++slot) write_u32(SCENE_BLOCK + 4 * slot, 0x1234);
    loader.asked.clear();
    loader.images["THING"] = std::vector<uint8_t>(0x40, 0);
    EXPECT_EQ(load("THING"), FAILED);
    EXPECT_TRUE(loader.asked.empty());
    EXPECT_EQ(arena_next.get(), top);
}

TEST_F(LoadingTest, AModelsMaterialsLoadBehindItAndAreGivenBack) {
    loader.images["D:\\3D\\ROCKF.MAT"] = material_image(0xF800);
    script_model("HILL", {{"ROCK", "ROCKF", 0x11}, {"SAND", "", 0x22}}, "ROCK");
    const uint32_t hill_at = arena_next.get();
    const uint32_t hill = load("HILL");
    ASSERT_EQ(hill, 0x10000u);
    EXPECT_EQ(loader.asked, (std::vector<std::string>{"HILL", "D:\\3D\\ROCKF.MAT"}));
    EXPECT_EQ(guest_string(MATERIAL_PATH_BUFFER), "D:\\3D\\ROCKF.MAT");
    // The material file lies behind the model, in a later slot and later in the chain.
    const uint32_t rock_file = slot_entry(0x20000);
    EXPECT_GT(rock_file, hill_at);
    EXPECT_EQ(read_u32(hill_at + FILE_NEXT), rock_file);
    EXPECT_EQ(last_loaded_file.get(), rock_file);
    EXPECT_EQ(material_entry_count.get(), 2u);
    EXPECT_EQ(read_u32(entry(0) + MAT_USE_COUNT), 1u);
    EXPECT_EQ(read_u32(entry(0) + MAT_FILE_HANDLE), 0x20000u);
    EXPECT_EQ(read_u32(entry(0) + MAT_VALUE), rock_file + MATERIAL_PAGE);
    EXPECT_EQ(read_u32(entry(0) + MAT_FACE_VALUE), 0x11u);
    EXPECT_EQ(read_u32(entry(0) + 0x30), 0x36363636u);
    EXPECT_EQ(read_u32(entry(0) + 0x34), 0x40404040u);
    EXPECT_EQ(guest_string(entry(1) + MAT_NAME), "SAND");
    EXPECT_EQ(read_u32(entry(1) + MAT_FILE_HANDLE), 0u);
    EXPECT_EQ(read_u32(entry(1) + MAT_VALUE), 0u);
    const uint32_t block = read_u32(read_u32(hill_at + FILE_TABLE) + NODE_FACE_BLOCKS);
    EXPECT_EQ(read_u32(block + BLOCK_MATERIAL), entry(0) + MAT_VALUE);

    // A clone counts one more use and loads nothing.
    const uint32_t size = read_u32(hill_at + FILE_SIZE);
    const uint32_t copy = arena_next.get();
    for (uint32_t i = 0; i < size; ++i) write_u8(copy + i, read_u8(hill_at + i));
    const uint32_t clone = call_lifted(0x455304, {}).eax;
    arena_next.set(copy + size);
    EXPECT_EQ(call_lifted(0x456414, {.eax = copy, .edx = clone, .ebx = size, .ecx = copy - hill_at}).eax, 0u);
    EXPECT_EQ(read_u32(entry(0) + MAT_USE_COUNT), 2u);
    EXPECT_EQ(read_u32(entry(1) + MAT_USE_COUNT), 2u);
    EXPECT_EQ(loader.asked.size(), 2u);

    // The palette is converted once, whatever the number of users.
    call_lifted(0x466500, {});
    call_lifted(0x466500, {});
    EXPECT_EQ(read_u32(rock_file + FILE_BODY), 0xFC000000u);

    // Unloading one user keeps the file; the last one unlinks it.
    call_lifted(0x456244, {.eax = copy});
    EXPECT_EQ(read_u32(entry(0) + MAT_USE_COUNT), 1u);
    EXPECT_EQ(read_u32(rock_file + FILE_NEXT), copy);
    write_u32(rock_file + FILE_NEXT, 0);  // the model's unloading unlinks the clone itself
    last_loaded_file.set(rock_file);
    const GuestCall c{.eax = hill_at, .edx = 1, .ebx = 2, .ecx = 3, .esi = 4, .edi = 5, .ebp = 6};
    const GuestCall r = call_lifted(0x456244, c);
    expect_registers_kept(c, r, CHANGES_EAX);
    EXPECT_EQ(read_u32(entry(0) + MAT_USE_COUNT), 0u);
    EXPECT_EQ(read_u32(entry(1) + MAT_USE_COUNT), 0u);
    EXPECT_EQ(read_u32(hill_at + FILE_NEXT), 0u);
    EXPECT_EQ(last_loaded_file.get(), hill_at);
    EXPECT_EQ(slot_entry(0x20000), rock_file);  // its slot stays taken
    EXPECT_EQ(material_entry_count.get(), 2u);

    // A second unload meets only free entries: their names are overwritten.
    call_lifted(0x456244, {.eax = hill_at});
    EXPECT_EQ(guest_string(entry(0) + MAT_NAME), RELEASED);
    EXPECT_EQ(guest_string(entry(0) + MAT_FILE_NAME), RELEASED);
    EXPECT_EQ(read_u32(entry(0) + MAT_USE_COUNT), 0u);
}

TEST_F(LoadingTest, AReusedEntryKeepsNothingOfItsFormerMaterial) {
    // Entry 0 is free but still names a file that an unload unlinked.
    put_entry(0, 0, "OLD", 0x00ABCDEF);
    write_u32(entry(0) + MAT_FILE_HANDLE, 0x30000);
    put_entry(1, 1, "KEEP", 0);
    material_entry_count.set(2);
    script_model("PLAIN", {{"NEW", "", 5}}, "NEW");
    EXPECT_EQ(load("PLAIN"), 0x10000u);
    EXPECT_EQ(guest_string(entry(0) + MAT_NAME), "NEW");
    EXPECT_EQ(read_u32(entry(0) + MAT_USE_COUNT), 1u);
    EXPECT_EQ(read_u32(entry(0) + MAT_FILE_HANDLE), 0u);
    EXPECT_EQ(read_u32(entry(0) + MAT_VALUE), 0u);
    EXPECT_EQ(material_entry_count.get(), 2u);

    // A failed load leaves -1 and no value; its unload unlinks nothing.
    script_model("BROKEN", {{"GONE", "NOFILE", 0}}, "GONE");
    put_entry(2, 0, "", 0x00ABCDEF);
    const uint32_t before = last_loaded_file.get();
    EXPECT_EQ(load("BROKEN"), FAILED);
    const uint32_t broken = last_loaded_file.get();  // it stays linked
    EXPECT_NE(broken, before);
    EXPECT_EQ(read_u32(entry(2) + MAT_USE_COUNT), 1u);
    EXPECT_EQ(read_u32(entry(2) + MAT_FILE_HANDLE), FAILED);
    EXPECT_EQ(read_u32(entry(2) + MAT_VALUE), 0u);
    EXPECT_EQ(material_entry_count.get(), 2u);  // the new entry lies at the count
    material_entry_count.set(3);
    const uint32_t file0_next = read_u32(file0() + FILE_NEXT);
    call_lifted(0x456244, {.eax = broken});
    EXPECT_EQ(read_u32(entry(2) + MAT_USE_COUNT), 0u);
    EXPECT_EQ(read_u32(file0() + FILE_NEXT), file0_next);  // nothing written through slot -1's file
    EXPECT_EQ(last_loaded_file.get(), broken);
}

TEST_F(LoadingTest, RegistrationRefusesAFullTableAndAPathThatDoesNotFit) {
    for (uint32_t i = 0; i < 256; ++i) put_entry(i, 1, "M" + std::to_string(i));
    material_entry_count.set(256);
    script_model("FULL", {{"M3", "", 0}, {"EXTRA", "", 0}}, "M3");
    const uint32_t past = material_table() + 256 * MATERIAL_ENTRY_SIZE;
    const uint32_t word = read_u32(past);  // the screen quads lie there
    EXPECT_EQ(load("FULL"), FAILED);
    EXPECT_EQ(read_u32(entry(3) + MAT_USE_COUNT), 2u);  // the record before it counted
    EXPECT_EQ(read_u32(past), word);
    EXPECT_EQ(material_entry_count.get(), 256u);

    start_scene();
    material_entry_count.set(0);
    std::string long_path(250, 'P');
    put_guest_string(ENGINE_DATA_PATH, long_path);
    loader.asked.clear();
    script_model("DEEP", {{"DEEP", "FILENAME", 0}}, "DEEP");
    EXPECT_EQ(load("DEEP"), FAILED);
    EXPECT_EQ(read_u32(entry(0) + MAT_FILE_HANDLE), FAILED);
    EXPECT_EQ(read_u32(entry(0) + MAT_VALUE), 0u);
    EXPECT_EQ(read_u8(0x661FF0), 0u);  // the acos table after the buffer
    EXPECT_EQ(loader.asked, std::vector<std::string>{"DEEP"});
}

TEST_F(LoadingTest, MaterialFileRequestsCountUsesByName) {
    loader.images["D:\\3D\\GRASSF.TEX"] = material_image(0x001F);
    put_guest_string(LOAD_MATERIAL_PATH_B, "untouched");
    EXPECT_EQ(request(0x466174, "GRASS", "GRASSF"), 0u);
    EXPECT_EQ(material_entry_count.get(), 1u);
    EXPECT_EQ(guest_string(LOAD_MATERIAL_PATH_A), "D:\\3D\\GRASSF.TEX");
    EXPECT_EQ(guest_string(LOAD_MATERIAL_PATH_B), "untouched");
    const uint32_t handle = read_u32(entry(0) + MAT_FILE_HANDLE);
    EXPECT_EQ(handle, 0x10000u);
    EXPECT_EQ(read_u32(slot_entry(handle) + FILE_HANDLE_BASE), handle);
    EXPECT_EQ(read_u32(entry(0) + MAT_VALUE), slot_entry(handle) + MATERIAL_PAGE);
    EXPECT_EQ(guest_string(entry(0) + MAT_NAME), "GRASS");
    EXPECT_EQ(guest_string(entry(0) + MAT_FILE_NAME), "GRASSF");
    // Again, from the other copy and with another file: one more use only.
    EXPECT_EQ(request(0x466304, "GRASS", "OTHER"), 0u);
    EXPECT_EQ(read_u32(entry(0) + MAT_USE_COUNT), 2u);
    EXPECT_EQ(loader.asked.size(), 1u);
    EXPECT_EQ(guest_string(LOAD_MATERIAL_PATH_B), "untouched");
    EXPECT_EQ(request(0x466304, "grass", "GRASSF"), 0u);  // another material
    EXPECT_EQ(material_entry_count.get(), 2u);
    EXPECT_EQ(guest_string(LOAD_MATERIAL_PATH_B), "D:\\3D\\GRASSF.TEX");

    // A failed load: -1, the count stays, and a retry uses the same index.
    EXPECT_EQ(request(0x466174, "MUD", "MUDF"), FAILED);
    EXPECT_EQ(material_entry_count.get(), 2u);
    EXPECT_EQ(read_u32(entry(2) + MAT_FILE_HANDLE), FAILED);
    loader.images["D:\\3D\\MUDF.TEX"] = material_image(0x001F);
    EXPECT_EQ(request(0x466174, "MUD", "MUDF"), 0u);
    EXPECT_EQ(guest_string(entry(2) + MAT_NAME), "MUD");
    EXPECT_EQ(material_entry_count.get(), 3u);

    // A free entry of the name has no file behind it: a new one is made.
    write_u32(entry(0) + MAT_USE_COUNT, 0);
    EXPECT_EQ(request(0x466174, "GRASS", "GRASSF"), 0u);
    EXPECT_EQ(read_u32(entry(0) + MAT_USE_COUNT), 0u);
    EXPECT_EQ(guest_string(entry(3) + MAT_NAME), "GRASS");
    EXPECT_EQ(read_u32(entry(3) + MAT_USE_COUNT), 1u);
}

TEST_F(LoadingTest, MaterialFileRequestsThatDoNotFitWriteNothing) {
    loader.images["D:\\3D\\F.TEX"] = material_image(0x001F);
    const uint32_t next = entry(0);
    EXPECT_EQ(request(0x466174, "SIXTEEN_LETTERS!", "F"), FAILED);
    EXPECT_EQ(request(0x466174, "A", "SIXTEEN_LETTERS!"), FAILED);
    put_guest_string(ENGINE_DATA_PATH, std::string(250, 'P'));
    EXPECT_EQ(request(0x466304, "A", "FILE"), FAILED);
    EXPECT_EQ(read_u32(next + MAT_USE_COUNT), 0u);
    EXPECT_EQ(guest_string(next + MAT_NAME), "");
    EXPECT_TRUE(loader.asked.empty());
    put_guest_string(ENGINE_DATA_PATH, DATA_PATH);
    material_entry_count.set(256);
    const uint32_t past = material_table() + 256 * MATERIAL_ENTRY_SIZE;
    const uint32_t word = read_u32(past);
    EXPECT_EQ(request(0x466174, "A", "F"), FAILED);
    EXPECT_EQ(read_u32(past), word);
    EXPECT_TRUE(loader.asked.empty());
    EXPECT_EQ(material_entry_count.get(), 256u);
}

namespace {
// The bytes of an image built in guest memory, which is cleared again.
std::vector<uint8_t> take_bytes(uint32_t at, uint32_t size) {
    std::vector<uint8_t> bytes(size);
    for (uint32_t i = 0; i < size; ++i) bytes[i] = read_u8(at + i), write_u8(at + i, 0);
    return bytes;
}
void put_word(std::vector<uint8_t>& bytes, uint32_t at, uint32_t v) { std::memcpy(bytes.data() + at, &v, 4); }
}  // namespace

// Every file the linking would take outside itself, or round for ever, is
// refused as one that cannot be read: no slot, no space, nothing written
// anywhere but the bytes the loader placed. A sound file links as before.
TEST_F(LoadingTest, DamagedFilesAreRefusedBeforeTheyAreLinked) {
    // A model of three nodes: node 0 holds nodes 1 and 2 and an edge list,
    // node 1 two textured faces, node 2 a flat block of one face.
    ModelImage m(arena_next.get(), 3, {{"SAND", "", 0x22}});
    m.attach(0, 1);
    m.attach(0, 2);
    const uint32_t textured = m.add_face_block(1, 0, 2, FACE_SIZE_TEXTURED, "SAND");
    const uint32_t flat = m.add_face_block(2, 1, 1, FACE_SIZE_FLAT, "SAND");
    const uint32_t edges = m.add_edge_block(0, 0, 2, 88);
    const uint32_t model_size = m.size;
    const std::vector<uint8_t> model = take_bytes(m.at, m.size);
    const uint32_t n0 = m.nodes[0], n1 = m.nodes[1], n2 = m.nodes[2];
    auto stored = [&](uint32_t offset) { return m.stored(offset); };

    // A collision mesh of two triangles at +0x30, and a track table of one record.
    std::vector<uint8_t> mesh(0x30 + 2 * TRIANGLE_SIZE, 0);
    put_word(mesh, FILE_TYPE, FILE_COLLISION);
    put_word(mesh, MESH_TRIANGLE_COUNT, 2);
    put_word(mesh, MESH_TRIANGLES, 0x30 - FILE_BODY + 1);
    for (uint32_t t = 0; t < 2; ++t) put_word(mesh, 0x30 + TRIANGLE_SIZE * t + TRIANGLE_OWNER, 1);
    std::vector<uint8_t> tracks(0x40, 0);
    put_word(tracks, FILE_TYPE, FILE_TRACKS_A);
    put_word(tracks, FILE_BODY, 1);
    put_word(tracks, FILE_TABLE, 0x08);  // the record at +0x1C
    put_word(tracks, 0x1C + TRACK_ROTATION_KEYS, 0x20);

    struct Damage {
        const char* what;
        const std::vector<uint8_t>* file;
        uint32_t at, value;
        uint32_t also_at = 0, also_value = 0;  // a second word, at 0: none
        uint32_t cut = 0;                      // bytes cut from the end
    };
    const Damage damages[] = {
        {"node count past the file", &model, FILE_BODY, 0x7FFFFFFF},
        {"no nodes: node 0 as stored", &model, FILE_BODY, 0},
        {"node 0 outside the file", &model, FILE_TABLE, model_size + 0x100},
        {"node 0 at the file's end", &model, FILE_TABLE, model_size - FILE_BODY - 8},
        {"material count past the file", &model, FILE_TABLE + 12, 1000},
        {"a child that is an ancestor", &model, n2 + NODE_FIRST_CHILD, stored(n0)},
        {"a sibling outside the file", &model, n1 + NODE_NEXT_SIBLING, 0x40000000},
        {"a parent of its own", &model, n2 + NODE_PARENT, stored(n2)},
        {"face count past the file", &model, textured + BLOCK_FACE_COUNT, 1000},
        {"faces outside the file", &model, flat + BLOCK_FACES, 0xFFFFFF00},
        {"a face block list that goes round", &model, flat + BLOCK_NEXT, stored(flat)},
        {"edges outside the file", &model, edges + EDGE_BLOCK_EDGES, model_size},
        {"edge count past the file", &model, edges + EDGE_BLOCK_COUNT, 0x01000000},
        {"an edge list that goes round", &model, edges + BLOCK_NEXT, stored(edges)},
        {"a face block outside the file", &model, n1 + NODE_FACE_BLOCKS, 0x80000000},
        // Nothing is read twice but the block's edge block word, which would
        // be moved twice.
        {"a face block two nodes share", &model, n2 + NODE_FACE_BLOCKS, stored(textured), textured + BLOCK_FACE_COUNT, 0},
        // The last edge's second vertex word then lies in the 8 bytes the
        // loader counts but did not place: stale arena bytes.
        {"a model cut at its last edge's vertex", &model, 0, 0, 0, 0, model_size - (edges + 24 + 88 + EDGE_VERTEX_1)},
        {"triangle count past the file", &mesh, MESH_TRIANGLE_COUNT, 3},
        {"triangles outside the file", &mesh, MESH_TRIANGLES, 0x7FFFFFFF},
        {"a mesh too short for its owner", &mesh, 0, 0, 0, 0, 0x30 + 2 * TRIANGLE_SIZE - 0x24},
        {"track record outside the file", &tracks, FILE_TABLE, 0x1000},
        {"track count past the file", &tracks, FILE_BODY, 20},
    };
    const uint32_t top = arena_next.get();
    const uint32_t last = last_loaded_file.get();
    const uint32_t tail = SCENE_BLOCK + SCENE_SIZE;
    for (const Damage& d : damages) {
        std::vector<uint8_t> bytes = *d.file;
        if (d.at != 0) put_word(bytes, d.at, d.value);
        if (d.also_at != 0) put_word(bytes, d.also_at, d.also_value);
        bytes.resize(bytes.size() - d.cut);
        loader.images["BAD"] = bytes;
        std::vector<uint8_t> before(tail - SCENE_BLOCK);
        std::memcpy(before.data(), guest_ptr(SCENE_BLOCK), before.size());
        EXPECT_EQ(load("BAD"), FAILED) << d.what;
        EXPECT_EQ(arena_next.get(), top) << d.what;
        EXPECT_EQ(last_loaded_file.get(), last) << d.what;
        // Only the placed bytes differ: they are the file as read.
        std::memcpy(before.data() + (top - SCENE_BLOCK), bytes.data(), bytes.size());
        EXPECT_EQ(std::memcmp(before.data(), guest_ptr(SCENE_BLOCK), before.size()), 0) << d.what;
    }
    EXPECT_EQ(material_entry_count.get(), 0u);

    // The sound forms link, and a model links to the very bytes that
    // linking it unchecked gives.
    for (const auto* file : {&mesh, &tracks}) {
        loader.images["GOOD"] = *file;
        EXPECT_NE(load("GOOD"), FAILED);
    }
    start_scene();
    material_entry_count.set(0);
    const uint32_t at = arena_next.get();
    std::memcpy(guest_ptr(at), model.data(), model.size());
    link(at, model_size + 8);
    std::vector<uint8_t> linked(model_size);
    std::memcpy(linked.data(), guest_ptr(at), model_size);
    start_scene();
    material_entry_count.set(0);
    loader.images["GOOD"] = model;
    ASSERT_EQ(load("GOOD"), 0x10000u);
    EXPECT_EQ(std::memcmp(linked.data(), guest_ptr(at), model_size), 0);
    EXPECT_EQ(read_u32(at + n2 + NODE_PARENT), at + n0);
    EXPECT_EQ(read_u32(at + textured + BLOCK_MATERIAL), entry(0) + MAT_VALUE);
    EXPECT_EQ(read_u32(at + flat + BLOCK_MATERIAL), 0x22u);
}

// A whole file of a header alone places 8 bytes fewer than it answers; the
// linker's header stores lie within the answer and it links. A type whose
// linking reads its count needs that word placed.
TEST_F(LoadingTest, HeaderOnlyFilesLinkWhereNothingIsReadPastThePlacedBytes) {
    const uint32_t tail = SCENE_BLOCK + SCENE_SIZE;
    struct Case {
        uint32_t type, placed, answer;  // answer 0: placed + 8, the whole-file route
    };
    std::vector<Case> cases;
    for (const uint32_t type : {FILE_MATERIALS, 9u})
        for (uint32_t placed = 12; placed < 20; ++placed) cases.push_back({type, placed, 0});
    cases.push_back({FILE_MATERIALS, 20, 20});  // an archive's answer of exactly a header
    cases.push_back({9, 20, 20});
    for (const Case& c : cases) {
        start_scene();
        const uint32_t answer = c.answer != 0 ? c.answer : c.placed + 8;
        std::vector<uint8_t> bytes(c.placed, 0xA5);
        put_word(bytes, FILE_TYPE, c.type);
        loader.images["HEAD"] = bytes;
        if (c.answer != 0) loader.results["HEAD"] = c.answer;
        else loader.results.erase("HEAD");
        const uint32_t top = arena_next.get(), last = last_loaded_file.get();
        std::vector<uint8_t> before(tail - SCENE_BLOCK);
        std::memcpy(before.data(), guest_ptr(SCENE_BLOCK), before.size());
        const std::string what = std::to_string(c.type) + "/" + std::to_string(c.placed) + "/" + std::to_string(answer);
        ASSERT_EQ(load("HEAD"), 0x10000u) << what;
        EXPECT_EQ(arena_next.get(), top + answer) << what;
        EXPECT_EQ(last_loaded_file.get(), top) << what;
        // What changes: the slot, the previous file's next, and the header
        // over the placed bytes; the type word and the rest as read.
        const uint32_t header[5] = {0x10000, answer, c.type, last, 0};
        std::memcpy(before.data() + (top - SCENE_BLOCK), bytes.data(), bytes.size());
        std::memcpy(before.data() + (top - SCENE_BLOCK), header, sizeof header);
        std::memcpy(before.data() + (last + FILE_NEXT - SCENE_BLOCK), &top, 4);
        std::memcpy(before.data() + 4, &top, 4);  // slot 1's entry
        EXPECT_EQ(std::memcmp(before.data(), guest_ptr(SCENE_BLOCK), before.size()), 0) << what;
    }
    // A type that reads its count at +0x14 (or a type word not placed) is
    // refused while that word is not placed, even inside the answer.
    loader.results.erase("HEAD");
    for (const uint32_t type : {FILE_MODEL, FILE_RECORDS, FILE_TRACKS_A, FILE_COLLISION, FILE_TRACKS_B, 3u, 9u}) {
        for (uint32_t placed = type == 3 || type == 9 ? 0 : 12; placed < (type == 3 || type == 9 ? 12 : 24); ++placed) {
            start_scene();
            std::vector<uint8_t> bytes(placed, 0);
            if (placed >= 12) put_word(bytes, FILE_TYPE, type);
            loader.images["HEAD"] = bytes;
            // Answers under a header are refused before the trial.
            if (placed + 8 < FILE_HEADER_SIZE) loader.results["HEAD"] = FILE_HEADER_SIZE;
            else loader.results.erase("HEAD");
            const uint32_t top = arena_next.get(), last = last_loaded_file.get();
            EXPECT_EQ(load("HEAD"), FAILED) << type << "/" << placed;
            EXPECT_EQ(arena_next.get(), top);
            EXPECT_EQ(last_loaded_file.get(), last);
            EXPECT_EQ(read_u32(SCENE_BLOCK + 4), SLOT_FREE);
        }
    }
}
