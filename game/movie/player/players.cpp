// The three frame players: each call walks one frame's chunks from the
// movie stream and hands each body on by its tag. Movie files are outside
// input: a stream that runs dry, a chunk or block size the walk cannot
// use, ends the movie as its last frame does instead of waiting forever.
#include "game/app/app_globals.h"
#include "game/crt/crt.h"
#include "game/draw2d/draw2d.h"
#include "game/movie/movie.h"
#include "game/movie/decoders.h"
#include "game/movie/player/payload.h"
#include "game/movie/player/player.h"
#include "game/sound/sound.h"
#include "game/system/system_globals.h"

namespace {
inline constexpr uint32_t KEPT = SAVE_EBX_TO_EBP;
inline constexpr uint32_t KEPT_FRAME = 24;
inline constexpr uint32_t BLOCK_SIZE_MASK = 0xFFFFFF;
inline constexpr uint8_t SIZE_TOP_MASK = 7;
inline constexpr uint32_t SOUND_CODES_BYTES = 2940, SOUND_TABLE_BYTES = 512;

// Call sites of one player, as offsets from its entry.
struct Sites {
    uint32_t entry;
    uint32_t peek, fill, memcpy_, advance, close, post;
};
ReturnVa at(uint32_t entry, uint32_t offset) { return ReturnVa::at(entry + offset); }

// Takes EBP bytes: peek, and while it fails, fill and peek again. eax = the
// bytes, or 0 once a fill adds nothing (the file closed at its end, or no
// granule free while too few bytes are held). True: frame unwound.
bool take(LiftedFrame& f, uint32_t entry, uint32_t site) {
    GuestContext& g = guest();
    for (;;) {
        g.eax = player_stream.get();
        g.edx = g.ebp;
        if (call_direct(f, at(entry, site), movie_stream_peek)) return true;
        if (g.eax != 0) return false;
        g.ecx = read_u32(player_stream.get() + STREAM_FILLED);
        g.eax = player_stream.get();
        if (call_direct(f, at(entry, site + 0x0B), movie_stream_fill)) return true;
        if (read_u32(player_stream.get() + STREAM_FILLED) == g.ecx) {
            g.eax = 0;
            return false;
        }
    }
}

bool copy_out(LiftedFrame& f, uint32_t entry, uint32_t site, uint32_t to, uint32_t n) {
    GuestContext& g = guest();
    g.edx = g.eax;
    g.eax = to;
    g.ebx = n;
    if (call_direct(f, at(entry, site), crt_memcpy)) return true;
    g.eax = player_stream.get();
    return call_direct(f, at(entry, site + 0x0A), movie_stream_advance);
}

bool advance(LiftedFrame& f, uint32_t entry, uint32_t site) {
    guest().eax = player_stream.get();
    return call_direct(f, at(entry, site), movie_stream_advance);
}

// movie_close, then MOVIE_EVENT_END into the queue read after the close.
bool end_movie(LiftedFrame& f, uint32_t entry, uint32_t site) {
    GuestContext& g = guest();
    if (call_direct(f, at(entry, site), movie_close)) return true;
    g.eax = movie_notify_queue.get();
    if (g.eax == 0) return false;
    g.edx = MOVIE_EVENT_END;
    g.ebx = 0;
    g.ecx = 0;
    return call_direct(f, at(entry, site + 0x19), post_event);
}

// The sound gate, and a body long enough for what the sound chunk reads:
// a shorter one is skipped as with the gate closed.
bool sound_plays(uint32_t body_size) {
    if (sound_enabled.get() == 0 || (movie_type.get() & 0xFF & MOVIE_TYPE_SOUND) == 0) return false;
    const bool table = movie_frames_left.get() == movie_frame_count.get() && movie_sound_slot.get() == 0;
    return body_size >= SOUND_CODES_BYTES + (table ? SOUND_TABLE_BYTES : 0);
}

// Whether an MVX4 palette body ends with its run header inside the body:
// runs of 2 + 3 x count bytes (count 0 meaning 256) up to a header whose
// index or count is 0xFF.
bool palette_terminated(uint32_t body, uint32_t size) {
    uint64_t pos = 0;
    while (pos + 2 <= size) {
        const uint8_t first = read_u8(body + static_cast<uint32_t>(pos));
        const uint8_t count = read_u8(body + static_cast<uint32_t>(pos) + 1);
        if (first == 0xFF || count == 0xFF) return true;
        pos += 2 + 3 * (count == 0 ? 256u : count);
    }
    return false;
}

// Call sites inside each player (offsets from its entry).
inline constexpr uint32_t S_CHUNK_TAKE = 0x14, S_CHUNK_COPY = 0x2A, S_BODY_TAKE = 0x44;
inline constexpr uint32_t S_IMAGE = 0x64, S_IMAGE_ADVANCE = 0x70, S_IMAGE_NEXT = 0x7A, S_IMAGE_DRAW = 0x84;
inline constexpr uint32_t S_SOUND = 0x94, S_SOUND_ADVANCE = 0x9E, S_PALETTE = 0xAC, S_PALETTE_ADVANCE = 0xB6;
inline constexpr uint32_t S_SUBTITLE = 0xC4, S_SUBTITLE_ADVANCE = 0xCE, S_SKIP_ADVANCE = 0xDC;
inline constexpr uint32_t S_PRESENT = 0xEA, S_DRAW = 0xF4, S_BLOCK_TAKE = 0x104, S_BLOCK_COPY = 0x11A;
inline constexpr uint32_t S_END = 0x134, S_END_SHORT = 0x170;
}  // namespace

// 0x408939 movie_step_mvx4: plays one MVX4 frame: the chunks before its
// image (sound, palettes; the rest skipped), the image, then the next block
// header, or at the last frame the close and MOVIE_EVENT_END. Preserves all
// but eax.
void sub_00408939() {
    constexpr uint32_t E = 0x408939;
    LiftedFrame f = lifted_enter(E);
    GuestContext& g = guest();
    if (stack_check(f, KEPT_FRAME)) return;
    guest_push_registers(KEPT);
    for (;;) {
        g.ebp = MOVIE_CHUNK_SIZE;
        if (take(f, E, S_CHUNK_TAKE)) return;
        if (g.eax == 0) goto dry;
        if (copy_out(f, E, S_CHUNK_COPY, MOVIE_CHUNK, MOVIE_CHUNK_SIZE)) return;
        if (movie_chunk_size.get() < MOVIE_CHUNK_SIZE) goto dry;
        g.ebp = movie_chunk_size.get() - MOVIE_CHUNK_SIZE;
        if (take(f, E, S_BODY_TAKE)) return;
        if (g.eax == 0) goto dry;
        g.esi = g.eax;
        payload_set_extent(g.esi, g.esi + g.ebp);
        const uint16_t tag = movie_chunk_tag.get();
        if ((tag & 0xFF) == 'I') break;
        if (tag == TAG_SD && sound_plays(g.ebp)) {
            g.eax = g.esi;
            if (call_direct(f, at(E, S_SOUND), movie_sound_chunk)) return;
            if (advance(f, E, S_SOUND_ADVANCE)) return;
        } else if (tag == TAG_PL && palette_terminated(g.esi, g.ebp)) {
            g.eax = g.esi;
            if (call_direct(f, at(E, S_PALETTE), apply_movie_palette_chunk)) return;
            if (advance(f, E, S_PALETTE_ADVANCE)) return;
        } else {
            if (advance(f, E, S_SKIP_ADVANCE)) return;
        }
    }
    g.eax = 1;
    g.ebx = read_u8(MOVIE_CHUNK + MC_TAG + 1);
    g.ecx = (movie_chunk_size.get() & 0xFFFFFF00u) | read_u8(MOVIE_CHUNK + 7);
    if (call_direct(f, at(E, S_IMAGE), mvx4_decode_frame)) return;
    if (advance(f, E, S_IMAGE_ADVANCE)) return;
    movie_frames_left.set(movie_frames_left.get() - 1);
    if (movie_frames_left.get() == 0) {
        if (end_movie(f, E, S_END)) return;
        goto done;
    }
    g.ebp = 4;
    if (take(f, E, S_BLOCK_TAKE)) return;
    if (g.eax == 0) goto dry;
    if (copy_out(f, E, S_BLOCK_COPY, movie_block_header.va, 4)) return;
    goto done;
dry:
    if (end_movie(f, E, S_END_SHORT)) return;
done:
    guest_pop_registers(KEPT);
    lifted_return(f);
}
LIFTED_FUNCTION(0x408939, sub_00408939);

namespace {
// The block walk of the MVX5 and MVX6 players: true when the frame was
// unwound; `ended` when the movie was ended (a short stream or a size the
// walk cannot use).
bool walk_block(LiftedFrame& f, uint32_t E, bool mvx6, bool& ended) {
    GuestContext& g = guest();
    ended = false;
    if ((movie_block_header.get() & BLOCK_SIZE_MASK) < 4) goto dry;
    g.edi = (movie_block_header.get() & BLOCK_SIZE_MASK) - 4;  // remaining
    while (g.edi != 0) {
        g.ebp = MOVIE_CHUNK_SIZE;
        if (take(f, E, S_CHUNK_TAKE)) return true;
        if (g.eax == 0) goto dry;
        {
            g.edx = g.eax;
            g.eax = MOVIE_CHUNK;
            g.ebx = MOVIE_CHUNK_SIZE;
            if (call_direct(f, at(E, S_CHUNK_COPY), crt_memcpy)) return true;
            write_u8(MOVIE_CHUNK + 3, read_u8(MOVIE_CHUNK + 3) & SIZE_TOP_MASK);
            if (advance(f, E, S_CHUNK_COPY + 0x0A)) return true;
        }
        if (movie_chunk_size.get() < MOVIE_CHUNK_SIZE || movie_chunk_size.get() > g.edi) goto dry;
        g.ebp = movie_chunk_size.get() - MOVIE_CHUNK_SIZE;
        if (take(f, E, S_BODY_TAKE)) return true;
        if (g.eax == 0) goto dry;
        g.esi = g.eax;
        payload_set_extent(g.esi, g.esi + g.ebp);
        const uint16_t tag = movie_chunk_tag.get();
        if (tag == (mvx6 ? TAG_IX : TAG_IV)) {
            if (mvx6) {
                g.eax = g.esi;
                if (call_direct(f, at(E, S_IMAGE), mvx6_decode_frame_and_present)) return true;
                if (advance(f, E, S_IMAGE_ADVANCE)) return true;
                if (call_direct(f, at(E, S_IMAGE_DRAW), movie_draw_subtitle)) return true;
                if (call_direct(f, at(E, S_IMAGE_NEXT), mvx6_swap_frames)) return true;
            } else {
                guest_push32(g.esi);
                g.eax = g.esi;
                if (call_direct(f, at(E, S_IMAGE), mvx5_decode_frame)) return true;
                g.esp += 4;
                if (advance(f, E, S_IMAGE_ADVANCE)) return true;
                if (call_direct(f, at(E, S_IMAGE_NEXT), mvx5_swap_frames)) return true;
            }
            g.edi -= movie_chunk_size.get();
            movie_frames_left.set(movie_frames_left.get() - 1);
            if (movie_frames_left.get() == 0 || (mvx6 && movie_frames_left.get() == 1)) break;
            continue;
        }
        if (tag == TAG_SD && sound_plays(g.ebp)) {
            g.eax = g.esi;
            if (call_direct(f, at(E, S_SOUND), movie_sound_chunk)) return true;
            if (advance(f, E, S_SOUND_ADVANCE)) return true;
        } else if (tag == TAG_PL && !mvx6) {
            g.eax = g.esi;
            if (call_direct(f, at(E, S_PALETTE), mvx5_palette_chunk)) return true;
            if (advance(f, E, S_PALETTE_ADVANCE)) return true;
        } else if (tag == TAG_ST) {
            g.eax = g.esi;
            if (call_direct(f, at(E, S_SUBTITLE), movie_store_subtitle)) return true;
            if (advance(f, E, S_SUBTITLE_ADVANCE)) return true;
        } else {
            if (advance(f, E, S_SKIP_ADVANCE)) return true;
        }
        g.edi -= movie_chunk_size.get();
    }
    return false;
dry:
    ended = true;
    return end_movie(f, E, S_END_SHORT);
}
}  // namespace

// 0x408B4E movie_step_mvx5: walks one frame block, shows the current frame
// and its subtitle, then reads the next block header or, once the last
// image is decoded, ends the movie. Preserves all but eax.
void sub_00408B4E() {
    constexpr uint32_t E = 0x408B4E;
    LiftedFrame f = lifted_enter(E);
    GuestContext& g = guest();
    if (stack_check(f, KEPT_FRAME)) return;
    guest_push_registers(KEPT);
    bool ended = false;
    if (walk_block(f, E, false, ended)) return;
    if (ended) goto done;
    if (call_direct(f, at(E, S_PRESENT), mvx5_present_frame)) return;
    if (call_direct(f, at(E, S_DRAW), movie_draw_subtitle)) return;
    if (movie_frames_left.get() == 0) {
        if (end_movie(f, E, S_END)) return;
        goto done;
    }
    g.ebp = 4;
    if (take(f, E, S_BLOCK_TAKE)) return;
    if (g.eax == 0) {
        if (end_movie(f, E, S_END_SHORT)) return;
        goto done;
    }
    if (copy_out(f, E, S_BLOCK_COPY, movie_block_header.va, 4)) return;
done:
    guest_pop_registers(KEPT);
    lifted_return(f);
}
LIFTED_FUNCTION(0x408B4E, sub_00408B4E);

// 0x408DF2 movie_step_mvx6: walks one frame block (its image shown with its
// subtitle inside the walk), then reads the next block header; one of
// size 0 ends the movie. Preserves all but eax.
void sub_00408DF2() {
    constexpr uint32_t E = 0x408DF2;
    LiftedFrame f = lifted_enter(E);
    GuestContext& g = guest();
    if (stack_check(f, KEPT_FRAME)) return;
    guest_push_registers(KEPT);
    bool ended = false;
    if (walk_block(f, E, true, ended)) return;
    if (ended) goto done;
    g.ebp = 4;
    if (take(f, E, S_BLOCK_TAKE)) return;
    if (g.eax == 0) {
        if (end_movie(f, E, S_END_SHORT)) return;
        goto done;
    }
    if (copy_out(f, E, S_BLOCK_COPY, movie_block_header.va, 4)) return;
    if ((movie_block_header.get() & BLOCK_SIZE_MASK) == 0) {
        if (end_movie(f, E, S_END)) return;
    }
done:
    guest_pop_registers(KEPT);
    lifted_return(f);
}
LIFTED_FUNCTION(0x408DF2, sub_00408DF2);
