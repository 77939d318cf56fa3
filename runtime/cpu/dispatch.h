// Dispatch tables: the lifted-function table, the bridge table of the 109
// Windows imports, the host-callback table, and the ring of recent indirect
// transfers.
//
// A lifted function registers its table row with one line next to its
// definition:
//     LIFTED_FUNCTION(0x43B31A, sub_0043B31A);
// Rows collect before `main` runs; `lifted_table_finalize` sorts them once at
// start-up, refuses duplicates and indexes the guest code span, so that
// resolving a target takes a fixed number of loads (lifted functions, import
// slots and host-callback handles alike). Tests may add rows at test
// addresses later.
// Thread-safety: the tables are written only during start-up (and by tests);
// lookups are lock-free. The host-callback table appends under the top lock.
#pragma once

#include <atomic>
#include <cstdint>

using LiftedFn = void (*)();

struct LiftedRow {
    uint32_t va;
    LiftedFn fn;
};

struct BridgeRow {
    uint32_t slot;  // guest address of the import-address-table slot
    LiftedFn bridge;
};

inline constexpr uint32_t DUMMY_RETURN_ADDRESS = 0xDEAD0000;
inline constexpr uint32_t HOST_CALLBACK_BASE = 0xCD000000;
inline constexpr uint32_t HOST_CALLBACK_CAPACITY = 1024;
inline constexpr uint32_t BRIDGE_COUNT = 109;
inline constexpr uint32_t IMPORT_THUNK_FIRST = 0x49B06C;  // 109 thunks, 6 bytes apart

// The guest address a function name gives ("sub_0043A6BB", also with a
// suffix such as "sub_0045FD36_body"); 0 for names of any other form.
constexpr uint32_t lifted_name_address_of(const char* name) {
    if (name[0] != 's' || name[1] != 'u' || name[2] != 'b' || name[3] != '_') return 0;
    uint32_t va = 0;
    for (int i = 0; i < 8; ++i) {
        const char c = name[4 + i];
        if (c >= '0' && c <= '9')
            va = va << 4 | static_cast<uint32_t>(c - '0');
        else if (c >= 'A' && c <= 'F')
            va = va << 4 | static_cast<uint32_t>(c - 'A' + 10);
        else
            return 0;
    }
    return name[12] == '\0' || name[12] == '_' ? va : 0;
}
uint32_t lifted_name_address(const char* name);  // the same; 0 for null

// Adds a row; returns a dummy so that it can initialise a static. A row
// given a name is checked against it here, and finalize refuses the table
// when one failed; LIFTED_FUNCTION checks its name when it is built, so its
// rows carry none.
int lifted_register(uint32_t va, LiftedFn fn, const char* name = nullptr);
#define LIFTED_FUNCTION(va, fn)                                                                              \
    static_assert(lifted_name_address_of(#fn) == 0 || lifted_name_address_of(#fn) == (va),                  \
                  "the function's sub_ name gives another address than its row's");                         \
    [[maybe_unused]] static const int lifted_row_##fn = lifted_register((va), (fn))

// Sorts the table and adds the import thunks; 0 when two rows share an
// address or a row's sub_ name gives another address than its own (after
// printing which). Safe to call again after new rows.
int lifted_table_finalize();
uint32_t lifted_table_count();
const LiftedRow* lifted_table_rows();

LiftedFn trace_hook(uint32_t va);
LiftedFn lookup_lifted_function(uint32_t va);
LiftedFn lookup_bridge(uint32_t va);
LiftedFn lookup_host_callback(uint32_t handle);
// trace hook, lifted table, bridge table, in that order.
LiftedFn resolve_guest_target(uint32_t va);

extern const BridgeRow bridge_table[BRIDGE_COUNT];
extern const char* const bridge_names[BRIDGE_COUNT];

// Appends n host functions and answers the guest address of an array of their
// n handles (a guest COM method table); 0 when the table would overflow.
uint32_t register_host_callbacks(const LiftedFn* fns, uint32_t n);
uint32_t host_callback_count();

struct IndirectCallRing {
    std::atomic<uint32_t> targets[128];
    std::atomic<uint32_t> sources[128];
    std::atomic<uint32_t> index;
    std::atomic<uint32_t> total;
};
extern IndirectCallRing indirect_call_ring;

inline void record_indirect(uint32_t target, uint32_t source) {
    const uint32_t i = indirect_call_ring.index.fetch_add(1, std::memory_order_relaxed);
    indirect_call_ring.targets[i & 127u].store(target, std::memory_order_relaxed);
    indirect_call_ring.sources[i & 127u].store(source, std::memory_order_relaxed);
    // The count follows the index: one locked addition per call, not two.
    // Two threads may store theirs out of order, which only delays the count.
    indirect_call_ring.total.store(i + 1, std::memory_order_relaxed);
}
