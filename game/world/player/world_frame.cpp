// The world's share of an in-game frame: a pending location is entered, a
// fade is stepped, or the normal frame runs its steps in their fixed order.
#include <bit>

#include "game/crt/x87.h"
#include "game/draw2d/draw2d.h"
#include "game/engine3d/engine3d.h"
#include "game/frontend/frontend.h"
#include "game/loading/entry/entry.h"
#include "game/loading/items/items.h"
#include "game/loading/objects/objects.h"
#include "game/platform/platform.h"
#include "game/system/system_globals.h"
#include "game/world/world.h"

// Advances the world by one frame, working on guest registers and guest memory. The helpers load
// eax, edx and ebx and go through call_direct; a true result means stop at once, and it is handed
// up unchanged until sub_004240BA leaves without unwinding its frame. body() tests
// location_load_pending first, then fade_level, and otherwise goes straight to normal_frame(). A
// finished fade sets location_load_pending, so the new location is entered on the following call.
// frame_start() puts the controlled object in the L_OBJECT slot, where the later steps find it.
static UnitState unit;

namespace {
// Below ebp, under the six saves.
inline constexpr uint32_t LOCALS = 0x1C;
// Distances below ebp. L_POSITION is the lowest of three consecutive words, at ebp - 0x14, - 0x10
// and - 0x0C, ending just under L_OBJECT. L_STEP is the deepest slot and sets the size of LOCALS.
inline constexpr uint32_t L_ARGUMENT = 0x04, L_OBJECT = 0x08, L_POSITION = 0x14, L_INDEX = 0x18, L_STEP = 0x1C;
// The end is exclusive: objects 2 to 15 are covered.
inline constexpr uint32_t REPLACED_FIRST = 2, REPLACED_END = 16;
inline constexpr uint8_t REQUEST_CD_STOP = 0x1F, REQUEST_MOVIE_OPEN = 0x17, REQUEST_MOVIE_START = 0x18;
inline constexpr uint32_t MOVIE_MODE = 5;
inline constexpr uint32_t CAMERA_RESET = 0x2B;
inline constexpr uint32_t TINT_WHITE = 0, TINT_BLACK = 1;
inline constexpr uint32_t PAUSE_NOTICE_TIME = 0x41200000;  // 10.0
inline constexpr uint32_t PLAYER_EMITTER = 0, PLAYER_EMITTER_VALUE = 4;

uint32_t local(GuestContext& g, uint32_t offset) { return g.ebp - offset; }
uint32_t object(GuestContext& g) { return read_u32(local(g, L_OBJECT)); }
uint32_t project() { return current_project.get(); }
bool paused() { return game_paused.get() != 0; }
// cdq; idiv by a constant.
int32_t signed_quotient(uint32_t n, int32_t d) {
    // The high half repeats the sign of n, as a 64-bit dividend needs. The quotient is cut toward
    // zero: -7 / 4 gives -1.
    return static_cast<int32_t>(divide_i64_by_i32(static_cast<int32_t>(n) < 0 ? 0xFFFFFFFFu : 0, n, d).quotient);
}
// Dropping the sign bit makes -0.0 count as zero too. A negative level does not count, so it would
// still hold the controlled object.
bool fade_zero() { return (std::bit_cast<uint32_t>(fade_level.get()) & 0x7FFFFFFFu) == 0; }

// The answer stays in g.eax for the caller; the returned bool only says whether to stop.
[[nodiscard]] bool request(LiftedFrame& f, GuestContext& g, ReturnVa site, uint8_t selector, uint32_t a, uint32_t b) {
    g.eax = selector;
    g.edx = a;
    g.ebx = b;
    return call_direct(f, site, system_request);
}

[[nodiscard]] bool call_with(LiftedFrame& f, GuestContext& g, ReturnVa site, LiftedFn fn, uint32_t eax) {
    g.eax = eax;
    return call_direct(f, site, fn);
}

// The fixed movie before the restart location, then the entry.
[[nodiscard]] bool location_entry(LiftedFrame& f, GuestContext& g) {
    if (special_movie_pending.get() == 1) {
        g.eax = project();
        g.edx = RESTART_PROJECT_NAME;
        if (call_direct(f, 0x4240F0, crt_strcmp)) return true;
        if (g.eax == 0) {
            // Cleared before the requests, so the movie is tried once. If opening it fails,
            // control falls through to the entry below in this same call.
            special_movie_pending.set(0);
            if (request(f, g, 0x424104, REQUEST_CD_STOP, 0, 0)) return true;
            if (request(f, g, 0x424118, REQUEST_MOVIE_OPEN, RESTART_MOVIE_FILE, MOVIE_MODE)) return true;
            if (g.eax != 0) {
                if (request(f, g, 0x42412C, REQUEST_MOVIE_START, 0, 0)) return true;
                movie_wait_deferred.set(0);
                movie_wait.set(1);
                // location_load_pending is not cleared on this path, so a later call comes back
                // here, finds special_movie_pending at 0 and enters the location.
                return false;
            }
        }
    }
    if (call_direct(f, 0x424150, enter_location)) return true;
    return call_direct(f, 0x424155, restore_place_snapshot);
}

// d = trunc(rate * frame_delta) into the step slot.
[[nodiscard]] bool colour_step(LiftedFrame& f, GuestContext& g, ReturnVa site, double rate) {
    // The fraction is dropped on each frame and not carried over: a product of 2.5 moves the
    // levels by 2.
    return x87::store_chopped(f, site, unit, rate * frame_delta.get(), local(g, L_STEP));
}

// Unsigned addition wraps, so a delta of 0u - d lowers a level by d. The callers pass opposite
// signs: with d = 2 a white fade raises the palette levels by 2 and lowers the colour offsets by
// 2.
void move_levels(uint32_t palette_delta, uint32_t tint_delta) {
    palette_level_red.set(palette_level_red.get() + palette_delta);
    palette_level_green.set(palette_level_green.get() + palette_delta);
    palette_level_blue.set(palette_level_blue.get() + palette_delta);
    colour_offset_red.set(colour_offset_red.get() + tint_delta);
    colour_offset_green.set(colour_offset_green.get() + tint_delta);
    colour_offset_blue.set(colour_offset_blue.get() + tint_delta);
}

// Fills one page, or its band between the letterbox bars.
[[nodiscard]] bool blank_page(LiftedFrame& f, GuestContext& g, ReturnVa site, uint32_t page, uint8_t fill) {
    const uint32_t w = screen_width.get(), h = screen_height.get();
    if (letterbox_view.get() == 0) {
        g.eax = page;
        g.ebx = w * h * 2;
    } else {
        // At 640 x 480 the band starts 76,800 bytes in, which is 60 rows of 1,280 bytes, and
        // covers 460,800 bytes or 360 rows. The same 76,800 bytes remain below it.
        g.eax = page + static_cast<uint32_t>(signed_quotient(w * h, 4));
        g.ebx = static_cast<uint32_t>(signed_quotient(6 * w * h, 4));
    }
    g.edx = fill;
    return call_direct(f, site, crt_memset);
}

// The fade's end: blank pages, the old location's snapshot, the kept bits
// and the switch to next_project, to be entered by the next call.
uint8_t blank_fill() { return read_u32(project() + PROJ_TINT_MODE) == TINT_BLACK ? 0x00 : 0xFF; }

[[nodiscard]] bool end_fade(LiftedFrame& f, GuestContext& g) {
    // Both the page being drawn and the last finished one are filled, so neither keeps a picture
    // of the old location.
    if (blank_page(f, g, 0x424290, current_draw_target.get(), blank_fill())) return true;
    if (blank_page(f, g, 0x4242B0, last_finished_target.get(), blank_fill())) return true;
    // Runs while current_project still refers to the old location; the switch below must stay
    // after it.
    if (call_direct(f, 0x4242F0, save_place_snapshot)) return true;
    if (movie_wait_deferred.get() == 1) {
        movie_wait.set(1);
        movie_wait_deferred.set(0);
    }
    // The bits are masked but not shifted, so each stored value is either 0 or the bit in its own
    // position.
    kept_list_b_bit.set(read_u32(PLAYER_OBJECT + GOBJ_BYTE_AC) & GOBJ_AC_LIST_B_BIT);
    kept_list_a_bit.set(read_u32(PLAYER_OBJECT + GOBJ_BYTE_AC) & GOBJ_AC_LIST_A_BIT);
    // The last step may have left the level below zero, for example 0.5 - 1.0 = -0.5. fade_zero()
    // would reject that and keep the controlled object held in the new location.
    fade_level.as<uint32_t>().set(0);
    // No destination (the restart location not found): the current record
    // is entered again instead of copying from guest 0.
    if (next_project.get() != 0) {
        // The pointer aims at the destination record only for the call, then returns to the fixed
        // buffer that project() reads from then on.
        current_project.set(next_project.get());
        if (call_with(f, g, 0x424340, set_current_project, current_project.get())) return true;
        current_project.set(CURRENT_PROJECT_BUFFER);
    }
    location_load_pending.set(1);
    return false;
}

// The fade's step; `ended` when it ran out in this call.
[[nodiscard]] bool fade_step(LiftedFrame& f, GuestContext& g, bool& ended) {
    // The subtraction is done in double and narrowed to float once, when stored.
    fade_level.set(static_cast<float>(static_cast<double>(fade_level.get()) - frame_delta.get()));
    // A tint mode other than these two still uses up the fade time but moves no colours.
    if (read_u32(project() + PROJ_TINT_MODE) == TINT_WHITE) {
        if (colour_step(f, g, 0x4241A0, fade_rate_white.get())) return true;
        const uint32_t d = read_u32(local(g, L_STEP));
        move_levels(d, 0u - d);
    }
    if (read_u32(project() + PROJ_TINT_MODE) == TINT_BLACK) {
        if (colour_step(f, g, 0x424210, fade_rate_black.get())) return true;
        const uint32_t d = read_u32(local(g, L_STEP));
        move_levels(0u - d, d);
    }
    ended = !above_ordered(fade_level.get(), 0.0);
    // While time is left this returns false with ended false, and body() goes on to the normal
    // frame.
    return ended && end_fade(f, g);
}

// The player's target control: its countdown, and its end.
[[nodiscard]] bool target_control(LiftedFrame& f, GuestContext& g) {
    const uint32_t t = player_taken_over.get();
    write_u32(local(g, L_OBJECT), t);
    // Copied on each frame of the takeover, before the rules run, so the target holds the player's
    // current inventory value.
    write_u32(t + GOBJ_INVENTORY, read_u32(PLAYER_OBJECT + GOBJ_INVENTORY));
    if (call_with(f, g, 0x4243E0, run_location_rules_entry, t)) return true;
    // The countdown is stored as an integer, so the cut costs a whole unit even for a small step:
    // 5 - 0.3 = 4.7 becomes 4, and 1 - 0.3 = 0.7 becomes 0 and ends the control.
    const double left = x87::int_at(PLAYER_OBJECT + GOBJ_TARGET_COUNTDOWN) - frame_delta.get();
    if (x87::store_chopped(f, 0x4243F8, unit, left, PLAYER_OBJECT + GOBJ_TARGET_COUNTDOWN)) return true;
    if (read_i32(PLAYER_OBJECT + GOBJ_TARGET_COUNTDOWN) > 0) return false;
    player_taken_over.set(0);
    // The rest of this frame already works on the player, not on the former target.
    write_u32(local(g, L_OBJECT), PLAYER_OBJECT);
    const uint32_t position = local(g, L_POSITION);
    // The player's coordinates are doubles, while the node takes whole numbers: each is cut toward
    // zero into its own word of the position slot.
    if (x87::store_chopped(f, 0x424430, unit, read_f64(PLAYER_OBJECT + GOBJ_X), position)) return true;
    if (x87::store_chopped(f, 0x424444, unit, read_f64(PLAYER_OBJECT + GOBJ_Y), position + 4)) return true;
    if (x87::store_chopped(f, 0x424458, unit, read_f64(PLAYER_OBJECT + GOBJ_Z), position + 8)) return true;
    g.eax = read_u32(PLAYER_OBJECT + GOBJ_NODE);
    g.edx = local(g, L_POSITION);
    if (call_direct(f, 0x424468, node_set_position)) return true;
    g.eax = CAMERA_RESET;
    g.edx = 0;
    g.ebx = 0;
    if (call_direct(f, 0x424476, post_camera_command)) return true;
    return call_direct(f, 0x42447B, rebuild_update_lists);
}

// Steps 1 to 6: the end-of-game test through the choice of the controlled
// object.
[[nodiscard]] bool frame_start(LiftedFrame& f, GuestContext& g) {
    if (editor_active.get() == 0) {
        g.eax = END_OF_GAME_MODEL;
        g.edx = project() + PROJ_FIRST_ACTOR_MODEL;
        if (call_direct(f, 0x424380, crt_strcmp)) return true;
        // crt_strcmp gives 0 for equal names. Only the request is set here; the frame still runs
        // to its end.
        if (g.eax == 0) leave_play_request.set(1);
    }
    if (call_direct(f, 0x42438C, start_project_once)) return true;
    if (call_direct(f, 0x424391, collect_live_objects)) return true;
    if (call_direct(f, 0x424396, empty_frame_step)) return true;
    if (editor_active.get() == 0 && call_direct(f, 0x4243A4, update_prefixed_object)) return true;
    if (call_direct(f, 0x4243A9, special_object_is_active)) return true;
    if (g.eax != 0) {
        // The first call serves as the test, the second supplies the object address. Returning
        // here skips the takeover, so its countdown stands still while the special object is
        // active.
        if (call_direct(f, 0x4243B4, special_object_is_active)) return true;
        write_u32(local(g, L_OBJECT), g.eax);
        return false;
    }
    if (player_taken_over.get() != 0) return target_control(f, g);
    write_u32(local(g, L_OBJECT), PLAYER_OBJECT);
    // When paused, the short circuit yields false, which means carry on, not stop.
    return !paused() && call_with(f, g, 0x424498, pick_random_path_point, object(g));
}

// Step 7: the controlled object, by the player frame or held by the fade.
[[nodiscard]] bool controlled_object(LiftedFrame& f, GuestContext& g) {
    if (call_with(f, g, 0x4244B0, update_path_model_visibility, object(g))) return true;
    if (fade_zero()) return call_with(f, g, 0x4244CA, player_frame, object(g));
    const uint32_t a = read_u32(object(g) + GOBJ_ACTION);
    // Masking bit 0 lets one comparison cover a pair: 10 and 11, then 22 and 23. With 9 these are
    // the actions that are replaced by action 0 during a fade; others are left as they are.
    if (a != 9 && (a & 0xFFFE) != 10 && (a & 0xFFFE) != 22) return false;
    // The lock bit is cleared first, so it is no longer set when action 0 is applied.
    write_u8(object(g) + GOBJ_BYTE_AA, read_u8(object(g) + GOBJ_BYTE_AA) & ~GOBJ_AA_ACTION_LOCK);
    g.eax = object(g);
    g.edx = 0;
    return call_direct(f, 0x424514, object_apply_action);
}

// Steps 12 and its paused notice.
[[nodiscard]] bool world_updates(LiftedFrame& f, GuestContext& g) {
    if (paused()) {
        // Asked for again on each paused frame with the full 10.0, so the notice does not run out
        // during a pause. The time goes on the stack, the text in eax.
        guest_push32(PAUSE_NOTICE_TIME);
        g.eax = PAUSE_NOTICE;
        return call_direct(f, 0x4245E4, show_timed_message);
    }
    if (call_direct(f, 0x4245A0, update_particles_a)) return true;
    if (call_direct(f, 0x4245A5, update_particles_b)) return true;
    if (call_with(f, g, 0x4245B0, step_path_group, PLAYER_OBJECT)) return true;
    if (call_direct(f, 0x4245B5, spin_special_nodes)) return true;
    g.eax = PLAYER_OBJECT;
    g.edx = PLAYER_EMITTER;
    g.ebx = PLAYER_EMITTER_VALUE;
    if (call_direct(f, 0x4245C4, set_particle_attractor)) return true;
    if (call_direct(f, 0x4245C9, update_items)) return true;
    return call_direct(f, 0x4245CE, update_palette_timers);
}

// A pause stops the controlled object, the region entries, the object updates and the steps of
// world_updates(). Camera commands, archive streaming, the palette particles, the location change
// and rules, and the drawing go on.
[[nodiscard]] bool normal_frame(LiftedFrame& f, GuestContext& g) {
    if (frame_start(f, g)) return true;
    if (!paused() && controlled_object(f, g)) return true;
    if (call_with(f, g, 0x424520, run_camera_commands, object(g))) return true;
    if (!paused()) {
        if (call_with(f, g, 0x424535, apply_region_entries, object(g))) return true;
        if (call_direct(f, 0x42453A, step_update_lists)) return true;
        if (call_direct(f, 0x42453F, update_all_objects)) return true;
    }
    if (call_direct(f, 0x424544, stream_archive_frame)) return true;
    if (editor_active.get() != 0) {
        for (write_u32(local(g, L_INDEX), REPLACED_FIRST); read_u32(local(g, L_INDEX)) < REPLACED_END;
             write_u32(local(g, L_INDEX), read_u32(local(g, L_INDEX)) + 1)) {
            const uint32_t o = GAME_OBJECTS + GAME_OBJECT_SIZE * read_u32(local(g, L_INDEX));
            // Only live objects without the not-replaced bit are placed again from their entries,
            // and this happens on each frame with the editor active.
            if ((read_u8(o + GOBJ_BYTE_A8) & GOBJ_A8_LIVE) == 0 ||
                (read_u8(o + GOBJ_BYTE_A9) & GOBJ_A9_NOT_REPLACED) != 0)
                continue;
            if (call_with(f, g, 0x424580, place_object_from_entry, o)) return true;
        }
    }
    if (world_updates(f, g)) return true;
    if (call_direct(f, 0x4245E9, step_particles_with_palette)) return true;
    // The target is read afresh: the object updates may have ended it.
    g.esi = player_taken_over.get();
    // esi carries the target across both calls, so change_location must preserve it. If
    // target_control() ran earlier and the takeover is still on, the rules entry runs for the
    // target a second time in this frame.
    if (g.esi != 0) {
        if (call_with(f, g, 0x424600, change_location, g.esi)) return true;
        if (call_with(f, g, 0x424608, run_location_rules_entry, g.esi)) return true;
    } else {
        if (call_with(f, g, 0x424618, change_location, PLAYER_OBJECT)) return true;
        if (call_with(f, g, 0x424620, run_location_rules_entry, PLAYER_OBJECT)) return true;
    }
    if (call_direct(f, 0x424625, render_world_view)) return true;
    if (call_direct(f, 0x42462A, draw_ring)) return true;
    // Takes the player even when another object is controlled.
    return call_with(f, g, 0x424634, update_region_activation, PLAYER_OBJECT);
}

[[nodiscard]] bool body(LiftedFrame& f, GuestContext& g) {
    // A pending entry comes before a fade, and nothing else of the frame runs in that call.
    if (location_load_pending.get() == 1) return location_entry(f, g);
    if (above_ordered(fade_level.get(), 0.0)) {
        bool ended = false;
        if (fade_step(f, g, ended)) return true;
        // The normal frame is skipped once the fade has ended, so the blanked pages are not drawn
        // over. In an unfinished fade it runs with the level above zero, which makes
        // controlled_object() hold its object.
        if (ended) return false;
    }
    return normal_frame(f, g);
}
}  // namespace

// 0x4240BA world_frame: eax = an argument kept in the frame and never read.
// Enters a pending location, or steps a fade (and, while it runs, the
// normal frame with the controlled object held), or runs the normal frame.
// Preserves ebx, ecx, edx, esi, edi, ebp.
void sub_004240BA() {
    LiftedFrame f = lifted_enter(0x4240BA);
    GuestContext& g = guest();
    if (stack_check(f, 52)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    // ebp marks the place just under the six saves and stays fixed while calls move esp; the slots
    // are addressed from it.
    g.ebp = g.esp;
    g.esp -= LOCALS;
    write_u32(local(g, L_ARGUMENT), g.eax);
    if (body(f, g)) return;
    // Drops the locals and anything still pushed, so the pops find the saved registers.
    g.esp = g.ebp;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x4240BA, sub_004240BA);

// 0x423C86 empty_frame_step: no effect. Preserves every register but eax.
void sub_00423C86() {
    LiftedFrame f = lifted_enter(0x423C86);
    // Apart from this check the routine only returns, so the call in frame_start() changes no
    // world state.
    if (stack_check(f, 4)) return;
    lifted_return(f);
}
LIFTED_FUNCTION(0x423C86, sub_00423C86);
