#include "game/world/camera/tests/camera_fixture.h"

CameraNodes nodes;

namespace {

void fake_get_position() {
    GuestContext& g = guest();
    const auto it = nodes.positions.find(g.eax);
    // An unknown handle gets -1 and leaves the output vector untouched.
    if (it == nodes.positions.end()) {
        g.eax = 0xFFFFFFFF;
    } else {
        for (uint32_t i = 0; i < 3; ++i) write_i32(g.edx + 4 * i, it->second[i]);
        g.eax = 0;
    }
    stand_in_return();
}

void fake_set_position() {
    GuestContext& g = guest();
    // Handle 0 is the camera; a write to another node returns -1 and is not recorded.
    if (g.eax == 0) nodes.placements.push_back({read_i32(g.edx), read_i32(g.edx + 4), read_i32(g.edx + 8)});
    g.eax = g.eax == 0 ? 0 : 0xFFFFFFFF;
    stand_in_return();
}

void fake_set_orientation() {
    GuestContext& g = guest();
    Mat m;
    for (uint32_t i = 0; i < 9; ++i) m[i] = read_i32(g.edx + 4 * i);
    if (g.eax == 0) nodes.orientations.push_back(m);
    g.eax = g.eax == 0 ? 0 : 0xFFFFFFFF;
    stand_in_return();
}

// A spy: records the roll, then builds the real matrix.
void spy_matrix_from_direction() {
    // The roll arrives in edx and is saved before the routine can overwrite it.
    nodes.rolls.push_back(guest().edx);
    sub_0045B2D0();
}

}  // namespace

void CameraTest::SetUp() {
    MathsTest::SetUp();
    plant_tables();
    commit(0x409000, 0x3000);   // the interpreter's tables
    commit(0x49D000, 0x8000);   // tuning, presets, controls, mouse, editor
    commit(0x4C3000, 0x1000);   // constants and texts
    commit(0x52C000, 0x1000);   // the camera block
    commit(0x5E5000, 0x1000);   // frame_delta
    commit(0x630000, 0x1000);   // key_states
    // `nodes` is global, so what an earlier test recorded has to be dropped here.
    nodes = {};
    stand_ins_.push_back(new StandIn(node_get_position, fake_get_position));
    stand_ins_.push_back(new StandIn(node_set_position, fake_set_position));
    stand_ins_.push_back(new StandIn(node_set_orientation, fake_set_orientation));
    stand_ins_.push_back(new StandIn(matrix_from_direction, spy_matrix_from_direction));
    current_project.set(PROJECT);
    write_u32(PROJECT + PROJECT_CAMERA_MODE, 1);  // no collision switch unless a test asks
    // The image's jump tables of the camera frame.
    const uint32_t handlers[] = {0x409A4B, 0x409A5C, 0x409A6D, 0x409A7E, 0x409A8F, 0x409AA0, 0x409AAE};
    for (uint32_t i = 0; i < 7; ++i) write_u32(CAMERA_OPCODE_TABLE + 4 * i, handlers[i]);
    const uint32_t steps[] = {0x409B66, 0x409B15, 0x409B6F, 0x409B76, 0x409B7D, 0x409B84, 0x409B8B, 0x409B92};
    for (uint32_t i = 0; i < 8; ++i) write_u32(CAMERA_MODE_TABLE + 4 * i, steps[i]);
    frame_delta.set(1.0);
}

void CameraTest::TearDown() {
    for (auto it = stand_ins_.rbegin(); it != stand_ins_.rend(); ++it) delete *it;
    stand_ins_.clear();
    MathsTest::TearDown();
}

void CameraTest::object_at(uint32_t object, uint32_t handle, Vec p) {
    write_u32(object + OBJ_MODEL_NODE, handle);
    nodes.positions[handle] = p;
}

void CameraTest::queue_at_slot(uint32_t slot) {
    const uint32_t base = QUEUE + 24;
    write_u32(QUEUE + QUEUE_BASE, base);
    // Read and write also meet when the queue is full, so the count of 0 is what marks it empty.
    // Slot 5 puts both at base + 60; the end is one past the tenth 12-byte entry.
    write_u32(QUEUE + QUEUE_WRITE, base + 12 * slot);
    write_u32(QUEUE + QUEUE_READ, base + 12 * slot);
    write_u32(QUEUE + QUEUE_END, base + 120);
    write_u32(QUEUE + QUEUE_COUNT, 0);
    write_u32(QUEUE + QUEUE_CAPACITY, 10);
    camera_command_queue.set(QUEUE);
}
