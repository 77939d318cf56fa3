/*
 * Defines the per-thread guest state; constinit rules out dynamic initialisation.
 */
#include "runtime/cpu/guest_context.h"

constinit thread_local GuestContext guest_context_tls = GUEST_CONTEXT_TEMPLATE;
