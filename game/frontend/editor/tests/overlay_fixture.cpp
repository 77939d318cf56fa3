#include "game/frontend/editor/tests/overlay_fixture.h"

std::vector<EditorCall>& editor_calls() {
    static std::vector<EditorCall> calls;
    return calls;
}

std::vector<std::string> editor_call_names() {
    std::vector<std::string> out;
    for (const EditorCall& c : editor_calls()) out.push_back(c.what);
    return out;
}

void record_call(const char* what, uint32_t n_args, uint32_t seen) {
    const GuestContext& g = guest();
    EditorCall c{what, g.eax, g.edx, g.ebx, g.ecx, {}, read_u32(g.esp), seen};
    for (uint32_t i = 0; i < n_args; ++i) c.args.push_back(read_u32(g.esp + 4 + 4 * i));
    editor_calls().push_back(c);
}

void OverlayTest::SetUp() {
    GuestTest::SetUp();
    editor_calls().clear();
    commit(0x440000, 0x10000);   // the hot-key tables
    commit(0x490000, 0x20000);   // globals of the image: flags, menu, timings
    commit(0x4C0000, 0x20000);   // texts, constants, the clamp table
    commit(0x4F0000, 0x10000);   // the game objects
    commit(0x5E0000, 0x10000);   // the draw target
    commit(0x620000, 0x10000);   // key code, palette offsets, block tables
    commit(0x650000, 0x20000);   // edit buffers, the project buffer, editor globals
}

void OverlayTest::TearDown() {
    stand_ins_.clear();
    GuestTest::TearDown();
}

