// The disc number, the insert-disc prompt and the location file
// preparation.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/app/app_globals.h"
#include "game/crt/crt.h"
#include "game/loading/paths/tests/paths_fixture.h"

namespace {

using Events = std::vector<std::string>;
const std::string MARKER_1 = DISC + "DATA\\1CD.ID", MARKER_2 = DISC + "DATA\\2CD.ID";

class DiscPrompt : public PathsTest {
  protected:
    void SetUp() override {
        // The base set-up comes first because it resets paths_record and commits the guest memory.
        // The two calls after it add the recorders this group needs, so a marker opens only when a
        // test lists its name.
        PathsTest::SetUp();
        use_name_set();
        record_screen();
    }
};

TEST_F(DiscPrompt, CurrentDiscIsOneOnlyWhenTheFirstMarkerOpens) {
    paths_record.present = {MARKER_1, MARKER_2};
    EXPECT_EQ(plain(0x4287FA), 1u);
    EXPECT_EQ(events(), (Events{"open " + MARKER_1, "close " + MARKER_1}));
    // Replacing the whole record drops the events, counters and present names of the first half,
    // so the next comparison starts from an empty list.
    paths_record = PathsRecord{};
    paths_record.present = {MARKER_2};
    EXPECT_EQ(plain(0x4287FA), 2u);
    EXPECT_EQ(events(), Events{"open " + MARKER_1});  // the second marker is never tried
}

TEST_F(DiscPrompt, DrawsFlipsOpensTheDoorAndWaitsForTheWantedMarker) {
    // The values 0 and 3 name no real marker. They show that the prompt prints the number it was
    // given, while anything but 1 waits for the second marker.
    for (const uint32_t wanted : {1u, 0u, 2u, 3u}) {
        paths_record = PathsRecord{};
        paths_record.present = {MARKER_1, MARKER_2};
        plain(0x428626, wanted);
        const std::string& marker = wanted == 1 ? MARKER_1 : MARKER_2;
        EXPECT_EQ(events(), (Events{"draw 320 240 0 Insert disc " + std::to_string(wanted), "flip", "request 0x22",
                                    "open " + marker, "close " + marker, "request 0x23"}))
            << wanted;
    }
}

TEST_F(DiscPrompt, EachAttemptIsOneOpen) {
    // Tries 1 to 6 return no stream and the seventh does. So opens counts seven attempts, and
    // closes counts only the one that succeeded.
    paths_record.opens_until[MARKER_2] = 7;
    plain(0x428626, 2);
    EXPECT_EQ(paths_record.opens, 7);
    EXPECT_EQ(paths_record.closes, 1);
    EXPECT_EQ(events().back(), "request 0x23");
}

TEST_F(DiscPrompt, CentredByTheScreenWithTheSmallFontBelow400Rows) {
    paths_record.present = {MARKER_2};
    // Half of 399 is 199 after truncation, and 399 rows is the largest height that still selects
    // font 1.
    screen_height.set(399);
    plain(0x428626, 2);
    EXPECT_EQ(events()[0], "draw 320 199 1 Insert disc 2");
    paths_record.events.clear();
    // Negative sizes pin down signed arithmetic. -7 / 2 is -3 and -9 / 2 is -4, where an
    // arithmetic shift would give -4 and -5. An unsigned comparison with 400 would also pick font
    // 0.
    screen_width.set(static_cast<uint32_t>(-7));
    screen_height.set(static_cast<uint32_t>(-9));
    plain(0x428626, 2);
    EXPECT_EQ(events()[0], "draw -3 -4 1 Insert disc 2");
}

// The mend: a disc that never comes ends the game after 1000 attempts with
// the prompt's message, not a wait with the window dead.
TEST_F(DiscPrompt, AWaitThatCannotEndEndsTheGame) {
    plain(0x428626, 2);
    // The recorded box returns to its caller, unlike one that ends the game. A count of exactly
    // 1000 therefore also shows that the loop does not go on after the message.
    EXPECT_EQ(paths_record.opens, 1000);
    EXPECT_EQ(paths_record.closes, 0);
    EXPECT_EQ(events().back(), "box Insert disc 2 999");
    EXPECT_EQ(std::count(events().begin(), events().end(), "request 0x23"), 0);
}

// The mends: the message is cut to its 79 characters, and a marker path
// past 259 never opens.
TEST_F(DiscPrompt, LongTextsStayInTheirBuffers) {
    // Formatted in full, the text would be 90 letters and a digit. The 79 that remain, with their
    // terminator, fill 80 bytes, and the number is lost.
    put_guest_string(DISC_PROMPT_FORMAT, std::string(90, 'M') + "%d");
    const std::string disc(252, 'D');  // + 11 characters of the marker name
    put_guest_string(GAME_DISC_PATH, disc);
    // The overlong name is listed as present, so zero opens can only come from its length: 252 +
    // 11 is 263, past 259.
    paths_record.present = {disc + "DATA\\2CD.ID"};
    plain(0x428626, 2);
    EXPECT_EQ(events()[0], "draw 320 240 0 " + std::string(79, 'M'));
    EXPECT_EQ(paths_record.opens, 0);
    EXPECT_EQ(events().back(), "box " + std::string(79, 'M') + " 999");
    paths_record = PathsRecord{};
    paths_record.present = {disc + "DATA\\1CD.ID"};
    // A first marker whose path does not fit counts as not opened, so the answer falls to disc 2.
    EXPECT_EQ(plain(0x4287FA), 2u);
    EXPECT_EQ(paths_record.opens, 0);
}

// The preparation over the in-memory files, fopen seen as it opens.
void spy_fopen() {
    // The name is taken from eax before control passes on, since fopen returns its stream in that
    // same register.
    paths_record.events.push_back("open " + guest_string(guest().eax));
    sub_0045FFD5();
}

// Here files really open, read and write in fake.files, and only fopen is logged. That is why the
// expected lists of this group hold no "close" lines.
class Preparation : public PathsTest {
  protected:
    void SetUp() override {
        PathsTest::SetUp();
        record_screen();
        write_u32(current_project.get() + project_field::CACHE_ID, 1);
        put_file(MARKER_1, "1");
        install_marker_flag.set(1);
    }
    void cache_id(uint32_t id) { write_u32(current_project.get() + project_field::CACHE_ID, id); }
    void prepare() { plain(0x427D64, 0x1234); }
    // As a member, the spy is installed before SetUp runs and removed after TearDown, so it covers
    // the whole test.
    const StandIn spy{crt_fopen, spy_fopen};
};

TEST_F(Preparation, NoCacheIdTouchesNothing) {
    cache_id(0);
    const StackChecks checks;
    prepare();
    EXPECT_TRUE(events().empty());
    ASSERT_EQ(checks.seen().size(), 2u);  // the routine's and the cache id's
    EXPECT_EQ(checks.seen()[0].frame, 0x144u);
    EXPECT_EQ(checks.seen()[1].frame, 32u);
}

TEST_F(Preparation, TheWantedDiscIsIdPlusOneHalved) {
    install_marker_flag.set(0);
    struct Case {
        uint32_t id;
        bool disc_1_in;
        int prompt;  // -1: none
    };
    // The wanted disc is (id + 1) / 2: ids 1 and 2 give 1, ids 3 and 4 give 2. For 0xFFFFFFFF the
    // sum wraps to 0, which equals neither possible current disc, so the prompt appears whichever
    // disc is in.
    const Case cases[] = {{1, true, -1}, {2, true, -1}, {3, true, 2}, {4, true, 2}, {3, false, -1},
                          {0xFFFFFFFF, true, 0}, {0xFFFFFFFF, false, 0}};
    for (const Case& c : cases) {
        paths_record = PathsRecord{};
        cache_id(c.id);
        // The files outlive one pass of the loop, so the first marker has to be erased explicitly
        // when a case wants it absent.
        if (c.disc_1_in) put_file(MARKER_1, "1");
        else fake.files.erase(MARKER_1);
        // The second marker is present in each case, so a prompt's wait ends at its first attempt
        // and the expected list stays short.
        put_file(MARKER_2, "2");
        prepare();
        Events expected{"request 0x1F", "open " + MARKER_1};
        if (c.prompt >= 0) {
            const std::string& marker = c.prompt == 1 ? MARKER_1 : MARKER_2;
            expected.insert(expected.end(), {"draw 320 240 0 Insert disc " + std::to_string(c.prompt), "flip",
                                             "request 0x22", "open " + marker, "request 0x23"});
        }
        EXPECT_EQ(events(), expected) << c.id << " " << c.disc_1_in;  // not installed: no stamp read
    }
}

TEST_F(Preparation, AnEqualStampLeavesTheCacheAlone) {
    cache_id(2);
    // The stamp is the cache id as four little-endian bytes. The explicit length keeps the zero
    // bytes, which would otherwise end the string after the first character.
    put_file(STAMP_FILE, std::string("\x02\0\0\0", 4));
    put_file(INSTALL + "OLD.MDL", "old");
    prepare();
    EXPECT_EQ(events(), (Events{"request 0x1F", "open " + MARKER_1, "open " + STAMP_FILE}));
    EXPECT_TRUE(has_file(INSTALL + "OLD.MDL"));
}

TEST_F(Preparation, ANewGroupEmptiesTheCacheAndCopiesBothLists) {
    cache_id(2);
    put_file(INSTALL + "OLD.MDL", "old");
    put_file(DISC + "LIST2.TXT", "A.MDL\n");
    put_file(DISC + "COMMON.TXT", "B.TEX\n");
    put_file("A.MDL", "model");
    put_file("B.TEX", "texture");
    prepare();
    // The old stamp is removed before anything else and the new one is written last, so no stamp
    // vouches for the cache while it is being refilled. The removal is logged although no stamp
    // file exists here. Listed names are opened exactly as the list gives them, without the disc
    // prefix.
    const Events expected{"request 0x1F",
                          "open " + MARKER_1,
                          "open " + STAMP_FILE,
                          "remove " + STAMP_FILE,
                          "remove " + INSTALL + "OLD.MDL",
                          "draw 320 420 0 Loading",
                          "flip",
                          "open " + DISC + "LIST2.TXT",
                          "open A.MDL",
                          "open " + INSTALL + "A.MDL",
                          "open " + INSTALL + "A.MDL",
                          "open " + DISC + "COMMON.TXT",
                          "open B.TEX",
                          "open " + INSTALL + "B.TEX",
                          "open " + INSTALL + "B.TEX",
                          "open " + STAMP_FILE};
    EXPECT_EQ(events(), expected);
    EXPECT_EQ(file(INSTALL + "A.MDL"), "model");
    EXPECT_EQ(file(INSTALL + "B.TEX"), "texture");
    EXPECT_EQ(file(STAMP_FILE), std::string("\x02\0\0\0", 4));
    EXPECT_FALSE(has_file(INSTALL + "OLD.MDL"));
}

TEST_F(Preparation, TheLoadingTextSitsBelowTheCentre) {
    struct Case {
        int32_t w, h;
        std::string draw;
    };
    // The rows fit h / 2 + 3h / 8, each part truncated towards zero. A height of 399 gives 199 +
    // 149 = 348, where 7h / 8 would give 349, and -7 gives -3 - 2 = -5.
    const Case cases[] = {{640, 480, "draw 320 420 0"}, {640, 400, "draw 320 350 0"}, {320, 200, "draw 160 175 1"},
                          {320, -7, "draw 160 -5 1"},   {-7, 399, "draw -3 348 1"}};
    for (const Case& c : cases) {
        paths_record = PathsRecord{};
        // The previous pass wrote a stamp for this same id. Left in place, it would make the cache
        // look current and no loading text would be drawn.
        fake.files.erase(STAMP_FILE);
        screen_width.set(static_cast<uint32_t>(c.w));
        screen_height.set(static_cast<uint32_t>(c.h));
        prepare();
        const auto it = std::find_if(events().begin(), events().end(), [](const std::string& e) { return e.rfind("draw", 0) == 0; });
        ASSERT_NE(it, events().end());
        EXPECT_EQ(*it, c.draw + " Loading") << c.w << "x" << c.h;
    }
}

// The mend: a list name past its 260 bytes is a list that does not open;
// the stamp is still written.
TEST_F(Preparation, ListNamesTooLongAreListsThatDoNotOpen) {
    const std::string disc = "D:\\" + std::string(249, 'L');  // 252 + "COMMON.TXT" is 262
    put_guest_string(GAME_DISC_PATH, disc);
    // Id 3 wants disc 2, and the unopened first marker reports disc 2, so no prompt interferes.
    // "LIST3.TXT" brings the name to 261 characters, which does not fit either.
    cache_id(3);  // disc 2: the marker of disc 1 does not fit either
    prepare();
    for (const std::string& e : events()) EXPECT_EQ(e.find(".TXT"), std::string::npos) << e;
    EXPECT_EQ(file(STAMP_FILE), std::string("\x03\0\0\0", 4));
}

}  // namespace
