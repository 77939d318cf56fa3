// The items' tests: hand-built models linked into the scene, game objects
// and item records planted by hand, and real event queues for the game
// events and the camera commands.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "game/app/app_globals.h"
#include "game/draw2d/draw2d.h"
#include "game/engine3d/nodes/tests/node_fixture.h"
#include "game/loading/items/items.h"
#include "game/system/system_globals.h"
#include "game/world/world.h"
#include "tests/stand_ins.h"

inline constexpr uint32_t EVENT_QUEUE = TEST_SCRATCH + 0x20000;
inline constexpr uint32_t CAMERA_QUEUE = TEST_SCRATCH + 0x21000;
inline constexpr uint32_t NO_HANDLE = 0xFFFFFFFFu;
inline constexpr uint32_t object_va(uint32_t i) { return GAME_OBJECTS + GAME_OBJECT_SIZE * i; }

using Event = std::array<uint32_t, 3>;  // code byte, a, b

inline float item_f32(uint32_t i, uint32_t field) { return read_f32(item_record(i) + field); }
inline uint32_t item_u32(uint32_t i, uint32_t field) { return read_u32(item_record(i) + field); }

// The marker registers of every call; the routines keep what their
// descriptions say.
inline constexpr GuestCall MARKED{.eax = 0xA0, .edx = 0xD0, .ebx = 0xB0, .ecx = 0xC0, .esi = 0x51, .edi = 0xD1, .ebp = 0xB9};

class ItemsTest : public NodeTest {
  protected:
    void SetUp() override {
        NodeTest::SetUp();
        make_queue(EVENT_QUEUE, 50);
        game_event_queue.set(EVENT_QUEUE);
        make_queue(CAMERA_QUEUE, 10);
        camera_command_queue.set(CAMERA_QUEUE);
        frame_delta.set(1.0);
    }
    static void make_queue(uint32_t va, uint32_t capacity) {
        const uint32_t base = va + QUEUE_HEADER_SIZE;
        write_u32(va + QUEUE_BASE, base);
        write_u32(va + QUEUE_WRITE, base);
        write_u32(va + QUEUE_READ, base);
        write_u32(va + QUEUE_END, base + 12 * capacity);
        write_u32(va + QUEUE_COUNT, 0);
        write_u32(va + QUEUE_CAPACITY, capacity);
    }
    // The queued entries, oldest first (a queue that has not wrapped).
    static std::vector<Event> queued(uint32_t queue) {
        std::vector<Event> out;
        for (uint32_t i = 0; i < read_u32(queue + QUEUE_COUNT); ++i) {
            const uint32_t e = read_u32(queue + QUEUE_BASE) + 12 * i;
            out.push_back({read_u8(e), read_u32(e + 4), read_u32(e + 8)});
        }
        return out;
    }
    static std::vector<Event> follow_commands(size_t n) { return std::vector<Event>(n, Event{0x2B, 0, 0}); }
    // Runs va with the marker registers (eax, edx, ebx, ecx as given) and
    // checks the registers the routine keeps and its plain ret.
    GuestCall run(uint32_t va, GuestCall c, uint32_t changes) {
        const GuestCall r = call_lifted(va, c);
        expect_registers_kept(c, r, changes);
        EXPECT_EQ(r.esp, r.call_esp);
        return r;
    }
    GuestCall run(uint32_t va, uint32_t changes = CHANGES_EAX) { return run(va, MARKED, changes); }
    bool hidden(uint32_t handle) { return (read_u8(node_of(handle) + NODE_FLAGS) & 1) != 0; }
    Vec position(uint32_t handle) { return get_vec(node_of(handle) + NODE_POSITION); }
    // A record of GameObjects in use at a place, with a model of its own.
    uint32_t plant_object(uint32_t i, double x, double y, double z) {
        const uint32_t o = object_va(i);
        std::memset(guest_ptr(o), 0, GAME_OBJECT_SIZE);
        write_f64(o + OBJ_POSITION_X, x);
        write_f64(o + OBJ_POSITION_Y, y);
        write_f64(o + OBJ_POSITION_Z, z);
        write_u8(o + OBJ_FLAGS_A8, 0x01);
        write_u32(o + OBJ_MODEL_NODE, model(1));
        return o;
    }
    // Both records of the item table free, each with a hidden model.
    void plant_free_items() {
        for (uint32_t i = 0; i < ITEM_TABLE_COUNT; ++i) {
            const uint32_t r = item_record(i);
            std::memset(guest_ptr(r), 0, ITEM_SIZE);
            write_u32(r + ITEM_NODE, model(1));
            call_lifted(0x45741C, {.eax = read_u32(r + ITEM_NODE)});  // node_hide
            write_u32(r + ITEM_FLAGS, ITEM_NODE_HIDDEN);
        }
    }
};
