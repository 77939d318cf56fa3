/*
 * Answers guest key polls by merging keyboard, scripted and gamepad state with a remembered press,
 * after pumping events when the last pump is old enough.
 */
#include "platform/devices/key_query.h"

#include <SDL3/SDL.h>

#include "platform/devices/device_state.h"
#include "platform/devices/joystick.h"
#include "platform/devices/key_script.h"
#include "platform/devices/keyboard.h"
#include "platform/devices/main_thread.h"
#include "platform/devices/message_queue.h"
#include "runtime/cpu/bridges.h"

namespace {

constexpr uint32_t PUMP_INTERVAL_MS = 4;

}  // namespace

uint32_t async_key_state(uint8_t vk) {
    KeyState& keys = key_state();
    uint16_t v = 0;
    // Order matters: asking for a scripted key advances its press, and that is skipped while the
    // keyboard holds the key.
    if (keys.key_down_count[vk] || scripted_key_down(vk) || pad_key_down(vk)) v |= 0x8000;
    if (keys.pressed_since_query[vk]) {
        v |= 1;
        keys.pressed_since_query[vk] = 0;
    }
    // Copies the top bit upwards: 0x8001 becomes 0xFFFF8001.
    return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(v)));
}

void imp_GetAsyncKeyState() {
    require_main_thread("GetAsyncKeyState");
    const uint8_t vk = static_cast<uint8_t>(bridge_arg(0));
    // Many keys are polled each frame: pump at most once per 4 ms.
    if (SDL_GetTicks() - user_state().last_pump_tick >= PUMP_INTERVAL_MS) pump_events();
    bridge_return(async_key_state(vk), 1);
}
