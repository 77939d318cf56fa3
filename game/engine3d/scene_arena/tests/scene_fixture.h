// The fixture of the scene arena's tests: the image's data pages with the
// texts and switch tables that the library reads, a recording ExitProcess,
// the capacities that application start-up sets, and a scene block started
// with scene_init. Hand-built file images are placed at arena_next as the
// loader would place them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "game/engine3d/engine3d.h"
#include "tests/guest_fixture.h"

inline constexpr uint32_t SCENE_BLOCK = 0x1000000;
inline constexpr uint32_t SCENE_SIZE = 0x100000;
inline constexpr const char* ROOT_NAME = "CAMERA";
inline constexpr const char* RELEASED = "--";  // the image's text for a released entry
inline constexpr const char* DATA_PATH = "D:\\3D\\";
inline constexpr const char* MODEL_SUFFIX = ".MAT";
inline constexpr const char* REQUEST_SUFFIX = ".TEX";

// The handlers that the tests' switch tables name.
inline constexpr uint32_t FLAT_FACES = 0x4557EF;
inline constexpr uint32_t TEXTURED_FACES = 0x455727;
inline constexpr uint32_t FIRST_LIST_ADVANCE = 0x4557DF;
inline constexpr uint32_t EDGES_60 = 0x455C32;
inline constexpr uint32_t EDGES_88 = 0x455BDE;
inline constexpr uint32_t SECOND_LIST_ADVANCE = 0x455C26;
inline constexpr uint32_t REFERENCE_MATERIAL = 0x455506;
inline constexpr uint32_t VALUE_MATERIAL = 0x455557;
inline constexpr uint32_t NO_MATERIAL = 0x455542;
inline constexpr uint32_t FIRST_LIST_TABLE = 0x455648;
inline constexpr uint32_t SECOND_LIST_TABLE = 0x455B04;
inline constexpr uint32_t MATERIAL_TYPE_TABLE = 0x455428;
inline constexpr uint32_t FILE_TYPE_TABLE = 0x4564CC;

extern std::vector<uint32_t> exit_statuses;

// One material record of a model.
struct TestMaterial {
    std::string name, file;
    uint32_t face_value = 0;
};

// A model file image as the file stores it, built at `at`: a header, the
// node table (offsets from +0x14), the material list, then the nodes (220
// bytes each) and whatever take() adds. Node and block fields are stored as
// the offset from node 0 plus one.
struct ModelImage {
    uint32_t at;
    uint32_t size = 0;
    std::vector<uint32_t> nodes;  // offsets of the nodes in the image
    ModelImage(uint32_t at, uint32_t node_count, const std::vector<TestMaterial>& materials = {});
    uint32_t take(uint32_t n);  // n more bytes; answers their offset
    uint32_t stored(uint32_t offset) const { return offset - nodes[0] + 1; }
    uint32_t address(uint32_t offset) const { return at + offset; }
    uint32_t node_address(uint32_t i) const { return at + nodes[i]; }
    void put(uint32_t offset, uint32_t value) const { write_u32(at + offset, value); }
    // Makes node child the last child of node parent.
    void attach(uint32_t parent, uint32_t child) const;
    // A first-list block with count faces of the stride under node i's list
    // (appended); answers the block's offset. Faces' words are filled with
    // stored targets inside the image.
    uint32_t add_face_block(uint32_t node, int32_t type, int32_t count, uint32_t stride, const char* material = "");
    // A second-list block with count edge records of the stride.
    uint32_t add_edge_block(uint32_t node, int32_t type, int32_t count, uint32_t stride);
    uint32_t edge_block_for_faces = 0;  // the block first-list blocks name
};

class SceneTest : public GuestTest {
  protected:
    void SetUp() override;
    // scene_init on the test block.
    GuestCall start_scene(uint32_t size = SCENE_SIZE);
    uint32_t node_of(uint32_t handle);
    int32_t type_of(uint32_t handle);
    uint32_t file0() const { return SCENE_BLOCK + 0x4DF8; }
    // A hand-built file image taken into a slot and linked as
    // load_file_by_name would: answers its handle base.
    uint32_t link(uint32_t image, uint32_t size);
    // A type-3 material file at arena_next whose palette words are given.
    uint32_t add_material_file(uint16_t colour);
    static uint32_t entry(uint32_t i) { return material_table() + MATERIAL_ENTRY_SIZE * i; }
    static void put_entry(uint32_t i, uint32_t uses, const std::string& name, uint32_t value = 0);
    // Every type of the three face switches sent to one handler; the tests
    // change single words.
    static void fill_switch(uint32_t table, uint32_t handler);
    static void set_switch(uint32_t table, int32_t type, uint32_t handler);
};
