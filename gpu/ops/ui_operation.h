// The replaced UI blits (sprites, text glyphs, UI images, masked images) as
// one GPU operation each on the draw target: the shared entry, source reads,
// layout check and source clip, and the four blit kinds.
// Thread-safety: main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The guest registers at the blit's entry.
struct UiRegisterSnapshot {
    uint32_t eax, edx, ebx, ecx, esi, edi, esp, ebp;
};

struct UiMetadataWrite {
    uint32_t address;
    uint32_t value;
    uint32_t bytes;  // 1 or 4
};

struct UiOperation {
    uint32_t target_base = 0;
    int32_t kind = 0;
    uint32_t layout = 0;
    int32_t x = 0, y = 0, width = 0, height = 0;
    uint32_t parameter = 0;
    std::vector<uint32_t> pixels;
    std::vector<uint32_t> lookup;
    std::vector<UiMetadataWrite> writes;
};

using UiReadFunction = bool (*)(uint64_t caller, uint32_t address, void* destination, uint64_t count);

struct UiSourceReader {
    uint64_t caller = 0;
    UiReadFunction read = nullptr;
    UiOperation* operation = nullptr;
    std::string* message = nullptr;
};

struct UiBlitGeometry {
    int32_t x = 0, y = 0;
    int32_t visible_width = 0, visible_height = 0;
    int32_t source_width = 0, source_height = 0;
    int32_t target_width = 0, target_height = 0;
    int32_t skip_x = 0, skip_y = 0;
    int32_t row_tail = 0;
    int32_t x_end = 0, y_end = 0;
    int32_t x_divisor = 1, y_divisor = 1;
};

void run_ui_operation(const UiRegisterSnapshot& registers, uint32_t va);

bool read_ui_source(UiSourceReader& reader, uint32_t address, void* destination, uint64_t size);
bool ui_source_range_check(UiSourceReader& reader, uint32_t base, uint64_t offset, uint64_t size,
                           std::vector<uint8_t>& buffer);
bool read_ui_palette(UiSourceReader& reader, uint32_t address, uint16_t colours[256]);
bool read_ui_u32(UiSourceReader& reader, uint32_t address, uint32_t& out);
bool check_ui_target_layout(UiSourceReader& reader, UiBlitGeometry& geometry);
bool check_ui_source_rect(UiSourceReader& reader, UiBlitGeometry& geometry);
void queue_ui_metadata_write(UiSourceReader& reader, uint32_t address, uint32_t value, uint32_t bytes);

// The blit kinds; each fills out only on success.
bool blit_sprite(UiSourceReader& reader, const UiRegisterSnapshot& registers, bool variant, UiOperation& out);
bool blit_ui_image(UiSourceReader& reader, const UiRegisterSnapshot& registers, UiOperation& out);
bool blit_masked_image(UiSourceReader& reader, const UiRegisterSnapshot& registers, UiOperation& out);
