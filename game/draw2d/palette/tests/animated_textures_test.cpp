// The texture passes, movie palette chunks, particle palette colours, image
// smoothing and the value slider.
#include <string>

#include "game/crt/crt.h"
#include "game/draw2d/palette/tests/palette_fixture.h"
#include "game/platform/platform.h"
#include "tests/stand_ins.h"

namespace {
std::vector<std::string> calls;
template <char Kind>
void record_image_call() {
    // On entry esp points at the return address, so the first stack argument, the image, lies 4
    // bytes above it. Kind is a template parameter so that one body can serve two callees and
    // still tell them apart in the log.
    calls.push_back(std::string(1, Kind) + std::to_string(read_u32(guest().esp + 4)));
    stand_in_return();
}
// The step gets its image through a global, not an argument. Reading it at the moment of the call
// shows that the pass had set it before calling.
void record_particles() {
    calls.push_back("particles " + std::to_string(particle_palette_image.get()));
    stand_in_return();
}
std::vector<uint32_t> published;
// Stands in for update_actor_palette, which takes the record in eax and the red, green and blue
// offsets in edx, ebx and ecx. The OR is 0 only if all three offsets are 0.
void record_publish() {
    const GuestContext& g = guest();
    EXPECT_EQ(g.edx | g.ebx | g.ecx, 0u);
    published.push_back(g.eax);
    stand_in_return();
}
uint32_t entry(uint32_t actor, uint32_t k) { return read_u32(palette_actor(actor) + PA_COLOURS + 4 * k); }
}  // namespace

// Runs a pass with its callees replaced by recorders, so the tests check which images are handed
// on and not what happens to the pixels.
class TexturePassTest : public PaletteTest {
  protected:
    void SetUp() override {
        PaletteTest::SetUp();
        calls.clear();
        published.clear();
    }
    void run(uint32_t va) {
        const StandIn s(scroll_texture_up, record_image_call<'s'>);
        const StandIn b(blend_scroll_layers, record_image_call<'b'>);
        const StandIn p(step_particles, record_particles);
        // Each register gets a different value, so a swapped or clobbered one shows up. Only eax
        // may change, and esp must come back to where it was at the call.
        const GuestCall c{.eax = 1, .edx = 2, .ebx = 3, .ecx = 4, .esi = 5, .edi = 6, .ebp = 7};
        const GuestCall r = call_lifted(va, c);
        expect_registers_kept(c, r, CHANGES_EAX);
        EXPECT_EQ(r.esp, r.call_esp);
    }
};

TEST_F(TexturePassTest, ScrollAndBlendHandEveryFlaggedImageOnce) {
    write_u32(palette_actor(1) + PA_FLAGS, PA_SCROLLED_IMAGE);
    write_u32(palette_actor(1) + PA_IMAGE, image_at(0));
    // Carries both flags, so it must turn up in the scroll pass and again in the blend pass.
    // Record 1 lacks PA_ADDED and is still expected to scroll.
    write_u32(palette_actor(4) + PA_FLAGS, PA_SCROLLED_IMAGE | PA_BLENDED_IMAGE | PA_ADDED);
    write_u32(palette_actor(4) + PA_IMAGE, image_at(0));
    write_u32(palette_actor(9) + PA_FLAGS, PA_BLENDED_IMAGE);
    write_u32(palette_actor(9) + PA_IMAGE, 0);  // no image: skipped
    run(0x42E7FB);
    const std::string v = std::to_string(image_at(0));
    // Two equal entries: the pass works per record and does not merge records that share an image.
    EXPECT_EQ(calls, (std::vector<std::string>{"s" + v, "s" + v}));
    calls.clear();
    run(0x42E856);
    EXPECT_EQ(calls, (std::vector<std::string>{"b" + v}));
}

TEST_F(TexturePassTest, TheParticleStepTakesTheLastFlaggedRecordsImage) {
    // With no flagged record the step is still called, with image 0.
    run(0x42E78B);
    EXPECT_EQ(calls, (std::vector<std::string>{"particles 0"}));
    add_material("FIRE", image_at(1));
    // PA_IMAGE is not set here, so the expected image can only come from looking up the record's
    // name.
    put_guest_string(palette_actor(3) + PA_NAME, "FIRE");
    write_u32(palette_actor(3) + PA_FLAGS, PA_PARTICLE_PALETTE);
    calls.clear();
    run(0x42E78B);
    EXPECT_EQ(calls, (std::vector<std::string>{"particles " + std::to_string(image_at(1))}));
    // The name has no material. Being the later flagged record, its failed lookup replaces the
    // image found for record 3, and the step gets 0.
    put_guest_string(palette_actor(10) + PA_NAME, "NONE");
    write_u32(palette_actor(10) + PA_FLAGS, PA_PARTICLE_PALETTE);
    calls.clear();
    run(0x42E78B);
    EXPECT_EQ(calls, (std::vector<std::string>{"particles 0"}));
}

TEST_F(TexturePassTest, ClearingAnImageAndFindingTheMarkedActor) {
    const uint32_t v = image_at(0);
    write_u32(palette_actor(2) + PA_IMAGE, v);
    write_u8(v, 9);
    // The image is 256 x 256 = 0x10000 bytes, so 0xFFFF is the offset of its last byte.
    write_u8(v + 0xFFFF, 9);
    write_u8(v + 0x10000, 9);  // the byte after the image
    call_lifted(0x42EC1F, {.eax = palette_actor(2)});
    EXPECT_EQ(read_u8(v), 0u);
    EXPECT_EQ(read_u8(v + 0xFFFF), 0u);
    EXPECT_EQ(read_u8(v + 0x10000), 9u);
    write_u32(palette_actor(3) + PA_IMAGE, 0);
    // Guest 0 is not committed here: a write there would stop the test.
    call_lifted(0x42EC1F, {.eax = palette_actor(3)});

    EXPECT_EQ(call_lifted(0x42E0C3, {}).eax, 0u);
    write_u32(palette_actor(5) + PA_FLAGS, PA_MARKED);
    write_u32(palette_actor(9) + PA_FLAGS, PA_MARKED | PA_ADDED);
    const GuestCall c{.eax = 1, .edx = 2, .ebx = 3, .ecx = 4, .esi = 5, .edi = 6, .ebp = 7};
    const GuestCall r = call_lifted(0x42E0C3, c);
    // The expected record address is written out as a number, so this check does not move along
    // with palette_actor.
    EXPECT_EQ(r.eax, 0x616F78u);
    expect_registers_kept(c, r, CHANGES_EAX);
}

TEST_F(TexturePassTest, WithoutAMovieActorThePayloadIsNotRead) {
    const StandIn u(update_actor_palette, record_publish);
    call_lifted(0x42ED30, {.eax = 0x10});  // not committed: a read would stop the test
    EXPECT_TRUE(published.empty());
}

TEST_F(TexturePassTest, MoviePaletteRunsRecolourTheFirstMovieActor) {
    for (const uint32_t a : {3u, 7u}) {
        write_u32(palette_actor(a) + PA_FLAGS, PA_MOVIE_PALETTE);
        // The low byte holds the entry's own index, which makes an untouched entry recognisable.
        // The 0xAA on top must survive each recolouring.
        for (uint32_t k = 0; k < 256; ++k) write_u32(palette_actor(a) + PA_COLOURS + 4 * k, 0xAA000000u | k);
    }
    const uint32_t payload = TEXT;
    // Entries 10..12, then the end.
    const uint8_t run1[] = {10, 3, 0, 1, 63, 64, 2, 3, 4, 5, 6, 0xFF, 0x00};
    for (uint32_t i = 0; i < sizeof run1; ++i) write_u8(payload + i, run1[i]);
    const StandIn u(update_actor_palette, record_publish);
    const GuestCall c{.eax = payload, .edx = 2, .ebx = 3, .ecx = 4, .esi = 5, .edi = 6, .ebp = 7};
    expect_registers_kept(c, call_lifted(0x42ED30, c), CHANGES_EAX);
    // Both movie actors are published, though only the first is recoloured: the read position is
    // not rewound between records, so record 7 starts at the end mark.
    EXPECT_EQ(published, (std::vector<uint32_t>{palette_actor(3), palette_actor(7)}));
    EXPECT_EQ(entry(3, 9), 0xAA000009u);
    EXPECT_EQ(entry(3, 10), 0xAA0004FCu);  // red 0, green 1, blue 63, byte 3 kept
    EXPECT_EQ(entry(3, 11), 0xAA00080Cu);  // red 64 wraps to 0
    EXPECT_EQ(entry(3, 12), 0xAA101418u);
    EXPECT_EQ(entry(3, 13), 0xAA00000Du);
    EXPECT_EQ(entry(7, 10), 0xAA00000Au);  // the later actor meets the end

    // First 0 and count 0 write all 256 entries.
    write_u8(payload, 0);
    write_u8(payload + 1, 0);
    for (uint32_t k = 0; k < 256; ++k) {
        write_u8(payload + 2 + 3 * k, static_cast<uint8_t>(k & 63));
        write_u8(payload + 3 + 3 * k, 1);
        write_u8(payload + 4 + 3 * k, 2);
    }
    // The end mark differs from the one above: here 0xFF is the second byte of the pair, there it
    // was the first. It follows the 2 header bytes and 256 * 3 = 768 colour bytes.
    write_u8(payload + 2 + 768, 0x05);
    write_u8(payload + 3 + 768, 0xFF);
    call_lifted(0x42ED30, {.eax = payload});
    // Red repeats every 64 entries, while green stays 1 * 4 and blue 2 * 4. Entry 65, for example,
    // has red 1 * 4 and reads 0xAA040408.
    for (uint32_t k = 0; k < 256; ++k) EXPECT_EQ(entry(3, k), 0xAA000408u | ((k & 63) * 4) << 16) << k;

    // A run past entry 255 stops there and steps over its other triples: the
    // next record's first bytes stay, and the run after it still applies.
    const uint32_t next = palette_actor(4);
    write_u32(next, 0x5A5A5A5A);
    // Four triples start at entry 254, so two land in 254 and 255 and two are passed over. The
    // next run is found only if all 12 colour bytes are consumed; it sets entry 0 to 9 * 4 = 0x24
    // per channel.
    const uint8_t run2[] = {254, 4, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 0, 1, 9, 9, 9, 0xFF, 0xFF};
    for (uint32_t i = 0; i < sizeof run2; ++i) write_u8(payload + i, run2[i]);
    call_lifted(0x42ED30, {.eax = payload});
    EXPECT_EQ(entry(3, 254), 0xAA040404u);
    EXPECT_EQ(entry(3, 255), 0xAA080808u);
    EXPECT_EQ(entry(3, 0), 0xAA242424u);
    EXPECT_EQ(read_u32(next), 0x5A5A5A5Au);
    // The same word reached through the record size, which ties the sentinel to the bytes directly
    // after record 3.
    EXPECT_EQ(read_u32(palette_actor(3) + PALETTE_ACTOR_SIZE), 0x5A5A5A5Au);
}

TEST_F(TexturePassTest, ParticleColoursFillEachActorFromItsOwnBlock) {
    const StandIn u(update_actor_palette, record_publish);
    call_lifted(0x42EC5B, {.eax = TEXT});
    EXPECT_TRUE(published.empty());
    for (const uint32_t a : {2u, 5u}) {
        write_u32(palette_actor(a) + PA_FLAGS, PA_PARTICLE_PALETTE);
        for (uint32_t k = 0; k < 256; ++k) write_u32(palette_actor(a) + PA_COLOURS + 4 * k, 0xEE000000u);
    }
    // Two blocks of 256 words, numbered throughout. The source's top byte 0x77 must not reach the
    // records, which keep their 0xEE.
    for (uint32_t k = 0; k < 512; ++k) write_u32(TEXT + 4 * k, 0x77000000u | k);
    call_lifted(0x42EC5B, {.eax = TEXT});
    EXPECT_EQ(published, (std::vector<uint32_t>{palette_actor(2), palette_actor(5)}));
    EXPECT_EQ(entry(2, 1), 0xEE000001u);
    EXPECT_EQ(entry(2, 255), 0xEE0000FFu);
    // Blocks go out in the order of flagged records, not by record index: record 5 is the second
    // one, so its entry 0 is source word 256 = 0x100.
    EXPECT_EQ(entry(5, 0), 0xEE000100u);
    EXPECT_EQ(entry(5, 255), 0xEE0001FFu);
}

class SmoothingTest : public PaletteTest {
  protected:
    void SetUp() override {
        PaletteTest::SetUp();
        add_material("SAND", image_at(0));
        put_guest_string(palette_actor(0) + PA_NAME, "SAND");
        image = image_at(0);
        // Cut to a byte, this is 7 * x + 3 * y, so the four neighbours of a pixel usually differ
        // and a wrong offset changes the average.
        for (uint32_t i = 0; i < 0x10000; ++i) write_u8(image + i, static_cast<uint8_t>(i * 7 + (i >> 8) * 3));
        // Greys with two duplicates and one entry whose byte 3 differs.
        for (uint32_t k = 0; k < 256; ++k) write_u32(palette_actor(0) + PA_COLOURS + 4 * k, k * 0x010101u);
        // The word becomes 0xFF050505: entry 9 now matches entry 5 in the three channels, and no
        // entry is grey 9. An average of 5 must still give index 5, since a later equal distance
        // does not replace the best.
        write_u32(palette_actor(0) + PA_COLOURS + 4 * 9, 0x05050505u | 0xFF000000u);
    }
    uint32_t image = 0;
};

TEST_F(SmoothingTest, EvenPixelsTakeTheNearestColourOfTheirNeighbours) {
    // Expected values can be worked out from this copy although smoothing writes in place: each
    // neighbour of an even pixel has one odd coordinate, so it is never written itself.
    std::vector<uint8_t> before(0x10000);
    for (uint32_t i = 0; i < 0x10000; ++i) before[i] = read_u8(image + i);
    const auto grey = [&](uint8_t v) { return v == 9 ? 5u : static_cast<uint32_t>(v); };
    const GuestCall c{.eax = palette_actor(0), .edx = 2, .ebx = 3, .ecx = 4, .esi = 5, .edi = 6, .ebp = 7};
    const GuestCall r = call_lifted(0x42E345, c);
    expect_registers_kept(c, r, CHANGES_EAX);
    EXPECT_EQ(r.esp, r.call_esp);
    for (uint32_t y = 0; y < 256; ++y) {
        for (uint32_t x = 0; x < 256; ++x) {
            const uint32_t i = x + 256 * y;
            uint8_t expected = before[i];
            if (x % 2 == 0 && y % 2 == 0 && x >= 2 && x <= 252 && y >= 2 && y <= 252) {
                // For pixel (2, 2) the neighbours are 13, 27, 17 and 23, which sum to 80 and
                // average 20. The division drops the remainder, and an index of 9 counts as its
                // colour, grey 5.
                const uint32_t sum = grey(before[i - 1]) + grey(before[i + 1]) + grey(before[i - 256]) + grey(before[i + 256]);
                const uint32_t avg = sum / 4;
                expected = static_cast<uint8_t>(avg == 9 ? 8 : avg);  // no entry is grey 9: 8 and 10 tie, the lower wins
            }
            ASSERT_EQ(read_u8(image + i), expected) << x << "," << y;
        }
    }
    // Nothing changes on a second call, and nothing at all without a material.
    std::vector<uint8_t> once(0x10000);
    for (uint32_t i = 0; i < 0x10000; ++i) once[i] = read_u8(image + i);
    call_lifted(0x42E345, {.eax = palette_actor(0)});
    for (uint32_t i = 0; i < 0x10000; ++i) ASSERT_EQ(read_u8(image + i), once[i]) << i;
    // The lookup now gives 0. Without the check for that, the first write would go to 0 + 2 + 256
    // * 2 = 0x202.
    put_guest_string(palette_actor(0) + PA_NAME, "NONE");
    call_lifted(0x42E345, {.eax = palette_actor(0)});  // guest 0x202 is not committed: no write there
}

TEST_F(SmoothingTest, EqualColoursAllBecomeEntryZero) {
    // The entries differ only in byte 3, which the distance ignores. Every entry is at distance 0
    // from the average, so the first one wins.
    for (uint32_t k = 0; k < 256; ++k) write_u32(palette_actor(0) + PA_COLOURS + 4 * k, 0x00336699u | k << 24);
    call_lifted(0x42E345, {.eax = palette_actor(0)});
    // The first and last smoothed pixels held 20 and 216 before, so a 0 proves they were written.
    // The pixel at x = 3 is odd and keeps its 27.
    EXPECT_EQ(read_u8(image + 2 + 256 * 2), 0u);
    EXPECT_EQ(read_u8(image + 252 + 256 * 252), 0u);
    EXPECT_NE(read_u8(image + 3 + 256 * 2), 0u);
    palette_spare_word.set(0x55);
    const GuestCall c{.eax = 1, .edx = 2, .ebx = 3, .ecx = 4, .esi = 5, .edi = 6, .ebp = 7};
    // Unlike the calls above, this one must preserve eax too.
    expect_registers_kept(c, call_lifted(0x42F21B, c), KEEP_ALL);
    EXPECT_EQ(palette_spare_word.get(), 0u);
}
