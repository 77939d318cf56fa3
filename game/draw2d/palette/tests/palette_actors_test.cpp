// The palette actor table, the base colours with their contrast, and the
// links of objects to actors.
#include "game/draw2d/palette/tests/palette_fixture.h"

namespace {
// Row 15 of the material palette at image v: entry n's colour in its
// upper half.
void put_base_row(uint32_t v, uint32_t n, uint16_t colour) {
    // The row lies below the image, so its offset is subtracted. The low half gets 0x1234 as
    // filler, which would show in the result if the code read the wrong half.
    write_u32(v - BASE_COLOUR_ROW + 4 * n, uint32_t{colour} << 16 | 0x1234);
}
uint32_t colour(uint32_t actor, uint32_t n) { return read_u32(palette_actor(actor) + PA_COLOURS + 4 * n); }

// The contrast of one channel, worked out here in host integers.
uint32_t contrasted(int32_t x, int32_t k) {
    // With x = 100 and k = 32 the quotient is -864 / 64 = -13.5, cut to -13, which gives 114;
    // rounding down would give 113.
    const int32_t v = (x - 127) * k / 64 + 127;  // C division truncates toward zero
    return static_cast<uint32_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}
}  // namespace

class PaletteActorTest : public PaletteTest {
  protected:
    void SetUp() override {
        PaletteTest::SetUp();
        add_material("ROCK", image_at(0));
        add_material("DOOR", image_at(1));
        add_material("EMPTY", 0);
        palette_bank_word.set(0xBEEF);
    }
};

TEST_F(PaletteActorTest, AddsKnownNamesToTheFirstFreeRecord) {
    call_lifted(0x42D7D3, {});
    EXPECT_EQ(palette_scan_bound.get(), 0xFFFFFFFFu);
    EXPECT_EQ(add_actor("rock"), 1u);
    EXPECT_EQ(guest_string(TEXT), "ROCK");  // upper-cased in the caller's buffer
    const uint32_t a = palette_actor(0);
    EXPECT_EQ(guest_string(a + PA_NAME), "ROCK");
    EXPECT_EQ(read_u32(a + PA_IMAGE), image_at(0));
    EXPECT_EQ(read_u32(a + PA_BANK_WORD), 0xBEEFu);
    EXPECT_EQ(read_u32(a + PA_FLAGS), uint32_t{PA_ADDED});
    // The same name twice takes a second record; a record holding only a
    // marking bit is in use.
    write_u32(palette_actor(1) + PA_FLAGS, PA_OBJECT_LINKED);
    EXPECT_EQ(add_actor("ROCK"), 1u);
    // Record 0 is taken and record 1 is held by its marking bit, so the second ROCK goes to record
    // 2.
    EXPECT_EQ(guest_string(palette_actor(2) + PA_NAME), "ROCK");
    const GuestCall c{.eax = TEXT, .edx = 1, .ebx = 2, .ecx = 3, .esi = 4, .edi = 5, .ebp = 6};
    put_guest_string(TEXT, "DOOR");
    expect_registers_kept(c, call_lifted(0x42D96D, c), CHANGES_EAX);
}

TEST_F(PaletteActorTest, RefusalsLeaveTheTableAlone) {
    // Copies the table word by word, so a stray write to any field of any record breaks the
    // comparison.
    const auto snapshot = [] {
        std::vector<uint32_t> words;
        for (uint32_t va = PALETTE_ACTORS; va < palette_actor(PALETTE_ACTOR_COUNT); va += 4)
            words.push_back(read_u32(va));
        return words;
    };
    const auto before = snapshot();
    put_guest_string(TEXT, "");
    // A lower-case letter behind the terminator; upper-casing that ran past the end of the name
    // would change it.
    write_u8(TEXT + 1, 'x');
    EXPECT_EQ(call_lifted(0x42D96D, {.eax = TEXT}).eax, 0u);
    EXPECT_EQ(read_u8(TEXT + 1), 'x');               // an empty name: the buffer untouched
    EXPECT_EQ(add_actor("stone"), 0u);               // no such material
    EXPECT_EQ(guest_string(TEXT), "STONE");          // upper-cased all the same
    EXPECT_EQ(add_actor("empty"), 0u);               // a material without an image
    add_material("ABCDEFGHIJKLMNOP", image_at(2));  // 16 characters do not fit the name
    EXPECT_EQ(add_actor("ABCDEFGHIJKLMNOP"), 0u);
    EXPECT_EQ(snapshot(), before);
    for (uint32_t i = 0; i < PALETTE_ACTOR_COUNT; ++i) write_u32(palette_actor(i) + PA_FLAGS, PA_ADDED);
    const auto full = snapshot();
    EXPECT_EQ(add_actor("ROCK"), 0u);
    EXPECT_EQ(snapshot(), full);
}

TEST_F(PaletteActorTest, ClearingKeepsEverythingButTheFlags) {
    EXPECT_EQ(add_actor("ROCK"), 1u);
    write_u8(palette_actor(0) + PA_FLAGS, PA_ADDED | PA_MOVIE_PALETTE);
    // The query at 0x42DA77 needs both this switch and a marked actor. With the switch left on,
    // its later 0 can come only from the cleared flags.
    palette_movie_enabled.set(1);
    EXPECT_EQ(call_lifted(0x42DA77, {}).eax, 1u);
    const GuestCall c{.eax = 9, .edx = 1, .ebx = 2, .ecx = 3, .esi = 4, .edi = 5, .ebp = 6};
    expect_registers_kept(c, call_lifted(0x42D7D3, c), KEEP_ALL);
    EXPECT_EQ(read_u32(palette_actor(0) + PA_FLAGS), 0u);
    EXPECT_EQ(guest_string(palette_actor(0) + PA_NAME), "ROCK");
    EXPECT_EQ(read_u32(palette_actor(0) + PA_IMAGE), image_at(0));
    EXPECT_EQ(call_lifted(0x42DA77, {}).eax, 0u);
}

TEST_F(PaletteActorTest, TheMovieActorCountsOnlyWhileTheMovieIsEnabled) {
    // Record 63 is the last of the table, so the search has to reach the end to find it.
    write_u8(palette_actor(63) + PA_FLAGS, PA_MOVIE_PALETTE);
    palette_movie_enabled.set(0);
    EXPECT_EQ(call_lifted(0x42DA77, {}).eax, 0u);
    // A value other than 1 also enables the movie, and the answer is still exactly 1.
    palette_movie_enabled.set(7);
    const GuestCall c{.eax = 9, .edx = 1, .ebx = 2, .ecx = 3, .esi = 4, .edi = 5, .ebp = 6};
    const GuestCall r = call_lifted(0x42DA77, c);
    EXPECT_EQ(r.eax, 1u);
    expect_registers_kept(c, r, CHANGES_EAX);
    write_u8(palette_actor(63) + PA_FLAGS, PA_ADDED);
    EXPECT_EQ(call_lifted(0x42DA77, {}).eax, 0u);
}

TEST_F(PaletteActorTest, BaseColoursComeFromRow15) {
    const uint16_t sources[] = {0xFFFF, 0xF800, 0x07E0, 0x001F, 0x8410};
    // The 5-bit channels are shifted left by 3 and the 6-bit green by 2, without filling the low
    // bits: 0xFFFF becomes F8, FC, F8. In 0x8410 the channels are 16, 32 and 16, and each comes
    // out as 128.
    const uint32_t expected[] = {0xF8FCF8, 0xF80000, 0x00FC00, 0x0000F8, 0x808080};
    for (uint32_t n = 0; n < 5; ++n) put_base_row(image_at(0), n, sources[n]);
    write_u32(PROJECT + PROJECT_CONTRAST_BY_PREFIX, 1);  // without a contrast, the prefix is not looked at
    // Left in lower case: the prefix rule upper-cases this name in place, so finding it unchanged
    // at the end shows that the rule did not run.
    put_guest_string(PREFIX_OBJECT_RECORD + OBJECT_NAME, "rock");
    EXPECT_EQ(add_actor("ROCK"), 1u);
    for (uint32_t n = 0; n < 5; ++n) EXPECT_EQ(colour(0, n), expected[n]) << n;
    EXPECT_EQ(colour(0, 255), 0u);
    EXPECT_EQ(guest_string(PREFIX_OBJECT_RECORD + OBJECT_NAME), "rock");
}

TEST_F(PaletteActorTest, ContrastStretchesEachChannelAround127) {
    const struct {
        int32_t x, k;
        // 127 is the fixed point, and a factor of 64 leaves a channel as it is. For 248 with 128
        // the sum is 121 * 2 + 127 = 369, which is clamped to 255; for 0 with -64 it is 127 + 127
        // = 254.
        uint32_t expected;
    } cases[] = {{100, 32, 114}, {200, 32, 163}, {248, 128, 255}, {0, -64, 254},
                 {248, -64, 6},  {252, 64, 252}, {127, 200, 127}, {127, -3, 127}};
    for (const auto& c : cases) {
        // Checks the helper itself against values worked by hand, since the expectations below are
        // built from it.
        ASSERT_EQ(contrasted(c.x, c.k), c.expected);  // the worked values
        write_u32(PROJECT + PROJECT_PALETTE_CONTRAST, static_cast<uint32_t>(c.k));
        // Red channel x, green 0xFC, blue 0x08 in the source.
        put_base_row(image_at(0), 0, static_cast<uint16_t>((c.x >> 3) << 11 | 0x3F << 5 | 1));
        // Empties the table so that ROCK gets record 0 in each round.
        call_lifted(0x42D7D3, {});
        ASSERT_EQ(add_actor("ROCK"), 1u);
        // The source keeps five bits of red, so 100 arrives as 96. The expected channel is then
        // (96 - 127) * 32 / 64 = -15 added to 127, which is 112.
        const uint32_t red = static_cast<uint32_t>(c.x) & 0xF8;
        EXPECT_EQ(colour(0, 0), contrasted(static_cast<int32_t>(red), c.k) << 16 | contrasted(0xFC, c.k) << 8 |
                                    contrasted(0x08, c.k))
            << c.x << " " << c.k;
    }
}

TEST_F(PaletteActorTest, ThePrefixRuleComparesThreeUpperCaseCharacters) {
    write_u32(PROJECT + PROJECT_PALETTE_CONTRAST, 32);
    write_u32(PROJECT + PROJECT_CONTRAST_BY_PREFIX, 1);
    // The top five bits of 0x6400 are 12, which becomes 12 * 8 = 0x60. Its bit 0x400 belongs to
    // green and is already part of 0x3F << 5.
    put_base_row(image_at(0), 0, 0x6400 | 0x3F << 5);  // red 0x60
    put_base_row(image_at(1), 0, 0x6400 | 0x3F << 5);
    const uint32_t plain = 0x60FC00, adjusted = contrasted(0x60, 32) << 16 | contrasted(0xFC, 32) << 8 | contrasted(0, 32);
    // Only "ROW" counts in the comparison, but the whole name is upper-cased in the object record.
    put_guest_string(PREFIX_OBJECT_RECORD + OBJECT_NAME, "roWxy");
    add_material("ROW", image_at(0));
    EXPECT_EQ(add_actor("row"), 1u);
    EXPECT_EQ(colour(0, 0), adjusted);
    EXPECT_EQ(guest_string(PREFIX_OBJECT_RECORD + OBJECT_NAME), "ROWXY");
    EXPECT_EQ(add_actor("DOOR"), 1u);
    EXPECT_EQ(colour(1, 0), plain);
    // A name shorter than three characters matches only itself; an empty one
    // matches nothing.
    put_guest_string(PREFIX_OBJECT_RECORD + OBJECT_NAME, "DO");
    // Compared over three characters, the terminator of "DO" meets the second O of DOOR and the
    // names differ.
    EXPECT_EQ(add_actor("DOOR"), 1u);
    EXPECT_EQ(colour(2, 0), plain);
    put_guest_string(PREFIX_OBJECT_RECORD + OBJECT_NAME, "");
    EXPECT_EQ(add_actor("DOOR"), 1u);
    EXPECT_EQ(colour(3, 0), plain);
}

class PaletteLinkTest : public PaletteTest {
  protected:
    void SetUp() override {
        PaletteTest::SetUp();
        // Three names begin with DOOR. DOR and WALL do not, and DOR parts from it only at the
        // third letter.
        const char* names[] = {"DOOR", "DOOR2", "DOORWAY", "DOR", "WALL"};
        for (uint32_t i = 0; i < 5; ++i) {
            put_guest_string(palette_actor(i) + PA_NAME, names[i]);
            write_u32(palette_actor(i) + PA_FLAGS, PA_ADDED);
        }
        write_u32(palette_actor(5) + PA_FLAGS, 0);  // free, with the name it last had
        put_guest_string(palette_actor(5) + PA_NAME, "DOORFREE");
    }
    GuestCall link(uint32_t object, const char* name) {
        put_guest_string(object + OBJECT_NAME, name);
        return call_lifted(0x42DC42, {.eax = object, .edx = 1, .ebx = 2, .ecx = 3, .esi = 4, .edi = 5, .ebp = 6});
    }
    // Both the bit and the pointer are needed: clearing the table resets only the flags, so a
    // pointer alone could be left from an earlier link.
    static bool linked_to(uint32_t i, uint32_t object) {
        return (read_u8(palette_actor(i) + PA_FLAGS) & PA_OBJECT_LINKED) && read_u32(palette_actor(i) + PA_OBJECT) == object;
    }
};

TEST_F(PaletteLinkTest, AnObjectLinksEveryActorItsNamePrefixes) {
    const uint32_t door = object_at(4);
    const GuestCall r = link(door, "door");
    expect_registers_kept({.edx = 1, .ebx = 2, .ecx = 3, .esi = 4, .edi = 5, .ebp = 6}, r, CHANGES_EAX);
    for (const uint32_t i : {0u, 1u, 2u, 5u}) EXPECT_TRUE(linked_to(i, door)) << i;  // free records too
    EXPECT_FALSE(linked_to(3, door));
    EXPECT_FALSE(linked_to(4, door));
    // Linking sets only its own bit, so a free record stays without PA_ADDED.
    EXPECT_EQ(read_u8(palette_actor(5) + PA_FLAGS), PA_OBJECT_LINKED);
    EXPECT_EQ(guest_string(door + OBJECT_NAME), "DOOR");
    EXPECT_EQ(read_u32(door + OBJECT_TINT_RED), 64u);
    EXPECT_EQ(read_u32(door + OBJECT_TINT_GREEN), 64u);
    EXPECT_EQ(read_u32(door + OBJECT_TINT_BLUE), 64u);
    EXPECT_EQ(read_u32(door + OBJECT_TINT_SAMPLE), 0xFFFFu);
    // The last object offered wins.
    const uint32_t way = object_at(5);
    write_u32(PROJECT + PROJECT_TINT_MODE, 1);
    link(way, "DOORW");
    // DOORW is a prefix of DOORWAY alone, so record 2 changes hands while DOOR2 stays with the
    // first object.
    EXPECT_TRUE(linked_to(2, way));
    EXPECT_TRUE(linked_to(1, door));
    EXPECT_EQ(read_u32(way + OBJECT_TINT_RED), static_cast<uint32_t>(-64));
    EXPECT_EQ(read_u32(way + OBJECT_TINT_BLUE), static_cast<uint32_t>(-64));
    EXPECT_EQ(read_u32(way + OBJECT_TINT_SAMPLE), 0u);
}

TEST_F(PaletteLinkTest, TintModesAndUnmatchedOrEmptyNames) {
    const uint32_t o = object_at(6);
    write_u32(o + OBJECT_TINT_RED, 7);
    link(o, "gate");
    EXPECT_EQ(read_u32(o + OBJECT_TINT_RED), 7u);  // nothing matched: the tint stays
    EXPECT_EQ(guest_string(o + OBJECT_NAME), "GATE");
    // Mode 1 is the case that gave -64 above. These other modes give 64, so the mode is compared
    // with a value and not just tested for nonzero.
    for (const uint32_t mode : {0u, 2u, 0xFFFFFFFFu}) {
        write_u32(PROJECT + PROJECT_TINT_MODE, mode);
        link(o, "wall");
        EXPECT_EQ(read_u32(o + OBJECT_TINT_GREEN), 64u) << mode;
    }
    link(o, "");  // an empty name links all 64 records
    for (uint32_t i = 0; i < PALETTE_ACTOR_COUNT; ++i) EXPECT_TRUE(linked_to(i, o)) << i;
}
