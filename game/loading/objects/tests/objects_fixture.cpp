/*
 * Gives the object tests a guest memory image and replaces the routines that object code calls
 * with fakes. Each fake reads its arguments from the guest registers or stack, adds a line of text
 * to one shared log and, where a result is needed, returns an answer the test has planted in that
 * log. SetUp starts a new log and installs the fakes before each test, and TearDown removes them.
 * Tests run a routine by its address through call, then compare the logged lines and their order.
 */
#include "game/loading/objects/tests/objects_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "game/collision/collision.h"
#include "game/engine3d/engine3d.h"
#include "game/loading/loading.h"
#include "game/loading/accessories/accessories.h"
#include "game/system/system_globals.h"
#include "game/world/world.h"
#include "runtime/cpu/lifted.h"

// Global because the fakes are plain functions with no context argument. It carries both the
// record of what happened and the answers to give, so planted answers must come after SetUp or
// after a test's own reset.
CallLog calls;

// Every block move reaches this hook first; the CPU still moves the block.
static int recording_block_copy(uint32_t site, uint32_t source, uint32_t destination, uint32_t count,
                                uint32_t size, int32_t direction) {
    calls.copies.push_back({site, source, count, size});
    return 0;
}
// The initializer runs once at program start, and the comma expression only supplies a value for
// the constant. The hook is not removed by TearDown, so it stays in place for the whole test
// program.
static const bool block_copy_hooked = (set_block_copy_hook(recording_block_copy), true);

namespace {

GuestContext& regs() { return guest(); }
void log(const std::string& e) { calls.events.push_back(e); }
// Upper case, with no prefix or padding, so expected lines must be written like "attach 30000 0".
std::string hex(uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "%X", v);
    return b;
}

// The name is read before eax is overwritten with the result. An unplanted name gives 0xFFFFFFFF,
// the failed-load answer; find is used because indexing the map would insert the name with handle
// 0.
void fake_load() {
    const std::string name = guest_string(regs().eax);
    log("load " + name);
    const auto it = calls.handles.find(name);
    regs().eax = it == calls.handles.end() ? 0xFFFFFFFF : it->second;
    stand_in_return();
}
void fake_archive_open() {
    log("archive " + guest_string(regs().eax));
    regs().eax = calls.archive_answer;
    stand_in_return();
}
void fake_stream_open() {
    log("stream " + guest_string(regs().eax));
    regs().eax = calls.stream_answer;
    stand_in_return();
}
void fake_close_if_no_entries() {
    log("close_if_no_entries");
    stand_in_return();
}
void fake_named_blocks() {
    log("named_blocks");
    stand_in_return();
}
void fake_release() {
    log("release");
    stand_in_return();
}
void fake_attach() {
    log("attach " + hex(regs().eax) + " " + hex(regs().edx));
    stand_in_return();
}
void fake_show() {
    log("show " + hex(regs().eax));
    stand_in_return();
}
// Successive clones get handles 0x10000 apart, so a test can tell them apart in the log.
void fake_clone() {
    log("clone " + hex(regs().eax));
    regs().eax = calls.next_clone;
    calls.next_clone += 0x10000;
    stand_in_return();
}
// Copies the word at 0x158 from the record in edx to the one in eax and reports success with 1.
void fake_share() {
    log("share");
    write_u32(regs().eax + 0x158, read_u32(regs().edx + 0x158));
    regs().eax = 1;
    stand_in_return();
}
void fake_model_set() {
    log("model_set " + guest_string(regs().edx));
    // Fills the same field as fake_share, but with a fixed 5 instead of another record's value.
    write_u32(regs().eax + 0x158, 5);
    stand_in_return();
}
void fake_apply_action() {
    log("action " + hex(regs().edx));
    stand_in_return();
}
void fake_update_animation() {
    log("update_animation " + hex(regs().eax));
    stand_in_return();
}
void fake_commit_animation() {
    log("commit_animation");
    stand_in_return();
}
void fake_add_mesh() {
    log("add_mesh " + hex(regs().eax));
    stand_in_return();
}
void fake_extra_mesh() {
    log("extra_mesh " + hex(regs().eax));
    stand_in_return();
}
void fake_particles() {
    log("particles " + hex(regs().eax));
    stand_in_return();
}
void fake_node_count() {
    log("node_count " + hex(regs().eax));
    regs().eax = static_cast<uint32_t>(calls.node_count);
    stand_in_return();
}
// The three factors are floats on the guest stack, just above the return address at esp. Nine
// significant digits are enough to identify an f32 exactly.
void fake_scale() {
    const uint32_t esp = regs().esp;
    char b[64];
    std::snprintf(b, sizeof b, "scale %X %.9g %.9g %.9g", regs().eax, read_f32(esp + 4), read_f32(esp + 8),
                  read_f32(esp + 12));
    log(b);
    // The callee removes its 12 bytes of arguments; without the count the caller's stack would be
    // left 12 bytes off.
    stand_in_return(12);
}
void fake_rules() {
    log("rules " + hex(regs().eax));
    stand_in_return();
}
void fake_mounts() {
    log("mounts " + hex(regs().eax));
    stand_in_return();
}
void fake_data_file() {
    log("data_file " + guest_string(regs().edx));
    stand_in_return();
}
// The message arrives in eax here, while fake_fatal_box takes its text and code from the stack.
// Both fakes return to the caller, so a test can inspect the log after an error that would end the
// game.
void fake_fatal_999() {
    calls.fatal_text = guest_string(regs().eax);
    calls.fatal_code = 999;
    log("fatal");
    stand_in_return();
}
void fake_fatal_box() {
    calls.fatal_text = guest_string(read_u32(regs().esp + 4));
    calls.fatal_code = read_u32(regs().esp + 8);
    log("fatal_box");
    stand_in_return();
}
void fake_position() {
    const uint32_t v = regs().edx;
    log("position " + hex(regs().eax) + " " + std::to_string(read_i32(v)) + " " + std::to_string(read_i32(v + 4)) +
        " " + std::to_string(read_i32(v + 8)));
    stand_in_return();
}
void fake_euler() {
    log("euler " + hex(regs().eax) + " " + hex(regs().edx) + " " + hex(regs().ebx));
    // Fills the nine matrix words with 0xA0 to 0xA8. fake_orientation logs the first word it is
    // given, so "A0" in its line shows that this matrix was passed on.
    for (uint32_t i = 0; i < 9; ++i) write_u32(regs().ecx + 4 * i, 0xA0 + i);
    stand_in_return();
}
void fake_orientation() {
    log("orientation " + hex(regs().eax) + " " + hex(read_u32(regs().edx)));
    stand_in_return();
}
void fake_rebuild() {
    log("rebuild");
    stand_in_return();
}
// Hands out the planted values from the front, one per call, then 0 once the list is empty.
void fake_rand() {
    uint32_t v = 0;
    if (!calls.rand_values.empty()) {
        v = calls.rand_values.front();
        calls.rand_values.erase(calls.rand_values.begin());
    }
    log("rand");
    regs().eax = v;
    stand_in_return();
}

}  // namespace

void ObjectTest::SetUp() {
    CrtTest::SetUp();
    // Commits guest addresses 0x400000 to 0x67FFFF. This has to come before the strings and
    // globals are written.
    commit(0x400000, 0x280000);
    calls = CallLog{};
    current_project.set(PROJECT);
    // A mismatch leaves SetUp at once, before any fake is installed. TearDown still runs and finds
    // an empty list.
    ASSERT_EQ(std::string(PATH_PREFIX).size(), OBJECT_PREFIX_CHARS);
    put_guest_string(CREATE_PATH_TEMPLATE, PATH_PREFIX);
    put_guest_string(ACTOR_PATH_TEMPLATE, PATH_PREFIX);
    put_guest_string(CREATE_FAILURE_TEMPLATE, "cannot create ");
    put_guest_string(ACTOR_FAILURE_TEMPLATE, "cannot load actor ");
    put_guest_string(ARCHIVE_PATH_FORMAT, "%s%s");
    put_guest_string(ARCHIVE_OPEN_FAILED_TEXT, "bad archive");
    put_guest_string(STREAM_OPEN_FAILED_TEXT, "bad stream");
    put_guest_string(MESH_MISSING_TEXT, "no collision mesh\n");
    put_guest_string(DISC_PATH, DATA_FOLDER);
    const std::pair<LiftedFn, LiftedFn> fakes[] = {
        {load_file_by_name, fake_load},
        {archive_open, fake_archive_open},
        {stream_archive_open, fake_stream_open},
        {archive_close_if_no_entries, fake_close_if_no_entries},
        {archive_load_named_blocks, fake_named_blocks},
        {archive_release, fake_release},
        {node_attach, fake_attach},
        {node_show, fake_show},
        {clone_model, fake_clone},
        {share_model_set, fake_share},
        {load_model_set, fake_model_set},
        {object_apply_action, fake_apply_action},
        {object_update_animation, fake_update_animation},
        {object_commit_animation, fake_commit_animation},
        {collision_add_mesh, fake_add_mesh},
        {set_extra_collision_mesh, fake_extra_mesh},
        {set_particle_anchor, fake_particles},
        {file_node_count, fake_node_count},
        {scale_model, fake_scale},
        {apply_actor_entries, fake_rules},
        {find_object_mount_nodes, fake_mounts},
        {load_object_data_file, fake_data_file},
        {fatal_error_999, fake_fatal_999},
        {fatal_error_box, fake_fatal_box},
        {node_set_position, fake_position},
        {euler_to_matrix, fake_euler},
        {node_set_orientation, fake_orientation},
        {rebuild_update_lists, fake_rebuild},
        {crt_rand, fake_rand},
    };
    // The fixture owns these pointers until TearDown. A test may put its own StandIn over one of
    // the same routines, as long as it goes out of scope before then.
    for (const auto& [callee, fake_fn] : fakes) stand_ins_.push_back(new StandIn(callee, fake_fn));
}

void ObjectTest::TearDown() {
    // Removed in the reverse of the order they were installed, and before the base fixture is torn
    // down.
    for (auto it = stand_ins_.rbegin(); it != stand_ins_.rend(); ++it) delete *it;
    stand_ins_.clear();
    CrtTest::TearDown();
}

GuestCall ObjectTest::call(uint32_t va, uint32_t eax, uint32_t edx, uint32_t ebx, uint32_t ecx) {
    // The registers without a parameter get recognisable patterns, so a routine that fails to
    // restore one is caught. Only eax may change.
    const GuestCall c{.eax = eax, .edx = edx, .ebx = ebx, .ecx = ecx, .esi = 0x51515151, .edi = 0xD1D1D1D1,
                      .ebp = 0xB9B9B9B9};
    const GuestCall r = call_lifted(va, c);
    expect_registers_kept(c, r, CHANGES_EAX);
    // The stack pointer must be back where it was at the call, which catches a wrong count of
    // removed argument bytes.
    EXPECT_EQ(r.esp, r.call_esp);
    return r;
}

bool ObjectTest::logged(const std::string& event) const { return position(event) >= 0; }

// Gives the index of the first exact match, or -1 if there is none. Indexes can be compared to
// check order, but a repeated event is seen only at its first place.
int ObjectTest::position(const std::string& event) const {
    const auto it = std::find(calls.events.begin(), calls.events.end(), event);
    return it == calls.events.end() ? -1 : static_cast<int>(it - calls.events.begin());
}
