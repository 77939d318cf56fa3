// The fixture of the render group's tests: the image's pages committed, a
// small view surface planted, scene nodes built in scratch memory, a
// recording log for stand-ins and a test routine for indirect calls.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "game/render/render.h"
#include "tests/guest_fixture.h"
#include "tests/stand_ins.h"

// One call a stand-in or a test routine saw.
struct SeenCall {
    std::string who;
    uint32_t return_va;
    uint32_t eax, edx, ebx, ecx, esi;
    uint32_t pointer_a, pointer_b;  // the draw pointers at the call
    uint32_t arg0, arg1;            // [esp+4], [esp+8]
};
std::vector<SeenCall>& seen();
// Adds a row for the call now running (its return address on top).
void see(const char* who);

// node_from_handle's stand-in answers this node for FAKE_HANDLE, else 0.
inline constexpr uint32_t FAKE_HANDLE = 0x00030007;
extern uint32_t fake_handle_node;
void fake_node_from_handle();

class RenderTest : public GuestTest {
  protected:
    void SetUp() override;
    void TearDown() override;

    // A zeroed SceneNode of 0x100 bytes at the next free place.
    uint32_t node();
    // Links child under parent, after its last child.
    static void adopt(uint32_t parent, uint32_t child);
    // n zeroed bytes at the next free place.
    uint32_t block(uint32_t n);

    // The surface: W x H 16-bit pixels at SURFACE, cleared to 0.
    static constexpr int32_t W = 20, H = 10;
    static constexpr uint32_t SURFACE = TEST_SCRATCH;
    static uint16_t pixel(int32_t x, int32_t y) { return read_u16(SURFACE + 2 * (y * W + x)); }
    // Every non-zero pixel, as (x, y).
    static std::vector<std::pair<int32_t, int32_t>> lit();

    uint32_t next_free = TEST_SCRATCH + 0x10000;
};
