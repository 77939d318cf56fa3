// The TGA screenshot over the C runtime's in-memory files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/app/app_globals.h"
#include "game/crt/crt.h"
#include "game/loading/paths/tests/paths_fixture.h"

namespace {

inline constexpr uint32_t TARGET = TEST_SCRATCH + 0x10000;
// The base is the address that PathsTest::SetUp stores in current_project, so the name belongs to
// the current project's record.
inline constexpr uint32_t MODEL_NAME = 0x65FB04 + 0x60C;

class Screenshot : public PathsTest {
  protected:
    void SetUp() override {
        PathsTest::SetUp();
        current_draw_target.set(TARGET);
        put_guest_string(MODEL_NAME, "HERO.MDL");
        screenshot_counter.set(5);
    }
    void size(int32_t w, int32_t h) {
        screen_width.set(static_cast<uint32_t>(w));
        screen_height.set(static_cast<uint32_t>(h));
    }
    // Works only while the counter is 5 and the model name starts with "HER". Any other file name
    // makes file() return "<missing>", which fails the comparison.
    std::string shot() {
        plain(0x4479C7);
        return file("HER0005.TGA");
    }
    // Builds the 18 TGA header bytes: type 2 is uncompressed true colour, the two sizes are
    // little-endian, and 0x20 marks a top-left origin. The remaining bytes stay zero.
    static std::string header(uint16_t w, uint16_t h) {
        std::string s(18, '\0');
        s[2] = 2;
        s[12] = static_cast<char>(w), s[13] = static_cast<char>(w >> 8);
        s[14] = static_cast<char>(h), s[15] = static_cast<char>(h >> 8);
        s[16] = 24, s[17] = 0x20;
        return s;
    }
};

TEST_F(Screenshot, AFullScreenIsTheHeaderAndThreeBytesAPixel) {
    const std::string bytes = shot();
    // 640 * 480 * 3 is 921600, and the header adds 18.
    ASSERT_EQ(bytes.size(), 921618u);
    EXPECT_EQ(bytes.substr(0, 18), header(640, 480));
    EXPECT_EQ(bytes.substr(12, 4), std::string("\x80\x02\xE0\x01", 4));
    EXPECT_EQ(screenshot_counter.get(), 6u);
}

TEST_F(Screenshot, PixelsAreBlueGreenRedWithTheLowBitsClear) {
    const uint16_t pixels[6] = {0xFFFF, 0xF800, 0x07E0, 0x001F, 0x0000, 0x0821};
    for (uint32_t i = 0; i < 6; ++i) write_u16(TARGET + 2 * i, pixels[i]);
    size(6, 1);
    const std::string bytes = shot();
    // A pixel holds 5 bits of red, 6 of green and 5 of blue, each shifted to the top of its byte.
    // 0x0821 has 1 in each field, which gives 08 04 08.
    EXPECT_EQ(bytes.substr(18), std::string("\xF8\xFC\xF8\x00\x00\xF8\x00\xFC\x00\xF8\x00\x00\x00\x00\x00\x08\x04\x08", 18));
}

TEST_F(Screenshot, RowsFromTheTopLeftToTheBottomRight) {
    size(3, 2);
    for (uint32_t i = 0; i < 6; ++i) write_u16(TARGET + 2 * i, static_cast<uint16_t>(i + 1));  // blue 1..6
    const std::string bytes = shot();
    ASSERT_EQ(bytes.size(), 36u);
    for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(static_cast<uint8_t>(bytes[18 + 3 * i]), (i + 1) << 3) << i;
}

TEST_F(Screenshot, AnEmptyOrNegativeSizeIsTheHeaderAlone) {
    // The header keeps the low 16 bits of each size. For 3 x -65535 it therefore claims 3 x 1, yet
    // no pixel may follow, because the loops must see the signed value.
    for (const auto& [w, h] : {std::pair{0, 480}, {640, 0}, {-2, 3}, {3, -65535}}) {
        fake.files.clear();
        screenshot_counter.set(5);
        size(w, h);
        EXPECT_EQ(shot(), header(static_cast<uint16_t>(w), static_cast<uint16_t>(h))) << w << "x" << h;
    }
}

TEST_F(Screenshot, ThePrefixIsCopiedAsText) {
    size(1, 1);
    // At most three characters of the model name are used, and percent signs must come through
    // unformatted: "%s%s%s" yields the prefix "%s%".
    for (const auto& [model, name] : {std::pair<std::string, std::string>{"AB", "AB0005.TGA"}, {"", "0005.TGA"},
                                      {"%d", "%d0005.TGA"}, {"%s%s%s", "%s%0005.TGA"}}) {
        screenshot_counter.set(5);
        put_guest_string(MODEL_NAME, model);
        plain(0x4479C7);
        EXPECT_TRUE(has_file(name)) << name;
    }
}

TEST_F(Screenshot, TheNumberAdvancesAndWraps) {
    size(1, 1);
    plain(0x4479C7);
    plain(0x4479C7);
    EXPECT_TRUE(has_file("HER0005.TGA"));
    EXPECT_TRUE(has_file("HER0006.TGA"));
    // The number is formatted as signed, so 0xFFFFFFFF prints as -1, padded to "-001", and the
    // increment then wraps the counter to 0.
    screenshot_counter.set(0xFFFFFFFF);
    plain(0x4479C7);
    EXPECT_EQ(screenshot_counter.get(), 0u);
    EXPECT_TRUE(has_file("HER-001.TGA"));
}

int writes = 0;
void count_fwrite() {
    ++writes;
    sub_004779A2();
}

TEST_F(Screenshot, AFailedOpenUsesUpTheNumberAndWritesNothing) {
    use_name_set();  // nothing opens
    const StandIn spy(crt_fwrite, count_fwrite);
    // The counter is a global, so it is cleared here to count only the writes of this call.
    writes = 0;
    plain(0x4479C7);
    // The number advances although no file was made, so the next shot takes a new name.
    EXPECT_EQ(screenshot_counter.get(), 6u);
    EXPECT_EQ(writes, 0);
    EXPECT_EQ(paths_record.closes, 0);
    EXPECT_EQ(paths_record.events, std::vector<std::string>{"open HER0005.TGA"});
}

}  // namespace
