// in al, dx: the one port the guest reads is the VGA input status (0x3DA),
// whose bit 3 marks the vertical retrace. There is no such register here:
// the status follows a steady clock at the display's refresh rate, bit 3 set
// for the first twentieth of every period, so every retrace wait ends and
// two waits end one period apart. Tests put a source of their own in
// retrace_status_source.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

#include "runtime/cpu/guest_context.h"

inline constexpr uint16_t VGA_INPUT_STATUS_PORT = 0x3DA;
inline constexpr uint8_t VGA_RETRACE_BIT = 0x08;

// The refresh rate of the window's display in hertz, set by the window
// layer; 0 (no window, or a headless run) counts as 60.
inline std::atomic<double> display_refresh_hz{0.0};

inline uint8_t steady_retrace_status() {
    double hz = display_refresh_hz.load(std::memory_order_relaxed);
    if (!(hz >= 1.0 && hz <= 1000.0)) hz = 60.0;
    const int64_t period = static_cast<int64_t>(1e9 / hz);
    const int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                            std::chrono::steady_clock::now().time_since_epoch())
                            .count();
    return now % period < period / 20 ? VGA_RETRACE_BIT : 0;
}

using RetraceStatusSource = uint8_t (*)();
inline RetraceStatusSource retrace_status_source = &steady_retrace_status;

// in al, dx: the status byte for port 0x3DA, all ones for any other port
// (an absent ISA device).
inline void guest_in8(GuestContext& g) {
    const uint16_t port = static_cast<uint16_t>(g.edx);
    const uint8_t value = port == VGA_INPUT_STATUS_PORT ? retrace_status_source() : 0xFF;
    g.eax = (g.eax & 0xFFFFFF00u) | value;
}
