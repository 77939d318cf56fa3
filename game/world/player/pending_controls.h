// The control words the choice step reads, until the controls' header
// declares them (the camera's header has Up and Down).
#pragma once

#include <cstdint>

inline constexpr uint32_t CONTROL_CTRL = 0x49D31A;
inline constexpr uint8_t CONTROL_HELD = 0x01;
inline constexpr uint8_t CONTROL_RELEASED = 0x02;
inline constexpr uint8_t CONTROL_CHANGED = 0x04;
