// Guest memory: guest address A is host address arena base + A.
//
// There is no check on any access; the whole 4 GiB guest space is reserved
// as inaccessible host memory, so a stray guest address faults inside our
// own reservation instead of reaching other host memory.
// Thread-safety: plain memory; callers synchronise as the guest would.
#pragma once

#include <cstdint>
#include <cstring>

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "guest memory is little-endian like the host");

// The arena sits at one fixed host address, so that the base of every guest
// access is a constant: a guest store, which may alias anything the compiler
// cannot see, never makes it reload the base. The sanitizers keep their own
// ranges (the address sanitizer's shadow and allocator, the thread
// sanitizer's application ranges), so the thread sanitizer's build has its
// own place.
#if defined(__SANITIZE_THREAD__)
#define MORVANE_ARENA_LOW 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define MORVANE_ARENA_LOW 1
#endif
#endif
#ifdef MORVANE_ARENA_LOW
inline constexpr uintptr_t ARENA_HOST_ADDRESS = 0x4000000000;  // 256 GiB
#else
inline constexpr uintptr_t ARENA_HOST_ADDRESS = 0x200000000000;  // 32 TiB
#endif

inline uint8_t* guest_ptr(uint32_t va) { return reinterpret_cast<uint8_t*>(ARENA_HOST_ADDRESS + va); }
// The host address of guest address 0.
inline uint8_t* arena_host_base() { return reinterpret_cast<uint8_t*>(ARENA_HOST_ADDRESS); }

template <typename T>
inline T guest_read(uint32_t va) {
    T v;
    std::memcpy(&v, guest_ptr(va), sizeof v);
    return v;
}

template <typename T>
inline void guest_write(uint32_t va, T v) {
    std::memcpy(guest_ptr(va), &v, sizeof v);
}

inline uint8_t read_u8(uint32_t va) { return guest_read<uint8_t>(va); }
inline uint16_t read_u16(uint32_t va) { return guest_read<uint16_t>(va); }
inline uint32_t read_u32(uint32_t va) { return guest_read<uint32_t>(va); }
inline int8_t read_i8(uint32_t va) { return guest_read<int8_t>(va); }
inline int16_t read_i16(uint32_t va) { return guest_read<int16_t>(va); }
inline int32_t read_i32(uint32_t va) { return guest_read<int32_t>(va); }
inline float read_f32(uint32_t va) { return guest_read<float>(va); }
inline double read_f64(uint32_t va) { return guest_read<double>(va); }

inline void write_u8(uint32_t va, uint8_t v) { guest_write(va, v); }
inline void write_u16(uint32_t va, uint16_t v) { guest_write(va, v); }
inline void write_u32(uint32_t va, uint32_t v) { guest_write(va, v); }
inline void write_i32(uint32_t va, int32_t v) { guest_write(va, v); }
inline void write_f32(uint32_t va, float v) { guest_write(va, v); }
inline void write_f64(uint32_t va, double v) { guest_write(va, v); }

// A named guest global at its guest address, so that game code reads like
// the tables that describe it:
//     inline constexpr GuestGlobal<uint32_t> current_event_queue{0x626F70};
//     current_event_queue.set(queue);
template <typename T>
struct GuestGlobal {
    uint32_t va;
    T get() const { return guest_read<T>(va); }
    void set(T v) const { guest_write<T>(va, v); }
    // The global seen at another width (offset bytes on), for a routine that
    // reads one byte of a wider global or the whole word of a narrower one:
    //     event_enable.as<uint8_t>().get()
    template <typename U>
    constexpr GuestGlobal<U> as(uint32_t offset = 0) const {
        return {va + offset};
    }
};
