/*
 * Presents SDL gamepads to the guest either as winmm joysticks, with positions written into guest
 * memory, or as held virtual keys. Initialisation loads the settings and the button map once, then
 * fills the slots; later, SDL events open and close slots while the bridges and key polls read the
 * live device through them. Sticks and triggers go through one dead-zone curve in both modes.
 * Looking up a pad by id or asking for the device count starts initialisation on demand, whereas
 * the event handler and pad_key_down use the settings as they stand.
 */
#include "platform/devices/joystick.h"

#include <SDL3/SDL.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "platform/devices/keyboard.h"
#include "platform/devices/main_thread.h"
#include "platform/devices/pad_map.h"
#include "platform/devices/pad_tables.h"
#include "runtime/cpu/bridges.h"
#include "runtime/memory/guest_memory.h"

namespace {

// A null pad marks a free slot, and the id beside it counts only while the pointer is set.
struct GamepadSlots {
    SDL_Gamepad* pad[GAMEPAD_SLOT_COUNT];
    // Kept beside the pointer: a removed pad is closed by the id its event
    // names, whatever SDL still answers for the detached device.
    SDL_JoystickID id[GAMEPAD_SLOT_COUNT];
    // Closing a pad leaves this set, so the diagnostic appears once per slot rather than once per
    // pad.
    bool first_read_printed[GAMEPAD_SLOT_COUNT];
};

// One-time guard for joystick_init; zeroing it makes the next call initialise again.
SDL_InitState init_state;
// Set only after SDL accepted the subsystem, so that the reset quits no more than was started
// here.
bool opened_subsystem;
PadSettings settings;
PadMap map;
GamepadSlots slots;

// Used for both directions, although SDL's negative end is -32768, so that the output range is
// symmetric around 0.
constexpr int32_t AXIS_FULL = 32767;
// About half of full travel, compared with values that have already been through the dead zone.
constexpr int32_t PRESS_THRESHOLD = 0x4000;
constexpr uint32_t JOY_CENTRE = 0x8000;
constexpr uint32_t JOY_POVCENTERED = 0xFFFF;

// JOYCAPSA (404 bytes).
constexpr uint32_t CAPS_SIZE = 404;
constexpr uint32_t CAPS_MID = 0, CAPS_PID = 2, CAPS_PNAME = 4, CAPS_PNAME_SIZE = 32;
// The minima (+36, +44, +52, +72, +80, +88) stay 0.
constexpr uint32_t CAPS_XMAX = 40, CAPS_YMAX = 48, CAPS_ZMAX = 56;
constexpr uint32_t CAPS_NUM_BUTTONS = 60, CAPS_PERIOD_MIN = 64, CAPS_PERIOD_MAX = 68;
constexpr uint32_t CAPS_RMAX = 76, CAPS_UMAX = 84, CAPS_VMAX = 92;
constexpr uint32_t CAPS_CAPS = 96, CAPS_MAX_AXES = 100, CAPS_NUM_AXES = 104, CAPS_MAX_BUTTONS = 108;
// JOYCAPS_HASZ | JOYCAPS_HASR | JOYCAPS_HASU | JOYCAPS_HASPOV | JOYCAPS_POV4DIR
constexpr uint32_t CAPS_FLAGS = 0x37;

// JOYINFOEX (52 bytes).
constexpr uint32_t INFO_SIZE_VALUE = 52;
constexpr uint32_t INFO_SIZE = 0, INFO_FLAGS = 4, INFO_XPOS = 8, INFO_YPOS = 12, INFO_ZPOS = 16, INFO_RPOS = 20;
constexpr uint32_t INFO_UPOS = 24, INFO_VPOS = 28, INFO_BUTTONS = 32, INFO_BUTTON_NUMBER = 36, INFO_POV = 40;
constexpr uint32_t JOY_RETURNX = 0x1, JOY_RETURNY = 0x2, JOY_RETURNZ = 0x4, JOY_RETURNR = 0x8;
constexpr uint32_t JOY_RETURNU = 0x10, JOY_RETURNV = 0x20, JOY_RETURNPOV = 0x40, JOY_RETURNBUTTONS = 0x80;


// Rounding in the float scaling can land just past full travel, so the limit is applied before the
// cast, which drops the fraction.
int32_t clamp_axis(float v) {
    if (v < -AXIS_FULL) return -AXIS_FULL;
    if (v > AXIS_FULL) return AXIS_FULL;
    return static_cast<int32_t>(v);
}

// Entries from PAD_FIRST_TRIGGER on hold an axis number in source, the earlier ones a button
// number, so the index decides which cast is valid.
bool pad_button_pressed(SDL_Gamepad* pad, int i) {
    const int32_t source = PAD_BUTTONS[i].source;
    if (i >= PAD_FIRST_TRIGGER) return trigger_value(pad, static_cast<SDL_GamepadAxis>(source)) > PRESS_THRESHOLD;
    return SDL_GetGamepadButton(pad, static_cast<SDL_GamepadButton>(source));
}

// On failure the slots stay empty, yet joystick_init still counts as done, so later calls do not
// try again.
void open_listed_gamepads() {
    if (!SDL_InitSubSystem(SDL_INIT_GAMEPAD)) {
        std::fprintf(stderr, "[joy] SDL gamepad: %s\n", SDL_GetError());
        return;
    }
    opened_subsystem = true;
    int count = 0;
    SDL_JoystickID* ids = SDL_GetGamepads(&count);
    // SDL returns null on failure, in which case nothing is opened; freeing null below is
    // harmless.
    for (int i = 0; ids && i < count; ++i) gamepad_open(ids[i]);
    SDL_free(ids);
    std::fprintf(stderr, "[joy] %d gamepad(s), mode %s, deadzone inner %g%% outer %g%%\n", count,
                 settings.mode == PAD_MODE_KEYS ? "keys" : "winmm", static_cast<double>(settings.deadzone_inner) * 100,
                 static_cast<double>(settings.deadzone_outer) * 100);
}

// The other slots keep their places, so the joystick ids the guest uses for them do not shift.
void close_slot(int s) {
    SDL_CloseGamepad(slots.pad[s]);
    slots.pad[s] = nullptr;
    slots.id[s] = 0;
}

// A tap reaches the game's "pressed since the last query" bit even when the
// button is up again before the game polls.
void mark_button_keys(uint8_t button) {
    // Triggers are axes and raise no button event, so the loop stops before them.
    for (int i = 0; i < PAD_FIRST_TRIGGER; ++i) {
        if (PAD_BUTTONS[i].source != button) continue;
        const uint16_t pair = map.key_pair[i];
        // A pair packs up to two virtual keys, a zero byte meaning none: 0x10A0 marks 0xA0 and
        // then 0x10.
        if (pair & 0xFF) mark_key_pressed(pair & 0xFF);
        if (pair >> 8) mark_key_pressed(pair >> 8);
    }
    if (settings.direction_flags & PAD_STEER_DPAD)
        for (const PadDirection& d : PAD_DIRECTIONS)
            if (d.button == button) mark_key_pressed(d.vk);
}

bool held_through_pad(SDL_Gamepad* pad, uint8_t vk) {
    for (int i = 0; i < PAD_BUTTON_COUNT; ++i) {
        const uint16_t pair = map.key_pair[i];
        if (((pair & 0xFF) == vk || (pair >> 8) == vk) && pad_button_pressed(pad, i)) return true;
    }
    if (settings.direction_flags & PAD_STEER_DPAD)
        for (const PadDirection& d : PAD_DIRECTIONS)
            if (d.vk == vk && SDL_GetGamepadButton(pad, d.button)) return true;
    if (settings.direction_flags & PAD_STEER_STICK) {
        int32_t x, y;
        read_stick_deadzone(pad, SDL_GAMEPAD_AXIS_LEFTX, SDL_GAMEPAD_AXIS_LEFTY, &x, &y);
        // The arrow keys: 0x25 left, 0x26 up, 0x27 right, 0x28 down. SDL's y grows downwards, so
        // up is negative. Each axis is judged alone, so a full diagonal, about 23169 on both axes,
        // holds two arrows at once.
        switch (vk) {
            case 0x25: return x < -PRESS_THRESHOLD;
            case 0x27: return x > PRESS_THRESHOLD;
            case 0x26: return y < -PRESS_THRESHOLD;
            case 0x28: return y > PRESS_THRESHOLD;
            default: break;
        }
    }
    return false;
}

// Angles are in hundredths of a degree, clockwise from up. Opposite directions cancel, and left or
// right wins over up or down, so up with right gives 9000 rather than a diagonal, in keeping with
// the four-direction flag in the capabilities.
uint32_t pov_from_dpad(bool up, bool down, bool left, bool right) {
    if (right && !left) return 9000;
    if (left && !right) return 27000;
    if (up && !down) return 0;
    if (down && !up) return 18000;
    return JOY_POVCENTERED;
}

// Writes only the fields whose flag the guest set and leaves the others as they were. The caller
// must have checked the id, the pad and the structure size.
uint32_t read_position(uint32_t id, SDL_Gamepad* pad, uint32_t info) {
    const bool up = SDL_GetGamepadButton(pad, SDL_GAMEPAD_BUTTON_DPAD_UP);
    const bool down = SDL_GetGamepadButton(pad, SDL_GAMEPAD_BUTTON_DPAD_DOWN);
    const bool left = SDL_GetGamepadButton(pad, SDL_GAMEPAD_BUTTON_DPAD_LEFT);
    const bool right = SDL_GetGamepadButton(pad, SDL_GAMEPAD_BUTTON_DPAD_RIGHT);
    int32_t x = 0, y = 0;
    if (settings.direction_flags & PAD_STEER_STICK)
        read_stick_deadzone(pad, SDL_GAMEPAD_AXIS_LEFTX, SDL_GAMEPAD_AXIS_LEFTY, &x, &y);
    // A pressed d-pad direction replaces the stick on its own axis only; the other axis keeps the
    // stick's value.
    if (settings.direction_flags & PAD_STEER_DPAD) {
        if (right && !left) x = AXIS_FULL;
        if (left && !right) x = -AXIS_FULL;
        if (down && !up) y = AXIS_FULL;
        if (up && !down) y = -AXIS_FULL;
    }
    int32_t rx, ry;
    read_stick_deadzone(pad, SDL_GAMEPAD_AXIS_RIGHTX, SDL_GAMEPAD_AXIS_RIGHTY, &rx, &ry);
    // Both triggers share one axis, so pressing them equally cancels out to the centre.
    const int32_t z = trigger_value(pad, SDL_GAMEPAD_AXIS_LEFT_TRIGGER) - trigger_value(pad, SDL_GAMEPAD_AXIS_RIGHT_TRIGGER);

    if (!slots.first_read_printed[id]) {
        slots.first_read_printed[id] = true;
        std::fprintf(stderr, "[joy] id %u first read: left stick raw %d,%d -> %d,%d after the deadzone\n", id,
                     SDL_GetGamepadAxis(pad, SDL_GAMEPAD_AXIS_LEFTX), SDL_GetGamepadAxis(pad, SDL_GAMEPAD_AXIS_LEFTY),
                     x, y);
    }

    const uint32_t flags = read_u32(info + INFO_FLAGS);
    // Widened to 64 bits because adding the unsigned centre to a 32-bit z would turn a negative
    // sum into a huge positive one and defeat the lower limit.
    int64_t zpos = int64_t{z} + JOY_CENTRE;
    zpos = zpos < 0 ? 0 : zpos > 0xFFFF ? 0xFFFF : zpos;
    // Moves the signed range to winmm's unsigned one: -32767 becomes 1, 0 becomes 32768 and 32767
    // becomes 65535. The centre is made signed first so that the sum is a signed one.
    if (flags & JOY_RETURNX) write_u32(info + INFO_XPOS, static_cast<uint32_t>(x + int32_t{JOY_CENTRE}));
    if (flags & JOY_RETURNY) write_u32(info + INFO_YPOS, static_cast<uint32_t>(y + int32_t{JOY_CENTRE}));
    if (flags & JOY_RETURNZ) write_u32(info + INFO_ZPOS, static_cast<uint32_t>(zpos));
    // The right stick's vertical goes to R and its horizontal to U; V has no control behind it and
    // stays centred.
    if (flags & JOY_RETURNR) write_u32(info + INFO_RPOS, static_cast<uint32_t>(ry + int32_t{JOY_CENTRE}));
    if (flags & JOY_RETURNU) write_u32(info + INFO_UPOS, static_cast<uint32_t>(rx + int32_t{JOY_CENTRE}));
    if (flags & JOY_RETURNV) write_u32(info + INFO_VPOS, JOY_CENTRE);
    // Map numbers start at 1 and 0 means unmapped, so button 3 sets bit 2, value 4. A number must
    // not exceed 32, or the shift leaves the mask. Two controls mapped to one number count once.
    if (flags & JOY_RETURNBUTTONS) {
        uint32_t buttons = 0;
        for (int i = 0; i < PAD_FIRST_TRIGGER; ++i)
            if (map.button[i] && pad_button_pressed(pad, i)) buttons |= 1u << (map.button[i] - 1);
        write_u32(info + INFO_BUTTONS, buttons);
        write_u32(info + INFO_BUTTON_NUMBER, static_cast<uint32_t>(__builtin_popcount(buttons)));
    }
    // The comparison is for equality, so when stick and d-pad both steer, the d-pad moves x and y
    // and is reported here as well.
    if (flags & JOY_RETURNPOV) {
        // With the d-pad alone steering, it already drives x and y.
        const uint32_t pov = settings.direction_flags == PAD_STEER_DPAD ? JOY_POVCENTERED
                                                                        : pov_from_dpad(up, down, left, right);
        write_u32(info + INFO_POV, pov);
    }
    return JOYERR_NOERROR;
}

}  // namespace

const PadSettings& pad_settings() { return settings; }
const PadMap& pad_map() { return map; }

// SDL_ShouldInit lets one call through and makes others wait until SDL_SetInitialized, so nothing
// called in between may come back here.
void joystick_init() {
    if (!SDL_ShouldInit(&init_state)) return;
    require_main_thread("joystick_init");
    // The settings come first because the mode decides whether the pads are opened at all.
    load_pad_settings(&settings, &map);
    if (settings.mode != PAD_MODE_OFF) open_listed_gamepads();
    SDL_SetInitialized(&init_state, true);
}

// In keys mode this gives null even for an occupied slot, so the winmm calls behave as if no pad
// were there.
SDL_Gamepad* gamepad_by_id(uint32_t id) {
    joystick_init();
    if (settings.mode != PAD_MODE_WINMM || id >= GAMEPAD_SLOT_COUNT) return nullptr;
    return slots.pad[id];
}

void gamepad_open(SDL_JoystickID id) {
    int free_slot = -1;
    // The scan runs on after finding a free slot, because the same pad may sit in a later one:
    // with slot 0 free and the id in slot 1, stopping early would open it twice. The start-up list
    // and an added event can both name one pad.
    for (int s = 0; s < GAMEPAD_SLOT_COUNT; ++s) {
        if (slots.pad[s] && slots.id[s] == id) return;
        if (!slots.pad[s] && free_slot < 0) free_slot = s;
    }
    if (free_slot < 0) return;  // all 16 taken: ignored without a line
    SDL_Gamepad* pad = SDL_OpenGamepad(id);
    if (!pad) {
        std::fprintf(stderr, "[joy] cannot open gamepad: %s\n", SDL_GetError());
        return;
    }
    slots.pad[free_slot] = pad;
    slots.id[free_slot] = id;
    const char* name = SDL_GetGamepadName(pad);
    std::fprintf(stderr, "[joy] id %d: %s\n", free_slot, name ? name : "Gamepad");
}

void handle_gamepad_event(const SDL_Event& e) {
    switch (e.type) {
        case SDL_EVENT_GAMEPAD_ADDED:
            if (settings.mode != PAD_MODE_OFF) gamepad_open(e.gdevice.which);
            break;
        case SDL_EVENT_GAMEPAD_REMOVED:
            for (int s = 0; s < GAMEPAD_SLOT_COUNT; ++s) {
                if (!slots.pad[s] || slots.id[s] != e.gdevice.which) continue;
                std::fprintf(stderr, "[joy] id %d removed\n", s);
                close_slot(s);
            }
            break;
        case SDL_EVENT_GAMEPAD_BUTTON_DOWN:
            // This only records the press; whether the button is held is read from the device when
            // a key is polled.
            if (settings.mode == PAD_MODE_KEYS) mark_button_keys(e.gbutton.button);
            break;
        default:
            break;
    }
}

bool pad_key_down(uint8_t vk) {
    // Key 0 is no key: a pair's empty high byte must not match it.
    if (settings.mode != PAD_MODE_KEYS || vk == 0) return false;
    for (SDL_Gamepad* pad : slots.pad)
        if (pad && held_through_pad(pad, vk)) return true;
    return false;
}

// Linear between the two limits: with inner 0.2 and outer 0.9, 0.55 gives 0.35 / 0.7 = 0.5. The
// early return also turns negative input into 0. The outer limit must not lie below the inner one.
float deadzone_curve(float r) {
    const float inner = settings.deadzone_inner, outer = settings.deadzone_outer;
    if (r <= inner) return 0;
    const float v = (r - inner) / (outer - inner);
    return v > 1 ? 1 : v;
}

// Both axes get the same factor, which keeps the angle. With inner 0.2 and outer 0.9, a stick at
// 0.33, 0.44 has length 0.55, the curve gives 0.5, and the result is 0.3, 0.4 of full travel,
// about 9830 and 13106.
void read_stick_deadzone(SDL_Gamepad* pad, SDL_GamepadAxis x_axis, SDL_GamepadAxis y_axis, int32_t* x, int32_t* y) {
    const float fx = SDL_GetGamepadAxis(pad, x_axis) / static_cast<float>(AXIS_FULL);
    const float fy = SDL_GetGamepadAxis(pad, y_axis) / static_cast<float>(AXIS_FULL);
    const float r = std::sqrt(fx * fx + fy * fy);
    // A stick exactly at rest has length 0, which would be divided by below.
    if (!(r > 0)) {
        *x = *y = 0;
        return;
    }
    const float scale = deadzone_curve(r) / r;
    *x = clamp_axis(fx * scale * AXIS_FULL);
    *y = clamp_axis(fy * scale * AXIS_FULL);
}

// No clamp is needed here, as the curve already stays within 0 to 1.
int32_t trigger_value(SDL_Gamepad* pad, SDL_GamepadAxis axis) {
    return static_cast<int32_t>(deadzone_curve(SDL_GetGamepadAxis(pad, axis) / static_cast<float>(AXIS_FULL)) *
                                AXIS_FULL);
}

void imp_joyGetNumDevs() {
    require_main_thread("joyGetNumDevs");
    joystick_init();
    // Reports the number of slots, not of connected pads, so the guest may probe each id and find
    // the empty ones unplugged. The second argument equals the number of arguments the call takes,
    // here and in the bridges below.
    bridge_return(GAMEPAD_SLOT_COUNT, 0);
}

void imp_joyGetDevCapsA() {
    require_main_thread("joyGetDevCapsA");
    const uint32_t id = bridge_arg(0), caps = bridge_arg(1), size = bridge_arg(2);
    SDL_Gamepad* pad = gamepad_by_id(id);
    // The size test comes before any write, so a guest buffer declared smaller than the structure
    // is left alone. An empty slot counts as a bad parameter here, while joyGetPosEx calls it
    // unplugged.
    if (!pad || caps == 0 || size < CAPS_SIZE) {
        bridge_return(JOYERR_PARMS, 3);
        return;
    }
    // Cleared as a whole first, so that every field not set below reads as 0.
    std::memset(guest_ptr(caps), 0, CAPS_SIZE);
    write_u16(caps + CAPS_MID, SDL_GetGamepadVendor(pad));
    write_u16(caps + CAPS_PID, SDL_GetGamepadProduct(pad));
    const char* name = SDL_GetGamepadName(pad);
    // Cuts a long name to 31 characters and always ends it with a zero.
    SDL_strlcpy(reinterpret_cast<char*>(guest_ptr(caps + CAPS_PNAME)), name ? name : "Gamepad", CAPS_PNAME_SIZE);
    for (uint32_t max : {CAPS_XMAX, CAPS_YMAX, CAPS_ZMAX, CAPS_RMAX, CAPS_UMAX, CAPS_VMAX}) write_u32(caps + max, 0xFFFF);
    write_u32(caps + CAPS_NUM_BUTTONS, static_cast<uint32_t>(settings.max_button));
    write_u32(caps + CAPS_PERIOD_MIN, 10);
    write_u32(caps + CAPS_PERIOD_MAX, 1000);
    write_u32(caps + CAPS_CAPS, CAPS_FLAGS);
    write_u32(caps + CAPS_MAX_AXES, 6);
    // X, Y, Z, R and U; V is left out because it never moves.
    write_u32(caps + CAPS_NUM_AXES, 5);
    write_u32(caps + CAPS_MAX_BUTTONS, 32);
    bridge_return(JOYERR_NOERROR, 3);
}

// An empty slot is reported before the structure is looked at, and a null address is ruled out
// before its size field is read. The size must match exactly; a larger structure is refused too.
void imp_joyGetPosEx() {
    require_main_thread("joyGetPosEx");
    const uint32_t id = bridge_arg(0), info = bridge_arg(1);
    SDL_Gamepad* pad = gamepad_by_id(id);
    uint32_t result;
    if (!pad)
        result = JOYERR_UNPLUGGED;
    else if (info == 0 || read_u32(info + INFO_SIZE) != INFO_SIZE_VALUE)
        result = JOYERR_PARMS;
    else
        result = read_position(id, pad, info);
    bridge_return(result, 2);
}

// Pads are closed while the subsystem still runs, and the guard is zeroed last so that the next
// use starts from the beginning.
void joystick_reset_for_tests() {
    for (int s = 0; s < GAMEPAD_SLOT_COUNT; ++s)
        if (slots.pad[s]) close_slot(s);
    slots = {};
    if (opened_subsystem) SDL_QuitSubSystem(SDL_INIT_GAMEPAD);
    opened_subsystem = false;
    settings = {};
    map = {};
    SDL_zero(init_state);
}
