/*
 * Generates import bridges that do no work but keep the guest's stack balanced.
 */
#pragma once

#include <atomic>
#include <cstdio>

#include "runtime/bridges.h"
#include "runtime/guest_context.h"

/* args counts argument dwords: with 3, esp rises by 16, return address included. The exchange lets
   one thread print, once per bridge. */
#define BRIDGE_PLACEHOLDER(name, args)                                                     \
    void imp_##name() {                                                                    \
        static std::atomic<bool> said{false};                                              \
        if (!said.exchange(true)) std::fprintf(stderr, "[kernel] imp_" #name " is not built yet\n"); \
        GuestContext& g = guest();                                                         \
        g.eax = 0;                                                                         \
        g.esp += 4 + 4 * (args);                                                           \
    }
