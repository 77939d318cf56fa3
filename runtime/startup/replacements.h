// The replacement registry: host functions that stand in for chosen guest
// functions, and reference calls that run the guest's own body with every
// replacement bypassed on the calling thread.
//
// A replaceable guest function registers its lifted body with
//     LIFTED_REPLACEABLE(0x45FD36, sub_0045FD36);
// which puts a wrapper in the lifted table (ask the registry, else run the
// body) and makes the body known to `original_body_for`.
// Thread-safety: rows are added on the main thread before the guest's entry
// point runs and never change afterwards; lookups take no lock.
#pragma once

#include <cstdint>

#include "runtime/cpu/dispatch.h"

inline constexpr uint32_t REPLACEABLE_COUNT = 27;
extern const uint32_t replaceable_addresses[REPLACEABLE_COUNT];

int replacement_install(uint32_t va, LiftedFn fn);
int replacement_dispatch(uint32_t va);
LiftedFn original_body_for(uint32_t va);
void reference_call(LiftedFn fn);
void replacements_clear();

// Makes `body` the own body of the replaceable function at va; 0 (after a
// message) when va is not one of the replaceable addresses or already has one.
int replaceable_register(uint32_t va, LiftedFn body);

template <uint32_t VA, LiftedFn Body>
void replaceable_wrapper() {
    if (!replacement_dispatch(VA)) Body();
}

#define LIFTED_REPLACEABLE(va, fn)                                                               \
    [[maybe_unused]] static const int lifted_row_##fn =                                         \
        (replaceable_register((va), (fn)), lifted_register((va), &replaceable_wrapper<(va), fn>, #fn))
