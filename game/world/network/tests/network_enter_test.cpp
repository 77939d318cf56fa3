// Entering a present link of a three-way node: the selection moves down, the
// entered link's closed links fly out, and what is deployed elsewhere turns
// back.
#include <gtest/gtest.h>

#include "game/engine3d/nodes/tests/node_fixture.h"
#include "game/world/world.h"

namespace {

uint32_t node(uint32_t i) { return NETWORK_ROOT + NET_SIZE * i; }

constexpr uint32_t RETRACT = 0x3BA3D70A;  // f32 0.005
constexpr uint32_t RING_OUT = 0xBC75C28F;  // f32 -0.015
constexpr uint32_t ONE = 0x3F800000;
constexpr uint32_t UNTOUCHED = 0x12345678;  // a rate nothing should write

// N = node 1 with links 2, 3, 4 in slots 0..2. Link k (node 2 + k) is at
// rest with the ring layout; its slot 0 holds a deployed node 5 + k, its
// slot 1 a closed node 8 + k.
constexpr uint32_t N = 1;
uint32_t slot_node(uint32_t k) { return 2 + k; }
uint32_t deployed_below(uint32_t k) { return 5 + k; }
uint32_t closed_below(uint32_t k) { return 8 + k; }

void plant() {
    for (uint32_t i = 0; i < NETWORK_NODE_COUNT; ++i)
        for (uint32_t off = 0; off < NET_SIZE; off += 4) write_u32(node(i) + off, 0);
    write_u8(node(N) + NET_FLAGS, NET_CURRENT);
    write_u8(node(N) + NET_MODE, MODE_THREE);
    for (uint32_t k = 0; k < 3; ++k) {
        const uint32_t l = node(slot_node(k)), d = node(deployed_below(k)), c = node(closed_below(k));
        write_u32(node(N) + NET_LINKS + 4 * k, l);
        write_u32(l + NET_PARENT, node(N));
        write_u8(l + NET_FLAGS, NET_DEPLOYED | NET_SETTLED);
        write_u8(l + NET_LAYOUT, LAYOUT_RING);
        write_u32(l + NET_PATH_RATE, UNTOUCHED);
        write_u32(l + NET_LINKS, d);
        write_u32(l + NET_LINKS + 4, c);
        for (const uint32_t below : {d, c}) {
            write_u32(below + NET_PARENT, l);
            write_u32(below + NET_PATH_RATE, UNTOUCHED);
            write_u32(below + NET_MODEL, 0x70000);
        }
        write_u8(d + NET_FLAGS, NET_DEPLOYED);
    }
}

}  // namespace

class NetworkEnterTest : public NodeTest {};

TEST_F(NetworkEnterTest, EnteringAPresentLink) {
    for (uint32_t s = 0; s < 3; ++s) {
        plant();
        write_i32(node(N) + NET_SELECTED, static_cast<int32_t>(s));
        menu_open_pending.set(1);
        network_command.set(NETWORK_ENTER);
        GuestCall c{.eax = node(N), .edx = 0xD0D, .ebx = 0xB0B, .ecx = 0xC0C, .esi = 0x5E5E, .edi = 0xD1D1, .ebp = 0xBEB};
        const GuestCall r = call_lifted(0x42A5BF, c);
        expect_registers_kept(c, r, KEEP_ALL_BUT_EAX);
        EXPECT_EQ(r.esp, r.call_esp);
        EXPECT_EQ(r.eax, 0u);
        EXPECT_EQ(network_command.get(), 0u) << s;
        EXPECT_EQ(menu_open_pending.get(), 1u) << s;
        EXPECT_EQ(read_i32(node(N) + NET_SELECTED), static_cast<int32_t>(s));
        // The selection moves to the entered link.
        EXPECT_EQ(read_u8(node(N) + NET_FLAGS), 0) << s;
        for (uint32_t k = 0; k < 3; ++k) {
            const uint8_t current = k == s ? NET_CURRENT : 0;
            EXPECT_EQ(read_u8(node(slot_node(k)) + NET_FLAGS), NET_DEPLOYED | NET_SETTLED | current) << s << k;
            // N's own deployed links all turn back, the entered one too.
            EXPECT_EQ(read_u32(node(slot_node(k)) + NET_PATH_RATE), RETRACT) << s << k;
        }
        for (uint32_t k = 0; k < 3; ++k) {
            const uint32_t d = node(deployed_below(k)), c = node(closed_below(k));
            // Below the other links everything deployed turns back; below the
            // entered one only when it is slot 0, whose entry first turns back
            // all of N's tree.
            EXPECT_EQ(read_u32(d + NET_PATH_RATE), k != s || s == 0 ? RETRACT : UNTOUCHED) << s << k;
            EXPECT_EQ(read_u8(d + NET_FLAGS), NET_DEPLOYED) << s << k;
            EXPECT_EQ(read_u32(d + NET_MODEL), 0x70000u) << s << k;
            if (k == s) {
                // The entered link's closed link flies out on the ring.
                EXPECT_EQ(read_u8(c + NET_FLAGS), NET_DEPLOYED) << s;
                EXPECT_EQ(read_u32(c + NET_PATH_T), ONE) << s;
                EXPECT_EQ(read_u32(c + NET_PATH_RATE), RING_OUT) << s;
                EXPECT_NE(read_u32(c + NET_MODEL), 0x70000u) << s;  // a clone of its own
            } else {
                EXPECT_EQ(read_u8(c + NET_FLAGS), 0) << s << k;
                EXPECT_EQ(read_u32(c + NET_PATH_RATE), UNTOUCHED) << s << k;
                EXPECT_EQ(read_u32(c + NET_MODEL), 0x70000u) << s << k;
            }
        }
    }
}

TEST_F(NetworkEnterTest, AnEmptyOtherSlotIsSkipped) {
    plant();
    write_u32(node(N) + NET_LINKS + 4 * 2, 0);  // slot 2 empty
    write_i32(node(N) + NET_SELECTED, 1);
    network_command.set(NETWORK_ENTER);
    call_lifted(0x42A5BF, {.eax = node(N)});
    EXPECT_EQ(read_u8(node(slot_node(1)) + NET_FLAGS) & NET_CURRENT, NET_CURRENT);
    EXPECT_EQ(read_u32(node(deployed_below(0)) + NET_PATH_RATE), RETRACT);
    EXPECT_EQ(read_u32(node(deployed_below(2)) + NET_PATH_RATE), UNTOUCHED);  // no longer reachable
    EXPECT_EQ(read_u32(node(slot_node(2)) + NET_PATH_RATE), UNTOUCHED);
    EXPECT_EQ(read_u8(node(closed_below(1)) + NET_FLAGS), NET_DEPLOYED);
}
