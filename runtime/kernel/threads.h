// Guest threads and waitable objects (threads and events).
//
// Every guest CreateThread runs on a real host thread (a detached SDL thread
// named "guest") with its own GuestContext, a 1 MB guest stack and a 4 KB TEB
// from the arena's top allocator. Threads and events are one kind of
// waitable object: an SDL mutex guarding the signalled state and an SDL
// condition its waiters sleep on, with an atomic reference count held by the
// handle slot, a running thread and every wait or SetEvent in progress.
// Thread-safety: safe on any thread; `signalled` is touched only under the
// object's mutex.
#pragma once

#include <SDL3/SDL.h>

#include <cstdint>

struct WaitableObject {
    SDL_Mutex* mutex;
    SDL_Condition* cond;
    uint32_t signalled;
    uint32_t manual_reset;  // 0: a successful wait clears `signalled`
    uint32_t thread_id;     // threads only, written by the new thread itself
    SDL_AtomicInt refcount;
};

inline constexpr uint32_t WAIT_OBJECT_0 = 0;
inline constexpr uint32_t WAIT_TIMEOUT = 258;
inline constexpr uint32_t WAIT_FAILED = 0xFFFFFFFF;
inline constexpr uint32_t INFINITE = 0xFFFFFFFF;
inline constexpr uint32_t CREATE_SUSPENDED = 0x4;
inline constexpr uint32_t GUEST_THREAD_STACK_SIZE = 0x100000;
inline constexpr uint32_t PSEUDO_HANDLE_PROCESS = 0xFFFFFFFF;
inline constexpr uint32_t PSEUDO_HANDLE_THREAD = 0xFFFFFFFE;

// One reference; null when the host cannot make the mutex or condition.
WaitableObject* waitable_create(uint32_t manual_reset, uint32_t initial_state);
void waitable_signal(WaitableObject* object);
// WAIT_OBJECT_0 or WAIT_TIMEOUT; timeout in ms, INFINITE waits for good.
uint32_t waitable_wait(WaitableObject* object, uint32_t timeout_ms);
void waitable_retain(WaitableObject* object);
// Drops one reference; the last one destroys the object.
void waitable_release(WaitableObject* object);
