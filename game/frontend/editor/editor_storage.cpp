// The homes the image lacks: the editor's project table and its name lists,
// each one block from the top allocator. A block's address is kept once per
// process and checked before use, so a fresh arena (tests start one per
// case) gets a fresh block.
#include <atomic>

#include "game/frontend/editor/editor_entries.h"
#include "game/frontend/editor/editor_project.h"
#include "runtime/memory/arena.h"

namespace {

inline constexpr uint32_t TABLE_MAGIC = 0x4C425450;  // "PTBL"
inline constexpr uint32_t LISTS_MAGIC = 0x54534C45;  // "ELST"
inline constexpr uint32_t BLOCK_HEADER = 0x10;

std::atomic<uint32_t> table_block{0};
std::atomic<uint32_t> lists_block{0};

bool live(uint32_t va, uint32_t magic) {
    if (va == 0) return false;
    uint32_t base = 0, run = 0;
    return arena_page_state(va, &base, &run) == MEM_COMMIT && read_u32(va) == magic;
}

uint32_t block(std::atomic<uint32_t>& kept, uint32_t magic, uint32_t size) {
    uint32_t va = kept.load(std::memory_order_acquire);
    if (live(va, magic)) return va;
    va = arena_alloc_top(size, 16);  // zeroed
    write_u32(va, magic);
    kept.store(va, std::memory_order_release);
    return va;
}

}  // namespace

uint32_t project_table_base() {
    return block(table_block, TABLE_MAGIC, BLOCK_HEADER + PROJECT_COUNT * PROJECT_BYTES) + BLOCK_HEADER;
}

uint32_t editor_lists_base() { return block(lists_block, LISTS_MAGIC, ENTRY_LISTS_END); }

bool packed_record_sound(uint32_t i) {
    const uint32_t from = project_offset(i), to = project_offset(i + 1);
    return static_cast<int32_t>(from) >= 0 && from <= to && to <= PROJECT_BLOB_SIZE;
}
