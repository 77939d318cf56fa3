// The scene memory's start-up: the capacities, the data path (cut at the
// buffer), the block from the guest heap or the fatal box without it; the
// neighbour aim's window and hand-back; the empty routine.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/app/tests/app_fixture.h"
#include "game/crt/crt.h"
#include "game/engine3d/engine3d.h"
#include "game/loading/loading.h"
#include "game/system/system_globals.h"
#include "game/world/world.h"
#include "tests/stand_ins.h"

namespace {

// Drives two guest routines with spies in place of their callees: the scene memory's start at
// 0x421345 and the neighbour aim at 0x4213F6. The start's tests follow the data path into the
// format call and the allocated block into scene_init, then read the globals left behind. The
// aim's tests plant a bearing and look at the camera command that comes out. Both fixtures log
// into the shared `calls`, which outlives a test, so each SetUp clears it. A call's place in the
// guest code is known from the return address a spy finds on top of the stack.
inline constexpr uint32_t INSTALL_FLAG = 0x4A0134, INSTALL_PATH = 0x4A0030, DISC_PATH = 0x49FF2C;
inline constexpr uint32_t PATH_FORMAT = 0x4C479D;

// The registers and return address of one spied call; `block` is filled by the camera spy and left
// empty by the others.
struct Call {
    uint32_t eax, edx, ebx, return_va;
    std::vector<uint32_t> block;
};
std::vector<Call> calls;  // scene_init, inventory_reset, camera commands in order
std::vector<std::string> order;

// Logs first, while esp still points at the return address, then runs the real routine. That
// routine sets up the arena that the first test examines, and it returns to the caller itself, so
// there is no stand_in_return here.
void spy_scene_init() {
    GuestContext& g = guest();
    calls.push_back({g.eax, g.edx, g.ebx, read_u32(g.esp), {}});
    order.push_back("scene_init");
    sub_004568A4();
}
// Logged and skipped: its place after scene_init is what the tests need, not its effect.
void spy_inventory_reset() {
    GuestContext& g = guest();
    calls.push_back({g.eax, g.edx, g.ebx, read_u32(g.esp), {}});
    order.push_back("inventory_reset");
    stand_in_return();
}

class SceneMemory : public AppTest {
  protected:
    void SetUp() override {
        AppTest::SetUp();
        calls.clear();
        order.clear();
        put_guest_string(INSTALL_PATH, "C:\\GAMES\\MORVANE\\");
        put_guest_string(DISC_PATH, "D:\\");
        put_guest_string(PATH_FORMAT, "%sDATA3D\\");
        write_u32(INSTALL_FLAG, 1);
        // Start values that differ from the expected 1024, 256 and 7850000, so a store the routine
        // left out would show.
        file_slot_capacity.set(7);
        material_capacity.set(9);
        scene_memory_size.set(3);
    }
    // Gives every register a value of its own, so a register lost or swapped by the routine is
    // noticed. eax is exempt because it carries the answer.
    GuestCall start() {
        const GuestCall c{.eax = 0xA, .edx = 0xD, .ebx = 0xB, .ecx = 0xC, .esi = 0x51, .edi = 0xD1, .ebp = 0xEB};
        const GuestCall r = call_lifted(0x421345, c);
        expect_registers_kept(c, r, KEEP_ALL_BUT_EAX);
        EXPECT_EQ(r.esp, r.call_esp);
        return r;
    }
    // As fixture members these are built before SetUp and last for the whole test; a test that
    // needs other behaviour puts a local StandIn over them.
    const StandIn init_{scene_init, spy_scene_init};
    const StandIn reset_{inventory_reset, spy_inventory_reset};
};

TEST_F(SceneMemory, FixesTheCapacitiesAndPathAndInitialisesTheLibraryInItsBlock) {
    // The flag picks the prefix: 1 takes INSTALL_PATH and 0 takes DISC_PATH, and the format adds
    // the same folder to either.
    for (const uint32_t install : {1u, 0u}) {
        calls.clear();
        write_u32(INSTALL_FLAG, install);
        EXPECT_EQ(start().eax, 1u);
        EXPECT_EQ(file_slot_capacity.get(), 1024u);
        EXPECT_EQ(material_capacity.get(), 256u);
        EXPECT_EQ(scene_memory_size.get(), 7850000u);
        EXPECT_EQ(guest_string(ENGINE_DATA_PATH), install ? "C:\\GAMES\\MORVANE\\DATA3D\\" : "D:\\DATA3D\\");
        const uint32_t block = scene_memory_block.get();
        // Fatal if 0, because the reads below use the block as their base address.
        ASSERT_NE(block, 0u);
        ASSERT_EQ(calls.size(), 2u);
        EXPECT_EQ(calls[0].eax, block);
        EXPECT_EQ(calls[0].edx, 7850000u);
        // The two return addresses are five bytes apart, the length of one near call, so
        // inventory_reset is called directly after scene_init.
        EXPECT_EQ(calls[0].return_va, 0x4213BAu);
        EXPECT_EQ(calls[1].return_va, 0x4213BFu);
        EXPECT_EQ(order, (std::vector<std::string>{"scene_init", "inventory_reset"}));
        // scene_init made the block the arena: the file-slot table of 1024
        // at its start, free behind file 0's slot, the arena's full size.
        EXPECT_EQ(scene_arena_base.get(), block);
        EXPECT_EQ(arena_size.get(), 7850000u);
        EXPECT_EQ(arena_end.get(), block + 7850000u);
        // The table has four-byte entries: block + 4 is entry 1, and block + 4092 is entry 1023,
        // the last of the 1024.
        EXPECT_EQ(read_u32(block + 4), 0xFFFFFFFFu);
        EXPECT_EQ(read_u32(block + 4 * 1023), 0xFFFFFFFFu);
        // Cleared at the end of the pass; otherwise the second pass would compare four names with
        // two.
        order.clear();
    }
    EXPECT_TRUE(app_fake.boxes.empty());
}

TEST_F(SceneMemory, TheCallsReturnWhereTheGuestCodeDoes) {
    const StackChecks checks;
    struct Seen {
        uint32_t return_va, a, b, c;
    };
    static std::vector<Seen> seen;
    seen.clear();
    const StandIn path{get_data_path, [] {
                           seen.push_back({read_u32(guest().esp), 0, 0, 0});
                           // Answers a known address, so that finding DISC_PATH among the format
                           // call's arguments proves the result was handed on.
                           guest().eax = DISC_PATH;
                           stand_in_return();
                       }};
    const StandIn print{crt_sprintf, [] {
                            const uint32_t sp = guest().esp;
                            // The arguments lie above the return address: buffer at +4, format at
                            // +8, path at +12. They stay on the stack for the caller to remove, so
                            // stand_in_return takes no byte count.
                            seen.push_back({read_u32(sp), read_u32(sp + 4), read_u32(sp + 8), read_u32(sp + 12)});
                            put_guest_string(read_u32(sp + 4), "X");
                            stand_in_return();
                        }};
    const StandIn zeroed{crt_calloc, [] {
                             // Count and size arrive in eax and edx, here 1 and 7850000.
                             seen.push_back({read_u32(guest().esp), guest().eax, guest().edx, 0});
                             guest().eax = TEST_SCRATCH + 0x40000;
                             stand_in_return();
                         }};
    // Covers the fixture's spy, so the made-up block address is stored but never initialised as an
    // arena.
    const StandIn init{scene_init, [] { stand_in_return(); }};
    start();
    ASSERT_EQ(checks.seen().size(), 1u);
    EXPECT_EQ(checks.seen()[0].frame, 0x2Cu);
    // Seven bytes past the entry at 0x421345: a two-byte push of the frame size and a five-byte
    // call.
    EXPECT_EQ(checks.seen()[0].return_va, 0x42134Cu);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].return_va, 0x421376u);
    EXPECT_EQ(seen[1].return_va, 0x421388u);
    EXPECT_EQ(seen[1].a, ENGINE_DATA_PATH);
    EXPECT_EQ(seen[1].b, PATH_FORMAT);
    EXPECT_EQ(seen[1].c, DISC_PATH);
    EXPECT_EQ(seen[2].return_va, 0x4213A5u);
    EXPECT_EQ(seen[2].a, 1u);
    EXPECT_EQ(seen[2].b, 7850000u);
    EXPECT_EQ(scene_memory_block.get(), TEST_SCRATCH + 0x40000);
}

// A path that would run past the 256-byte buffer is cut at 255 characters;
// the material count behind the buffer keeps its value.
TEST_F(SceneMemory, ALongPathIsCutAtTheBuffer) {
    // A marker in the word behind the buffer; a path written too far would change it.
    material_entry_count.set(0x5A5A5A5A);
    for (const uint32_t length : {246u, 247u, 300u}) {  // 246 + 9 = 255 fits
        put_guest_string(INSTALL_PATH, std::string(length, 'p'));
        start();
        // The folder adds seven characters, so the three paths come to 253, 254 and 307. Only the
        // last is cut, to 255 characters and the terminator.
        const std::string want = (std::string(length, 'p') + "DATA3D\\").substr(0, 255);
        EXPECT_EQ(guest_string(ENGINE_DATA_PATH), want) << length;
        EXPECT_EQ(material_entry_count.get(), 0x5A5A5A5Au) << length;
    }
}

// Without the block the start ends with the box and exit code 999, and
// scene_init never sees a block of 0.
TEST_F(SceneMemory, ABlockTheHeapCannotGiveEndsTheGame) {
    // Makes the allocation fail, so the routine has to take its error branch.
    exhaust_heap();
    // The box and the exit are recorded by app_fake rather than carried out, so control comes back
    // here with the usual answer of 1.
    EXPECT_EQ(start().eax, 1u);
    EXPECT_EQ(scene_memory_block.get(), 0u);
    EXPECT_TRUE(calls.empty());
    ASSERT_EQ(app_fake.boxes.size(), 1u);
    EXPECT_EQ(app_fake.boxes[0], "Not enough memory for the 3D scene (7850000 bytes).");
    EXPECT_EQ(app_fake.exits, std::vector<uint32_t>{999});
}

// --- the neighbour aim --------------------------------------------------------------
inline constexpr uint32_t OBJECT = 0x4FBA78, FIRST = 0x4FBD48, SECOND = 0x4FC018;

double planted_bearing;
// Writes the planted bearing through the pointer at +20 and then removes 20 bytes of arguments,
// which this callee must do itself.
void fake_bearing() {
    const uint32_t sp = guest().esp;
    calls.push_back({guest().eax, 0, 0, read_u32(sp), {}});
    write_f64(read_u32(sp + 20), planted_bearing);
    stand_in_return(20);
}
// Copies the three words of the block at the time of the call, since a later aim may write the
// same block again. The command code is the low byte of eax.
void spy_camera_command() {
    GuestContext& g = guest();
    calls.push_back({g.eax & 0xFF, g.edx, g.ebx, read_u32(g.esp),
                     {read_u32(NEIGHBOUR_CAMERA_BLOCK), read_u32(NEIGHBOUR_CAMERA_BLOCK + 4),
                      read_u32(NEIGHBOUR_CAMERA_BLOCK + 8)}});
    stand_in_return();
}

class NeighbourAim : public AppTest {
  protected:
    void SetUp() override {
        AppTest::SetUp();
        calls.clear();
        // Bounds of unequal size, so that a swapped sign or bound would not pass unnoticed.
        neighbour_bearing_low.set(-0.6);
        neighbour_bearing_high.set(0.9);
        write_f64(FIRST + OBJ_POSITION_X, 12.3);
        write_f64(FIRST + OBJ_POSITION_Z, -4.7);
        write_u32(OBJECT + OBJ_OTHER_SIDE_LIST, FIRST);
        write_u32(OBJECT + OBJ_SAME_SIDE_LIST, SECOND);
        // A non-zero third word, so the 0 expected in the posted block must have been written by
        // the routine.
        write_u32(NEIGHBOUR_CAMERA_BLOCK + 8, 0x77);
        neighbour_camera_active.set(0);
    }
    void aim(double bearing) {
        planted_bearing = bearing;
        const GuestCall c{.eax = OBJECT, .edx = 0xD, .ebx = 0xB, .ecx = 0xC, .esi = 0x51, .edi = 0xD1, .ebp = 0xEB};
        const GuestCall r = call_lifted(0x4213F6, c);
        expect_registers_kept(c, r, KEEP_ALL_BUT_EAX);
        EXPECT_EQ(r.esp, r.call_esp);
    }
    // The camera command codes in order; bearing calls are dropped by their return address,
    // 0x4214BB.
    std::vector<uint32_t> codes() const {
        std::vector<uint32_t> out;
        for (const Call& k : calls)
            if (k.return_va != 0x4214BB) out.push_back(k.eax);
        return out;
    }
    const StandIn bearing_{object_bearing_to_point, fake_bearing};
    const StandIn camera_{post_camera_command, spy_camera_command};
};

TEST_F(NeighbourAim, AimsWhileInsideTheWindowAndHandsBackOnce) {
    write_u32(OBJECT + OBJ_OTHER_SIDE_COUNT, 1);
    // 0.3 lies between -0.6 and 0.9, so the bearing call is followed by command 0x2D and the
    // active flag goes to 1.
    aim(0.3);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].eax, OBJECT);
    EXPECT_EQ(calls[0].return_va, 0x4214BBu);
    EXPECT_EQ(calls[1].eax, 0x2Du);
    EXPECT_EQ(calls[1].edx, NEIGHBOUR_CAMERA_BLOCK);
    EXPECT_EQ(calls[1].ebx, 0u);
    EXPECT_EQ(calls[1].return_va, 0x421504u);
    EXPECT_EQ(calls[1].block, (std::vector<uint32_t>{OBJECT, FIRST, 0}));
    EXPECT_EQ(neighbour_camera_active.get(), 1u);
    aim(-0.5);  // again inside: a second aim
    // At either bound the neighbour is outside: one hand-back, then nothing.
    aim(0.9);
    aim(-0.6);
    EXPECT_EQ(codes(), (std::vector<uint32_t>{0x2D, 0x2D, 0x2B}));
    // The last aim logged its bearing call and no command, so the hand-back 0x2B is the entry
    // before the last.
    EXPECT_EQ(calls[calls.size() - 2].return_va, 0x421527u);
    EXPECT_EQ(calls[calls.size() - 2].edx, 0u);
    EXPECT_EQ(neighbour_camera_active.get(), 0u);
}

TEST_F(NeighbourAim, TheFirstListWinsAndNoNeighbourChangesNothing) {
    static uint32_t bearing_x_object;
    // Covers the fixture's fake and answers 0.1 whatever value aim is given. It logs nothing, so
    // `calls` holds camera commands alone in this test.
    const StandIn bearing{object_bearing_to_point, [] {
                              const uint32_t sp = guest().esp;
                              // x 12.3 is the first list's entry; the second's has 0.
                              bearing_x_object = read_f64(sp + 4) == 12.3 ? FIRST : SECOND;
                              write_f64(read_u32(sp + 20), 0.1);
                              stand_in_return(20);
                          }};
    write_u32(OBJECT + OBJ_OTHER_SIDE_COUNT, 2);
    // Both lists have entries, yet the first entry of the other-side list is the one aimed at.
    write_u32(OBJECT + OBJ_SAME_SIDE_COUNT, 3);
    aim(0.1);
    EXPECT_EQ(bearing_x_object, FIRST);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].block[1], FIRST);
    // Only the second list: its entry.
    write_u32(OBJECT + OBJ_OTHER_SIDE_COUNT, 0);
    aim(0.1);
    EXPECT_EQ(bearing_x_object, SECOND);
    EXPECT_EQ(calls.back().block[1], SECOND);
    // Both counts 0, or a 0 entry: no call, the flag stays 1.
    calls.clear();
    write_u32(OBJECT + OBJ_SAME_SIDE_COUNT, 0);
    aim(5.0);
    // A count of 1 with a zero entry is treated like an empty list: no command is posted and the
    // camera is not handed back.
    write_u32(OBJECT + OBJ_SAME_SIDE_COUNT, 1);
    write_u32(OBJECT + OBJ_SAME_SIDE_LIST, 0);
    aim(5.0);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(neighbour_camera_active.get(), 1u);
}

TEST_F(NeighbourAim, TheEmptyRoutineKeepsEveryRegister) {
    const StackChecks checks;
    const GuestCall c{.eax = 0xA, .edx = 0xD, .ebx = 0xB, .ecx = 0xC, .esi = 0x51, .edi = 0xD1, .ebp = 0xEB};
    const GuestCall r = call_lifted(0x4213D2, c);
    // eax is included here, unlike in the other runs: the routine does nothing beyond its stack
    // check.
    expect_registers_kept(c, r, KEEP_ALL);
    EXPECT_EQ(r.eax, 0xAu);
    EXPECT_EQ(r.esp, r.call_esp);
    ASSERT_EQ(checks.seen().size(), 1u);
    EXPECT_EQ(checks.seen()[0].frame, 0x24u);
}

}  // namespace
