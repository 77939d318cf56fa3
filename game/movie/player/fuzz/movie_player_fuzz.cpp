// A fuzzed movie played to its end: a family and set-up byte, a frame count,
// then the bytes after the header (first block header, chunks) in a ring
// that ends at an uncommitted page, its file closed. Every step comes back
// balanced, END comes once when the bytes run out (or the movie is still
// open after 4,096 steps with bytes unread), and nothing outside the areas
// the player and its decoders own changes: the rest of the image's data,
// the pool past the family's blocks, the draw target past the screen and
// the page before the ring are compared byte for byte.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "game/movie/player/player.h"
#include "game/movie/player/tests/ring_movie.h"
#include "game/system/system_globals.h"
#include "runtime/memory/guest_memory.h"
#include "tests/fuzz_guest.h"

namespace {

constexpr int MAX_STEPS = 4096;
constexpr char MAGICS[6][5] = {"MVX4", "MVS4", "UBB2", "UBS2", "MVX6", "MVS6"};
struct Size {
    uint32_t w, h;
};
constexpr Size SCREENS[8] = {{640, 480}, {640, 400}, {320, 200}, {320, 400}, {400, 300}, {800, 600}, {640, 350}, {640, 480}};
// MVX4 frames the open accepts.
constexpr Size FRAMES[8] = {{256, 256}, {256, 192}, {320, 200}, {128, 512}, {2, 2}, {255, 3}, {1, 4}, {256, 2}};

struct Span {
    uint32_t begin, end;
};
// What the player and its decoders may write.
const Span OWNED[] = {
    {0x49D1C0, 0x49D1C8},  // movie_type, the MVX6 once-flag
    {0x49DAC8, 0x49DACC},  // the MVX6 table depth
    {0x4A4B08, 0x4A4B74},  // the MVX4 state and the MVX5 output row count
    {0x4A4C40, 0x4A4C5C},  // the MVX5 decoder's state words
    {0x4AA770, 0x4C2000},  // the MVX6 decoder state and tables
    {0x5011AC, 0x502AA4},  // the DPCM table and the sound block
    {0x52C4BC, 0x52C61C},  // the player's state and subtitle text
    {0x5ECE08, 0x60CE28},  // the MVX4 buffers, the frame pair words
    {0x633B28, 0x633BF0},  // the movie audio stream, its block index, the pacing reference
    {RM_OUTPUT, RM_OUTPUT + RM_OUTPUT_SIZE},
    {RM_AUDIO, RM_AUDIO + RM_AUDIO_SIZE},
    {RM_RECORD, RM_RECORD + RM_MISC_SIZE},  // stream record, queue
};

struct Region {
    uint32_t va, n;
    std::vector<uint8_t> bytes;
};

// The first changed byte of r outside the owned spans (sorted), or 0.
uint32_t changed(const Region& r, const std::vector<Span>& spans) {
    uint32_t at = r.va;
    const uint32_t end = r.va + r.n;
    auto compare = [&](uint32_t to) -> uint32_t {
        if (to <= at) return 0;
        if (std::memcmp(guest_ptr(at), r.bytes.data() + (at - r.va), to - at) == 0) return 0;
        for (uint32_t va = at; va < to; ++va)
            if (read_u8(va) != r.bytes[va - r.va]) return va;
        return 0;
    };
    for (const Span& s : spans) {
        if (s.end <= at || s.begin >= end) continue;
        if (const uint32_t va = compare(s.begin < end ? s.begin : end)) return va;
        if (s.end > at) at = s.end;
    }
    return compare(end);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_guest_init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > 0x20000) return 0;
    fuzz_guest_reset();
    const uint8_t setup = data[0];
    const char(&magic)[5] = MAGICS[(setup & 7) % 6];
    const Size screen = SCREENS[(setup >> 3) & 7];
    const Size frame = FRAMES[(setup >> 6) | ((data[1] & 0x80) >> 5)];
    const uint32_t frames = data[1] & 0x7F;
    ring_movie_world(screen.w, screen.h, true);
    const uint32_t type = ring_movie_open(magic, frames, static_cast<uint16_t>(frame.w), static_cast<uint16_t>(frame.h),
                                          data + 2, size - 2);
    fuzz_require(type != 0, "the family sets up");

    // Everything committed outside the stack, as it stands before the first step.
    const uint32_t pool_top = read_u32(RM_POOL + 4);
    const std::vector<Span> extra = {{RM_POOL_MEMORY, pool_top},
                                     {RM_TARGET, RM_TARGET + 2 * screen.w * screen.h},
                                     {ring_movie_ring(), RM_RING_END}};
    std::vector<Region> regions = {{RM_IMAGE_DATA, RM_IMAGE_DATA_END - RM_IMAGE_DATA, {}},
                                   {RM_POOL_MEMORY, RM_POOL_SIZE, {}},
                                   {RM_TARGET, RM_TARGET_SIZE, {}},
                                   {(ring_movie_ring() & ~0xFFFu) - 0x1000, 0, {}}};
    regions.back().n = RM_RING_END - regions.back().va;
    for (Region& r : regions) r.bytes.assign(guest_ptr(r.va), guest_ptr(r.va) + r.n);

    int steps = 0;
    while (movie_type.get() != 0 && steps < MAX_STEPS) {
        fuzz_require(ring_movie_step(), "a step comes back balanced");
        ++steps;
    }
    const uint32_t posted = read_u32(RM_QUEUE + QUEUE_COUNT);
    if (movie_type.get() == 0) {
        fuzz_require(posted == 1, "END once");
        fuzz_require(read_u8(read_u32(RM_QUEUE + QUEUE_BASE)) == MOVIE_EVENT_END, "the event is END");
    } else {
        fuzz_require(posted == 0, "no END while open");
        fuzz_require(ring_movie_unread() != 0, "an open movie has bytes left");
    }
    std::vector<Span> spans(std::begin(OWNED), std::end(OWNED));
    spans.insert(spans.end(), extra.begin(), extra.end());
    std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.begin < b.begin; });
    for (const Region& r : regions)
        if (const uint32_t va = changed(r, spans)) {
            std::fprintf(stderr, "guest 0x%08X changed\n", va);
            fuzz_require(false, "nothing outside the player's areas changes");
        }
    return 0;
}
