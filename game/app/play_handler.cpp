// The play handler: one call is one in-game frame. It drains the play event
// queue (the event step is its own fragment, play_events.cpp), then, unless
// an in-game movie runs, presents the page the previous call drew, reads
// the controls and runs the world and the HUD; in every call it keeps the
// frame clock, frame_delta and the slow tick, prints the statistics when
// asked, lets the host run the developer overlay and carries out the hot
// keys. The world of a call runs with the frame_delta of the previous one.
#include "game/app/app_globals.h"
#include "game/engine3d/engine3d.h"
#include "game/frontend/frontend.h"
#include "game/world/world.h"
#include "platform/devices/mouse.h"

namespace {
UnitState unit;

inline constexpr GuestGlobal<uint32_t> control_panel_mode{0x49D5D4};
inline constexpr GuestGlobal<uint32_t> give_items_index{0x49D5E4};
inline constexpr uint32_t ITEM_NAMES = 0x49DB12;  // 9-byte entries
inline constexpr uint32_t ITEM_NAME_SIZE = 9;
inline constexpr uint32_t GIVEN_ITEMS = 14;

// Constants of the guest image.
inline constexpr GuestGlobal<float> slow_tick_interval{0x4C41BC};
inline constexpr GuestGlobal<double> frame_rate_numerator{0x4C41C4};
inline constexpr GuestGlobal<double> frame_delta_numerator{0x4C41CC};
inline constexpr GuestGlobal<double> frame_delta_upper_limit{0x4C41D4};
inline constexpr GuestGlobal<double> frame_delta_lower_limit{0x4C41DC};
inline constexpr GuestGlobal<double> game_time_divisor{0x4C41E4};
inline constexpr uint32_t FPS_LABEL = 0x4C41EC, SECONDS_FORMAT = 0x4C41F7, DRIFT_FORMAT = 0x4C41FA,
                          ARENA_LABEL = 0x4C41FD, FREE_LABEL = 0x4C4206;

inline constexpr uint8_t REQUEST_READ_CLOCK = 0x11;
inline constexpr uint32_t CLOCK_RATE = 200;

// The handler's frame, below ebp.
inline constexpr uint32_t LOCAL_RESULT = 4;   // byte
inline constexpr uint32_t LOCAL_ELAPSED = 8;  // f32; first the previous last_frame_clock
inline constexpr uint32_t LOCAL_TEXT = 0x14;  // 12 bytes
inline constexpr uint32_t HANDLER_LOCALS = 0x138;

bool read_clock(LiftedFrame& f, ReturnVa return_va) {
    GuestContext& g = guest();
    g.eax = REQUEST_READ_CLOCK;
    g.edx = 0;
    g.ebx = 0;
    return call_direct(f, return_va, system_request);
}

// float_to_int_chop on x, then fistp: the x87's truncation toward zero.
bool chop(LiftedFrame& f, ReturnVa return_va, double x, uint32_t* out) {
    fpu_load(x);
    if (call_direct(f, return_va, float_to_int_chop)) return true;
    *out = static_cast<uint32_t>(fistp32(unit, guest().current_va));
    return false;
}

bool print(LiftedFrame& f, ReturnVa return_va, uint32_t text, uint32_t x, uint32_t y, uint32_t font) {
    GuestContext& g = guest();
    g.eax = text;
    g.edx = x;
    g.ebx = y;
    g.ecx = 0x100;
    guest_push32(font);
    return call_direct(f, return_va, print_plain_text);
}

bool itoa_text(LiftedFrame& f, ReturnVa return_va, uint32_t value) {
    GuestContext& g = guest();
    g.eax = value;
    g.edx = g.ebp - LOCAL_TEXT;
    g.ebx = 10;
    return call_direct(f, return_va, crt_itoa);
}

uint32_t clock_seconds(uint32_t clock) {
    return divide_i64_by_i32(static_cast<int32_t>(clock) < 0 ? 0xFFFFFFFFu : 0, clock, CLOCK_RATE).quotient;
}

bool print_statistics(LiftedFrame& f) {
    GuestContext& g = guest();
    const uint32_t text = g.ebp - LOCAL_TEXT;
    if (print(f, 0x4172D4, FPS_LABEL, 32, 16, 0)) return true;
    if (print(f, 0x4172ED, text, 192, 16, 1)) return true;

    if (read_clock(f, 0x4172FB)) return true;
    guest_push32(clock_seconds(g.eax));
    guest_push32(SECONDS_FORMAT);
    guest_push32(text);
    if (call_direct(f, 0x417319, crt_sprintf)) return true;
    g.esp += 12;
    if (print(f, 0x417335, text, 256, 16, 1)) return true;

    if (read_clock(f, 0x417343)) return true;
    const double drift = static_cast<double>(static_cast<int32_t>(clock_seconds(g.eax))) -
                         static_cast<double>(accumulated_game_time.get());
    g.esp -= 8;
    write_f64(g.esp, drift);
    guest_push32(DRIFT_FORMAT);
    guest_push32(text);
    if (call_direct(f, 0x417378, crt_sprintf)) return true;
    g.esp += 16;
    if (print(f, 0x417394, text, 300, 16, 1)) return true;

    if (print(f, 0x4173AF, ARENA_LABEL, 32, 28, 1)) return true;
    if (itoa_text(f, 0x4173C7, arena_end.get() - scene_arena_base.get())) return true;
    if (print(f, 0x4173E0, text, 128, 28, 1)) return true;
    if (print(f, 0x4173FB, FREE_LABEL, 32, 40, 1)) return true;
    if (itoa_text(f, 0x417421, (arena_end.get() - scene_arena_base.get()) - (arena_next.get() - scene_arena_base.get()))) return true;
    return print(f, 0x41743A, text, 128, 40, 1);
}

// The event loop's test: while the play queue holds events, the event step
// takes the oldest. False: the frame part runs next.
bool events_waiting() {
    GuestContext& g = guest();
    g.eax = play_event_queue.get();
    return read_u32(g.eax + QUEUE_COUNT) != 0;
}
}  // namespace

// Steps 3 to 21 of the frame, in the handler's frame (ebp as its entry set
// it), ending with its epilogue and return.
bool play_frame_part(LiftedFrame& f) {
    GuestContext& g = guest();
    if (movie_wait.get() != 0) {
        // A movie started in play presents its own frames from the movie
        // step events.
        if (call_direct(f, 0x417098, movie_playing_bits)) return true;
        f.test(g.eax, g.eax);
        if (f.cond(COND_E)) movie_wait.set(0);
    } else {
        if (skip_next_flip.get() == 0) {
            if (call_direct(f, 0x417026, flip_page)) return true;
        } else {
            skip_next_flip.set(0);
        }
        if (call_direct(f, 0x417037, read_controls)) return true;
        if (control_recording_mode.get() == 0) {
            if (call_direct(f, 0x41706F, record_control_frame)) return true;
        } else if (control_recording_mode.get() == 1) {
            if (call_direct(f, 0x417076, update_control_playback)) return true;
        }
        g.eax = 0;
        if (call_direct(f, 0x41707D, world_frame)) return true;
        g.eax = control_panel_mode.get();
        if (call_direct(f, 0x417087, draw_control_panel)) return true;
        if (call_direct(f, 0x41708C, draw_help_page)) return true;
        if (call_direct(f, 0x417091, draw_debug_values)) return true;
    }

    // The clock: last_frame_clock is an f32 here; other loops store ticks.
    write_u32(g.ebp - LOCAL_ELAPSED, last_frame_clock.get());
    if (read_clock(f, 0x4170BC)) return true;
    {
        const float now = static_cast<float>(static_cast<double>(static_cast<int32_t>(g.eax)));
        write_f32(last_frame_clock.va, now);
        const double previous = static_cast<double>(read_f32(g.ebp - LOCAL_ELAPSED));
        write_f32(g.ebp - LOCAL_ELAPSED, static_cast<float>(static_cast<double>(now) - previous));
    }
    slow_tick.set(0);

    if (give_items_debug.get() != 0) {
        const uint32_t i = give_items_index.get();
        give_items_index.set(i + 1);
        g.eax = PLAYER_OBJECT;
        g.edx = ITEM_NAMES + ITEM_NAME_SIZE * i;
        if (call_direct(f, 0x41710C, inventory_add_item)) return true;
        if (static_cast<int32_t>(give_items_index.get()) >= static_cast<int32_t>(GIVEN_ITEMS)) {
            give_items_index.set(0);
            give_items_debug.set(0);
        }
    }

    {
        const double since = static_cast<double>(read_f32(last_frame_clock.va)) -
                             static_cast<double>(static_cast<int32_t>(last_slow_tick_clock.get()));
        if (since > static_cast<double>(slow_tick_interval.get())) {
            uint32_t ticks;
            if (chop(f, 0x41714B, static_cast<double>(read_f32(last_frame_clock.va)), &ticks)) return true;
            last_slow_tick_clock.set(ticks);
            slow_tick.set(1);
        }
    }

    {
        const double previous = frame_delta.get();
        const double rate = frame_rate_numerator.get() / static_cast<double>(read_f32(g.ebp - LOCAL_ELAPSED));
        frame_delta.set(rate);
        uint32_t fps;
        if (chop(f, 0x41718B, rate, &fps)) return true;
        frames_per_second.set(fps);
        if (1.0 > rate) frame_delta.set(1.0);
        frame_delta.set(frame_delta_numerator.get() / frame_delta.get());
        frame_delta.set(previous + (frame_delta.get() - previous));
        if (frame_delta.get() > frame_delta_upper_limit.get()) frame_delta.set(5.0);
        if (!(frame_delta.get() >= frame_delta_lower_limit.get())) frame_delta.set(0.2);
    }
    if (itoa_text(f, 0x417238, frames_per_second.get())) return true;
    accumulated_game_time.set(static_cast<float>(static_cast<double>(accumulated_game_time.get()) +
                                                 frame_delta.get() / game_time_divisor.get()));
    if (fixed_step_debug.get() == 1) frame_delta.set(2.0);
    if (control_recording_mode.get() == 0) frame_delta.set(1.0);

    if (stats_overlay.get() != 0 && editor_active.get() == 0)
        if (print_statistics(f)) return true;

    // The host's developer overlay runs here, at 0x41743A, on the registers
    // as they stand.
    g.current_va = 0x41743A;
    in_game_menu_hook();
    if (call_direct(f, 0x41743F, frame_options)) return true;

    write_u8(g.ebp - LOCAL_RESULT, leave_play_request.get() == 1 ? 0 : 1);
    g.eax = (g.eax & 0xFFFFFF00u) | read_u8(g.ebp - LOCAL_RESULT);
    g.esp = g.ebp;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
    return false;
}

// 0x416D45 play_state_handler: one in-game frame; returns al = 0 when
// leave_play_request is 1 at its end, else 1. Preserves ebx, ecx, edx,
// esi, edi, ebp.
void sub_00416D45() {
    LiftedFrame f = lifted_enter(0x416D45);
    GuestContext& g = guest();
    if (stack_check(f, 0x164)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.ebp = g.esp;
    g.esp -= HANDLER_LOCALS;
    last_key_code.set(0);
    if (events_waiting()) {
        jump_fragment(f, 0x416DAB);
        return;
    }
    if (play_frame_part(f)) return;
}
LIFTED_FUNCTION(0x416D45, sub_00416D45);

// 0x416D66 play_drain_test: the event loop's head, in the handler's frame;
// the event step comes back here after each event.
void sub_00416D66() {
    LiftedFrame f = lifted_enter_fragment(0x416D66);
    if (events_waiting()) {
        jump_fragment(f, 0x416DAB);
        return;
    }
    if (play_frame_part(f)) return;
}
LIFTED_FUNCTION(0x416D66, sub_00416D66);
