// The current entry's playback and the accessors of its captions.
#include "game/crt/crt.h"
#include "game/frontend/frontend.h"
#include "game/sound/sound.h"
#include "game/system/system_globals.h"

namespace {

inline constexpr uint8_t REQUEST_READ_CLOCK = 0x11;
inline constexpr uint32_t FAILED = 0xFFFFFFFFu;

uint32_t caption_start(uint32_t i) { return read_u32(SPEECH_CAPTION_TABLE + SPEECH_CAPTION_SIZE * i + CAPTION_START); }

// An accessor that reads one word: eax = it, every other register kept.
void answer(uint32_t va, uint32_t value) {
    LiftedFrame f = lifted_enter(va);
    guest().eax = value;
    lifted_return(f);
}

}  // namespace

// 0x410CD6 select_speech_entry: eax = entry index; eax = 1 when it is
// current, 0 when its load failed. Preserves ebx, ecx, edx, esi, edi, ebp.
void sub_00410CD6() {
    LiftedFrame f = lifted_enter(0x410CD6);
    GuestContext& g = guest();
    if (stack_check(f, 4)) return;
    if (call_direct(f, 0x410CE3, load_speech_entry)) return;
    f.test(g.eax, g.eax);
    g.eax = f.cond(COND_NE) ? 1 : 0;
    lifted_return(f);
}
LIFTED_FUNCTION(0x410CD6, sub_00410CD6);

// 0x410D19 start_speech: plays the current sound image from its start and
// takes the clock as the start time. Preserves ebx, ecx, edx, esi, edi, ebp.
void sub_00410D19() {
    LiftedFrame f = lifted_enter(0x410D19);
    GuestContext& g = guest();
    if (stack_check(f, 12)) return;
    guest_push_registers(SAVE_EBX | SAVE_EDX);
    if (call_direct(f, 0x410D28, speech_sound_data)) return;
    if (call_direct(f, 0x410D2D, speech_play)) return;
    g.eax = (g.eax & 0xFFFFFF00u) | REQUEST_READ_CLOCK;
    g.edx = 0;
    g.ebx = 0;
    if (call_direct(f, 0x410D3B, system_request)) return;
    speech_start_time.set(g.eax);
    guest_pop_registers(SAVE_EBX | SAVE_EDX);
    lifted_return(f);
}
LIFTED_FUNCTION(0x410D19, sub_00410D19);

// 0x410D57 stop_speech: stops the speech stream. Preserves ebx, ecx, edx,
// esi, edi, ebp.
void sub_00410D57() {
    LiftedFrame f = lifted_enter(0x410D57);
    if (stack_check(f, 4)) return;
    if (call_direct(f, 0x410D64, speech_stop)) return;
    lifted_return(f);
}
LIFTED_FUNCTION(0x410D57, sub_00410D57);

// 0x410B60 speech_sound_data: eax = the current WAVE image.
void sub_00410B60() { answer(0x410B60, speech_sound_image.get()); }
LIFTED_FUNCTION(0x410B60, sub_00410B60);

// 0x410B8C speech_extra_data: eax = address for the picture block, edx =
// address for its size; writes both (pointer first); eax = the edx argument,
// edx = the size.
void sub_00410B8C() {
    LiftedFrame f = lifted_enter(0x410B8C);
    GuestContext& g = guest();
    write_u32(g.eax, speech_extra_block.get());
    g.eax = g.edx;
    g.edx = speech_extra_size.get();
    write_u32(g.eax, g.edx);
    lifted_return(f);
}
LIFTED_FUNCTION(0x410B8C, sub_00410B8C);

// 0x410BC7 caption_count: eax = the current entry's caption count.
void sub_00410BC7() { answer(0x410BC7, speech_caption_total.get()); }
LIFTED_FUNCTION(0x410BC7, sub_00410BC7);

// 0x410C6A caption_time: eax = caption index; eax = its start time, 0 for an
// index past the 64 rows.
void sub_00410C6A() {
    const uint32_t i = guest().eax;
    answer(0x410C6A, i < SPEECH_CAPTION_ROWS ? caption_start(i) : 0);
}
LIFTED_FUNCTION(0x410C6A, sub_00410C6A);

// 0x410CA0 caption_text: eax = caption index; eax = its text, 0 for an index
// past the 64 rows.
void sub_00410CA0() {
    const uint32_t i = guest().eax;
    answer(0x410CA0, i < SPEECH_CAPTION_ROWS ? read_u32(SPEECH_CAPTION_TABLE + SPEECH_CAPTION_SIZE * i + CAPTION_TEXT) : 0);
}
LIFTED_FUNCTION(0x410CA0, sub_00410CA0);

// 0x410BF3 caption_duration: eax = caption index; eax = the time to the next
// caption's start, or to the entry's end for the last; 0 past the count.
// Preserves ebx, ecx, edx, esi, edi, ebp.
void sub_00410BF3() {
    LiftedFrame f = lifted_enter(0x410BF3);
    GuestContext& g = guest();
    if (stack_check(f, 8)) return;
    guest_push32(g.edx);
    g.edx = g.eax;  // index
    if (g.edx >= speech_caption_total.get()) {
        g.eax = 0;
    } else if (g.edx == speech_caption_total.get() - 1) {
        if (call_direct(f, 0x410C2B, speech_duration)) return;
        g.eax -= caption_start(g.edx);
    } else {
        g.eax = caption_start(g.edx + 1) - caption_start(g.edx);
    }
    g.edx = guest_pop32(&g.esp);
    lifted_return(f);
}
LIFTED_FUNCTION(0x410BF3, sub_00410BF3);

// 0x410E31 speech_duration: eax = the current entry's duration.
void sub_00410E31() { answer(0x410E31, speech_entry_duration.get()); }
LIFTED_FUNCTION(0x410E31, sub_00410E31);

// 0x410D7D current_caption_index: eax = the caption whose span holds the
// ticks since start_speech (their distance, for a clock that restarted), or
// -1; -1 too for an entry without captions. Preserves ebx, ecx, edx, esi,
// edi, ebp.
void sub_00410D7D() {
    LiftedFrame f = lifted_enter(0x410D7D);
    GuestContext& g = guest();
    if (stack_check(f, 16)) return;
    guest_push_registers(SAVE_EBX | SAVE_EDX | SAVE_ESI);
    g.eax = (g.eax & 0xFFFFFF00u) | REQUEST_READ_CLOCK;
    g.edx = 0;
    g.ebx = 0;
    if (call_direct(f, 0x410D94, system_request)) return;
    g.eax -= speech_start_time.get();
    if (call_direct(f, 0x410D9F, crt_abs)) return;
    g.esi = g.eax;  // elapsed
    uint32_t result = FAILED;
    const uint32_t total = speech_caption_total.get();
    if (total != 0) {
        const uint32_t last = total - 1;
        for (uint32_t i = 0; i < last && result == FAILED; ++i)
            if (caption_start(i) <= g.esi && g.esi < caption_start(i + 1)) result = i;
        if (result == FAILED && caption_start(last) <= g.esi && g.esi < speech_entry_duration.get()) result = last;
    }
    g.eax = result;
    guest_pop_registers(SAVE_EBX | SAVE_EDX | SAVE_ESI);
    lifted_return(f);
}
LIFTED_FUNCTION(0x410D7D, sub_00410D7D);
