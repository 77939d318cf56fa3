// The once-per-location start and its three set-ups: the palette movie, the
// scrolled image and the blended image.
#include <string>

#include "game/draw2d/palette/tests/palette_fixture.h"
#include "game/loading/loading.h"
#include "game/platform/platform.h"
#include "game/system/system_globals.h"
#include "tests/stand_ins.h"

namespace {
std::vector<std::string> events;
// Returned in eax by fake_archive. While it is nonzero the start does nothing and leaves its done
// flag at 0.
uint32_t stream_archive_answer;
void fake_archive() {
    guest().eax = stream_archive_answer;
    stand_in_return();
}
uint32_t open_result;
// The selector is only the low byte of eax, and it has to be read before eax takes the answer.
// Selector 0x17 is logged as an open because its edx points at a path, where the other requests
// log edx as a number.
void record_request() {
    const uint32_t selector = guest().eax & 0xFF, a = guest().edx, b = guest().ebx;
    guest().eax = selector == 0x17 ? open_result : 0;
    std::string e = "request " + std::to_string(selector) + " " + std::to_string(a);
    if (selector == 0x17) e = "open " + guest_string(a) + " " + std::to_string(b);
    events.push_back(e);
    stand_in_return();
}
void record_save() {
    events.push_back("save " + std::to_string(guest().eax));
    stand_in_return();
}
void record_removal() {
    events.push_back("remove items");
    stand_in_return();
}
// One instance per set-up. The entry includes the done flag as it stands at the moment of the
// call, which shows that the start sets the flag before it runs the set-ups.
template <int Which>
void record_setup() {
    events.push_back("setup " + std::to_string(Which) + " done " + std::to_string(location_start_done.get()));
    guest().eax = 0;
    stand_in_return();
}
void record_layers() {
    events.push_back("layers " + std::to_string(read_u32(guest().esp + 4)));
    stand_in_return();
}

inline constexpr uint32_t INSTALL_PATH = 0x4A0030;
}  // namespace

class LocationStartTest : public PaletteTest {
  protected:
    void SetUp() override {
        PaletteTest::SetUp();
        // The log and the canned answers are namespace variables and would otherwise carry over
        // from one test to the next.
        events.clear();
        stream_archive_answer = 0;
        open_result = 1;
        location_start_done.set(0);
    }
};

TEST_F(LocationStartTest, TheStartWaitsForTheArchiveThenRunsOnce) {
    const StandIn a(stream_archive_is_open, fake_archive);
    const StandIn q(system_request, record_request);
    const StandIn s(autosave_location, record_save);
    const StandIn i(remove_location_items, record_removal);
    const StandIn m(start_palette_movie, record_setup<1>);
    const StandIn sc(mark_scrolled_image, record_setup<2>);
    const StandIn b(mark_blended_image, record_setup<3>);
    // The request carries only the low byte of the track: 0x20C goes out as 0x0C, the 12 in the
    // expected "request 30 12".
    write_u32(PROJECT + PROJECT_CD_TRACK, 0x20C);
    write_u32(PROJECT + PROJECT_LOCATION_KIND, 1);
    stream_archive_answer = 1;
    const GuestCall c{.eax = 1, .edx = 2, .ebx = 3, .ecx = 4, .esi = 5, .edi = 6, .ebp = 7};
    call_lifted(0x42F166, c);
    EXPECT_TRUE(events.empty());
    // The flag stays 0 after a refused start, so a later call can still run it.
    EXPECT_EQ(location_start_done.get(), 0u);
    stream_archive_answer = 0;
    expect_registers_kept(c, call_lifted(0x42F166, c), CHANGES_EAX);
    const std::string project = std::to_string(PROJECT);
    EXPECT_EQ(events, (std::vector<std::string>{"request 30 12", "save " + project, "remove items", "setup 1 done 1",
                                                "setup 2 done 1", "setup 3 done 1"}));
    events.clear();
    call_lifted(0x42F166, c);
    EXPECT_TRUE(events.empty());

    // The track's upper bytes and the kinds of location.
    const struct {
        // A request is made when the whole track word is nonzero, even if its low byte is 0: 0x100
        // gives "request 30 0". Kind 0 only saves, kind 1 above saves and removes items, and kinds
        // 2, 3 and 0xFFFFFFFF do neither.
        uint32_t track, kind;
        std::vector<std::string> expected;
    } cases[] = {{0, 0, {"save " + project}},
                 {0x100, 2, {"request 30 0"}},
                 {0, 3, {}},
                 {0, 0xFFFFFFFFu, {}}};
    for (const auto& k : cases) {
        write_u32(PROJECT + PROJECT_CD_TRACK, k.track);
        write_u32(PROJECT + PROJECT_LOCATION_KIND, k.kind);
        // The previous round set the flag, and with it set the call would return without doing
        // anything.
        location_start_done.set(0);
        events.clear();
        call_lifted(0x42F166, {});
        // The set-ups come last, so cutting three entries leaves just what the track and kind
        // decided.
        events.resize(events.size() - 3);  // the three set-ups
        EXPECT_EQ(events, k.expected) << k.track << " " << k.kind;
    }
}

class PaletteMarkTest : public LocationStartTest {
  protected:
    void SetUp() override {
        LocationStartTest::SetUp();
        add_material("WATER", image_at(0));
        add_material("SCREEN", image_at(1));
        put_guest_string(palette_actor(2) + PA_NAME, "SCREEN");
        write_u32(palette_actor(2) + PA_FLAGS, PA_ADDED);
        // A second record of the same name, there to show that the search stops at the lowest one.
        put_guest_string(palette_actor(6) + PA_NAME, "SCREEN");
        put_guest_string(palette_actor(3) + PA_NAME, "WATER");
        put_guest_string(INSTALL_PATH, "D:\\GAME");
        put_guest_string(PALETTE_MOVIE_PATH_FORMAT, "%s\\MOVIES\\%s.MVX");
        palette_bank_word.set(0x77);
        // A filler value, so that a write to the target shows.
        movie_output_target.set(0xAAAA);
    }
    // Calls one guest routine by address with a different value in each register, then checks that
    // only eax may have changed and that the stack pointer is back where it was. The log is not
    // cleared here, so entries build up over several runs.
    GuestCall run(uint32_t va) {
        const StandIn q(system_request, record_request);
        const StandIn l(init_scroll_layers, record_layers);
        const GuestCall c{.eax = 1, .edx = 2, .ebx = 3, .ecx = 4, .esi = 5, .edi = 6, .ebp = 7};
        const GuestCall r = call_lifted(va, c);
        expect_registers_kept(c, r, CHANGES_EAX);
        EXPECT_EQ(r.esp, r.call_esp);
        return r;
    }
};

TEST_F(PaletteMarkTest, ThePaletteMovieMarksItsActorAndStartsTheMovie) {
    put_guest_string(PROJECT + PROJECT_PALETTE_MOVIE_MATERIAL, "SCREEN");
    put_guest_string(PROJECT + PROJECT_PALETTE_MOVIE_FILE, "TV");
    palette_movie_enabled.set(1);
    EXPECT_EQ(run(0x42DAE2).eax, 1u);
    EXPECT_EQ(events, (std::vector<std::string>{"open D:\\GAME\\MOVIES\\TV.MVX 4", "request 24 0"}));
    EXPECT_EQ(read_u32(palette_actor(2) + PA_FLAGS), uint32_t{PA_ADDED | PA_MOVIE_PALETTE});
    EXPECT_EQ(read_u32(palette_actor(6) + PA_FLAGS), 0u);  // only the lower record of the name
    EXPECT_EQ(read_u32(palette_actor(2) + PA_IMAGE), image_at(1));
    EXPECT_EQ(read_u32(palette_actor(2) + PA_BANK_WORD), 0x77u);
    EXPECT_EQ(movie_output_target.get(), image_at(1));
    // A movie that does not open is not started.
    events.clear();
    open_result = 0;
    // The answer says that an actor was marked, not that the movie plays, so it remains 1.
    EXPECT_EQ(run(0x42DAE2).eax, 1u);
    EXPECT_EQ(events.size(), 1u);
    // With the movie disabled, the actor is marked but nothing is requested.
    events.clear();
    palette_movie_enabled.set(0);
    // With its flags at 0 the record shows that the mark neither needs PA_ADDED nor sets it.
    write_u32(palette_actor(2) + PA_FLAGS, 0);
    EXPECT_EQ(run(0x42DAE2).eax, 1u);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(read_u32(palette_actor(2) + PA_FLAGS), uint32_t{PA_MOVIE_PALETTE});
}

TEST_F(PaletteMarkTest, MovieNamesAreReadWithinTheirFieldsAndThePathWithinItsBuffer) {
    palette_movie_enabled.set(1);
    put_guest_string(PROJECT + PROJECT_PALETTE_MOVIE_MATERIAL, "SCREEN");
    // A file name of 16 characters without its terminator: the next field
    // is not read into the path.
    for (uint32_t i = 0; i < 16; ++i) write_u8(PROJECT + PROJECT_PALETTE_MOVIE_FILE + i, 'A' + i);
    // If the read ran past the 16 bytes, these letters would turn up in the path.
    put_guest_string(PROJECT + PROJECT_SCROLLED_MATERIAL, "XYZ");
    EXPECT_EQ(run(0x42DAE2).eax, 1u);
    EXPECT_EQ(events[0], "open D:\\GAME\\MOVIES\\ABCDEFGHIJKLMNOP.MVX 4");
    // A path of 260 characters or more is neither built nor opened.
    events.clear();
    // The 28 characters are "\MOVIES\" with 8, the file name with 16 and ".MVX" with 4. A path of
    // 259 characters and its terminator make 260 bytes.
    put_guest_string(INSTALL_PATH, std::string(232, 'P'));  // 232 + 28 = 260 characters
    EXPECT_EQ(run(0x42DAE2).eax, 1u);
    EXPECT_TRUE(events.empty());
    put_guest_string(INSTALL_PATH, std::string(231, 'P'));  // 259 fit
    EXPECT_EQ(run(0x42DAE2).eax, 1u);
    EXPECT_EQ(events.size(), 2u);
    // A material field without a terminator names no actor.
    events.clear();
    write_u32(palette_actor(2) + PA_FLAGS, 0);
    for (uint32_t i = 0; i < 16; ++i) write_u8(PROJECT + PROJECT_PALETTE_MOVIE_MATERIAL + i, 'S');
    EXPECT_EQ(run(0x42DAE2).eax, 0u);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(read_u32(palette_actor(2) + PA_FLAGS), 0u);
}

TEST_F(PaletteMarkTest, ScrolledAndBlendedImagesAreMarkedByName) {
    EXPECT_EQ(run(0x42DEA3).eax, 0u);  // empty names: nothing
    EXPECT_EQ(run(0x42DFA0).eax, 0u);
    EXPECT_EQ(run(0x42DAE2).eax, 0u);
    EXPECT_EQ(movie_output_target.get(), 0xAAAAu);
    put_guest_string(PROJECT + PROJECT_SCROLLED_MATERIAL, "WATER");
    put_guest_string(PROJECT + PROJECT_BLENDED_MATERIAL, "WATER");
    // Both routines mark the same record, so each must add its bit without dropping the other's.
    EXPECT_EQ(run(0x42DEA3).eax, 1u);
    EXPECT_EQ(movie_output_target.get(), 0xAAAAu);
    EXPECT_EQ(run(0x42DFA0).eax, 1u);
    EXPECT_EQ(read_u32(palette_actor(3) + PA_FLAGS), uint32_t{PA_SCROLLED_IMAGE | PA_BLENDED_IMAGE});
    EXPECT_EQ(movie_output_target.get(), image_at(0));
    EXPECT_EQ(events, (std::vector<std::string>{"layers " + std::to_string(image_at(0))}));
    // With a palette movie named too, the movie's frames end on the blended image.
    put_guest_string(PROJECT + PROJECT_PALETTE_MOVIE_MATERIAL, "SCREEN");
    EXPECT_EQ(run(0x42DAE2).eax, 1u);
    EXPECT_EQ(movie_output_target.get(), image_at(1));
    // Both routines write the same target and the later one wins. The start runs the movie set-up
    // first and the blended one last, so this order matches it.
    EXPECT_EQ(run(0x42DFA0).eax, 1u);
    EXPECT_EQ(movie_output_target.get(), image_at(0));
    // Lower case finds nothing; a material no record carries neither.
    put_guest_string(PROJECT + PROJECT_SCROLLED_MATERIAL, "water");
    EXPECT_EQ(run(0x42DEA3).eax, 0u);
    add_material("LAVA", image_at(2));
    put_guest_string(PROJECT + PROJECT_SCROLLED_MATERIAL, "LAVA");
    EXPECT_EQ(run(0x42DEA3).eax, 0u);
}
