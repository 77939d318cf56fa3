#include "platform/devices/key_script.h"

#include <SDL3/SDL.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

#include "platform/devices/device_state.h"
#include "platform/devices/key_map.h"
#include "platform/devices/keyboard.h"
#include "platform/devices/mouse.h"
#include "runtime/kernel/kernel_exit.h"
#include "runtime/startup/setting_notes.h"

namespace {

constexpr uint8_t VK_F11 = 0x7A;
constexpr uint8_t VK_NUMPAD1 = 0x61;
constexpr uint8_t VK_NUMPAD5 = 0x65;
constexpr uint32_t KEYPAD1_SCANCODE = 89;
constexpr int32_t MAX_DIMENSION = 16384;
constexpr int32_t MIN_DIMENSION = 64;
constexpr uint64_t MAX_COORD = 32767;

ScriptedKey scripted[SCRIPTED_KEY_CAPACITY];
uint8_t scripted_fired[SCRIPTED_KEY_CAPACITY];
int32_t scripted_count;

// One scripted press as the polls see it. A slow frame must not lose a press,
// nor two presses of one key merge into one: a press goes down at its first
// poll at or after its time, stays down until the game has read it and the
// hold has passed, and the next press of the key waits for a poll that read
// it up. A game with a key table of its own takes a press only as a change
// from up to down in state it may wipe at a screen change (the table, and
// the controls it derives from it): there a press first waits for two polls
// after its time that read the key up, so that the new screen has seen the
// key up before it goes down.
constexpr uint8_t UP_READS_BEFORE_PRESS = 2;
enum class Press : uint8_t { waiting, down, over };
struct PressState {
    Press state;
    uint8_t read;
    uint8_t up_reads;  // polls at or after its time that read the key up
};
PressState presses[SCRIPTED_KEY_CAPACITY];
KeyTableReader key_table_reader;
ResizeStep resizes[SCRIPT_STEP_CAPACITY];
int32_t resize_count;
MouseStep mouse_steps[SCRIPT_STEP_CAPACITY];
int32_t mouse_count;

constexpr const char* KEYS_FORM =
    "MS:KEY entries separated by ',', KEY a letter, a digit, F1..F24, KP0..KP9 or a key name such as SPACE";
constexpr const char* RESIZE_FORM =
    "MS:WIDTHxHEIGHT entries separated by ',' (64..16384 each), times in order, at most 128";
constexpr const char* MOUSE_FORM =
    "MS:KIND:X:Y entries separated by ',', KIND move, left-down, left-up, right-down or right-up, X and Y "
    "-32767..32767, times in order, at most 128";

constexpr const char* MOUSE_KINDS[5] = {"move", "left-down", "left-up", "right-down", "right-up"};

bool parse_ms(const char** p, uint32_t* ms) {
    uint64_t v;
    if (!parse_uint_max(p, 0xFFFFFFFFu, &v)) return false;
    *ms = static_cast<uint32_t>(v);
    return true;
}

bool parse_resize_entry(const char** p, ResizeStep* step) {
    if (!parse_ms(p, &step->ms) || **p != ':') return false;
    ++*p;
    if (!parse_dimension(p, &step->width) || **p != 'x') return false;
    ++*p;
    return parse_dimension(p, &step->height);
}

bool parse_mouse_entry(const char** p, MouseStep* step) {
    if (!parse_ms(p, &step->ms) || **p != ':') return false;
    ++*p;
    const char* end = std::strchr(*p, ':');
    if (!end) return false;
    step->kind = -1;
    for (int32_t k = 0; k < 5; ++k)
        if (std::strlen(MOUSE_KINDS[k]) == static_cast<size_t>(end - *p) &&
            std::strncmp(*p, MOUSE_KINDS[k], static_cast<size_t>(end - *p)) == 0)
            step->kind = k;
    if (step->kind < 0) return false;
    *p = end + 1;
    int32_t x, y;
    if (!parse_signed_coord(p, &x) || **p != ':') return false;
    ++*p;
    if (!parse_signed_coord(p, &y)) return false;
    step->x = static_cast<float>(x);
    step->y = static_cast<float>(y);
    return true;
}

// Entries separated by ',' with no spaces; a ',' must be followed by an
// entry, times may not go backwards, at most 128 steps. False for a text
// that breaks any of these (the steps before the fault stay).
template <typename Step, typename Parse>
bool parse_step_list(const char* text, Step* steps, int32_t* count, Parse parse) {
    const char* p = text;
    for (;;) {
        if (*count >= SCRIPT_STEP_CAPACITY) return false;
        Step step{};
        if (!parse(&p, &step)) return false;
        if (*count > 0 && step.ms < steps[*count - 1].ms) return false;
        steps[(*count)++] = step;
        if (*p == 0) return true;
        if (*p != ',') return false;
        ++p;
    }
}

void run_scripted_keys(uint32_t now) {
    for (int32_t i = 0; i < scripted_count; ++i) {
        if (scripted_fired[i] || scripted[i].ms > now) continue;
        scripted_fired[i] = 1;
        const uint8_t vk = scripted[i].vk;
        if (vk == VK_F11) {
            if (user_state().headless)
                std::fprintf(stderr, "[display] headless F11 ignored\n");
            else if (!toggle_fullscreen())
                fatal_invalid_script("F11 fullscreen");
        } else if (vk >= VK_NUMPAD1 && vk <= VK_NUMPAD5) {
            SDL_KeyboardEvent press{};
            press.type = SDL_EVENT_KEY_DOWN;
            press.scancode = static_cast<SDL_Scancode>(KEYPAD1_SCANCODE + vk - VK_NUMPAD1);
            press.down = true;
            debug_key_toggle(press);
        }
    }
}

void run_resize_steps(uint32_t now) {
    for (int32_t i = 0; i < resize_count; ++i) {
        ResizeStep& s = resizes[i];
        if (s.fired || s.ms > now) continue;
        s.fired = 1;
        if (!SDL_SetWindowSize(sdl_window(), s.width, s.height)) fatal_invalid_script("TS_RESIZE");
        log_display_state("resize");
    }
}

void run_mouse_steps(uint32_t now) {
    for (int32_t i = 0; i < mouse_count; ++i) {
        MouseStep& s = mouse_steps[i];
        if (s.fired || s.ms > now) continue;
        s.fired = 1;
        SDL_Event e{};
        if (s.kind == 0) {
            e.type = SDL_EVENT_MOUSE_MOTION;
            e.motion.windowID = SDL_GetWindowID(sdl_window());
            e.motion.x = s.x, e.motion.y = s.y;
            mouse_motion_event(&e.motion);
        } else {
            e.type = (s.kind & 1) ? SDL_EVENT_MOUSE_BUTTON_DOWN : SDL_EVENT_MOUSE_BUTTON_UP;
            e.button.windowID = SDL_GetWindowID(sdl_window());
            e.button.button = s.kind <= 2 ? 1 : 3;
            e.button.down = (s.kind & 1) != 0;
            e.button.x = s.x, e.button.y = s.y;
            mouse_button_event(e.button);
            queue_mouse_button(&e.button);
        }
        std::fprintf(stderr, "[mouse-script] ms=%u kind=%d client=%.3f,%.3f logical=%d,%d\n", s.ms, s.kind,
                     static_cast<double>(s.x), static_cast<double>(s.y), mouse_last_x(), mouse_last_y());
    }
}

}  // namespace

void parse_scripted_keys(const char* text) {
    if (!text) return;
    const char* p = text;
    while (*p && scripted_count < SCRIPTED_KEY_CAPACITY) {
        while (std::isspace(static_cast<unsigned char>(*p))) ++p;
        const char* entry = p;
        if (!std::isdigit(static_cast<unsigned char>(*p))) {
            note_unreadable_setting("TS_KEYS", entry, KEYS_FORM, "it and the entries after it are ignored");
            return;
        }
        uint64_t ms = 0;
        while (std::isdigit(static_cast<unsigned char>(*p))) {
            ms = ms * 10 + static_cast<uint64_t>(*p - '0');
            if (ms > 0xFFFFFFFFu) ms = 0xFFFFFFFFu;  // a time past the run, never reached
            ++p;
        }
        if (*p != ':') {
            note_unreadable_setting("TS_KEYS", entry, KEYS_FORM, "it and the entries after it are ignored");
            return;
        }
        ++p;
        const char* key = p;
        while (*p && *p != ',') ++p;
        const size_t length = static_cast<size_t>(p - key);
        const uint8_t vk = parse_key_name(key, length);
        std::fprintf(stderr, "[keys] %ums %.*s -> vk 0x%02X\n", static_cast<uint32_t>(ms), static_cast<int>(length),
                     key, vk);
        if (!vk) {
            const std::string shown(entry, static_cast<size_t>(p - entry));
            note_unreadable_setting("TS_KEYS", shown.c_str(), KEYS_FORM, "the entry is ignored");
        }
        if (vk) {
            scripted[scripted_count++] = {static_cast<uint32_t>(ms), vk};
            add_exit_note(finish_scripted_keys);
        }
        if (*p == ',') ++p;
    }
}

bool scripted_key_down_at(uint8_t vk, uint32_t now) {
    // Keypad 1..5 are debug toggles, fired by the script runner instead.
    if (vk >= VK_NUMPAD1 && vk <= VK_NUMPAD5) return false;
    // The key's earliest press not yet over.
    int32_t next = -1;
    for (int32_t i = 0; i < scripted_count; ++i)
        if (scripted[i].vk == vk && presses[i].state != Press::over && (next < 0 || scripted[i].ms < scripted[next].ms))
            next = i;
    if (next < 0) return false;
    PressState& p = presses[next];
    const uint32_t ms = scripted[next].ms;
    if (p.state == Press::waiting) {
        if (ms > now) return false;
        if (key_table_reader && p.up_reads < UP_READS_BEFORE_PRESS) {
            ++p.up_reads;
            return false;
        }
        p = {Press::down, key_table_reader ? uint8_t{0} : uint8_t{1}, p.up_reads};
        if (now - ms > SCRIPTED_KEY_LATE_MS)
            std::fprintf(stderr, "[keys] %ums vk 0x%02X delivered at %ums, %u ms late\n", ms, vk, now, now - ms);
        return true;
    }
    if (!p.read && key_table_reader(vk)) p.read = 1;
    if (p.read && now - ms >= SCRIPTED_KEY_HOLD_MS) {
        p.state = Press::over;  // this poll reads the key up
        return false;
    }
    return true;
}

bool scripted_key_down(uint8_t vk) { return scripted_count > 0 && scripted_key_down_at(vk, ticks_since_start()); }

KeyTableReader set_key_table_reader(KeyTableReader reader) {
    const KeyTableReader previous = key_table_reader;
    key_table_reader = reader;
    return previous;
}

void finish_scripted_keys_at(uint32_t now) {
    for (int32_t i = 0; i < scripted_count; ++i) {
        PressState& p = presses[i];
        const uint8_t vk = scripted[i].vk;
        const bool toggle = vk >= VK_NUMPAD1 && vk <= VK_NUMPAD5;
        if (p.state == Press::waiting && !toggle && scripted[i].ms <= now)
            std::fprintf(stderr, "[keys] %ums vk 0x%02X never read by the game\n", scripted[i].ms, vk);
        p.state = Press::over;
    }
}

void finish_scripted_keys() {
    if (scripted_count > 0) finish_scripted_keys_at(ticks_since_start());
}

bool parse_window_script(const char* name, const char* text) {
    if (std::strcmp(name, "TS_RESIZE") == 0) return parse_step_list(text, resizes, &resize_count, parse_resize_entry);
    return parse_step_list(text, mouse_steps, &mouse_count, parse_mouse_entry);
}

void parse_window_scripts() {
    for (const char* name : {"TS_RESIZE", "TS_MOUSE"}) {
        const char* text = getenv_nonempty(name);
        if (text && !parse_window_script(name, text))
            stop_on_malformed_setting(name, text, std::strcmp(name, "TS_RESIZE") == 0 ? RESIZE_FORM : MOUSE_FORM);
    }
}

void run_window_scripts() {
    if (!window_alive()) return;
    const uint32_t now = ticks_since_start();
    run_scripted_keys(now);
    run_resize_steps(now);
    run_mouse_steps(now);
}

bool parse_uint_max(const char** cursor, uint64_t max, uint64_t* out) {
    const char* p = *cursor;
    if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
    uint64_t v = 0;
    // Digit by digit, so that a long number fails instead of wrapping.
    while (std::isdigit(static_cast<unsigned char>(*p))) {
        v = v * 10 + static_cast<uint64_t>(*p - '0');
        if (v > max) return false;
        ++p;
    }
    *cursor = p;
    *out = v;
    return true;
}

bool parse_dimension(const char** cursor, int32_t* out) {
    if (**cursor < '1' || **cursor > '9') return false;
    uint64_t v;
    if (!parse_uint_max(cursor, MAX_DIMENSION, &v) || v < MIN_DIMENSION) return false;
    *out = static_cast<int32_t>(v);
    return true;
}

bool parse_signed_coord(const char** cursor, int32_t* out) {
    const char* p = *cursor;
    const bool negative = *p == '-';
    if (negative) ++p;
    uint64_t v;
    if (!parse_uint_max(&p, MAX_COORD, &v)) return false;
    *cursor = p;
    *out = negative ? -static_cast<int32_t>(v) : static_cast<int32_t>(v);
    return true;
}

void fatal_invalid_script(const char* label) {
    // No dialog: an unattended run must end, not wait for a click.
    std::fprintf(stderr, "[user] invalid %s script\n", label);
    std::fflush(stderr);
    std::abort();
}

int32_t scripted_key_count() { return scripted_count; }
int32_t resize_step_count() { return resize_count; }
int32_t mouse_step_count() { return mouse_count; }
const ResizeStep& resize_step(int32_t i) { return resizes[i]; }
const MouseStep& mouse_step(int32_t i) { return mouse_steps[i]; }

void key_script_reset_for_tests() {
    scripted_count = resize_count = mouse_count = 0;
    std::memset(scripted_fired, 0, sizeof scripted_fired);
    std::memset(presses, 0, sizeof presses);
}
