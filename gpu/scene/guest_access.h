// One guest dword written as a replaced UI routine leaves it.
#pragma once

#include <cstdint>

void write_ui_metadata_u32(uint32_t address, uint32_t value);
