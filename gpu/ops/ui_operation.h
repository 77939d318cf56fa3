// The replaced UI blits (sprites, text glyphs, UI images, masked images) as
// GPU operations on the draw target.
// Thread-safety: main thread only.
#pragma once

#include <cstdint>

// The guest registers at the blit's entry.
struct UiRegisterSnapshot {
    uint32_t eax, edx, ebx, ecx, esi, edi, esp, ebp;
};

void run_ui_operation(const UiRegisterSnapshot& registers, uint32_t va);
