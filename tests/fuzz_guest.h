// The guest side of a fuzz target: the arena, the main thread and the import
// slots as the loader leaves them, and calls into bridges and COM methods
// as the guest makes them. No test framework: a failed check aborts.
#pragma once

#include <cstdint>
#include <initializer_list>

// A guest area every fuzz target may use (committed by fuzz_guest_reset).
inline constexpr uint32_t FUZZ_SCRATCH = 0x600000;
inline constexpr uint32_t FUZZ_SCRATCH_SIZE = 0x10000;

// Once per process: the arena reserved and the lifted table sorted.
void fuzz_guest_init();
// Before each input: a fresh arena, guest memory log and handle table, the
// main thread's stack, the import slots and the scratch area.
void fuzz_guest_reset();
// The guest address of the import slot of imp_<name>.
uint32_t fuzz_import_slot(const char* name);
// Calls the bridge imp_<name> through its import slot; its eax.
uint32_t fuzz_call_import(const char* name, std::initializer_list<uint32_t> args);
// Calls method `index` of a guest COM object with the arguments after `this`.
uint32_t fuzz_call_method(uint32_t object, uint32_t index, std::initializer_list<uint32_t> args);
// Aborts (a crash report for libFuzzer) when the condition is false.
void fuzz_require(bool condition, const char* what);
