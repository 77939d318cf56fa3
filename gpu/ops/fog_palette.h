// The game's fog and palette pages turned into GPU state for the scene draw.
// Thread-safety: main thread only.
#pragma once

#include <cstdint>

#include "gpu/ops/fog_state.h"

void update_gpu_fog();
void fog_from_guest(FogState& state, float& phase, const uint8_t* project, double frame_delta, int32_t motion_mode);
void set_fog_state(FogState& state, uint32_t colour, float density);
void build_fog_table(uint8_t table[64], float density);
void pack_fog_table(uint32_t out[32], const uint8_t table[64]);
void update_dos_palette(uint32_t actor, uint32_t key, uint32_t edx, uint32_t ebx, uint32_t ecx);
bool try_read_guest(uint32_t address, void* buffer, uint64_t length);
