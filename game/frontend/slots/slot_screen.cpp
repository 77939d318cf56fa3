// The slot screen's logic and its opening: the cursor on the newest slot,
// keys, name entry, keep flags, saving into the slot index and loading.
#include "game/crt/crt.h"
#include "game/frontend/frontend.h"
#include "game/frontend/menu/menu.h"
#include "game/frontend/title/title.h"
#include "game/loading/loading.h"
#include "game/sound/sound.h"
#include "game/world/player/player.h"

namespace {

constexpr uint32_t RUN_LOCALS = 112;
// run_slot_screen's frame: the code and the handled flag live across its calls.
constexpr uint32_t LOCAL_CODE = 0x04, LOCAL_HANDLED = 0x08, LOCAL_CHAR_TEXT = 0x0C, LOCAL_SOUND = 0x24;
constexpr uint32_t SELECT_LOCALS = 28;
constexpr uint32_t LOCAL_MODE = 0x04, LOCAL_STATUS = 0x08, LOCAL_BEST = 0x0C, LOCAL_CHOSEN = 0x10;
constexpr uint32_t BACKSPACE_STATE = KEY_STATES + 0x08;
constexpr uint32_t CODE_KEPT = 1, CODE_NOT_KEPT = 2, CODE_REFUSED = 3, CODE_SAVED = 4, CODE_LOADED = 5,
                   CODE_NOT_WRITTEN = 7, CODE_LOAD_FAILED = 8, CODE_WRITTEN_SHORT = 10;
constexpr uint32_t WRITE_FAILED = 0xFFFFFFFFu, WRITE_SHORT = 0xFFFFFFFEu;

int32_t s32(uint32_t v) { return static_cast<int32_t>(v); }
bool pressed(uint32_t word) { return (word & 5u) == 5u; }
uint32_t slot_name(uint32_t slot) { return SAVE_SLOT_NAMES + SAVE_SLOT_NAME_SIZE * slot; }
uint32_t selected_name() { return slot_name(current_save_slot.get()); }
uint32_t selected_keep() { return read_u32(SAVE_SLOT_KEEP + 4 * current_save_slot.get()); }
uint32_t local(GuestContext& g, uint32_t offset) { return read_u32(g.ebp - offset); }
void set_local(GuestContext& g, uint32_t offset, uint32_t v) { write_u32(g.ebp - offset, v); }

[[nodiscard]] bool sound(LiftedFrame& f, GuestContext& g, uint32_t number, ReturnVa site) {
    const uint32_t d = g.ebp - LOCAL_SOUND;
    write_u8(d + SOUND_KIND, SOUND_KIND_BANK);
    write_u32(d + SOUND_NUMBER, number);
    write_u8(d + SOUND_FLAGS, SOUND_LAST_CHANNEL);
    g.eax = d;
    return call_direct(f, site, play_sound);
}

// A trailing underscore is the drawing's cursor: off before an edit or a save.
[[nodiscard]] bool take_cursor_off(LiftedFrame& f, GuestContext& g, ReturnVa site) {
    if (slot_name_length(f, g, site, selected_name())) return true;
    const uint32_t len = g.eax, name = selected_name();
    if (s32(len) > 0 && read_u8(name + len - 1) == SLOT_CURSOR_CHAR) write_u8(name + len - 1, 0);
    return false;
}

// Up or Down while no character was typed; load mode moves the cursor,
// save mode keeps the slot chosen for it and reads it again.
[[nodiscard]] bool move(LiftedFrame& f, GuestContext& g, int32_t step, ReturnVa sound_site, ReturnVa cursor_site,
                        ReturnVa thumbnail_site, ReturnVa copy_site) {
    const bool save = slot_screen_mode.get() != 0;
    if (!save) {
        current_save_slot.set(current_save_slot.get() + static_cast<uint32_t>(step));
        const bool stopped = step < 0 ? s32(current_save_slot.get()) < 0 : s32(current_save_slot.get()) >= 10;
        if (stopped) {
            current_save_slot.set(step < 0 ? 0 : 9);
            if (sound(f, g, SOUND_MOVE, sound_site)) return true;
        }
    } else if (take_cursor_off(f, g, cursor_site)) {
        return true;
    }
    set_local(g, LOCAL_CODE, selected_keep() == 0 ? CODE_NOT_KEPT : CODE_KEPT);
    g.eax = selected_name();
    if (call_direct(f, thumbnail_site, load_slot_thumbnail)) return true;
    if (slot_name_copy(f, g, copy_site, CURRENT_SLOT_NAME, selected_name())) return true;
    if (save) slot_cursor_phase.set(1);
    set_local(g, LOCAL_HANDLED, 1);
    return false;
}

void index_written(GuestContext& g, uint32_t result) {
    if (result == WRITE_FAILED) set_local(g, LOCAL_CODE, CODE_NOT_WRITTEN);
    if (result == WRITE_SHORT) set_local(g, LOCAL_CODE, CODE_WRITTEN_SHORT);
}

void closing_flash() {
    slot_screen_done.set(1);
    skip_next_flip.set(1);
    slot_flash_frames.set(0);
}

// Step 8 in save mode: the typed name with the newest sequence number.
[[nodiscard]] bool confirm_save(LiftedFrame& f, GuestContext& g) {
    if (take_cursor_off(f, g, 0x437850)) return true;
    if (read_u8(selected_name()) != 0) {
        if (selected_keep() != 0) {
            set_local(g, LOCAL_CODE, CODE_REFUSED);
        } else {
            slot_name_edited.set(0);
            int32_t newest = -1;
            for (uint32_t i = 0; i < SAVE_SLOT_COUNT; ++i)
                if (s32(read_u32(SAVE_SLOT_SEQUENCE + 4 * i)) > newest) newest = s32(read_u32(SAVE_SLOT_SEQUENCE + 4 * i));
            write_u32(SAVE_SLOT_SEQUENCE + 4 * current_save_slot.get(), static_cast<uint32_t>(newest) + 1);
            if (call_direct(f, 0x437920, write_save_index)) return true;
            if (g.eax == 0) {
                closing_flash();
                set_local(g, LOCAL_CODE, CODE_SAVED);
            } else {
                set_local(g, LOCAL_CODE, g.eax == WRITE_SHORT ? CODE_WRITTEN_SHORT : CODE_NOT_WRITTEN);
            }
        }
    }
    slot_cursor_phase.set(1);
    return false;
}

// Step 9: a typed character replaces a trailing cursor; names keep within 20.
[[nodiscard]] bool typed(LiftedFrame& f, GuestContext& g) {
    write_u8(g.ebp - LOCAL_CHAR_TEXT, static_cast<uint8_t>(last_key_code.get()));
    write_u8(g.ebp - LOCAL_CHAR_TEXT + 1, 0);
    if (slot_name_length(f, g, 0x4379F5, selected_name())) return true;
    const uint32_t len = g.eax, name = selected_name();
    slot_name_edited.set(1);
    if (len > SLOT_NAME_TYPED_MAX) return false;
    bool append = true;
    if (len != 0 && read_u8(name + len - 1) == SLOT_CURSOR_CHAR)
        write_u8(name + len - 1, 0);
    else if (len != 0)
        append = len < SLOT_NAME_TYPED_MAX;
    if (append) {
        g.eax = name;
        g.edx = g.ebp - LOCAL_CHAR_TEXT;
        if (call_direct(f, 0x437A6C, crt_strcat)) return true;
    }
    slot_cursor_phase.set(1);
    return false;
}

void leave(LiftedFrame& f, GuestContext& g, uint32_t result) {
    g.eax = result;
    g.esp = g.ebp;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}

}  // namespace

uint32_t slot_name_extent(uint32_t cell) {
    uint32_t n = 0;
    while (n < SAVE_SLOT_NAME_SIZE - 1 && read_u8(cell + n) != 0) ++n;
    return n;
}

bool slot_name_length(LiftedFrame& f, GuestContext& g, ReturnVa site, uint32_t cell) {
    const uint32_t n = slot_name_extent(cell);
    if (n == SAVE_SLOT_NAME_SIZE - 1 && read_u8(cell + n) != 0) {
        g.eax = n;
        return false;
    }
    g.eax = cell;
    return call_direct(f, site, crt_strlen);
}

bool slot_name_copy(LiftedFrame& f, GuestContext& g, ReturnVa site, uint32_t to, uint32_t from) {
    const uint32_t n = slot_name_extent(from);
    if (n == SAVE_SLOT_NAME_SIZE - 1 && read_u8(from + n) != 0) {
        for (uint32_t i = 0; i < n; ++i) write_u8(to + i, read_u8(from + i));
        write_u8(to + n, 0);
        g.eax = to;
        return false;
    }
    g.eax = to;
    g.edx = from;
    return call_direct(f, site, crt_strcpy);
}

// 0x4373A7 run_slot_screen: one frame of the slot screen's keys in the mode
// of the last drawing; eax = the status code (0 nothing to report, 1 or 2
// the slot's keep flag set or clear, 3 a kept slot refused the save, 4
// saved, 5 loaded, 7 or 10 the index was not written or written short, 8
// the load failed). In save mode Up and Down and the keep toggle take a
// trailing cursor off first, so the backup and the index never hold it.
// No return address is given; they are chosen inside the routine in the
// order of its steps (0x437446 .. 0x437A6C).
void sub_004373A7() {
    LiftedFrame f = lifted_enter(0x4373A7);
    GuestContext& g = guest();
    if (stack_check(f, 136)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.ebp = g.esp;
    g.esp -= RUN_LOCALS;
    set_local(g, LOCAL_CODE, 0);
    set_local(g, LOCAL_HANDLED, 0);

    if (pressed(read_u32(CONTROL_ESCAPE))) {
        slot_screen_done.set(1);
        set_local(g, LOCAL_HANDLED, 1);
        skip_next_flip.set(0);
        slot_name_edited.set(0);
        slot_screen_cancelled.set(1);
        if (slot_screen_mode.get() != 0) {
            if (slot_name_copy(f, g, 0x437446, selected_name(), CURRENT_SLOT_NAME)) return;
            if (take_cursor_off(f, g, 0x43746B)) return;
        }
        if (sound(f, g, SOUND_CHOOSE, 0x4374A4)) return;
    }

    if (pressed(tab_key_word.get())) {
        if (slot_screen_mode.get() != 0 && take_cursor_off(f, g, 0x437530)) return;
        if (read_u8(selected_name()) != 0) {
            const uint32_t keep = SAVE_SLOT_KEEP + 4 * current_save_slot.get();
            if (read_u32(keep) != 0) {
                write_u32(keep, 0);
                set_local(g, LOCAL_CODE, CODE_NOT_KEPT);
            } else {
                uint32_t kept = 0;
                for (uint32_t i = 0; i < SAVE_SLOT_COUNT; ++i) kept += read_u32(SAVE_SLOT_KEEP + 4 * i);
                if (s32(kept) < static_cast<int32_t>(SLOT_KEEP_MAX)) {
                    write_u32(keep, 1);
                    set_local(g, LOCAL_CODE, CODE_KEPT);
                }
            }
            if (call_direct(f, 0x43757F, write_save_index)) return;
            index_written(g, g.eax);
        }
    }

    if (pressed(read_u32(CONTROL_UP)) && slot_name_edited.get() == 0 &&
        move(f, g, -1, 0x4375E0, 0x437605, 0x437641, 0x437656))
        return;
    if (pressed(read_u32(CONTROL_DOWN)) && slot_name_edited.get() == 0 &&
        move(f, g, 1, 0x4376C0, 0x4376E5, 0x437721, 0x437736))
        return;

    if (last_key_code.get() == 0 || local(g, LOCAL_HANDLED) == 1) {
        leave(f, g, local(g, LOCAL_CODE));
        return;
    }

    if ((read_u8(BACKSPACE_STATE) & 1u) != 0 && slot_screen_mode.get() != 0) {
        if (slot_name_length(f, g, 0x43778F, selected_name())) return;
        uint32_t len = g.eax;
        const uint32_t name = selected_name();
        if (s32(len) > 0) {
            if (read_u8(name + len - 1) == SLOT_CURSOR_CHAR) write_u8(name + --len, 0);
            len = s32(len) - 1 < 0 ? 0 : len - 1;
            write_u8(name + len, 0);
            slot_name_edited.set(1);
        }
        slot_cursor_phase.set(1);
    }

    if (slot_screen_mode.get() != 0) {
        if (pressed(return_key_word.get()) && confirm_save(f, g)) return;
    } else if ((pressed(return_key_word.get()) || pressed(read_u32(CONTROL_SPACE))) &&
               read_u8(selected_name()) != 0) {
        g.eax = selected_name();
        if (call_direct(f, 0x4379A1, load_game)) return;
        if (g.eax == 0) {
            closing_flash();
            set_local(g, LOCAL_CODE, CODE_LOADED);
        } else {
            set_local(g, LOCAL_CODE, CODE_LOAD_FAILED);
        }
    }

    const int16_t key = static_cast<int16_t>(last_key_code.get());
    if (key >= 0x20 && key <= 0x7E && slot_screen_mode.get() != 0 && typed(f, g)) return;
    leave(f, g, local(g, LOCAL_CODE));
}
LIFTED_FUNCTION(0x4373A7, sub_004373A7);

// 0x437AA2 select_latest_save_slot: eax = mode (0 load, else save). The
// cursor goes to the newest slot (in save mode the newest without keep
// flag; ties to the lower slot, slot 0 when none has a save), save mode
// backs its name up, its thumbnail is shown and the screen starts afresh;
// eax = 2 when the slot is not kept, else 1. No return address is given;
// 0x437B6E and 0x437BA5 are chosen inside the routine.
void sub_00437AA2() {
    LiftedFrame f = lifted_enter(0x437AA2);
    GuestContext& g = guest();
    if (stack_check(f, 52)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.ebp = g.esp;
    g.esp -= SELECT_LOCALS;
    set_local(g, LOCAL_MODE, g.eax);
    set_local(g, LOCAL_BEST, 0);
    set_local(g, LOCAL_CHOSEN, 0);
    for (uint32_t i = 0; i < SAVE_SLOT_COUNT; ++i) {
        if (local(g, LOCAL_MODE) != 0 && read_u32(SAVE_SLOT_KEEP + 4 * i) != 0) continue;
        const uint32_t sequence = read_u32(SAVE_SLOT_SEQUENCE + 4 * i);
        if (s32(sequence) > s32(local(g, LOCAL_BEST))) {
            set_local(g, LOCAL_BEST, sequence);
            set_local(g, LOCAL_CHOSEN, i);
        }
    }
    current_save_slot.set(local(g, LOCAL_CHOSEN));
    if (local(g, LOCAL_MODE) != 0 && slot_name_copy(f, g, 0x437B6E, CURRENT_SLOT_NAME, selected_name())) return;
    set_local(g, LOCAL_STATUS, selected_keep() == 0 ? CODE_NOT_KEPT : CODE_KEPT);
    g.eax = selected_name();
    if (call_direct(f, 0x437BA5, load_slot_thumbnail)) return;
    slot_screen_done.set(0);
    skip_next_flip.set(0);
    slot_cursor_phase.set(1);
    slot_screen_cancelled.set(0);
    leave(f, g, local(g, LOCAL_STATUS));
}
LIFTED_FUNCTION(0x437AA2, sub_00437AA2);
