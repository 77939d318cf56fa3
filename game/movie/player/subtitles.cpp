// Movie subtitles: a stored "ST" text is drawn once, centred near the
// bottom of the screen, always as the value of a "%s" format.
#include <atomic>

#include "game/crt/crt.h"
#include "game/draw2d/banks/sprite_banks.h"
#include "game/movie/player/payload.h"
#include "game/movie/player/player.h"
#include "game/platform/platform.h"
#include "runtime/memory/arena.h"

namespace {
inline constexpr uint32_t PLAIN_FORMAT_MARK = 0x544D5453;  // "STMT"
std::atomic<uint32_t> plain_format_block{0};

// The "%s" format, in a block of its own made once.
uint32_t plain_format() {
    uint32_t va = plain_format_block.load(std::memory_order_acquire);
    uint32_t base = 0, run = 0;
    if (va == 0 || arena_page_state(va, &base, &run) != MEM_COMMIT || read_u32(va) != PLAIN_FORMAT_MARK) {
        va = arena_alloc_top(16, 16);
        write_u32(va, PLAIN_FORMAT_MARK);
        write_guest_string(va + 4, 4, "%s");
        plain_format_block.store(va, std::memory_order_release);
    }
    return va + 4;
}
}  // namespace

// 0x4091B8 movie_store_subtitle: eax = "ST" body; keeps its text for this
// step's draw. At most 255 characters are kept, and nothing past the body
// is read. Preserves all but eax.
void sub_004091B8() {
    LiftedFrame f = lifted_enter(0x4091B8);
    GuestContext& g = guest();
    if (stack_check(f, 24)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    uint32_t n = 0;  // characters before the zero, within the body and the room
    while (n < MOVIE_SUBTITLE_ROOM - 1 && payload_holds(g.eax + n, 1) && read_u8(g.eax + n) != 0) ++n;
    if (payload_holds(g.eax + n, 1) && read_u8(g.eax + n) == 0) {
        g.edx = g.eax;
        g.eax = MOVIE_SUBTITLE_TEXT;
        if (call_direct(f, 0x4091C7, crt_strcpy)) return;
    } else {
        for (uint32_t i = 0; i < n; ++i) write_u8(MOVIE_SUBTITLE_TEXT + i, read_u8(g.eax + i));
        write_u8(MOVIE_SUBTITLE_TEXT + n, 0);
    }
    movie_subtitle_ready.set(1);
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x4091B8, sub_004091B8);

// 0x4091F3 movie_draw_subtitle: draws the text stored in this step, once.
// Preserves all but eax.
void sub_004091F3() {
    LiftedFrame f = lifted_enter(0x4091F3);
    GuestContext& g = guest();
    if (stack_check(f, 44)) return;
    if (movie_subtitle_ready.get() == 0) {
        lifted_return(f);
        return;
    }
    guest_push_registers(SAVE_EBX_TO_EBP);
    const int32_t h = static_cast<int32_t>(screen_height.get());
    const int32_t w = static_cast<int32_t>(screen_width.get());
    guest_push32(MOVIE_SUBTITLE_TEXT);
    guest_push32(plain_format());
    guest_push32(h >= 400 ? 0 : 1);
    guest_push32(static_cast<uint32_t>(static_cast<int32_t>(static_cast<uint32_t>(h) * 374u) / 400));
    guest_push32(static_cast<uint32_t>(w / 2));
    if (call_direct(f, 0x409244, print_text_centred)) return;
    g.esp += 20;
    movie_subtitle_ready.set(0);
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x4091F3, sub_004091F3);
