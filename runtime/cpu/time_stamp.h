// rdtsc: the host's time-stamp counter, low half to eax, high half to edx,
// unscaled and unfenced. Tests put a counter of their own in
// time_stamp_source.
#pragma once

#include <chrono>
#include <cstdint>

#include "runtime/cpu/guest_context.h"

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
inline uint64_t host_time_stamp() { return __rdtsc(); }
#else
inline uint64_t host_time_stamp() {
    return static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
}
#endif

using TimeStampSource = uint64_t (*)();
inline TimeStampSource time_stamp_source = &host_time_stamp;

inline void guest_rdtsc(GuestContext& g) {
    const uint64_t t = time_stamp_source();
    g.eax = static_cast<uint32_t>(t);
    g.edx = static_cast<uint32_t>(t >> 32);
}
