/*
 * Implements the guest's thread, event and wait imports on top of SDL threads, mutexes and
 * conditions. CreateThread makes a waitable object and a handle, then starts a host thread that
 * sets up its own guest state, runs the lifted start routine and signals the object at the end.
 * ExitThread reaches the same ending by jumping back to the thread's entry function. Events use
 * the same object, so one wait routine serves both kinds. Whoever uses an object must hold a
 * reference, because its handle can be closed at any moment by another thread.
 */
#include "runtime/kernel/threads.h"

#include <csetjmp>
#include <cstdio>

#include "runtime/memory/arena.h"
#include "runtime/crash/crash_report.h"
#include "runtime/cpu/bridges.h"
#include "runtime/cpu/dispatch.h"
#include "runtime/cpu/guest_context.h"
#include "runtime/memory/guest_memory.h"
#include "runtime/kernel/handles.h"
#include "runtime/kernel/host_process.h"
#include "runtime/kernel/kernel_exit.h"
#include "runtime/cpu/lifted.h"
#include "runtime/kernel/sync.h"

namespace {

constexpr uint32_t ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr uint32_t TEB_SIZE = 4096;
constexpr uint64_t NS_PER_MS = 1000000;

// What the creator hands the new thread, on the creator's own stack; the
// new thread copies it before it signals the semaphore.
struct ThreadStart {
    WaitableObject* object;
    uint32_t start_address;
    uint32_t parameter;
    uint32_t stack_base;
    uint32_t teb;
    SDL_Semaphore* started;
};

uint32_t current_thread_id() { return static_cast<uint32_t>(SDL_GetCurrentThreadID()); }

// Runs on the new host thread. The order is fixed: copy the start block, publish the thread id,
// signal the creator, and only then set up guest state and run guest code.
int SDLCALL guest_thread_entry(void* data) {
    const ThreadStart start = *static_cast<const ThreadStart*>(data);
    start.object->thread_id = current_thread_id();
    // From here on the creator may return: the block is not read again.
    sync_releasing(start.started);
    SDL_SignalSemaphore(start.started);

    // Faults of this thread are reported like the main thread's.
    crash_handler_thread_init();
    // Must come before the pushes below, which write to this thread's guest stack.
    init_guest_thread_state(start.teb, start.stack_base, GUEST_THREAD_STACK_SIZE);
    GuestContext& g = guest();
    g.last_error = 0;
    std::jmp_buf exit_jump;
    // Answers 0 on the first pass and 1 when ExitThread jumps here. `start` and `g` are not
    // changed after this point, so they still hold good after the jump.
    if (setjmp(exit_jump) == 0) {
        g.exit_jump = &exit_jump;
        // Builds the stack a stdcall routine expects on entry: the return address at [esp], the
        // parameter at [esp+4].
        guest_push32(start.parameter);
        guest_push32(DUMMY_RETURN_ADDRESS);
        LiftedFn fn = lookup_lifted_function(start.start_address);
        std::fprintf(stderr, "[thread] tid %u runs 0x%08X(0x%08X)\n", start.object->thread_id, start.start_address,
                     start.parameter);
        if (fn)
            fn();
        else
            std::fprintf(stderr, "[thread] proc 0x%08X not lifted\n", start.start_address);
    }
    // Reached by the start routine's return and by ExitThread alike.
    g.exit_jump = nullptr;
    // Holds the start routine's result, or the code ExitThread stored just before its jump.
    const uint32_t exit_code = g.eax;
    // Signal before release: if the guest has already closed the handle, the release below drops
    // the last reference and frees the object.
    waitable_signal(start.object);
    waitable_release(start.object);
    return static_cast<int>(exit_code);
}

}  // namespace

WaitableObject* waitable_create(uint32_t manual_reset, uint32_t initial_state) {
    // Zeroed memory, so thread_id reads 0 until a new thread writes its own.
    auto* object = static_cast<WaitableObject*>(SDL_calloc(1, sizeof(WaitableObject)));
    if (!object) return nullptr;
    object->mutex = SDL_CreateMutex();
    object->cond = SDL_CreateCondition();
    // One of the two may have been made. SDL's destroy calls accept null, so both can be called
    // without testing which.
    if (!object->mutex || !object->cond) {
        SDL_DestroyCondition(object->cond);
        SDL_DestroyMutex(object->mutex);
        SDL_free(object);
        return nullptr;
    }
    object->signalled = initial_state;
    object->manual_reset = manual_reset;
    SDL_SetAtomicInt(&object->refcount, 1);
    return object;
}

void waitable_signal(WaitableObject* object) {
    SDL_LockMutex(object->mutex);
    object->signalled = 1;
    // A manual-reset object stays set, so all its waiters may go. An auto-reset one can satisfy a
    // single waiter, so only one is woken.
    if (object->manual_reset)
        SDL_BroadcastCondition(object->cond);
    else
        SDL_SignalCondition(object->cond);
    SDL_UnlockMutex(object->mutex);
}

uint32_t waitable_wait(WaitableObject* object, uint32_t timeout_ms) {
    SDL_LockMutex(object->mutex);
    if (timeout_ms == INFINITE) {
        while (!object->signalled) SDL_WaitCondition(object->cond, object->mutex);
    } else {
        // Early and spurious wake-ups wait again against the same deadline.
        const uint64_t deadline = SDL_GetTicksNS() + uint64_t{timeout_ms} * NS_PER_MS;
        // The flag is tested before the clock, so a timeout of 0 still succeeds on an object that
        // is already set and otherwise leaves without sleeping.
        while (!object->signalled) {
            const uint64_t now = SDL_GetTicksNS();
            if (now >= deadline) break;
            // Rounded up to whole milliseconds: 1,200,000 ns left gives 2, not 1. Rounding down
            // would turn the last fraction into 0 and make the loop spin until the deadline.
            uint64_t ms = (deadline - now + NS_PER_MS - 1) / NS_PER_MS;
            // The SDL call takes a signed 32-bit count. A longer timeout is slept in pieces, the
            // loop going round until the deadline.
            if (ms > 0x7FFFFFFF) ms = 0x7FFFFFFF;
            SDL_WaitConditionTimeout(object->cond, object->mutex, static_cast<Sint32>(ms));
        }
    }
    // Taken from the flag, not the clock, so a set that arrives right at the deadline still
    // counts. It must be read before the auto-reset below clears the flag.
    const uint32_t result = object->signalled ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
    // An auto-reset event lets exactly one waiter through per SetEvent.
    if (object->signalled && !object->manual_reset) object->signalled = 0;
    SDL_UnlockMutex(object->mutex);
    return result;
}

void waitable_retain(WaitableObject* object) { atomic_add(&object->refcount, 1); }

void waitable_release(WaitableObject* object) {
    // atomic_add answers the count from before the change, so 1 means this was the last reference.
    if (atomic_add(&object->refcount, -1) != 1) return;
    SDL_DestroyCondition(object->cond);
    SDL_DestroyMutex(object->mutex);
    SDL_free(object);
}

void imp_CreateThread() {
    const uint32_t start_address = bridge_arg(2);
    const uint32_t parameter = bridge_arg(3);
    const uint32_t flags = bridge_arg(4);
    const uint32_t thread_id_out = bridge_arg(5);
    GuestContext& g = guest();
    uint32_t thread_id = 0;
    uint32_t handle = 0;

    // Manual-reset and not signalled: once the thread has ended, every later wait on its handle
    // succeeds.
    WaitableObject* object = waitable_create(1, 0);
    if (object) handle = handle_alloc(object, HANDLE_THREAD);
    if (handle == 0) {
        // No handle slot took the object over, so the reference from waitable_create is dropped
        // here.
        if (object) waitable_release(object);
        g.last_error = ERROR_NOT_ENOUGH_MEMORY;
    } else if (flags & CREATE_SUSPENDED) {
        // There is no ResumeThread import: the thread never runs and its
        // handle is never signalled.
        std::fprintf(stderr, "[thread] 0x%08X created suspended: it never runs (no ResumeThread import)\n",
                     start_address);
    } else {
        // Lives in this stack frame, so this function must not return until the new thread has
        // copied it; the semaphore wait below ensures that.
        ThreadStart start{object, start_address, parameter, 0, 0, nullptr};
        start.stack_base = arena_alloc_top(GUEST_THREAD_STACK_SIZE, GUEST_PAGE);
        start.teb = arena_alloc_top(TEB_SIZE, GUEST_PAGE);
        start.started = SDL_CreateSemaphore(0);
        // Taken before the thread exists. A short thread could otherwise finish and release the
        // handle's reference while the guest still holds the handle.
        waitable_retain(object);  // the running thread's own reference
        SDL_Thread* thread = start.started ? SDL_CreateThread(guest_thread_entry, "guest", &start) : nullptr;
        if (thread) {
            // After this wait object->thread_id is filled in, so the id can be handed to the
            // guest.
            SDL_WaitSemaphore(start.started);
            sync_acquired(start.started);
            SDL_DetachThread(thread);
            thread_id = object->thread_id;
        } else {
            std::fprintf(stderr, "[thread] cannot start 0x%08X: %s\n", start_address, SDL_GetError());
            // No thread will give back the reference taken for it, so it is dropped here; closing
            // the handle deals with the other one.
            waitable_release(object);
            handle_close(handle);
            handle = 0;
            g.last_error = ERROR_NOT_ENOUGH_MEMORY;
        }
        SDL_DestroySemaphore(start.started);
    }
    if (thread_id_out != 0) write_u32(thread_id_out, thread_id);
    bridge_return(handle, 6);
}

void imp_ExitThread() {
    GuestContext& g = guest();
    const uint32_t code = bridge_arg(0);
    g.eax = code;
    // exit_jump is set only while a guest thread runs its start routine. The jump skips every
    // lifted frame and runs no destructors, so those frames must not own host resources. The guest
    // stack is abandoned with them, so no arguments are popped.
    if (g.exit_jump) std::longjmp(*static_cast<std::jmp_buf*>(g.exit_jump), 1);
    std::fprintf(stderr, "[thread] ExitThread(%u) on the main thread: exiting\n", code);
    exit_process_now(code);
}

void imp_GetCurrentThreadId() { bridge_return(current_thread_id(), 0); }

void imp_GetCurrentThread() { bridge_return(PSEUDO_HANDLE_THREAD, 0); }

void imp_GetCurrentProcessId() { bridge_return(host_process_id(), 0); }

void imp_Sleep() {
    SDL_Delay(bridge_arg(0));
    // Pops the argument without setting a result, which leaves the guest's eax as it was.
    bridge_pop(1);
}

// Every call makes a new, unnamed event: a name never joins two calls.
void imp_CreateEventA() {
    WaitableObject* object = waitable_create(bridge_arg(1) != 0, bridge_arg(2) != 0);
    uint32_t handle = object ? handle_alloc(object, HANDLE_EVENT) : 0;
    if (handle == 0) {
        if (object) waitable_release(object);
        guest().last_error = ERROR_NOT_ENOUGH_MEMORY;
    }
    bridge_return(handle, 4);
}

void imp_SetEvent() {
    // Asks for an event, so a thread's handle is refused like an unknown one. The reference that
    // comes with the object keeps it alive through the signal if another thread closes the handle.
    WaitableObject* object = handle_get_waitable(bridge_arg(0), HANDLE_EVENT);
    if (!object) {
        guest().last_error = ERROR_INVALID_HANDLE;
        bridge_return(0, 1);
        return;
    }
    waitable_signal(object);
    waitable_release(object);
    bridge_return(1, 1);
}

void imp_WaitForSingleObject() {
    const uint32_t handle = bridge_arg(0);
    const uint32_t timeout = bridge_arg(1);
    uint32_t result;
    // Kind 0 accepts threads and events alike. The reference is held for the whole wait, so
    // closing the handle meanwhile does not free the object under the waiter.
    if (WaitableObject* object = handle_get_waitable(handle, 0)) {
        result = waitable_wait(object, timeout);
        waitable_release(object);
    } else if ((handle == PSEUDO_HANDLE_PROCESS || handle == PSEUDO_HANDLE_THREAD) && timeout != INFINITE) {
        // The guest's way to sleep on its own pseudo-handle.
        SDL_Delay(timeout);
        result = WAIT_TIMEOUT;
    } else {
        guest().last_error = ERROR_INVALID_HANDLE;
        result = WAIT_FAILED;
    }
    bridge_return(result, 2);
}
