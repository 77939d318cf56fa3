/*
 * Sets up guest memory so the lifted movie player can run on a byte array, then opens, rewinds and
 * steps such a movie. The world must be planted first, because opening, rewinding and stepping use
 * areas it commits. Opening stores the payload length in ring_size, from which the ring's address
 * is derived and which rewinding uses to refill the stream record. Sound calls made through the
 * planted object reach the small stdcall functions here.
 */
#include "game/movie/player/tests/ring_movie.h"

#include <cstring>

#include "game/app/app_globals.h"
#include "game/movie/mvx4/mvx4.h"
#include "game/movie/movie.h"
#include "game/movie/mvx5/fuzz/mvx5_fuzz_tables.h"
#include "game/movie/player/player.h"
#include "game/platform/platform.h"
#include "game/sound/sound.h"
#include "game/system/system_globals.h"
#include "runtime/memory/arena.h"
#include "runtime/cpu/dispatch.h"
#include "runtime/cpu/lifted.h"

namespace {

constexpr uint32_t HANDLERS[16] = {0x44E6EB, 0x44E729, 0x44E758, 0x44E77B, 0x44E7B0, 0x44E7CE, 0x44E7FE, 0x44E821,
                                   0x44E856, 0x44E871, 0x44E8A5, 0x44E8C8, 0x44E8FD, 0x44E91B, 0x44E952, 0x44E975};
constexpr uint32_t QUEUE_ENTRIES = 50;
uint32_t ring_size = 0;

// Derived from the end, so the last byte always sits at RM_RING_END - 1 and a read beyond it hits
// the uncommitted page. Ten bytes start at 0x17FFFF6.
uint32_t ring_start() { return RM_RING_END - ring_size; }

}  // namespace

// The stand-in DirectSound buffer's methods: stdcall, the object first.
// Lock hands out the part of RM_AUDIO it is asked for.
void sub_E0000400() {  // Stop, Restore: (this)
    LiftedFrame f = lifted_enter(0xE0000400);
    guest().eax = 0;
    // The second argument is the bytes of arguments the callee removes, one word here; it must
    // match the method's parameter count or the caller's esp drifts.
    lifted_return(f, 4);
}
LIFTED_FUNCTION(0xE0000400, sub_E0000400);
void sub_E0000410() {  // SetCurrentPosition: (this, position)
    LiftedFrame f = lifted_enter(0xE0000410);
    guest().eax = 0;
    lifted_return(f, 8);
}
LIFTED_FUNCTION(0xE0000410, sub_E0000410);
void sub_E0000420() {  // Play: (this, reserved, priority, flags)
    LiftedFrame f = lifted_enter(0xE0000420);
    guest().eax = 0;
    lifted_return(f, 16);
}
LIFTED_FUNCTION(0xE0000420, sub_E0000420);
void sub_E0000430() {  // Lock: (this, offset, bytes, region 1, length 1, region 2, length 2, flags)
    LiftedFrame f = lifted_enter(0xE0000430);
    GuestContext& g = guest();
    const uint32_t a = g.esp + 4;
    const uint32_t offset = read_u32(a + 4), bytes = read_u32(a + 8);
    // Offset is tested first so the subtraction cannot wrap. The area holds 176400 bytes: at
    // offset 176000, 400 bytes pass and 401 fail.
    const bool inside = offset <= RM_AUDIO_SIZE && bytes <= RM_AUDIO_SIZE - offset;
    write_u32(read_u32(a + 12), inside ? RM_AUDIO + offset : 0);
    write_u32(read_u32(a + 16), inside ? bytes : 0);
    // The second region is always empty, since a range running past the end is refused rather than
    // wrapped.
    write_u32(read_u32(a + 20), 0);
    write_u32(read_u32(a + 24), 0);
    g.eax = inside ? 0 : 0x80070057u;
    lifted_return(f, 32);
}
LIFTED_FUNCTION(0xE0000430, sub_E0000430);
void sub_E0000440() {  // Unlock: (this, region 1, length 1, region 2, length 2)
    LiftedFrame f = lifted_enter(0xE0000440);
    guest().eax = 0;
    lifted_return(f, 20);
}
LIFTED_FUNCTION(0xE0000440, sub_E0000440);

void ring_movie_world(uint32_t screen_w, uint32_t screen_h, bool sound) {
    arena_commit(RM_IMAGE_DATA, RM_IMAGE_DATA_END - RM_IMAGE_DATA);
    mvx5_plant_fuzz_tables();
    for (uint32_t i = 0; i < 16; ++i) write_u32(MVX4_COPY_HANDLERS + 4 * i, HANDLERS[i]);

    arena_commit(RM_POOL, 0x1000);
    arena_commit(RM_POOL_MEMORY, RM_POOL_SIZE);
    write_u32(RM_POOL + POOL_BASE, RM_POOL_MEMORY);
    write_u32(RM_POOL + POOL_TOP, RM_POOL_MEMORY);
    write_u32(RM_POOL + POOL_SIZE, RM_POOL_SIZE);
    application_pool.set(RM_POOL);

    arena_commit(RM_TARGET, RM_TARGET_SIZE);
    current_draw_target.set(RM_TARGET);
    screen_width.set(screen_w);
    screen_height.set(screen_h);
    video_use_gdi.set(1);
    arena_commit(RM_OUTPUT, RM_OUTPUT_SIZE);
    movie_output_target.set(RM_OUTPUT);

    // This one commit also covers RM_QUEUE and RM_SOUND_OBJECT, so the queue's entries must end
    // before the sound object.
    arena_commit(RM_RECORD, RM_MISC_SIZE);
    const uint32_t entries = RM_QUEUE + QUEUE_HEADER_SIZE;
    write_u32(RM_QUEUE + QUEUE_BASE, entries);
    write_u32(RM_QUEUE + QUEUE_WRITE, entries);
    write_u32(RM_QUEUE + QUEUE_READ, entries);
    write_u32(RM_QUEUE + QUEUE_END, entries + ENTRY_SIZE * QUEUE_ENTRIES);
    write_u32(RM_QUEUE + QUEUE_CAPACITY, QUEUE_ENTRIES);
    movie_notify_queue.set(RM_QUEUE);

    arena_commit(RM_AUDIO, RM_AUDIO_SIZE);
    const uint32_t methods = RM_SOUND_OBJECT + 0x10;
    write_u32(RM_SOUND_OBJECT, methods);
    // Every slot starts as the method that removes only the object pointer. A slot called with
    // more arguments needs its own function, as the four below have.
    for (uint32_t i = 0; i < 21; ++i) write_u32(methods + 4 * i, 0xE0000400);
    write_u32(methods + 4 * DSB_SET_CURRENT_POSITION, 0xE0000410);
    write_u32(methods + 4 * DSB_PLAY, 0xE0000420);
    write_u32(methods + 4 * DSB_LOCK, 0xE0000430);
    write_u32(methods + 4 * DSB_UNLOCK, 0xE0000440);
    write_u32(MOVIE_AUDIO_STREAM + CHANNEL_BUFFER, RM_SOUND_OBJECT);
    write_u32(SPEECH_STREAM + CHANNEL_BUFFER, RM_SOUND_OBJECT);
    sound_channel_count.set(0);
    sound_enabled.set(sound ? 1 : 0);
}

uint32_t ring_movie_open(const char (&magic)[5], uint32_t frames, uint16_t width, uint16_t height,
                         const uint8_t* bytes, size_t n) {
    std::memset(guest_ptr(MOVIE_HEADER), 0, MOVIE_HEADER_SIZE);
    std::memcpy(guest_ptr(MOVIE_HEADER + MH_MAGIC), magic, 4);
    write_u16(MOVIE_HEADER + MH_WIDTH, width);
    write_u16(MOVIE_HEADER + MH_HEIGHT, height);
    write_u32(MOVIE_HEADER + MH_FRAME_COUNT, frames);
    uint32_t block = 0;
    // Little-endian, with missing bytes left zero: the two bytes 34 12 (hex) give 0x1234.
    for (size_t i = 0; i < 4 && i < n; ++i) block |= uint32_t{bytes[i]} << (8 * i);
    movie_block_header.set(block);
    const size_t skip = n < 4 ? n : 4;
    ring_size = static_cast<uint32_t>(n - skip);
    // Even an empty ring gets a committed page before it, so the size passed on is never zero.
    const uint32_t page = (ring_start() & ~(GUEST_PAGE - 1)) - GUEST_PAGE;  // one page before the ring
    arena_commit(page, RM_RING_END - page);
    // A fixed pattern replaces leftovers of an earlier movie, so reads shortly before the ring
    // give repeatable values.
    std::memset(guest_ptr(page), 0xA5, ring_start() - page);
    if (ring_size) std::memcpy(guest_ptr(ring_start()), bytes + skip, ring_size);
    write_u32(RM_RECORD + STREAM_BUFFER, ring_start());
    write_u32(RM_RECORD + STREAM_SIZE, ring_size);
    write_u32(RM_RECORD + STREAM_BLOCK_LIMIT, 0);
    write_u32(RM_RECORD + STREAM_GRANULE, 0x8000);
    write_u32(RM_RECORD + STREAM_FILE, 0xFFFFFFFFu);
    // Needs ring_size, set above; it fills in the record's offsets and counts.
    ring_movie_rewind();
    movie_stream.set(RM_RECORD);
    player_stream.set(RM_RECORD);

    struct Family {
        char magic[5];
        LiftedFn init;
        uint32_t type;
    };
    static const Family families[] = {
        {"MVX4", movie_init_mvx4, MOVIE_TYPE_MVX4}, {"MVS4", movie_init_mvx4, MOVIE_TYPE_MVX4 | MOVIE_TYPE_SOUND},
        {"UBB2", movie_init_mvx5, MOVIE_TYPE_MVX5}, {"UBS2", movie_init_mvx5, MOVIE_TYPE_MVX5 | MOVIE_TYPE_SOUND},
        {"MVX6", movie_init_mvx6, MOVIE_TYPE_MVX6}, {"MVS6", movie_init_mvx6, MOVIE_TYPE_MVX6 | MOVIE_TYPE_SOUND},
    };
    GuestContext& g = guest();
    // Cleared first, so an unknown magic or a refused set-up answers 0.
    movie_type.set(0);
    movie_sound_slot.set(0);
    for (const Family& k : families) {
        if (std::memcmp(k.magic, magic, 4) != 0) continue;
        guest_push32(DUMMY_RETURN_ADDRESS);
        k.init();
        // Only the low byte of eax carries the result. With sound off, just the low three bits of
        // the type are kept.
        if ((g.eax & 0xFF) != 0) movie_type.set(sound_enabled.get() != 0 ? k.type : k.type & 7);
    }
    return movie_type.get();
}

void ring_movie_rewind() {
    // Describes a full ring: ten bytes give read 0, write 10, filled 10, free 0. Only the stream
    // record is reset; movie_block_header and movie_type keep their current values.
    write_u32(RM_RECORD + STREAM_READ_OFFSET, 0);
    write_u32(RM_RECORD + STREAM_WRITE_OFFSET, ring_size);
    write_u32(RM_RECORD + STREAM_FILLED, ring_size);
    write_u32(RM_RECORD + STREAM_FREE, 0);
    write_u32(RM_RECORD + STREAM_PEEK_SIZE, 0);
    write_u8(RM_RECORD + STREAM_FLAGS, 0);
}

bool ring_movie_step() {
    GuestContext& g = guest();
    // Copied before the return address is pushed, so esp matches only if the callee popped it.
    const GuestContext before = g;
    guest_push32(DUMMY_RETURN_ADDRESS);
    sub_00408816();
    return g.esp == before.esp && g.ebx == before.ebx && g.ecx == before.ecx && g.edx == before.edx &&
           g.esi == before.esi && g.edi == before.edi && g.ebp == before.ebp;
}

uint32_t ring_movie_ring() { return ring_start(); }
uint32_t ring_movie_unread() { return read_u32(RM_RECORD + STREAM_FILLED); }
