// The settings scripts read from the environment: TS_KEYS, TS_MOUSE,
// TS_RESIZE and TS_POKE. The first byte chooses the script, the rest is its
// text. A script either parses within its capacity or is refused; pokes
// land inside the image only.
#include <SDL3/SDL.h>

#include <string>

#include "platform/devices/key_script.h"
#include "runtime/memory/arena.h"
#include "runtime/memory/guest_memory.h"
#include "runtime/startup/startup.h"
#include "tests/fuzz_guest.h"

namespace {

constexpr uint32_t IMAGE_SPAN = 0x9D000;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_guest_init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    key_script_reset_for_tests();
    switch (data[0] % 4) {
        case 0:
            parse_scripted_keys(text.c_str());
            fuzz_require(scripted_key_count() <= SCRIPTED_KEY_CAPACITY, "scripted keys within capacity");
            for (uint32_t vk = 0; vk < 256; ++vk) scripted_key_down_at(static_cast<uint8_t>(vk), 0xFFFFFFFFu);
            break;
        case 1:
        case 2: {
            const char* name = data[0] % 4 == 1 ? "TS_MOUSE" : "TS_RESIZE";
            parse_window_script(name, text.c_str());
            fuzz_require(resize_step_count() <= SCRIPT_STEP_CAPACITY && mouse_step_count() <= SCRIPT_STEP_CAPACITY,
                         "steps within capacity");
            for (int32_t i = 1; i < resize_step_count(); ++i)
                fuzz_require(resize_step(i - 1).ms <= resize_step(i).ms, "resize times in order");
            for (int32_t i = 0; i < resize_step_count(); ++i)
                fuzz_require(resize_step(i).width >= 64 && resize_step(i).width <= 16384 &&
                                 resize_step(i).height >= 64 && resize_step(i).height <= 16384,
                             "resize sizes in range");
            break;
        }
        default: {
            fuzz_guest_reset();
            set_guest_image_span(IMAGE_SPAN);
            arena_commit(IMAGE_BASE, IMAGE_SPAN);
            // Not through the environment, which keeps every value it held.
            apply_pokes_text(text.c_str());
            break;
        }
    }
    return 0;
}
