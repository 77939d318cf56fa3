// Spinlocks and atomic counters over SDL, seen by ThreadSanitizer.
//
// SDL's spinlocks and atomics live inside the SDL library, which is not built
// with ThreadSanitizer, so a TSan build would not see the ordering they give.
// These wrappers call SDL and, in a TSan build only, tell the sanitizer what
// ordering each call provides. Elsewhere they are the plain SDL calls.
// Thread-safety: safe on any thread.
#pragma once

#include <SDL3/SDL.h>

#if defined(__SANITIZE_THREAD__)
#define MORVANE_TSAN_ANNOTATIONS 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define MORVANE_TSAN_ANNOTATIONS 1
#endif
#endif

#ifdef MORVANE_TSAN_ANNOTATIONS
#include <sanitizer/tsan_interface.h>
inline void sync_acquired(void* p) { __tsan_acquire(p); }
inline void sync_releasing(void* p) { __tsan_release(p); }
#else
inline void sync_acquired(void*) {}
inline void sync_releasing(void*) {}
#endif

inline void spin_lock(SDL_SpinLock* lock) {
    SDL_LockSpinlock(lock);
    sync_acquired(lock);
}

inline void spin_unlock(SDL_SpinLock* lock) {
    sync_releasing(lock);
    SDL_UnlockSpinlock(lock);
}

// SDL_AddAtomicInt with acquire-release ordering made visible: answers the
// value before the addition.
inline int atomic_add(SDL_AtomicInt* a, int v) {
    sync_releasing(a);
    const int before = SDL_AddAtomicInt(a, v);
    sync_acquired(a);
    return before;
}
