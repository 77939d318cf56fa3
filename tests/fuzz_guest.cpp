/*
 * Resets the guest to a known state for each fuzz input and makes calls into it the way lifted
 * code would. fuzz_guest_init must run once before the first fuzz_guest_reset, and a reset must
 * come before any call, since calls read their targets from the import slots or from guest
 * objects. Imports and methods share one path that builds the stack, calls indirectly and restores
 * esp.
 */
#include "tests/fuzz_guest.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "runtime/cpu/dispatch.h"
#include "runtime/cpu/guest_context.h"
#include "runtime/cpu/lifted.h"
#include "runtime/kernel/critical_sections.h"
#include "runtime/kernel/guest_tls.h"
#include "runtime/kernel/handles.h"
#include "runtime/kernel/kernel_misc.h"
#include "runtime/memory/arena.h"
#include "runtime/memory/guest_memory.h"
#include "runtime/memory/guest_vm.h"
#include "runtime/startup/image_loader.h"

namespace {

constexpr uint32_t CALLER_VA = 0xE0000100;
constexpr uint32_t RETURN_VA = 0xE0000180;
constexpr uint32_t OUTER_RETURN_VA = 0xE00001F0;
constexpr uint32_t IMPORT_PAGE = 0x49C000;

// Pushes the arguments (last first) under a lifted caller's frame and calls
// through `target`; the stack is put back however the callee left it.
uint32_t call_through(uint32_t target, uint32_t object, bool with_object, std::initializer_list<uint32_t> args) {
    GuestContext& g = guest();
    guest_push32(OUTER_RETURN_VA);
    LiftedFrame f = lifted_enter(CALLER_VA);
    const uint32_t esp_before = g.esp;
    const std::vector<uint32_t> list(args);
    // The first argument ends up at the lowest address, and the object, pushed after them all,
    // lies below it as the hidden first argument.
    for (size_t i = list.size(); i > 0; --i) guest_push32(list[i - 1]);
    if (with_object) guest_push32(object);
    call_indirect_leaf(f, RETURN_VA, target);  // bridges never unwind their caller
    // esp_before was taken with OUTER_RETURN_VA already pushed, so the extra 4 drops that word
    // too, along with any arguments the callee left.
    g.esp = esp_before + 4;
    return g.eax;
}

}  // namespace

void fuzz_require(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

void fuzz_guest_init() {
    fuzz_require(arena_reserve(ARENA_SIZE) != nullptr, "arena reserved");
    fuzz_require(lifted_table_finalize() == 1, "lifted table");
}

void fuzz_guest_reset() {
    arena_reset_for_tests();
    guest() = GUEST_CONTEXT_TEMPLATE;
    init_main_thread();
    vm_reset_for_tests();
    handles_reset_for_tests();
    guest_tls_reset_for_tests();
    critical_sections_reset_for_tests();
    kernel_misc_reset_for_tests();
    // The page has to be committed before the slots are written. Each slot then holds its own
    // address, so the value read from a slot is the target that stands for its bridge.
    arena_commit(IMPORT_PAGE, 0x1000);
    for (const BridgeRow& row : bridge_table) write_u32(row.slot, row.slot);
    arena_commit(FUZZ_SCRATCH, FUZZ_SCRATCH_SIZE);
}

uint32_t fuzz_import_slot(const char* name) {
    char wanted[64];
    std::snprintf(wanted, sizeof wanted, "imp_%s", name);
    for (uint32_t i = 0; i < BRIDGE_COUNT; ++i)
        if (std::strcmp(wanted, bridge_names[i]) == 0) return bridge_table[i].slot;
    // This aborts, so an unknown name never reaches the return below.
    fuzz_require(false, "no such import");
    return 0;
}

uint32_t fuzz_call_import(const char* name, std::initializer_list<uint32_t> args) {
    return call_through(read_u32(fuzz_import_slot(name)), 0, false, args);
}

uint32_t fuzz_call_method(uint32_t object, uint32_t index, std::initializer_list<uint32_t> args) {
    // The object's first word points to its method table, whose entries are 4 bytes each: index 2
    // reads the target at table + 8.
    return call_through(read_u32(read_u32(object) + 4 * index), object, true, args);
}
