// A slot's save file: the place snapshot ring and its index, the location's
// project name, the player's health and energy, the inventory and the
// equipped pictures, 11388 bytes named from the slot's file number.
#include <algorithm>

#include "game/app/app_globals.h"
#include "game/crt/crt.h"
#include "game/draw2d/draw2d.h"
#include "game/draw2d/palette/palette_inputs.h"
#include "game/frontend/frontend.h"
#include "game/loading/loading.h"
#include "game/world/location/location.h"
#include "game/world/hits/hits.h"
#include "game/frontend/frontend.h"

namespace {

inline constexpr uint32_t FAILED = 0xFFFFFFFFu, SHORT = 0xFFFFFFFEu;
inline constexpr int32_t FILE_NUMBER_LIMIT = 10;
inline constexpr uint32_t RING_BYTES = 8 * SNAPSHOT_SIZE;  // 0x2880

// Both routines' frame: the file name, the path and the project name.
inline constexpr uint32_t FRAME_NAME = 0;
inline constexpr uint32_t FRAME_PATH = FRAME_NAME + SAVE_FILE_NAME_SIZE;
inline constexpr uint32_t FRAME_PROJECT = FRAME_PATH + SAVE_PATH_SIZE;
inline constexpr uint32_t FRAME_LOCALS = FRAME_PROJECT + SAVE_PROJECT_NAME_SIZE;
inline constexpr uint32_t SAVED = SAVE_EBX | SAVE_ECX | SAVE_EDX | SAVE_ESI | SAVE_EDI;

// sprintf(buffer, save_name_format, number).
void format_file_name(LiftedFrame& f, ReturnVa site, uint32_t buffer, uint32_t number) {
    GuestContext& g = guest();
    guest_push32(number);
    guest_push32(SAVE_NAME_FORMAT);
    guest_push32(buffer);
    call_direct_leaf(f, site, crt_sprintf);
    g.esp += 12;
}

// The file number that save_game writes under: the slot's own, else the
// highest in use plus 1 when that is below 10 (stored into the slot), else
// -1.
int32_t file_number_for_save(uint32_t slot) {
    const int32_t own = read_i32(SAVE_SLOT_FILE_NUMBER + 4 * slot);
    if (own != -1) return own;
    int32_t highest = -1;
    for (uint32_t i = 0; i < SAVE_SLOT_COUNT; ++i) highest = std::max(highest, read_i32(SAVE_SLOT_FILE_NUMBER + 4 * i));
    if (highest + 1 >= FILE_NUMBER_LIMIT) return -1;
    write_i32(SAVE_SLOT_FILE_NUMBER + 4 * slot, highest + 1);
    return highest + 1;
}

struct Field {
    uint32_t va, bytes;
};

}  // namespace

// 0x40F542 save_game: eax = slot name; writes the slot's save file (the
// slot with the highest sequence number among those bearing the name);
// eax = 0, -1 (no slot, no free file number, no open, a write error, a path
// too long) or -2 (a short write). The ring entry the next snapshot takes
// is then unnamed in memory.
void sub_0040F542() {
    LiftedFrame f = lifted_enter(0x40F542);
    GuestContext& g = guest();
    if (stack_check(f, FRAME_LOCALS + 20)) return;
    guest_push_registers(SAVED);
    g.esp -= FRAME_LOCALS;
    g.esi = g.eax;  // name
    crt_call(f, ReturnVa::at(0x40F566), crt_memset, g.esp + FRAME_NAME, 0, SAVE_FILE_NAME_SIZE);
    g.edi = static_cast<uint32_t>(find_save_slot(f, ReturnVa::at(0x40F5A1), g.esi, true));
    if (g.edi != FAILED) {
        const int32_t number = file_number_for_save(g.edi);
        if (number != -1) format_file_name(f, ReturnVa::at(0x40F678), g.esp + FRAME_NAME, static_cast<uint32_t>(number));
    }
    g.eax = FAILED;
    if (read_u8(g.esp + FRAME_NAME) == 0) goto done;
    if (!build_save_path(f, ReturnVa::at(0x40F6A5), g.esp + FRAME_PATH, g.esp + FRAME_NAME)) goto failed;
    guest_push32(SAVE_FILE_PERMISSION);
    guest_push32(SAVE_FILE_WRITE_MODE);
    guest_push32(g.esp + 8 + FRAME_PATH);
    call_direct_leaf(f, ReturnVa::at(0x40F6D7), crt_open);
    g.esp += 12;
    g.esi = g.eax;  // handle
    if (g.esi == FAILED) goto failed;
    copy_text_within(f, ReturnVa::at(0x40F75B), g.esp + FRAME_PROJECT, current_project.get(), SAVE_PROJECT_NAME_SIZE);
    {
        const Field fields[] = {{PLACE_SNAPSHOTS, RING_BYTES},
                                {place_snapshot_index.va, 4},
                                {g.esp + FRAME_PROJECT, SAVE_PROJECT_NAME_SIZE},
                                {PLAYER_OBJECT + OBJECT_HEALTH, 4},
                                {PLAYER_OBJECT + OBJECT_ENERGY, 4},
                                {INVENTORY_BLOCKS, INV_SIZE},
                                {EQUIPPED_SLOT_BANK, 12},
                                {EQUIPPED_SLOT_SPRITE, 12}};
        for (const Field& field : fields) {
            const uint32_t n = crt_call(f, ReturnVa::at(0x40F700), crt_write, g.esi, field.va, field.bytes);
            if (n == FAILED || n < field.bytes) {
                guest_push32(n == FAILED ? FAILED : SHORT);
                crt_call(f, ReturnVa::at(0x40F71C), crt_close, g.esi);
                g.eax = guest_pop32(&g.esp);
                goto done;
            }
        }
    }
    crt_call(f, ReturnVa::at(0x40F917), crt_close, g.esi);
    // The built ring keeps its index within its eight entries; so does
    // this, for an index a damaged save brought in.
    crt_call(f, ReturnVa::at(0x40F938), crt_strcpy,
             PLACE_SNAPSHOTS + SNAPSHOT_SIZE * (place_snapshot_index.get() & 7) + SNAPSHOT_NAME, EMPTY_TEXT);
    g.eax = 0;
    goto done;
failed:
    g.eax = FAILED;
done:
    g.esp += FRAME_LOCALS;
    guest_pop_registers(SAVED);
    lifted_return(f);
}
LIFTED_FUNCTION(0x40F542, sub_0040F542);

// 0x40F94A load_game: eax = slot name (a slot's own name field names that
// slot); reads the save file back, makes a copy of the saved location's
// project current and asks the world frame to enter it; eax = 0, or -1 (no
// slot, no open, a path too long, a file shorter than a save, the location
// not in the database, a read error). Indices out of their tables become
// -1 (an equipped picture outside the UI banks: nothing equipped); the saved
// name is cut at 31 characters.
void sub_0040F94A() {
    LiftedFrame f = lifted_enter(0x40F94A);
    GuestContext& g = guest();
    if (stack_check(f, FRAME_LOCALS + 20)) return;
    guest_push_registers(SAVED);
    g.esp -= FRAME_LOCALS;
    g.esi = g.eax;  // name
    crt_call(f, ReturnVa::at(0x40F96E), crt_memset, g.esp + FRAME_NAME, 0, SAVE_FILE_NAME_SIZE);
    g.edi = static_cast<uint32_t>(find_save_slot(f, ReturnVa::at(0x40F9A9), g.esi, false));
    if (g.edi != FAILED)
        format_file_name(f, ReturnVa::at(0x40F9D9), g.esp + FRAME_NAME, read_u32(SAVE_SLOT_FILE_NUMBER + 4 * g.edi));
    if (read_u8(g.esp + FRAME_NAME) == 0) goto failed;
    if (!build_save_path(f, ReturnVa::at(0x40FA06), g.esp + FRAME_PATH, g.esp + FRAME_NAME)) goto failed;
    guest_push32(SAVE_FILE_READ_MODE);
    guest_push32(g.esp + 4 + FRAME_PATH);
    call_direct_leaf(f, ReturnVa::at(0x40FA31), crt_open);
    g.esp += 8;
    g.esi = g.eax;  // handle
    if (g.esi == FAILED) goto failed;
    // A short file would load in part and report success.
    if (static_cast<int32_t>(crt_call(f, ReturnVa::at(0x40FA46), crt_filelength, g.esi)) <
        static_cast<int32_t>(SAVE_FILE_SIZE))
        goto close_failed;
    if (crt_call(f, ReturnVa::at(0x40FA5E), crt_read, g.esi, PLACE_SNAPSHOTS, RING_BYTES) == FAILED) goto close_failed;
    if (crt_call(f, ReturnVa::at(0x40FA76), crt_read, g.esi, place_snapshot_index.va, 4) == FAILED) goto close_failed;
    if (crt_call(f, ReturnVa::at(0x40FA8E), crt_read, g.esi, g.esp + FRAME_PROJECT, SAVE_PROJECT_NAME_SIZE) == FAILED)
        goto close_failed;
    write_u8(g.esp + FRAME_PROJECT + SAVE_PROJECT_NAME_SIZE - 1, 0);
    g.eax = g.esp + FRAME_PROJECT;
    if (call_direct(f, ReturnVa::at(0x40FAA1), select_project_by_name)) return;
    if (g.eax == 0) goto close_failed;
    current_project.set(g.eax);
    next_project.set(g.eax);
    crt_call(f, ReturnVa::at(0x40FAC8), crt_memcpy, LOADED_PROJECT_BUFFER, g.eax, PROJECT_RECORD_SIZE);
    current_project.set(LOADED_PROJECT_BUFFER);
    {
        const Field fields[] = {{PLAYER_OBJECT + OBJECT_HEALTH, 4},
                                {PLAYER_OBJECT + OBJECT_ENERGY, 4},
                                {INVENTORY_BLOCKS, INV_SIZE},
                                {EQUIPPED_SLOT_BANK, 12},
                                {EQUIPPED_SLOT_SPRITE, 12}};
        for (const Field& field : fields) {
            if (crt_call(f, ReturnVa::at(0x40FAEC), crt_read, g.esi, field.va, field.bytes) == FAILED)
                goto close_failed;
            if (field.va == EQUIPPED_SLOT_SPRITE) {
                // A picture outside the UI tables would be drawn from past them.
                for (uint32_t slot = 0; slot < 3; ++slot) {
                    const uint32_t bank = read_u32(EQUIPPED_SLOT_BANK + 4 * slot);
                    uint32_t number = 0;
                    if (bank == UI_LOOKUP_FAILED ||
                        ui_sprite_record_number(bank, read_u32(EQUIPPED_SLOT_SPRITE + 4 * slot), 0, number))
                        continue;
                    write_u32(EQUIPPED_SLOT_BANK + 4 * slot, UI_LOOKUP_FAILED);
                    write_u32(EQUIPPED_SLOT_SPRITE + 4 * slot, UI_LOOKUP_FAILED);
                }
            }
            if (field.va != INVENTORY_BLOCKS) continue;
            write_u32(INVENTORY_BLOCKS + INV_OWNER, PLAYER_OBJECT);
            // Entry indices of a damaged save would index past the tables.
            for (uint32_t at = INV_CURRENT; at < INV_EQUIPPED + 12; at += 4) {
                const int32_t entry = read_i32(INVENTORY_BLOCKS + at);
                if (entry < -1 || entry >= static_cast<int32_t>(INV_ENTRY_COUNT)) write_i32(INVENTORY_BLOCKS + at, -1);
            }
        }
    }
    crt_call(f, ReturnVa::at(0x40FCB4), crt_close, g.esi);
    for (g.edi = 0; g.edi < 3; ++g.edi) {
        g.eax = g.edi;
        if (call_direct(f, ReturnVa::at(0x40FCC3), refresh_equipped_slot)) return;
    }
    location_load_pending.set(1);
    fade_level.set(15.0f);
    movie_wait_deferred.set(0);
    next_project.set(current_project.get());
    write_u32(LOADED_PROJECT_BUFFER + PROJECT_TINT_MODE, 1);
    g.eax = 0;
    goto done;
close_failed:
    crt_call(f, ReturnVa::at(0x40FCA4), crt_close, g.esi);
failed:
    g.eax = FAILED;
done:
    g.esp += FRAME_LOCALS;
    guest_pop_registers(SAVED);
    lifted_return(f);
}
LIFTED_FUNCTION(0x40F94A, sub_0040F94A);
