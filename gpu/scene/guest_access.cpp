#include "gpu/scene/guest_access.h"

#include "gpu/scene/pending_scene_services.h"

void write_ui_metadata_u32(uint32_t address, uint32_t value) { write_ui_metadata(address, &value, sizeof value); }
