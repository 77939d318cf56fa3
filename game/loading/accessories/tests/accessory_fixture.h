// The accessories' tests: the image's texts and constants of the three
// accessories, a player object whose 3D object is a hand-built model with
// named nodes, accessory models with vertices (C's with its part node),
// load_file_by_name answering those models by name, and spies on the node
// routines that record each call before the real routine runs.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "game/engine3d/nodes/tests/node_fixture.h"
#include "game/loading/accessories/accessories.h"

inline constexpr uint32_t PLAYER = 0x4FBA78;
inline constexpr uint32_t OTHER_OBJECT = PLAYER + 2 * 0x2D0;
inline constexpr uint32_t OBJ_INVENTORY_BLOCK = 0x30;
// The image's texts as the tests plant them.
inline const std::string NAME_A = "ACC_A.MOD", NAME_B = "ACC_B.MOD", NAME_C = "ACC_C.MOD";
inline const std::string MISSING_TEXT = "accessory missing";
inline const std::string HIDE_PREFIX = "SHIELD", PREFIX_A1 = "HAND", PREFIX_A2 = "GRIPS";
inline const std::string PREFIX_B1 = "BELTX", PREFIX_B2 = "BAG";
inline const std::string ITEM_C = "ORB";
// The f64 constants as planted: none of them exact in f32.
inline constexpr double GROWTH_A = 1.3, DRAIN_A = 0.7, OFFSET_A = -3.3, DIVISOR_A = 7.1, FLOOR_A = 0.3;
inline constexpr double GROWTH_B = 1.1, DRAIN_B = 0.9;
inline constexpr double FRAME_DELTA = 0.1;

// One recorded call of a spied routine: eax, edx and the Vec3 at ebx (the
// vertex routines) or edx (node_set_position).
struct Call {
    std::string name;
    uint32_t eax, edx;
    Vec vec;
};
extern std::vector<Call> calls;
std::vector<Call> calls_of(const std::string& name);

class AccessoryTest : public NodeTest {
  protected:
    void SetUp() override;
    // The player's 3D object: node 0 named names[0], the others its children.
    uint32_t player_model(const std::vector<std::string>& names);
    // A model whose root has these vertices (and the part, node 1, its own
    // when parts > 1), answered by load_file_by_name for `name`.
    uint32_t accessory_model(const std::string& name, const std::vector<Vec>& root, uint32_t nodes = 1,
                             const std::vector<Vec>& part = {});
    void set_vertices(uint32_t handle, const std::vector<Vec>& v);
    Vec vertex(uint32_t handle, uint32_t i);
    bool hidden(uint32_t handle) { return (read_u8(node_of(handle) + NODE_FLAGS) & 1) != 0; }
    std::string name_of(uint32_t handle) { return guest_string(node_of(handle)); }
    // The routine at va with eax, under the spies; every other register kept.
    GuestCall run(uint32_t va, uint32_t eax);
    // An inventory block for the object whose first entry names the item.
    void give_item(uint32_t object, const std::string& item);
    static Vec saved(uint32_t area, uint32_t i) { return get_vec(area + ACCESSORY_VEC3_SIZE * i); }

    std::map<std::string, uint32_t> models;  // what load_file_by_name answers
    uint32_t vertex_space = 0;
};
extern std::vector<std::string> loads;
extern std::vector<uint32_t> fatal_messages;
