// The play-state hot keys, run at the end of every in-game frame: display
// modes and letterbox, help, camera presets, the two settings that take
// effect at the next location entry, the menus, leaving play, and the key
// presses (movie stop, control device, pause, items).
#include "game/app/app_globals.h"
#include "game/frontend/frontend.h"
#include "game/world/world.h"

namespace {
inline constexpr uint32_t SHADOWS_ON_TEXT = 0x4C3E15, SHADOWS_OFF_TEXT = 0x4C3E21;
inline constexpr uint32_t ALTERNATE_ON_TEXT = 0x4C3E2B, ALTERNATE_OFF_TEXT = 0x4C3E36;
inline constexpr uint32_t JOYSTICK_TEXT = 0x4C3E71, KEYBOARD_TEXT = 0x4C3E7A;

// Virtual-key codes.
inline constexpr uint8_t VK_TAB = 0x09, VK_CONTROL = 0x11, VK_MENU = 0x12, VK_F1 = 0x70, VK_F10 = 0x79,
                         VK_F11 = 0x7A, VK_F12 = 0x7B;
// These are 16 bits wide because they are compared with last_key_code; the 8-bit codes above are
// offsets into KEY_STATES.
inline constexpr uint16_t VK_ESCAPE = 0x1B, VK_SPACE = 0x20, VK_ITEMS = 0x97;

inline constexpr uint8_t REQUEST_KEYS_ON = 0x04, REQUEST_JOYSTICK2_ON = 0x0A, REQUEST_MOVIE_STOP = 0x19;

// Reads the key's present state, so it is true in every frame while the key stays down. An action
// that must not repeat needs a condition of its own.
bool held(uint8_t vk) { return read_u8(KEY_STATES + vk) & KEY_DOWN; }
// The fade test of the two toggles: +0.0 and -0.0 only.
bool fade_done() { return (read_u32(fade_level.va) & 0x7FFFFFFFu) == 0; }

// The time is passed as f32 bits on the guest stack and is not taken off here. frame_options
// relies on show_timed_message removing it, because its final pops need esp level.
bool message(LiftedFrame& f, ReturnVa return_va, uint32_t text, uint32_t time) {
    GuestContext& g = guest();
    g.eax = text;
    guest_push32(time);
    return call_direct(f, return_va, show_timed_message);
}

// On a false return eax still holds the answer of system_request.
bool request(LiftedFrame& f, ReturnVa return_va, uint8_t selector) {
    GuestContext& g = guest();
    g.eax = selector;
    g.edx = 0;
    g.ebx = 0;
    return call_direct(f, return_va, system_request);
}

// Takes a mode from 0 to 5, or 0xFFFFFFFF to apply the current mode again.
bool mode(LiftedFrame& f, ReturnVa return_va, uint32_t index) {
    guest().eax = index;
    return call_direct(f, return_va, set_display_mode);
}

// The camera presets: Alt with 5, 6, 7, 8, 9, 0 in this order.
struct Preset {
    // The virtual-key code of a digit or letter key equals its ASCII character, so a character
    // literal serves as the code.
    uint8_t key;
    uint32_t text;
};
// The position in the table is the value written to camera_preset_index: '5' selects 0 and '0'
// selects 5. Reordering the rows changes the presets.
inline constexpr Preset PRESETS[6] = {{'5', 0x4C3E3D}, {'6', 0x4C3E44}, {'7', 0x4C3E4D},
                                      {'8', 0x4C3E56}, {'9', 0x4C3E5F}, {'0', 0x4C3E68}};
}  // namespace

// 0x415AA7 frame_options: every check stands alone, in this order; a menu
// opened here returns when it closes. Preserves every register.
void sub_00415AA7() {
    LiftedFrame f = lifted_enter(0x415AA7);
    GuestContext& g = guest();
    if (stack_check(f, 0x48)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);

    // F1 to F6 have consecutive codes, 0x70 to 0x75, for modes 0 to 5. The checks are not
    // exclusive: with F2 and F5 both down, mode 1 is set and then mode 4.
    if (held(VK_F1 + 0) && mode(f, 0x415AC8, 0)) return;
    if (held(VK_F1 + 1) && mode(f, 0x415ADC, 1)) return;
    if (held(VK_F1 + 2) && mode(f, 0x415AF0, 2)) return;
    if (held(VK_F1 + 3) && mode(f, 0x415B04, 3)) return;
    if (held(VK_F1 + 4) && mode(f, 0x415B18, 4)) return;
    if (held(VK_F1 + 5) && mode(f, 0x415B2C, 5)) return;

    // Raising fade_level to 10.0 makes fade_done fail, so holding the keys does not flip the
    // option every frame; the next flip has to wait until the level is zero again.
    if (held(VK_CONTROL) && held('S') && fade_done()) {
        const bool on = shadows_option.get() == 0;
        shadows_option.set(on ? 1 : 0);
        fade_level.set(10.0f);
        if (message(f, 0x415B8E, on ? SHADOWS_ON_TEXT : SHADOWS_OFF_TEXT, F32_90)) return;
    }
    // Shares the fade gate with the toggle above, so when that one fires, this one is blocked in
    // the same pass. It also needs the full view.
    if (held(VK_CONTROL) && held('I') && held('R') && letterbox_view.get() == 0 && fade_done()) {
        const bool on = alternate_player_model.get() == 0;
        alternate_player_model.set(on ? 1 : 0);
        fade_level.set(10.0f);
        if (message(f, 0x415C1B, on ? ALTERNATE_ON_TEXT : ALTERNATE_OFF_TEXT, F32_90)) return;
    }
    if (held(VK_TAB) && call_direct(f, 0x415C31, open_equip_menu)) return;

    // There is no break, so with Alt, 5 and 8 held, preset 0 is applied first and preset 3 after
    // it. The index must be stored before the call, which gets no argument here.
    for (uint32_t i = 0; i < 6; ++i) {
        if (!held(VK_MENU) || !held(PRESETS[i].key)) continue;
        camera_preset_index.set(i);
        if (call_direct(f, 0x415C70, apply_camera_preset)) return;
        if (message(f, 0x415C82, PRESETS[i].text, F32_60)) return;
    }

    if (held(VK_F10)) help_overlay.set(1);
    // The flag test keeps a held key from setting the mode every frame. The flag is written first
    // because set_display_mode reads it to lay out the view.
    if (held(VK_F11) && letterbox_view.get() != 0) {
        letterbox_view.set(0);
        if (mode(f, 0x415DAE, 0xFFFFFFFF)) return;
    }
    if (held(VK_F12) && letterbox_view.get() != 1) {
        letterbox_view.set(1);
        if (mode(f, 0x415DD7, 0xFFFFFFFF)) return;
    }
    if (held('L') && call_direct(f, 0x415DEB, open_save_menu)) return;
    // After its pump loop ends, game_main starts another session only if back_to_title is set as
    // well; otherwise it shuts down.
    if (held(VK_MENU) && held('X')) leave_play_request.set(1);

    switch (last_key_code.get()) {
    case VK_ESCAPE:
        if (movie_wait.get() == 1) {
            if (request(f, 0x415E5A, REQUEST_MOVIE_STOP)) return;
            movie_wait.set(0);
        }
        break;
    case VK_SPACE:
        if (movie_wait.get() == 1) {
            if (request(f, 0x415E85, REQUEST_MOVIE_STOP)) return;
            movie_wait.set(0);
            // Unlike Escape, Space also leaves play when back_to_title is set.
            if (back_to_title.get() != 0) leave_play_request.set(1);
        }
        break;
    case 'J':
        if (request(f, 0x415EA8, REQUEST_JOYSTICK2_ON)) return;
        // The control mode goes in al; the upper 24 bits keep what the request returned. J passes
        // 3 and K passes 0.
        g.eax = (g.eax & 0xFFFFFF00u) | 3;
        if (call_direct(f, 0x415EAF, set_control_mode)) return;
        if (message(f, 0x415EBE, JOYSTICK_TEXT, F32_60)) return;
        break;
    case 'K':
        if (request(f, 0x415ECB, REQUEST_KEYS_ON)) return;
        g.eax &= 0xFFFFFF00u;
        if (call_direct(f, 0x415ED0, set_control_mode)) return;
        if (message(f, 0x415EDF, KEYBOARD_TEXT, F32_60)) return;
        break;
    case 'P':
        game_paused.set((game_paused.get() + 1) & 1);
        // The yaw is copied as raw bits, and only on the change from 0 to 1, so resuming leaves
        // the stored angle alone.
        if (game_paused.get() == 1) pause_orbit_angle.set(read_u32(PLAYER_OBJECT + OBJECT_YAW));
        break;
    case VK_ITEMS:
        if (call_direct(f, 0x415EF3, open_items_menu)) return;
        break;
    default:
        break;
    }
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x415AA7, sub_00415AA7);
