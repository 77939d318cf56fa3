// The game UI's start-up: the control words, the game event queue, the file
// catalogue and the UI banks, the equipped slots, the named UI sprites, the
// save index and the text tables, in that order.
#include "game/draw2d/banks/sprite_banks.h"
#include "game/draw2d/draw2d.h"
#include "game/frontend/frontend.h"
#include "game/loading/loading.h"
#include "game/system/system_globals.h"
#include "game/world/hits/hits.h"
#include "game/world/player/player.h"

namespace {

inline constexpr uint32_t NONE = 0xFFFFFFFFu;
inline constexpr uint32_t TEXT_LOCALS = 124;  // the reader's frame
inline constexpr uint32_t TEXT_LINE = 4, TEXT_RECORD = 8, TEXT_POSITION = 12;

// The three slots emptied, bank, sprite then level, the counter in [esp].
void empty_slots(const GuestContext& g) {
    for (write_u32(g.esp, 0); read_i32(g.esp) < static_cast<int32_t>(EQUIPPED_SLOT_COUNT);
         write_u32(g.esp, read_u32(g.esp) + 1)) {
        const uint32_t i = read_u32(g.esp);
        write_u32(EQUIPPED_SLOT_BANK + 4 * i, NONE);
        write_u32(EQUIPPED_SLOT_SPRITE + 4 * i, NONE);
        write_u32(SLOT_PULSE_LEVEL + 4 * i, 0);
    }
}

}  // namespace

// 0x4341EB init_game_ui: the start-up of the game's UI, once at application
// set-up. A queue that cannot be made ends the game through the fatal box
// (999). eax as the last call leaves it. Preserves ebx, ecx, edx, esi, edi,
// ebp.
void sub_004341EB() {
    LiftedFrame f = lifted_enter(0x4341EB);
    GuestContext& g = guest();
    if (stack_check(f, 28)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.esp -= 4;
    if (call_direct(f, 0x434200, clear_control_words)) return;
    g.eax = GAME_EVENT_CAPACITY;
    if (call_direct(f, 0x43420A, create_event_queue)) return;
    game_event_queue.set(g.eax);
    if (g.eax == 0) {
        guest_push32(1);
        guest_push32(FATAL_EXIT_CODE);
        guest_push32(UI_NO_QUEUE_TEXT);
        if (call_direct(f, 0x43421F, fatal_error_box)) return;
        g.esp += 12 + 4;
        guest_pop_registers(SAVE_EBX_TO_EBP);
        lifted_return(f);
        return;
    }
    g.eax = FILE_CATALOG_NAME;
    if (call_direct(f, 0x43422E, load_file_catalog)) return;
    if (call_direct(f, 0x434233, ui_banks_load)) return;
    empty_slots(g);
    uint32_t site = 0x434288;
    for (const UiSpriteLookup& l : UI_SPRITE_LOOKUPS) {
        g.ebx = l.pair + 4;
        g.edx = l.pair;
        g.eax = l.name;
        if (call_direct(f, ReturnVa::at(site), ui_sprite_lookup_by_name)) return;
        site += 0x13;
    }
    if (call_direct(f, 0x4343FC, resolve_ui_sprites)) return;
    if (call_direct(f, 0x434401, read_save_index)) return;
    if (call_direct(f, 0x434406, read_text_tables)) return;
    g.esp += 4;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x4341EB, sub_004341EB);

// 0x434413 reset_equipped_slots: the three equipped slots empty (bank and
// sprite -1, level 0). Reached only through a guest pointer. Preserves
// every register.
void sub_00434413() {
    LiftedFrame f = lifted_enter(0x434413);
    GuestContext& g = guest();
    if (stack_check(f, 8)) return;
    g.esp -= 4;
    empty_slots(g);
    g.esp += 4;
    lifted_return(f);
}
LIFTED_FUNCTION(0x434413, sub_00434413);

// 0x433CFA read_text_tables: the entry of the text tables' reader, which
// returns before its loop: three counters of its frame set to 0, nothing
// read, every register kept (eax too).
void sub_00433CFA() {
    LiftedFrame f = lifted_enter(0x433CFA);
    GuestContext& g = guest();
    if (stack_check(f, TEXT_LOCALS + 24)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.ebp = g.esp;
    g.esp -= TEXT_LOCALS;
    write_u32(g.ebp - TEXT_LINE, 0);
    write_u32(g.ebp - TEXT_RECORD, 0);
    write_u32(g.ebp - TEXT_POSITION, 0);
    g.esp = g.ebp;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x433CFA, sub_00433CFA);

// 0x433DD9, 0x433EAF, 0x433FA7: rows of the reader's loop, which the entry
// never reaches and no code jumps to: each returns at once, touching
// nothing.
void sub_00433DD9() {
    LiftedFrame f = lifted_enter_fragment(0x433DD9);
    lifted_return(f);
}
LIFTED_FUNCTION(0x433DD9, sub_00433DD9);
void sub_00433EAF() {
    LiftedFrame f = lifted_enter_fragment(0x433EAF);
    lifted_return(f);
}
LIFTED_FUNCTION(0x433EAF, sub_00433EAF);
void sub_00433FA7() {
    LiftedFrame f = lifted_enter_fragment(0x433FA7);
    lifted_return(f);
}
LIFTED_FUNCTION(0x433FA7, sub_00433FA7);
