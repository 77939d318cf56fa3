/*
 * Answers the process id query with the host's own getpid.
 */
#include <unistd.h>

#include "runtime/kernel/host_process.h"

uint32_t host_process_id() { return static_cast<uint32_t>(getpid()); }
