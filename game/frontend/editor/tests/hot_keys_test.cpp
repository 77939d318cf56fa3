// editor_hot_keys: the image's switch read from guest memory.
#include "game/app/app_globals.h"
#include "game/frontend/editor/editor_entries.h"
#include "game/frontend/editor/tests/overlay_fixture.h"

namespace {

// The case bodies in the Part's order; value index k takes target 29 - k.
constexpr uint32_t BODIES[29] = {0x44C2D2, 0x44C2E1, 0x44C2F0, 0x44C2FF, 0x44C30E, 0x44C31D, 0x44C32C, 0x44C33B,
                                 0x44C34A, 0x44C359, 0x44C368, 0x44C377, 0x44C386, 0x44C395, 0x44C3A4, 0x44C3B3,
                                 0x44C3C2, 0x44C3D1, 0x44C3DD, 0x44C3E9, 0x44C3F5, 0x44C401, 0x44C408, 0x44C40F,
                                 0x44C416, 0x44C41D, 0x44C424, 0x44C42B, 0x44C432};
constexpr uint32_t FLAGS[21] = {0x4A46B8, 0x4A46BC, 0x4A46C0, 0x4A471C, 0x4A46C8, 0x4A46CC, 0x4A46D0,
                                0x4A4718, 0x4A4714, 0x4A46EC, 0x4A46F0, 0x4A46F4, 0x4A470C, 0x4A46FC,
                                0x4A4700, 0x4A4704, 0x4A4734, 0x4A4738, 0x4A46D8, 0x4A46DC, 0x4A46E0};
const char* const ROUTINES[8] = {"backup_project",  "restore_project",  "backup_entry192",  "restore_entry192",
                                 "backup_entry256", "restore_entry256", "backup_entry128", "restore_entry128"};
constexpr uint32_t EXIT = 0x44C437;

// Planted values: index 0 is key 0x21, index 28 key 0xF5; 0xFF and 0xD5 sit
// where only a missing bound test would find them.
uint8_t value(uint32_t k) { return k == 0 ? 0x00 : k == 28 ? 0xD4 : k == 1 ? 0xFF : k == 2 ? 0xD5 : 0x10 + k; }

class HotKeys : public OverlayTest {
  protected:
    void SetUp() override {
        OverlayTest::SetUp();
        for (uint32_t k = 0; k < 29; ++k) {
            write_u8(EDITOR_HOT_KEY_VALUES + k, value(k));
            write_u32(EDITOR_HOT_KEY_TARGETS + 4 * (29 - k), BODIES[k]);
        }
        write_u32(EDITOR_HOT_KEY_TARGETS, EXIT);
        keep(editor_backup_project, [] { record_call("backup_project"), stand_in_return(); });
        keep(editor_restore_project, [] { record_call("restore_project"), stand_in_return(); });
        keep(editor_backup_entry192, [] { record_call("backup_entry192"), stand_in_return(); });
        keep(editor_restore_entry192, [] { record_call("restore_entry192"), stand_in_return(); });
        keep(editor_backup_entry256, [] { record_call("backup_entry256"), stand_in_return(); });
        keep(editor_restore_entry256, [] { record_call("restore_entry256"), stand_in_return(); });
        keep(editor_backup_entry128, [] { record_call("backup_entry128"), stand_in_return(); });
        keep(editor_restore_entry128, [] { record_call("restore_entry128"), stand_in_return(); });
    }
    uint32_t flags_set() {
        uint32_t n = 0;
        for (uint32_t va = 0x4A46B4; va <= 0x4A474C; va += 4) n += read_u32(va);
        return n;
    }
    void press(uint16_t key, uint32_t eax_high = 0xABCD0000, bool returns = true) {
        editor_calls().clear();
        for (uint32_t va = 0x4A46B4; va <= 0x4A474C; va += 4) write_u32(va, 0);
        last_key_code.set(key);
        const GuestCall c{.eax = eax_high | 0x7777, .edx = 2, .ebx = 3, .ecx = 4, .esi = 5, .edi = 6, .ebp = 7};
        const GuestCall r = call_lifted(0x44C28C, c);
        expect_registers_kept(c, r, KEEP_ALL_BUT_EAX);
        // An unresolved tail jump returns to the host with the return address left.
        EXPECT_EQ(r.esp, returns ? r.call_esp : r.call_esp - 4);
        EXPECT_EQ(last_key_code.get(), key);  // never cleared
    }
};

TEST_F(HotKeys, EachCaseDoesItsOneThing) {
    for (uint32_t k = 0; k < 29; ++k) {
        if (k == 1 || k == 2) continue;  // planted out of reach
        press(static_cast<uint16_t>(value(k) + 0x21));
        if (k < 21) {
            EXPECT_EQ(read_u32(FLAGS[k]), 1u) << k;
            EXPECT_EQ(flags_set(), 1u) << k;
            EXPECT_TRUE(editor_calls().empty()) << k;
        } else {
            EXPECT_EQ(flags_set(), 0u) << k;
            ASSERT_EQ(editor_calls().size(), 1u) << k;
            EXPECT_EQ(editor_calls()[0].what, ROUTINES[k - 21]);
            EXPECT_EQ(editor_calls()[0].return_va, BODIES[k] + 5);
        }
    }
}

TEST_F(HotKeys, KeysOutOfRangeOrUnmatchedDoNothing) {
    for (uint16_t key : {0x00, 0x20, 0xF6, 0x21 + 0x50, 0x121}) {
        press(key, 0x55550000);
        EXPECT_EQ(flags_set(), 0u) << key;
        EXPECT_TRUE(editor_calls().empty()) << key;
    }
    // 0x21 and 0xF5 are looked up.
    press(0x21);
    EXPECT_EQ(read_u32(FLAGS[0]), 1u);
    press(0xF5);
    EXPECT_EQ(editor_call_names(), std::vector<std::string>{"restore_entry128"});
}

// The search takes the first of two equal values; its 30th byte is the low
// byte of the default entry, and a key matching it takes the default.
TEST_F(HotKeys, TheFirstMatchWinsAndTheThirtiethByteTakesTheDefault) {
    write_u8(EDITOR_HOT_KEY_VALUES + 9, value(4));  // flag 4 at k = 4, flag 9 at k = 9
    press(static_cast<uint16_t>(value(4) + 0x21));
    EXPECT_EQ(read_u32(FLAGS[4]), 1u);
    EXPECT_EQ(flags_set(), 1u);
    ASSERT_EQ(read_u8(EDITOR_HOT_KEY_VALUES + 29), EXIT & 0xFF);
    press(static_cast<uint16_t>((EXIT & 0xFF) + 0x21));
    EXPECT_EQ(flags_set(), 0u);
    EXPECT_TRUE(editor_calls().empty());
}

TEST_F(HotKeys, ATargetOutsideTheFunctionLeavesThroughTheIndirectPath) {
    write_u32(EDITOR_HOT_KEY_TARGETS, 0x00ABC000);  // the default entry
    capture_stderr_begin();
    press(0x21 + 0x50, 0, false);
    const std::string err = capture_stderr_end();
    EXPECT_NE(err.find("ITAIL: unresolved VA 0x00ABC000"), std::string::npos) << err;
    EXPECT_EQ(flags_set(), 0u);
}

}  // namespace
