// The light table, the node light lists and the camera transform.
#include <climits>

#include "game/engine3d/lights/tests/light_fixture.h"
#include "tests/stand_ins.h"

namespace {

// Inputs and outputs for the calls, clear of the fixture's node, faces and normals.
constexpr uint32_t POS = TEST_SCRATCH + 0x40000;
constexpr uint32_t ORIENT = POS + 0x20;
constexpr uint32_t OUT = POS + 0x100;
// The one handle that fake_node_from_handle resolves to a node.
constexpr uint32_t HANDLE = 0x10003;

// Wraps the guest calls with fixed register values, so each bind and unbind also checks which
// registers survive.
class LightTableTest : public LightTest {
  protected:
// The position and orientation come from POS and ORIENT, so a test that checks them must write
// them first. far and row go on the stack; esi, edi and ebp hold markers for the caller to check.
GuestCall add(uint32_t kind, int32_t near, int32_t far, int32_t row) {
    return call_lifted(0x477CB0, {.eax = POS, .edx = ORIENT, .ebx = kind, .ecx = static_cast<uint32_t>(near),
                                  .esi = 0x51, .edi = 0xD1, .ebp = 0xB9,
                                  .stack = {static_cast<uint32_t>(far), static_cast<uint32_t>(row)}});
}

// Only eax and edx may change; the small distinct values reveal any other register that does.
void bind(uint32_t slot, uint32_t handle = HANDLE) {
    const GuestCall r = call_lifted(0x477E14, {.eax = slot, .edx = handle, .ebx = 1, .ecx = 2, .esi = 3, .edi = 4, .ebp = 5});
    expect_registers_kept({.ebx = 1, .ecx = 2, .esi = 3, .edi = 4, .ebp = 5}, r, CHANGES_EAX | CHANGES_EDX);
}
void unbind(uint32_t slot, uint32_t handle = HANDLE) {
    const GuestCall r = call_lifted(0x477E3C, {.eax = slot, .edx = handle, .ebx = 1, .ecx = 2, .esi = 3, .edi = 4, .ebp = 5});
    expect_registers_kept({.ebx = 1, .ecx = 2, .esi = 3, .edi = 4, .ebp = 5}, r, CHANGES_EAX | CHANGES_EDX);
}
};

TEST_F(LightTableTest, AddTakesTheLowestFreeSlot) {
    put_vec(POS, {100, -200, 300});
    // Nine different values, so an element copied to the wrong place shows.
    for (uint32_t i = 0; i < 9; ++i) write_i32(ORIENT + 4 * i, static_cast<int32_t>(i + 1));
    const GuestCall r = add(1, 0, 1000, 33);
    EXPECT_EQ(r.eax, 0u);
    EXPECT_EQ(light_count.get(), 1);
    // The routine pops its two stack arguments itself, 8 bytes.
    EXPECT_EQ(r.esp, r.call_esp + 8);
    expect_registers_kept({.esi = 0x51, .edi = 0xD1, .ebp = 0xB9}, r,
                          CHANGES_EAX | CHANGES_EDX | CHANGES_EBX | CHANGES_ECX);
    const uint32_t rec = light_record(0);
    EXPECT_EQ(read_u32(rec + LIGHT_KIND), 1u);
    EXPECT_EQ(vec(rec + LIGHT_POSITION), (V3{100, -200, 300}));
    for (uint32_t i = 0; i < 9; ++i) EXPECT_EQ(read_i32(rec + LIGHT_ORIENTATION + 4 * i), static_cast<int32_t>(i + 1));
    EXPECT_EQ(read_i32(rec + LIGHT_NEAR_DISTANCE), 0);
    EXPECT_EQ(read_i32(rec + LIGHT_FAR_DISTANCE), 1000);
    // Row 33 is stored as its remainder by 32.
    EXPECT_EQ(read_i32(rec + LIGHT_ROW), 1);

    // Slots 0, 1, 2, then 1 removed: the next light takes 1; the reused
    // slot keeps the former light's camera-space values.
    EXPECT_EQ(add(2, 1, 2, 3).eax, 1u);
    EXPECT_EQ(add(1, 1, 2, 3).eax, 2u);
    // Written while slot 1 is live, so the value must survive both the removal and the next add.
    put_vec(light_record(1) + LIGHT_CAMERA_POSITION, {7, 8, 9});
    call_lifted(0x477D78, {.eax = 1});
    // The count is the number of live lights, not the highest slot plus one: it drops to 2
    // although slot 2 is still in use.
    EXPECT_EQ(light_count.get(), 2);
    EXPECT_EQ(read_u32(light_record(1) + LIGHT_KIND), 0u);
    EXPECT_EQ(add(1, 5, 6, 7).eax, 1u);
    EXPECT_EQ(light_count.get(), 3);
    EXPECT_EQ(vec(light_record(1) + LIGHT_CAMERA_POSITION), (V3{7, 8, 9}));
}

TEST_F(LightTableTest, AddRefusesAFullTableAndOneWithNoFreeSlot) {
    for (uint32_t s = 0; s < LIGHT_SLOTS; ++s) write_u32(light_record(s) + LIGHT_KIND, 1);
    // A zero here looks like a free slot, so a search running past slot 99 would take it.
    write_u32(light_record(LIGHT_SLOTS), 0);  // the globals after the table
    // With 100 the count itself says full. With 50 it disagrees with the records, so the refusal
    // has to come from finding no free slot.
    for (int32_t count : {100, 50}) {
        light_count.set(count);
        const GuestCall r = add(1, 0, 1000, 31);
        EXPECT_EQ(r.eax, NO_LIGHT) << count;
        // The stack arguments are popped on refusal too.
        EXPECT_EQ(r.esp, r.call_esp + 8) << count;
        EXPECT_EQ(light_count.get(), count);
        EXPECT_EQ(read_u32(light_record(LIGHT_SLOTS)), 0u) << "nothing past slot 99";
        // The last slot must not be overwritten either: its far distance stays 0 rather than the
        // 1000 passed in.
        EXPECT_EQ(read_i32(light_record(99) + LIGHT_FAR_DISTANCE), 0);
    }
}

// Checks set_light_row and add_light against the same cases. The remainder takes the sign of the
// given row, so -33 stores -1 rather than 31.
TEST_F(LightTableTest, RowIsTheSignedRemainderBy32) {
    const struct {
        int32_t given, stored;
    } cases[] = {{31, 31}, {32, 0}, {33, 1}, {63, 31}, {-1, -1}, {-31, -31}, {-32, 0},
                 {-33, -1}, {INT_MAX, 31}, {INT_MIN, 0}};
    for (const auto& c : cases) {
        const GuestCall r = call_lifted(0x477DE8, {.eax = 4, .edx = static_cast<uint32_t>(c.given), .ebx = 1, .ecx = 2});
        EXPECT_EQ(read_i32(light_record(4) + LIGHT_ROW), c.stored) << c.given;
        expect_registers_kept({.eax = 4, .ebx = 1, .ecx = 2}, r, CHANGES_EAX | CHANGES_EDX);
        call_lifted(0x477CB0, {.eax = POS, .edx = ORIENT, .ebx = 1, .stack = {0, static_cast<uint32_t>(c.given)}});
        EXPECT_EQ(read_i32(light_record(0) + LIGHT_ROW), c.stored) << "add_light " << c.given;
        // Frees slot 0 again, so the next case's add_light lands there, where the check reads.
        call_lifted(0x477D78, {.eax = 0});
    }
}

TEST_F(LightTableTest, SetAndGetCopyTheSlotsFields) {
    put_vec(POS, {1, 2, 3});
    for (uint32_t i = 0; i < 9; ++i) write_i32(ORIENT + 4 * i, 10 + static_cast<int32_t>(i));
    call_lifted(0x477DA0, {.eax = 7, .edx = POS});
    call_lifted(0x477DC4, {.eax = 7, .edx = ORIENT});
    EXPECT_EQ(vec(light_record(7) + LIGHT_POSITION), (V3{1, 2, 3}));
    // Offset 32 is the ninth element, 10 + 8 = 18, which shows that the copy reaches the matrix's
    // end.
    EXPECT_EQ(read_i32(light_record(7) + LIGHT_ORIENTATION + 32), 18);
    call_lifted(0x477E98, {.eax = 7, .edx = OUT});
    // 0x10 past OUT leaves the 12-byte position intact for the check below.
    call_lifted(0x477EBC, {.eax = 7, .edx = OUT + 0x10});
    EXPECT_EQ(vec(OUT), (V3{1, 2, 3}));
    EXPECT_EQ(read_i32(OUT + 0x10 + 32), 18);
    EXPECT_EQ(read_u32(light_record(7) + LIGHT_KIND), 0u) << "a free slot is edited like a live one";
}

TEST_F(LightTableTest, SlotsOutsideTheTableAreIgnored) {
    light_count.set(3);
    // Guard word directly behind slot 99, where a write to slot 100 would begin.
    write_u32(light_record(LIGHT_SLOTS), 0x5A5A5A5A);
    // Markers that a getter would overwrite if it accepted one of these slots.
    put_vec(OUT, {-1, -1, -1});
    // 100 is the first slot past the end; the other two are negative as signed numbers, so a
    // signed upper bound alone would let them through.
    for (uint32_t slot : {100u, 0xFFFFFFFFu, 0x80000000u}) {
        call_lifted(0x477D78, {.eax = slot});
        call_lifted(0x477DA0, {.eax = slot, .edx = POS});
        call_lifted(0x477DC4, {.eax = slot, .edx = ORIENT});
        call_lifted(0x477DE8, {.eax = slot, .edx = 5});
        call_lifted(0x477E98, {.eax = slot, .edx = OUT});
        call_lifted(0x477EBC, {.eax = slot, .edx = OUT});
    }
    EXPECT_EQ(light_count.get(), 3);
    EXPECT_EQ(read_u32(light_record(LIGHT_SLOTS)), 0x5A5A5A5Au);
    EXPECT_EQ(vec(OUT), (V3{-1, -1, -1}));
}

// --- node lists -----------------------------------------------------------------------


void fake_node_from_handle() {
    // Takes the handle in eax and returns the node there, or 0 for any other handle, as a guest
    // routine would.
    GuestContext& g = guest();
    g.eax = g.eax == HANDLE ? LIT_NODE : 0;
    stand_in_return();
}

// Reads only as many entries as the count says, so bytes left behind it do not appear.
std::vector<uint32_t> list() {
    std::vector<uint32_t> v;
    for (int32_t i = 0; i < read_i32(LIT_NODE + NODE_LIGHT_COUNT); ++i) v.push_back(read_u8(LIT_NODE + NODE_LIGHTS + i));
    return v;
}

TEST_F(LightTableTest, NodeListsBindAndUnbind) {
    // bind and unbind pass a handle, which this replacement turns into the fixture's node.
    const StandIn s(node_from_handle, fake_node_from_handle);
    make_node({});
    for (uint32_t l : {3u, 5u, 7u}) bind(l);
    EXPECT_EQ(list(), (std::vector<uint32_t>{3, 5, 7}));
    unbind(7);
    EXPECT_EQ(list(), (std::vector<uint32_t>{3, 5}));
    EXPECT_EQ(read_u8(LIT_NODE + NODE_LIGHTS + 2), 7u) << "the byte stays behind the count";
    bind(7);
    unbind(3);
    // The last entry fills the gap: removing 3 from {3, 5, 7} moves 7 to the front, so the order
    // is not kept.
    EXPECT_EQ(list(), (std::vector<uint32_t>{7, 5}));
    unbind(9);    // not in the list
    // 263 has the low byte 7, but it must not remove light 7.
    unbind(256 + 7);  // entries are single bytes
    EXPECT_EQ(list(), (std::vector<uint32_t>{7, 5}));
    // A light may be listed twice: this makes {7, 5, 5}, and the unbind below takes out one 5.
    bind(5);
    unbind(5);
    EXPECT_EQ(list(), (std::vector<uint32_t>{7, 5})) << "only the first 5 goes";
    // Six more lights bring the list from two to its capacity of eight.
    for (uint32_t l = 10; l < 16; ++l) bind(l);
    EXPECT_EQ(list().size(), 8u);
    bind(99);
    EXPECT_EQ(list(), (std::vector<uint32_t>{7, 5, 10, 11, 12, 13, 14, 15})) << "a ninth is refused";
    bind(1, NO_NODE);  // no node: nothing happens
    // The replacement returns 0 for this handle, so light 7 stays listed.
    unbind(7, 0x20000);
    EXPECT_EQ(list().size(), 8u);
}

// --- camera transform ------------------------------------------------------------------

constexpr uint32_t ROOT = TEST_SCRATCH + 0x50000;

// Slots 0 and 1 are within the count, but only slot 1 has a kind that is transformed; the others
// must keep their markers.
TEST_F(LightTableTest, CameraTransformOfTheVisitedLights) {
    scene_root.set(ROOT);
    put_identity(ROOT + NODE_WORLD_ORIENTATION);
    put_vec(ROOT + NODE_WORLD_POSITION, {0, 0, -1000});  // a camera at (0, 0, 1000)
    for (uint32_t s = 0; s < 4; ++s) {
        write_u32(light_record(s) + LIGHT_KIND, s == 1 ? 0 : 1);
        put_vec(light_record(s) + LIGHT_POSITION, {0, 0, 1500});
        // One nonzero element is enough to follow the orientation through the transform.
        for (uint32_t i = 0; i < 9; ++i) write_i32(light_record(s) + LIGHT_ORIENTATION + 4 * i, i == 2 ? Q15_ONE : 0);
        // Marker values; a light that is skipped still holds them afterwards.
        put_vec(light_record(s) + LIGHT_CAMERA_POSITION, {-9, -9, -9});
    }
    write_u32(light_record(0) + LIGHT_KIND, 3);  // not transformed
    write_u32(light_record(1) + LIGHT_KIND, 2);
    light_count.set(2);  // slot 2 lies beyond the count: it keeps its values
    const GuestCall c{.edx = 3, .ebx = 1, .ecx = 2, .esi = 4, .edi = 5, .ebp = 6};
    const GuestCall r = call_lifted(0x477EE0, c);
    expect_registers_kept(c, r, CHANGES_EAX);
    EXPECT_EQ(vec(light_record(0) + LIGHT_CAMERA_POSITION), (V3{-9, -9, -9}));
    // The root's translation is added to the position: 1500 - 1000 = 500.
    EXPECT_EQ(vec(light_record(1) + LIGHT_CAMERA_POSITION), (V3{0, 0, 500}));
    // Offset 8 is element 2, the one set above; an identity root leaves it unchanged.
    EXPECT_EQ(read_i32(light_record(1) + LIGHT_CAMERA_ORIENTATION + 8), Q15_ONE);
    EXPECT_EQ(vec(light_record(2) + LIGHT_CAMERA_POSITION), (V3{-9, -9, -9}));

    // At identity with no translation, wrapping: 65536 x 0x8000 is 2^31.
    put_vec(ROOT + NODE_WORLD_POSITION, {0, 0, 0});
    put_vec(light_record(1) + LIGHT_POSITION, {100, -200, 65536});
    call_lifted(0x477EE0, {});
    // 2^31 wraps to -2^31, and the shift by 15 makes it -65536. The smaller coordinates come back
    // unchanged, as 100 x 0x8000 fits.
    EXPECT_EQ(vec(light_record(1) + LIGHT_CAMERA_POSITION), (V3{100, -200, -65536}));
    // With a count of zero no light is visited, so slot 1 keeps its new marker although it is
    // live.
    light_count.set(0);
    put_vec(light_record(1) + LIGHT_CAMERA_POSITION, {1, 1, 1});
    call_lifted(0x477EE0, {});
    EXPECT_EQ(vec(light_record(1) + LIGHT_CAMERA_POSITION), (V3{1, 1, 1}));
}

}  // namespace
