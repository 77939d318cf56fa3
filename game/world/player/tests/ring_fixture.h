// The choice ring's tests: object_a (a character) and object_b (the player)
// of the object table, the ring record, a data file of menus planted at the
// start of the data area, entry models that are one-node models of the
// scene, the guest literals planted with values not exact in f32, and spies
// that record the ring's calls (the texts are read through a spy of the
// printer).
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "game/app/app_globals.h"
#include "game/draw2d/draw2d.h"
#include "game/engine3d/nodes/tests/node_fixture.h"
#include "game/frontend/frontend.h"
#include "game/world/world.h"
#include "tests/stand_ins.h"

inline constexpr uint32_t OBJ_A = 0x4FB7A8 + 4 * 0x2D0;
inline constexpr uint32_t OBJ_B = PLAYER_OBJECT;
inline constexpr uint32_t OBJ_C = 0x4FB7A8 + 5 * 0x2D0;
inline constexpr uint32_t RING = CHOICE_RING;
inline constexpr uint32_t DATA = OBJECT_DATA_AREA;
inline constexpr double PI = 3.14159265358979323846;

// The planted literals.
namespace lit {
inline constexpr float K = 3.0f;
inline constexpr double P0_Y = 50.3, P1_XZ = 120.7, P1_Y = 180.1, P2_X = -60.9, P23_Y = 40.3, P2_Z = 75.1;
inline constexpr double ANGLE_BASE = 1024.0, ANGLE_1 = 360.0 / 4096.0, ANGLE_2 = PI / 180.0, P3_RADIUS = 110.3;
inline constexpr double TITLE_FACTOR = 60.7, TITLE_ADDEND = 30.2, SPEED_DIVISOR = 20.3, SPEED_FLOOR = 0.011;
inline constexpr double LOOP_BASE = 1000.5, LOOP_1 = 0.0015, LOOP_2 = 1.0471975511965976;
inline constexpr double LOOP_P03_Y = 30.1, LOOP_P1_Y = 90.7, LOOP_P2_Y = 10.3;
}  // namespace lit

struct Print {
    std::string text;
    uint32_t x, y, font, site;
};
struct Seen {
    uint32_t eax, edx, site;
};
inline std::vector<Print> prints;
inline std::vector<Seen> unloads, ring_path_calls, approach_calls, clones, menu_loads, disables, follows;

inline void see_print() {
    const GuestContext& g = guest();
    prints.push_back({guest_string(g.eax), g.edx, g.ebx, read_u32(g.esp + 4), read_u32(g.esp)});
    stand_in_return(4);
}
template <std::vector<Seen>& Into, LiftedFn Real>
void spy() {
    const GuestContext& g = guest();
    Into.push_back({g.eax, g.edx, read_u32(g.esp)});
    Real();
}

inline uint32_t f32_bits_of(float v) { return std::bit_cast<uint32_t>(v); }
inline uint32_t f64_high(double v) { return static_cast<uint32_t>(std::bit_cast<uint64_t>(v) >> 32); }
inline float f32(double v) { return static_cast<float>(v); }
inline double w(float v) { return static_cast<double>(v); }

// One menu record: size, link flag, the codes and the title (and `pad` bytes
// more in its size).
inline std::vector<uint8_t> menu(uint8_t link, const std::vector<uint8_t>& codes, const std::string& title,
                                 uint32_t pad = 0) {
    std::vector<uint8_t> r = {0, link, static_cast<uint8_t>(codes.size())};
    r.insert(r.end(), codes.begin(), codes.end());
    r.push_back(static_cast<uint8_t>(title.size()));
    r.insert(r.end(), title.begin(), title.end());
    r.resize(r.size() + pad, 0xEE);
    r[0] = static_cast<uint8_t>(r.size());
    return r;
}

inline void set_position(uint32_t o, double x, double y, double z, int32_t yaw) {
    write_f64(o + GO_X, x), write_f64(o + GO_Y, y), write_f64(o + GO_Z, z);
    write_i32(o + OBJECT_YAW, yaw);
}
// The guest address of coordinate `axis` of control point `point` of entry i.
inline uint32_t path(uint32_t i, uint32_t point, uint32_t axis) {
    return RING + RING_ENTRY_PATHS + RING_PATH_SIZE * i + 24 * point + 8 * axis;
}

class RingTest : public NodeTest {
  protected:
    void SetUp() override {
        NodeTest::SetUp();
        prints.clear(), unloads.clear(), ring_path_calls.clear(), approach_calls.clear(), clones.clear();
        menu_loads.clear(), disables.clear(), follows.clear();
        for (uint32_t o : {OBJ_A, OBJ_B, OBJ_C}) {
            std::memset(guest_ptr(o), 0, 0x2D0);
            write_u32(o + OBJ_RING_INDEX, 0xFFFFFFFFu);
        }
        std::memset(guest_ptr(RING), 0, CHOICE_RING_SIZE);
        for (uint32_t c : {CONTROL_UP, CONTROL_DOWN, CONTROL_CTRL}) write_u32(c, 0);
        frame_delta.set(1.0);
        write_f32(0x4C56A8, lit::K);
        const double approach[10] = {lit::P0_Y,       lit::P1_XZ,   lit::P1_Y,    lit::P2_X,    lit::P23_Y,
                                     lit::P2_Z,       lit::ANGLE_BASE, lit::ANGLE_1, lit::ANGLE_2, lit::P3_RADIUS};
        for (uint32_t i = 0; i < 10; ++i) write_f64(0x4C56B0 + 8 * i, approach[i]);
        const double frame[4] = {lit::TITLE_FACTOR, lit::TITLE_ADDEND, lit::SPEED_DIVISOR, lit::SPEED_FLOOR};
        for (uint32_t i = 0; i < 4; ++i) write_f64(0x4C5700 + 8 * i, frame[i]);
        const double loop[6] = {lit::LOOP_BASE, lit::LOOP_1, lit::LOOP_2, lit::LOOP_P03_Y, lit::LOOP_P1_Y, lit::LOOP_P2_Y};
        for (uint32_t i = 0; i < 6; ++i) write_f64(0x4C5720 + 8 * i, loop[i]);
        put_guest_string(RING_BACK_LABEL, "Back");
        put_guest_string(RING_LEAVE_LABEL, "Leave");
        object_data_top.set(DATA);
        write_u8(OBJ_A + OBJ_FLAGS_A9, RING_ENABLED);
    }

    // Keeps every register the routine keeps; answers the call.
    GuestCall run(uint32_t va, GuestCall c, uint32_t changes = CHANGES_EAX) {
        c.ebx = c.ebx ? c.ebx : 0xB0B0, c.ecx = 0xC0C0, c.esi = 0x5151, c.edi = 0xD1D1, c.ebp = 0xB9B9;
        if (!(changes & CHANGES_EDX) && c.edx == 0) c.edx = 0xD0D0;
        const uint32_t depth = guest().fpu_depth;
        const GuestCall r = call_lifted(va, c);
        expect_registers_kept(c, r, changes);
        EXPECT_EQ(r.esp, r.call_esp);
        EXPECT_EQ(guest().fpu_depth, depth) << "x87 depth";
        return r;
    }
    // n one-node entry models in ring_entry_models; answers their handles.
    std::vector<uint32_t> entry_models(uint32_t n) {
        std::vector<uint32_t> h;
        for (uint32_t i = 0; i < n; ++i) {
            h.push_back(model(1));
            write_u32(RING_ENTRY_MODELS + 4 * i, h.back());
        }
        return h;
    }
    // The menu records end to end at the data area's start, object_a's data.
    static void plant_menus(const std::vector<std::vector<uint8_t>>& records) {
        uint32_t at = DATA;
        for (const auto& r : records)
            for (uint8_t b : r) write_u8(at++, b);
        object_data_top.set(at);
        write_u32(OBJ_A + OBJ_OBJECT_DATA, DATA);
    }
    void open() {
        ASSERT_EQ(run(0x43F158, {.eax = OBJ_A, .edx = OBJ_B}, CHANGES_EAX | CHANGES_EDX).eax, 1u);
    }
    static uint8_t count() { return read_u8(RING + RING_ENTRY_COUNT); }
    static float curve_t() { return read_f32(RING + RING_CURVE_T); }
};
