/*
 * Prepares guest memory for each palette test and gives the tests short ways to fill it. The
 * set-up commits the pages first, because the globals and records written after it lie in them,
 * then points the guest at the material table and the Project record in the scratch area and
 * clears the actors' flags. Tests add materials and run the guest's own add routine through the
 * helpers, while record_tint_call collects calls in a list that is emptied before and after each
 * test.
 */
#include "game/draw2d/palette/tests/palette_fixture.h"

#include "game/engine3d/engine3d.h"
#include "tests/stand_ins.h"

std::vector<TintCall> tint_calls;

void record_tint_call() {
    GuestContext& g = guest();
    tint_calls.push_back({static_cast<int32_t>(read_u32(g.esp + 4)), static_cast<int32_t>(read_u32(g.esp + 8)),
                          static_cast<int32_t>(read_u32(g.esp + 12)), read_u32(g.esp + 16), read_u32(g.esp + 20)});
    stand_in_return();
}

void PaletteTest::SetUp() {
    GuestTest::SetUp();
    scratch();
    // The image's data: code-side texts, globals, constants, objects, the
    // actor table and the scene arena's globals.
    commit(0x42D000, 0x1000);
    commit(0x49D000, 0xE000);
    commit(0x4C4000, 0x2000);
    commit(0x4FB000, 0x7000);
    commit(0x5DF000, 0x7000);
    commit(0x615000, 0x12000);
    commit(0x661000, 0x1000);
    tint_calls.clear();
    scene_arena_base.set(MATERIALS);
    file_slot_capacity.set(0);
    material_entry_count.set(0);
    current_project.set(PROJECT);
    for (uint32_t i = 0; i < PALETTE_ACTOR_COUNT; ++i) write_u32(palette_actor(i) + PA_FLAGS, 0);
}

void PaletteTest::TearDown() {
    tint_calls.clear();
    GuestTest::TearDown();
}

void PaletteTest::add_material(const std::string& name, uint32_t value) {
    // The index comes from the host's own counter, which must keep step with the guest's entry
    // count set below.
    const uint32_t entry = MATERIALS + MATERIAL_ENTRY_BYTES * material_count++;
    write_u32(entry + MAT_USE_COUNT, 1);
    write_u32(entry + MAT_VALUE, value);
    put_guest_string(entry + MAT_NAME, name);
    material_entry_count.set(material_count);
}

uint32_t PaletteTest::add_actor(const std::string& name) {
    put_guest_string(TEXT, name);
    return call_lifted(0x42D96D, {.eax = TEXT}).eax;
}

void PaletteTest::set_active_objects(const std::vector<uint32_t>& objects) {
    for (uint32_t i = 0; i < objects.size(); ++i) write_u32(ACTIVE_OBJECT_LIST + 4 * i, objects[i]);
    active_object_count.set(static_cast<uint32_t>(objects.size()));
}
