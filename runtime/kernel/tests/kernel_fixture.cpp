#include "runtime/kernel/tests/kernel_fixture.h"

#include <cstring>
#include <vector>

#include "runtime/cpu/dispatch.h"
#include "runtime/cpu/lifted.h"
#include "runtime/kernel/critical_sections.h"
#include "runtime/kernel/guest_tls.h"
#include "runtime/kernel/handles.h"
#include "runtime/kernel/kernel_misc.h"
#include "runtime/memory/arena.h"
#include "runtime/memory/guest_memory.h"
#include "runtime/memory/guest_vm.h"

namespace {
constexpr uint32_t TEST_RETURN_VA = 0xE0000180;
constexpr uint32_t OUTER_RETURN_VA = 0xE00001F0;
}  // namespace

ImportResult call_import(const char* name, std::initializer_list<uint32_t> args) {
    GuestContext& g = guest();
    const uint32_t slot = import_slot(name);
    // As if our caller had called us: our own frame starts at its return
    // address, and the arguments go below it.
    guest_push32(OUTER_RETURN_VA);
    LiftedFrame f = lifted_enter(TEST_CALLER_VA);
    const uint32_t esp_before = g.esp;
    const std::vector<uint32_t> list(args);
    for (size_t i = list.size(); i > 0; --i) guest_push32(list[i - 1]);
    const bool unwound = call_indirect(f, TEST_RETURN_VA, read_u32(slot));
    ImportResult r{g.eax, g.last_error, !unwound && g.esp == esp_before};
    g.esp = esp_before + 4;
    return r;
}

void KernelTest::SetUp() {
    GuestTest::SetUp();
    vm_reset_for_tests();
    handles_reset_for_tests();
    guest_tls_reset_for_tests();
    critical_sections_reset_for_tests();
    kernel_misc_reset_for_tests();
    // The import slots hold their own addresses, as the loader leaves them.
    commit(0x49C000, 0x1000);
    for (const BridgeRow& row : bridge_table) write_u32(row.slot, row.slot);
    commit(SCRATCH, SCRATCH_SIZE);
}
