// The automatic save at a location's start: the slot named after the
// location (or its title) becomes the newest and gets its three files; the
// removal of every inventory entry that is not equipment; and a red bar of
// scaled length that nothing calls.
#include <algorithm>

#include "game/crt/crt.h"
#include "game/draw2d/draw2d.h"
#include "game/draw2d/spans/draw2d_spans.h"
#include "game/draw2d/banks/sprite_banks.h"
#include "game/loading/loading.h"
#include "game/frontend/frontend.h"
#include "game/world/location/location.h"
#include "game/platform/platform.h"

namespace {

static UnitState unit;

inline constexpr uint32_t SAVE_NAME_BUFFER = 36;  // the save name, in the frame
inline constexpr uint32_t NO_SLOT = 0xFFFFFFFFu;
inline constexpr uint32_t INVENTORY_ENTRY_NAMES = INVENTORY_BLOCKS + INV_ENTRIES;  // the name first

}  // namespace

// 0x439341 autosave_location: eax = location name. Takes the first slot
// that is empty or bears the save name without keep flag, else the oldest
// unkept slot; gives it the save name and the highest sequence number plus
// 1, then saves its game, the index and its thumbnail. With every slot kept
// and none free or matching nothing changes.
void sub_00439341() {
    LiftedFrame f = lifted_enter(0x439341);
    GuestContext& g = guest();
    if (stack_check(f, SAVE_NAME_BUFFER + 24)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.esp -= SAVE_NAME_BUFFER;
    g.esi = g.eax;  // location name
    for (g.edi = 0; g.edi < LOCATION_TITLE_COUNT; ++g.edi)
        if (crt_call(f, ReturnVa::at(0x43937A), crt_strcmp, g.esi, LOCATION_TITLE_NAMES + LOCATION_TITLE_SIZE * g.edi) ==
            0)
            break;
    // Both fit a slot name: titles hold 20 characters, a Project's name
    // ends before its flags at +0x14.
    crt_call(f, ReturnVa::at(0x4393A4), crt_strcpy, g.esp,
             g.edi < LOCATION_TITLE_COUNT ? LOCATION_TITLES + LOCATION_TITLE_SIZE * g.edi : g.esi);
    {
        int32_t highest = -1;
        for (uint32_t i = 0; i < SAVE_SLOT_COUNT; ++i) highest = std::max(highest, read_i32(SAVE_SLOT_SEQUENCE + 4 * i));
        g.ebp = static_cast<uint32_t>(highest);
    }
    for (g.edi = 0; g.edi < SAVE_SLOT_COUNT; ++g.edi) {
        const uint32_t name = SAVE_SLOT_NAMES + SAVE_SLOT_NAME_SIZE * g.edi;
        if (read_u8(name) == 0) break;
        if (crt_call(f, ReturnVa::at(0x43942A), crt_strcmp, name, g.esp) == 0 &&
            read_u32(SAVE_SLOT_KEEP + 4 * g.edi) == 0)
            break;
    }
    if (g.edi == SAVE_SLOT_COUNT) g.edi = NO_SLOT;
    if (g.edi == NO_SLOT) {
        int32_t bound = static_cast<int32_t>(g.ebp + 1);
        for (uint32_t i = 0; i < SAVE_SLOT_COUNT; ++i) {
            const int32_t s = read_i32(SAVE_SLOT_SEQUENCE + 4 * i);
            if (read_u32(SAVE_SLOT_KEEP + 4 * i) == 0 && s < bound) bound = s, g.edi = i;
        }
    }
    if (g.edi != NO_SLOT) {
        write_u32(SAVE_SLOT_SEQUENCE + 4 * g.edi, g.ebp + 1);
        crt_call(f, ReturnVa::at(0x4394DB), crt_strcpy, SAVE_SLOT_NAMES + SAVE_SLOT_NAME_SIZE * g.edi, g.esp);
        g.eax = g.esp;
        if (call_direct(f, ReturnVa::at(0x4394E5), save_game)) return;
        if (call_direct(f, ReturnVa::at(0x4394EA), write_save_index)) return;
        g.eax = g.esp;
        if (call_direct(f, ReturnVa::at(0x4394F4), save_slot_thumbnail)) return;
    }
    g.esp += SAVE_NAME_BUFFER;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x439341, sub_00439341);

// 0x4392CD remove_location_items: empties the name of every inventory entry
// whose name has no item kind of 1 (equipment); counts and the rest stay.
void sub_004392CD() {
    LiftedFrame f = lifted_enter(0x4392CD);
    GuestContext& g = guest();
    if (stack_check(f, 24)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    for (g.esi = 0; g.esi < INV_ENTRY_COUNT; ++g.esi) {
        g.eax = INVENTORY_ENTRY_NAMES + INV_ENTRY_SIZE * g.esi;
        if (call_direct(f, ReturnVa::at(0x4392FB), ui_sprite_index_by_name)) return;
        if (g.eax == NO_SLOT || read_u8(ITEM_KIND_TABLE + g.eax) != ITEM_KIND_EQUIPMENT)
            crt_call(f, ReturnVa::at(0x439325), crt_strcpy, INVENTORY_ENTRY_NAMES + INV_ENTRY_SIZE * g.esi,
                     INVENTORY_EMPTY_TEXT);
    }
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x4392CD, sub_004392CD);

// 0x439574 scale_ui_marks: [esp+4] = f32 length, removed; draws the red bar
// n = trunc(((length / K1) x K2) / ui_scale_x) long, at most the screen's
// width. No caller.
void sub_00439574() {
    LiftedFrame f = lifted_enter(0x439574);
    GuestContext& g = guest();
    if (stack_check(f, 12)) return;
    fpu_load(static_cast<double>(read_f32(g.esp + 4)));
    fpu_st() = fpu_st() / read_f64(UI_MARKS_DIVISOR);
    fpu_st() = fpu_st() * read_f64(UI_MARKS_FACTOR);
    fpu_st() = fpu_st() / static_cast<double>(static_cast<int32_t>(ui_scale_x.get()));
    if (call_direct(f, ReturnVa::at(0x43959E), float_to_int_chop)) return;
    g.eax = static_cast<uint32_t>(fistp32(unit, 0x43959E));
    // draw_red_marks does not clip.
    if (static_cast<int32_t>(g.eax) > static_cast<int32_t>(screen_width.get())) g.eax = screen_width.get();
    if (call_direct(f, ReturnVa::at(0x4395B1), draw_red_marks)) return;
    lifted_return(f, 4);
}
LIFTED_FUNCTION(0x439574, sub_00439574);
