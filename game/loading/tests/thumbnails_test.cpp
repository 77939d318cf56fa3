// Slot thumbnails: the 64 x 64 render and the game view put back, the file
// written and read back, and the refused names and files.
#include <gtest/gtest.h>

#include <cstring>

#include "game/app/app_globals.h"
#include "game/engine3d/engine3d.h"
#include "game/loading/tests/save_fixture.h"
#include "game/platform/platform.h"
#include "game/render/render.h"
#include "tests/stand_ins.h"

namespace {

inline constexpr uint32_t SAVE = 0x40FD54, LOAD = 0x40FC1F;
inline constexpr uint32_t NAME = TEST_SCRATCH + 0x100;

std::vector<std::string> calls;
uint32_t render_return = 0;

void record_viewport() {
    calls.push_back("viewport " + std::to_string(guest().eax) + "x" + std::to_string(guest().edx));
    stand_in_return();
}
void record_view() {
    const GuestContext& g = guest();
    // At entry esp points at the return address, so the one stack argument is 4 bytes above it. It
    // is compared as raw bits, which demands the exact float.
    uint32_t angle = read_u32(g.esp + 4);
    calls.push_back("view " + std::to_string(g.eax) + "x" + std::to_string(g.edx) + " at " + std::to_string(g.ebx) +
                    "," + std::to_string(g.ecx) + (angle == 0x4298B852 ? "" : " bad angle"));
    // Takes the 4-byte stack argument off together with the return address, as the caller expects.
    stand_in_return(4);
}
void record_far() {
    calls.push_back("far " + std::to_string(guest().eax));
    stand_in_return();
}
void record_near() {
    calls.push_back("near " + std::to_string(guest().eax));
    stand_in_return();
}
void fake_render() {
    const GuestContext& g = guest();
    // Read before stand_in_return, while the return address is still on top of the stack.
    render_return = read_u32(g.esp);
    calls.push_back("render " + std::to_string(g.eax == THUMBNAIL_RENDER_BUFFER));
    // Byte 1 is 6 and byte 100 is 245 (501 wrapped at 256); later checks rely on these values.
    for (uint32_t i = 0; i < THUMBNAIL_BYTES; ++i) write_u8(THUMBNAIL_RENDER_BUFFER + i, static_cast<uint8_t>(i * 5 + 1));
    stand_in_return();
}

std::string thumbnail_file(int n) { return INSTALL + "THUMB" + std::to_string(n) + ".PIC"; }

class ThumbnailTest : public SaveTest {
  protected:
    void SetUp() override {
        SaveTest::SetUp();
        commit(0x49D000, 0x1000);
        commit(0x5D6000, 0x4000);
        commit(0x626000, 0x1000);
        put_guest_string(THUMBNAIL_NAME_FORMAT, "THUMB%d.PIC");
        clear_slots();
        // Slot and file number differ, so a routine that used the slot index would name THUMB3.PIC
        // instead of THUMB4.PIC.
        set_slot(3, {"Harbour", 0, 1, 4});
        screen_width.set(640);
        screen_height.set(480);
        letterbox_view.set(0);
        location_far_distance.set(9000);
        calls.clear();
        render_return = 0;
        // A filler that tells an untouched picture from a zeroed or freshly rendered one.
        std::memset(guest_ptr(SHOWN_THUMBNAIL_BUFFER), 0x66, THUMBNAIL_BYTES);
    }
    uint32_t call(uint32_t va, const std::string& name) {
        put_guest_string(NAME, name);
        const StandIn a(set_viewport_size, record_viewport), b(set_field_of_view, record_view),
            c(set_far_distance, record_far), d(set_near_distance, record_near), e(render_frame, fake_render);
        return call_keeping(va, {.eax = NAME, .edx = 0xDDDD, .ebx = 0xBBBB, .ecx = 0xCCCC}, 0).eax;
    }
    std::vector<uint8_t> buffer(uint32_t va) { return {guest_ptr(va), guest_ptr(va) + THUMBNAIL_BYTES}; }
};

TEST_F(ThumbnailTest, RendersShowsAndWrites) {
    ASSERT_EQ(call(SAVE, "Harbour"), 0u);
    EXPECT_EQ(calls, (std::vector<std::string>{"viewport 64x64", "view 64x64 at 0,0", "render 1", "viewport 640x480",
                                               "view 640x480 at 0,0", "far 9000", "near 140"}));
    EXPECT_EQ(render_return, THUMBNAIL_RENDER_RETURN);
    EXPECT_EQ(buffer(SHOWN_THUMBNAIL_BUFFER), buffer(THUMBNAIL_RENDER_BUFFER));
    EXPECT_EQ(fake.files[thumbnail_file(4)], buffer(THUMBNAIL_RENDER_BUFFER));

    // Read back into the shown picture; a 100-byte file keeps the rest.
    std::memset(guest_ptr(SHOWN_THUMBNAIL_BUFFER), 0, THUMBNAIL_BYTES);
    ASSERT_EQ(call(LOAD, "Harbour"), 0u);
    EXPECT_EQ(buffer(SHOWN_THUMBNAIL_BUFFER), fake.files[thumbnail_file(4)]);
    // Shorter than a thumbnail, with a value that the pattern does not have at byte 99, which is
    // 240.
    fake.files[thumbnail_file(4)] = std::vector<uint8_t>(100, 0xAB);
    ASSERT_EQ(call(LOAD, "Harbour"), 0u);
    const std::vector<uint8_t> shown = buffer(SHOWN_THUMBNAIL_BUFFER);
    EXPECT_EQ(shown[99], 0xAB);
    // Byte 100 lies just past the short file and still holds 245 from the load before.
    EXPECT_EQ(shown[100], buffer(THUMBNAIL_RENDER_BUFFER)[100]);
}

TEST_F(ThumbnailTest, LetterboxViewPutBack) {
    letterbox_view.set(1);
    struct Case {
        uint32_t width, height;
        const char* view;
    };
    // The view keeps the full width and three quarters of the height, centred: 480 gives 360 with
    // (480 - 360) / 2 = 60 above it, 400 gives 300 and 50, 200 gives 150 and 25.
    for (const Case& k : {Case{640, 480, "view 640x360 at 0,60"}, Case{640, 400, "view 640x300 at 0,50"},
                          Case{320, 200, "view 320x150 at 0,25"}}) {
        SCOPED_TRACE(k.view);
        screen_width.set(k.width);
        screen_height.set(k.height);
        calls.clear();
        ASSERT_EQ(call(SAVE, "Harbour"), 0u);
        ASSERT_EQ(calls.size(), 7u);
        // Entry 4 is the view set after the render; entry 1 is the 64x64 one.
        EXPECT_EQ(calls[4], k.view);
    }
}

TEST_F(ThumbnailTest, RefusedNamesAndFiles) {
    // No such name: nothing rendered, the shown picture kept.
    EXPECT_EQ(call(SAVE, "Tower"), 0xFFFFFFFFu);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(call(LOAD, "Tower"), 0xFFFFFFFFu);
    // Still the filler, so an unknown name returns before the picture is cleared.
    EXPECT_EQ(read_u8(SHOWN_THUMBNAIL_BUFFER + 17), 0x66);
    // No file: the shown picture zeroed.
    EXPECT_EQ(call(LOAD, "Harbour"), 0xFFFFFFFFu);
    EXPECT_EQ(buffer(SHOWN_THUMBNAIL_BUFFER), std::vector<uint8_t>(THUMBNAIL_BYTES, 0));
    {
        // A failed create: the render buffer zeroed, the view back.
        const StandIn refuse(crt_open, [] {
            guest().eax = 0xFFFFFFFF;
            stand_in_return();
        });
        EXPECT_EQ(call(SAVE, "Harbour"), 0xFFFFFFFFu);
        // The last step of putting the view back, so a failed file does not leave the game at
        // 64x64.
        EXPECT_EQ(calls.back(), "near 140");
        EXPECT_EQ(buffer(THUMBNAIL_RENDER_BUFFER), std::vector<uint8_t>(THUMBNAIL_BYTES, 0));
        // The picture was zeroed by the load above, so the 6 can only come from this render,
        // copied before the failed create.
        EXPECT_EQ(read_u8(SHOWN_THUMBNAIL_BUFFER + 1), 6);  // the fresh picture stays shown
    }
    {
        // A short write: -1 with the file closed.
        const StandIn short_write(crt_write, [] {
            guest().eax = 100;
            stand_in_return();
        });
        EXPECT_EQ(call(SAVE, "Harbour"), 0xFFFFFFFFu);
        for (const auto& o : fake.open) EXPECT_FALSE(o.in_use);
    }
    // Repeated names: the writer takes the newest slot, a slot's own name
    // field reads that slot.
    set_slot(6, {"Harbour", 0, 2, 7});
    ASSERT_EQ(call(SAVE, "Harbour"), 0u);
    EXPECT_EQ(fake.files.count(thumbnail_file(7)), 1u);
    // Gives the two files different contents, so each load below shows which one it read.
    fake.files[thumbnail_file(4)] = std::vector<uint8_t>(THUMBNAIL_BYTES, 0x44);
    const StandIn a(set_viewport_size, record_viewport);
    // Called directly, because the helper would pass a copy of the name instead of slot 6's own
    // field.
    EXPECT_EQ(call_keeping(LOAD, {.eax = SAVE_SLOT_NAMES + 22 * 6}, 0).eax, 0u);
    EXPECT_EQ(buffer(SHOWN_THUMBNAIL_BUFFER), fake.files[thumbnail_file(7)]);
    EXPECT_EQ(call(LOAD, "Harbour"), 0u);  // a copy of the name: the first slot
    EXPECT_EQ(read_u8(SHOWN_THUMBNAIL_BUFFER), 0x44);
}

}  // namespace
