// The application's one-time set-up: everything that lives for the whole
// run, in a fixed order of 21 steps. A step whose object cannot be made
// ends the game through the fatal box with exit code 999.
#include "game/app/app_globals.h"
#include "game/collision/collision.h"
#include "game/draw2d/draw2d.h"
#include "game/engine3d/engine3d.h"
#include "game/frontend/frontend.h"
#include "game/loading/loading.h"
#include "game/proximity/proximity.h"
#include "game/world/world.h"

namespace {
// These are guest addresses of strings, handed on as plain numbers in a register or on the guest
// stack; nothing here reads the text itself.
inline constexpr uint32_t STARTUP_TEXT = 0x4C3CC4;
inline constexpr uint32_t NO_POOL_TEXT = 0x4C3CE6;  // also for the other failed allocations
inline constexpr uint32_t NO_STREAM_TEXT = 0x4C3D17;
inline constexpr uint32_t FONT_0_FILE = 0x4C3D48, FONT_1_FILE = 0x4C3D5C, FONT_2_3_FILE = 0x4C3D70;
inline constexpr uint32_t BANK_10_FILE = 0x4C3D84;
inline constexpr uint32_t NO_ANIMATION_PLAYER_TEXT = 0x4C3D98;
inline constexpr uint32_t SPEECH_FILE = 0x4C3DC1;
inline constexpr uint32_t NO_SPEECH_TEXT = 0x4C3DD5;
// movie_stream_create raises both sizes to a multiple of the granule: 0x57800 is 10.9 granules of
// 0x8000, so the ring becomes 11 of them, 0x58000 bytes. Opening a file then takes twice that,
// 0xB0000 bytes, from the application pool of 0x172000.
inline constexpr uint32_t STREAM_BUFFER_SIZE = 0x57800, STREAM_BLOCK_LIMIT_SIZE = 0x57800, STREAM_GRANULE_SIZE = 0x8000;
inline constexpr uint32_t PARTICLES = 0x7F;
inline constexpr uint32_t PROXIMITY_CAPACITY = 0x100;
inline constexpr uint32_t PROX_FAILED = 0xFFFFFFFF;

// Pushes the arguments last to first and takes the 12 bytes off again itself. A true result means
// the call was unwound and the caller must return at once; after false the caller still has to
// leave its own frame, because the set-up must not go on without the missing object.
bool fatal(LiftedFrame& f, ReturnVa return_va, uint32_t text) {
    GuestContext& g = guest();
    guest_push32(1);
    guest_push32(FATAL_EXIT_CODE);
    guest_push32(text);
    if (call_direct(f, return_va, fatal_error_box)) return true;
    g.esp += 12;
    return false;
}

// Only an unwound call is reported to the caller; what load_font leaves in eax is not tested.
bool font(LiftedFrame& f, ReturnVa return_va, uint32_t file, uint32_t number) {
    GuestContext& g = guest();
    g.eax = file;
    g.edx = number;
    g.ebx = 0;
    return call_direct(f, return_va, load_font);
}

// The frame of the four routines: the six saves, ebp, one unused local.
void enter_frame() {
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.ebp = g.esp;
    g.esp -= 4;
}
void leave_frame(LiftedFrame& f) {
    GuestContext& g = guest();
    // Resetting esp from ebp drops the local and anything still pushed, so the pops find the six
    // saves whatever the body left on the stack.
    g.esp = g.ebp;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
}  // namespace

// 0x41566F print_startup_message: the start-up line on standard output.
void sub_0041566F() {
    LiftedFrame f = lifted_enter(0x41566F);
    GuestContext& g = guest();
    if (stack_check(f, 0x24)) return;
    enter_frame();
    guest_push32(STARTUP_TEXT);
    if (call_direct(f, 0x415687, crt_printf)) return;
    g.esp += 4;
    leave_frame(f);
}
LIFTED_FUNCTION(0x41566F, sub_0041566F);

// 0x4158B7 flip_page_twice: presents the current draw target twice.
void sub_004158B7() {
    LiftedFrame f = lifted_enter(0x4158B7);
    if (stack_check(f, 0x20)) return;
    enter_frame();
    // flip_page copies current_draw_target to last_finished_target before it presents, so the
    // second call reads the draw target afresh.
    if (call_direct(f, 0x4158CB, flip_page)) return;
    if (call_direct(f, 0x4158D0, flip_page)) return;
    leave_frame(f);
}
LIFTED_FUNCTION(0x4158B7, sub_004158B7);

// 0x4174E7 clear_animation_player: the stream archive's state zeroed and
// bound to the movie stream; returns eax = 1.
void sub_004174E7() {
    LiftedFrame f = lifted_enter(0x4174E7);
    GuestContext& g = guest();
    if (stack_check(f, 0x20)) return;
    enter_frame();
    g.eax = STREAM_ARCHIVE_STATE;
    g.edx = 0;
    g.ebx = STREAM_ARCHIVE_SIZE;
    if (call_direct(f, 0x41750A, crt_memset)) return;
    // Must come after the memset, which would wipe this first word. The value is the stream
    // record's address at this moment, so movie_stream has to be set before this routine runs.
    write_u32(STREAM_ARCHIVE_STATE, movie_stream.get());
    // The result passes through the local that enter_frame reserved at ebp - 4.
    write_u32(g.ebp - 4, 1);
    g.eax = read_u32(g.ebp - 4);
    leave_frame(f);
}
LIFTED_FUNCTION(0x4174E7, sub_004174E7);

// 0x4156BF application_start: the 21 steps; eax on return is prox_init's.
// Preserves ebx, ecx, edx, esi, edi, ebp.
void sub_004156BF() {
    LiftedFrame f = lifted_enter(0x4156BF);
    GuestContext& g = guest();
    if (stack_check(f, 0x2C)) return;
    enter_frame();
    if (call_direct(f, 0x4156D3, flip_page_twice)) return;
    if (call_direct(f, 0x4156D8, locate_game_paths)) return;
    if (call_direct(f, 0x4156DD, load_project_database)) return;
    if (call_direct(f, 0x4156E2, init_scene_memory)) return;

    // The pool comes before the stream because movie_stream_open takes its ring block from
    // application_pool.
    g.eax = APPLICATION_POOL_SIZE;
    if (call_direct(f, 0x4156EC, pool_create)) return;
    application_pool.set(g.eax);
    // The result is stored first and tested through the global, so application_pool holds 0 after
    // a failure.
    if (application_pool.get() == 0) {
        if (fatal(f, 0x41570A, NO_POOL_TEXT)) return;
        return leave_frame(f);
    }
    g.eax = STREAM_BUFFER_SIZE;
    g.edx = STREAM_BLOCK_LIMIT_SIZE;
    g.ebx = STREAM_GRANULE_SIZE;
    if (call_direct(f, 0x415724, movie_stream_create)) return;
    movie_stream.set(g.eax);
    // Zero means that the 44-byte record could not be allocated. No ring exists yet and no file is
    // open; both come with movie_stream_open.
    if (movie_stream.get() == 0) {
        if (fatal(f, 0x415742, NO_STREAM_TEXT)) return;
        return leave_frame(f);
    }
    if (call_direct(f, 0x41574A, print_startup_message)) return;
    if (call_direct(f, 0x41574F, load_lookup_blocks)) return;

    g.eax = PARTICLES;
    g.edx = 2;
    g.ebx = 1;
    if (call_direct(f, 0x415763, init_particles)) return;
    // Testing eax against itself sets the zero flag only for 0, so COND_E is the failure branch
    // here and in the later steps of this form.
    f.test(g.eax, g.eax);
    if (f.cond(COND_E)) {
        if (fatal(f, 0x415771, NO_POOL_TEXT)) return;
        return leave_frame(f);
    }
    if (call_direct(f, 0x415776, clear_sprite_banks_and_fonts)) return;
    if (font(f, 0x41578A, FONT_0_FILE, 0)) return;
    if (font(f, 0x41579E, FONT_1_FILE, 1)) return;
    // Numbers 2 and 3 are loaded from the same file, one call for each number.
    if (font(f, 0x4157B2, FONT_2_3_FILE, 2)) return;
    if (font(f, 0x4157C6, FONT_2_3_FILE, 3)) return;
    g.eax = BANK_10_FILE;
    g.edx = 10;
    if (call_direct(f, 0x4157D5, load_sprite_bank)) return;
    if (call_direct(f, 0x4157DA, init_game_ui)) return;

    // Has to follow movie_stream_create, since it copies the stream's address into the archive
    // state.
    if (call_direct(f, 0x4157DF, clear_animation_player)) return;
    f.test(g.eax, g.eax);
    if (f.cond(COND_E)) {
        if (fatal(f, 0x4157F1, NO_ANIMATION_PLAYER_TEXT)) return;
        return leave_frame(f);
    }
    g.eax = SPEECH_FILE;
    if (call_direct(f, 0x4157FE, open_speech_track)) return;
    f.test(g.eax, g.eax);
    if (f.cond(COND_E)) {
        if (fatal(f, 0x415810, NO_SPEECH_TEXT)) return;
        return leave_frame(f);
    }
    if (call_direct(f, 0x415818, create_camera_command_queue)) return;
    f.test(g.eax, g.eax);
    if (f.cond(COND_E)) {
        if (fatal(f, 0x415826, NO_POOL_TEXT)) return;
        return leave_frame(f);
    }
    if (call_direct(f, 0x41582B, collision_init)) return;
    g.eax = PROXIMITY_CAPACITY;
    if (call_direct(f, 0x415835, prox_init)) return;
    // prox_init reports failure as 0xFFFFFFFF, so the zero test of the earlier steps would miss
    // it. No early return is needed, as only leave_frame follows.
    if (g.eax == PROX_FAILED) {
        if (fatal(f, 0x415837, NO_POOL_TEXT)) return;
    }
    leave_frame(f);
}
LIFTED_FUNCTION(0x4156BF, sub_004156BF);
