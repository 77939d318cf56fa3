// The game's rep movs / rep stos on GPU surfaces: whole-surface copies,
// uploads of guest bytes and rectangle fills. Installed as the runtime's
// block-move hooks in direct mode.
// Thread-safety: any thread may call gpu_copy and gpu_fill; off the main
// thread they only report the access and leave the move to the CPU.
#pragma once

#include <cstdint>
#include <vector>

#include "gpu/gpu_memory_ops.h"

struct GpuSurface;

struct TransferRect {
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
    bool operator==(const TransferRect&) const = default;
};

// At most a partial first row, whole rows and a partial last row.
std::vector<TransferRect> check_surface_transfer(const GpuSurface& surface, uint32_t address, uint64_t length);
// The return address of the game's memcpy at its two rep movs sites, else 0.
uint32_t memcpy_caller(uint32_t site);
