// The entry windows: new (first free slot, defaults, template + slot
// number), open (list, picker, lookup, load), delete (list, picker, lookup,
// the slot's in-use word cleared), store (box in order, save), the boxes
// and the zone's location-name window.
#include "game/crt/crt.h"
#include "game/frontend/editor/entry_kinds.h"
#include "game/frontend/frontend.h"

namespace {

// Creates, opens, deletes and stores entries, with one routine per action driven by an EntryKind
// record. New and open fill the kind's edit buffer and keep the target slot in slot_ptr; store
// copies the buffer back to that slot. Open and delete call the picker on a name in their own
// stack frame and then look that name up, so the slot follows from the name and not from the list
// row. Guest registers carry arguments and results between the steps, so their order matters. A
// true result from call_direct ends a routine at once, without its cleanup.
ReturnVa at(uint32_t va) { return ReturnVa::at(va); }

// The saved esp in ebp serves two ends: locals are addressed as ebp minus an offset, and
// close_frame can find the saved registers again.
void open_frame(uint32_t locals) {
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.ebp = g.esp;
    g.esp -= locals;
}
// Taking esp from ebp drops the locals and anything still pushed, so this is valid only after
// open_frame and while ebp is unchanged.
void close_frame(LiftedFrame& f) {
    GuestContext& g = guest();
    g.esp = g.ebp;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}

// 12 bytes of an image text into a frame buffer, as three words.
void copy_12(uint32_t to, uint32_t from) {
    // Copies 12 bytes whether or not the text ends earlier, so a caller that needs a terminator
    // within them must write it.
    for (uint32_t i = 0; i < 12; i += 4) write_u32(to + i, read_u32(from + i));
}

// --- new ---------------------------------------------------------------------

inline constexpr uint32_t NEW_LOCALS = 0x14, NEW_NAME = 0x14, NEW_NUMBER = 4;

void new_entry(uint32_t va, WideFrame frame, const EntryKind& k) {
    LiftedFrame f = lifted_enter(va);
    if (stack_check_frame_wide(f, frame)) return;
    GuestContext& g = guest();
    open_frame(NEW_LOCALS);
    const uint32_t name = g.ebp - NEW_NAME;
    copy_12(name, k.name_template);
    // The template is read as at most 11 characters: with two digits the
    // name still ends inside the 16-byte area.
    write_u8(name + 11, 0);
    // The project is created before the slot search, so that the search sees the table as that
    // call leaves it.
    if (k.creates_project && editor_project_record.get() == 0) {
        if (call_direct(f, at(va + 0x2D), editor_new_project)) return;
    }
    if (call_direct(f, at(va + 0x32), k.find_free)) return;
    // With every slot in use the search returns 0 and leaves slot_index as it was. The buffer is
    // still prepared and named after the old index, but store_entry then saves nothing because
    // slot_ptr is 0.
    k.slot_ptr.set(g.eax);
    // Init has to run before the name is written, since it clears the buffer and puts the default
    // name there. It sets the in-use bit in the buffer only; the slot in the table stays free
    // until the entry is saved.
    if (call_direct(f, at(va + 0x3D), k.init)) return;
    g.eax = k.slot_index.get();
    g.edx = g.ebp - NEW_NUMBER;
    // Slot numbers stay below 16, so two digits and a terminator fit the 4 bytes at NEW_NUMBER.
    g.ebx = 10;
    if (call_direct(f, at(va + 0x51), crt_itoa)) return;
    g.eax = g.ebp - NEW_NAME;
    g.edx = g.ebp - NEW_NUMBER;
    if (call_direct(f, at(va + 0x5C), crt_strcat)) return;
    // The name field holds 11 characters and the terminator.
    const uint32_t text = g.ebp - NEW_NAME;
    uint32_t n = 0;
    while (n < 16 && read_u8(text + n) != 0) ++n;
    // A 10-character template with slot 12 gives n = 12, which does not fit, so the first 11
    // characters are kept and the last digit is lost. The 9-character case gives n = 11 and is
    // copied whole.
    if (n < ENTRY_NAME_SIZE) {
        g.eax = k.edit_buffer;
        g.edx = text;
        if (call_direct(f, at(va + 0x67), crt_strcpy)) return;
    } else {
        for (uint32_t i = 0; i + 1 < ENTRY_NAME_SIZE; ++i) write_u8(k.edit_buffer + i, read_u8(text + i));
        write_u8(k.edit_buffer + ENTRY_NAME_SIZE - 1, 0);
        // Leaves eax as strcpy would, holding the destination.
        g.eax = k.edit_buffer;
    }
    k.new_flag.set(0);
    close_frame(f);
}

// --- open --------------------------------------------------------------------

inline constexpr uint32_t OPEN_LOCALS = 0x14, OPEN_NAME = 0x14;

void open_entry(uint32_t va, WideFrame frame, const EntryKind& k) {
    LiftedFrame f = lifted_enter(va);
    if (stack_check_frame_wide(f, frame)) return;
    GuestContext& g = guest();
    open_frame(OPEN_LOCALS);
    // This text stands in the name until the picker overwrites it with a choice. On frames without
    // one, and after a cancel, the lookup gets this text and normally finds no slot.
    copy_12(g.ebp - OPEN_NAME, k.open_text);
    if (call_direct(f, at(va + 0x2D), k.list_builder)) return;
    g.eax = g.ebp - OPEN_NAME;
    if (call_direct(f, at(va + 0x35), k.picker)) return;
    g.eax = g.ebp - OPEN_NAME;
    if (call_direct(f, at(va + 0x3D), k.find)) return;
    // When names repeat, the first slot in table order is taken, whichever row was picked.
    k.slot_ptr.set(g.eax);
    if (k.slot_ptr.get() != 0) {
        g.eax = k.slot_ptr.get();
        if (call_direct(f, at(va + 0x52), k.load)) return;
    }
    close_frame(f);
}

// --- delete ------------------------------------------------------------------

inline constexpr uint32_t DELETE_LOCALS = 0x18, DELETE_NAME = 0x18;

// Return address offsets of the four calls, kept per kind because a kind that does not build its
// list has a different layout.
struct DeleteSites {
    uint32_t builder, print, picker, lookup;
};

void delete_entry(uint32_t va, WideFrame frame, const EntryKind& k, DeleteSites s) {
    LiftedFrame f = lifted_enter(va);
    if (stack_check_frame_wide(f, frame)) return;
    GuestContext& g = guest();
    open_frame(DELETE_LOCALS);
    copy_12(g.ebp - DELETE_NAME, k.delete_text);
    // The picker reports that it is finished by clearing the open window's flag, so the flag is
    // borrowed here: set before the call, tested after it.
    k.open_flag.set(1);
    if (k.delete_builds_list) {
        if (call_direct(f, at(va + s.builder), k.list_builder)) return;
    }
    guest_push32(0);  // font
    g.eax = k.delete_title;
    g.edx = 150;
    g.ebx = 20;
    g.ecx = 0x100;
    if (call_direct(f, at(va + s.print), print_plain_text)) return;
    g.eax = g.ebp - DELETE_NAME;
    if (call_direct(f, at(va + s.picker), k.picker)) return;
    g.eax = g.ebp - DELETE_NAME;
    if (call_direct(f, at(va + s.lookup), k.find)) return;
    k.slot_ptr.set(g.eax);
    const uint32_t slot = k.slot_ptr.get();
    if (slot != 0) {
        // This changes the table slot directly, not the edit buffer, and clears the whole word,
        // not just the in-use bit.
        write_u32(slot + k.in_use, 0);
        // The lookup also matches unused slots, so the name is emptied to keep the deleted entry
        // from being found by it.
        if (k.clears_name_on_delete) write_u8(slot + ENTRY_NAME, 0);
        editor_win_store_project.set(1);
        project_database_modified.set(1);
    }
    // A cleared flag means a choice or a cancel, and either one ends the delete window. The flag
    // is then reset in both cases so that the open window does not appear on its own.
    if (k.open_flag.get() == 0) k.delete_flag.set(0);
    k.open_flag.set(0);
    close_frame(f);
}

// --- store and boxes ---------------------------------------------------------

void store_entry(uint32_t va, WideFrame frame, const EntryKind& k) {
    LiftedFrame f = lifted_enter(va);
    if (stack_check_frame_wide(f, frame)) return;
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX_TO_EBP);
    if (k.slot_ptr.get() != 0) {
        // The box is put in order in the edit buffer, so this must come before the save copies the
        // buffer to the slot. Kinds without a box have a null routine here.
        if (k.normalise) {
            if (call_direct(f, at(va + 0x1C), k.normalise)) return;
        }
        g.eax = k.slot_ptr.get();
        if (call_direct(f, at(va + 0x27), k.save)) return;
    }
    k.store_flag.set(0);
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}

// Each axis of the box in order, compared as signed: low <= high.
void normalise_box(uint32_t va, WideFrame frame, uint32_t low, uint32_t high) {
    LiftedFrame f = lifted_enter(va);
    if (stack_check_frame_wide(f, frame)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    for (uint32_t axis = 0; axis < 12; axis += 4) {
        const uint32_t a = read_u32(low + axis), b = read_u32(high + axis);
        // With a = 5 and b = -3 the signed test holds and the two are swapped, giving low -3 and
        // high 5. An unsigned test would take -3 for a huge value and leave them. Equal values
        // stay untouched.
        f.cmp(a, b);
        if (f.cond(COND_G)) {
            write_u32(low + axis, b);
            write_u32(high + axis, a);
        }
    }
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}

inline constexpr uint32_t LOCATION_TITLE = 0x4C5F5F;
inline constexpr uint32_t ZONE_LOCATION = ENTRY128_EDIT_BUFFER + ENTRY128_LOCATION;

}  // namespace

// Frames: new 0x30, open 44, delete 48, store 32, boxes and the location
// name 36.
void sub_0044A517() { new_entry(0x44A517, LIFTED_FRAME_WIDE(0x30), ACTOR); }
LIFTED_FUNCTION(0x44A517, sub_0044A517);
void sub_0044B0E5() { new_entry(0x44B0E5, LIFTED_FRAME_WIDE(0x30), RULE); }
LIFTED_FUNCTION(0x44B0E5, sub_0044B0E5);
void sub_0044B74D() { new_entry(0x44B74D, LIFTED_FRAME_WIDE(0x30), ZONE); }
LIFTED_FUNCTION(0x44B74D, sub_0044B74D);
void sub_0044BECB() { new_entry(0x44BECB, LIFTED_FRAME_WIDE(0x30), REGION); }
LIFTED_FUNCTION(0x44BECB, sub_0044BECB);

void sub_0044A594() { open_entry(0x44A594, LIFTED_FRAME_WIDE(44), ACTOR); }
LIFTED_FUNCTION(0x44A594, sub_0044A594);
void sub_0044B162() { open_entry(0x44B162, LIFTED_FRAME_WIDE(44), RULE); }
LIFTED_FUNCTION(0x44B162, sub_0044B162);
void sub_0044B7BC() { open_entry(0x44B7BC, LIFTED_FRAME_WIDE(44), ZONE); }
LIFTED_FUNCTION(0x44B7BC, sub_0044B7BC);
void sub_0044BF3A() { open_entry(0x44BF3A, LIFTED_FRAME_WIDE(44), REGION); }
LIFTED_FUNCTION(0x44BF3A, sub_0044BF3A);

// The region's print, picker and lookup offsets are each 5 lower, the length of the x86 call to
// the list builder that it does not make. Its builder offset is never used.
inline constexpr DeleteSites DELETE_SITES{0x32, 0x4D, 0x55, 0x5D}, REGION_DELETE_SITES{0, 0x48, 0x50, 0x58};
void sub_0044A62B() { delete_entry(0x44A62B, LIFTED_FRAME_WIDE(48), ACTOR, DELETE_SITES); }
LIFTED_FUNCTION(0x44A62B, sub_0044A62B);
void sub_0044B1F9() { delete_entry(0x44B1F9, LIFTED_FRAME_WIDE(48), RULE, DELETE_SITES); }
LIFTED_FUNCTION(0x44B1F9, sub_0044B1F9);
void sub_0044B8EE() { delete_entry(0x44B8EE, LIFTED_FRAME_WIDE(48), ZONE, DELETE_SITES); }
LIFTED_FUNCTION(0x44B8EE, sub_0044B8EE);
void sub_0044C06C() { delete_entry(0x44C06C, LIFTED_FRAME_WIDE(48), REGION, REGION_DELETE_SITES); }
LIFTED_FUNCTION(0x44C06C, sub_0044C06C);

void sub_0044A5ED() { store_entry(0x44A5ED, LIFTED_FRAME_WIDE(32), ACTOR); }
LIFTED_FUNCTION(0x44A5ED, sub_0044A5ED);
void sub_0044B1BB() { store_entry(0x44B1BB, LIFTED_FRAME_WIDE(32), RULE); }
LIFTED_FUNCTION(0x44B1BB, sub_0044B1BB);
void sub_0044B8AB() { store_entry(0x44B8AB, LIFTED_FRAME_WIDE(32), ZONE); }
LIFTED_FUNCTION(0x44B8AB, sub_0044B8AB);
void sub_0044C029() { store_entry(0x44C029, LIFTED_FRAME_WIDE(32), REGION); }
LIFTED_FUNCTION(0x44C029, sub_0044C029);

void sub_0044B815() {
    normalise_box(0x44B815, LIFTED_FRAME_WIDE(36), ENTRY128_EDIT_BUFFER + ENTRY128_LOW, ENTRY128_EDIT_BUFFER + ENTRY128_HIGH);
}
LIFTED_FUNCTION(0x44B815, sub_0044B815);
void sub_0044BF93() {
    normalise_box(0x44BF93, LIFTED_FRAME_WIDE(36), ENTRY256_EDIT_BUFFER + ENTRY256_LOW, ENTRY256_EDIT_BUFFER + ENTRY256_HIGH);
}
LIFTED_FUNCTION(0x44BF93, sub_0044BF93);

// 0x44B9A7 editor_pick_project_b: the zone's location name from the project
// list.
void sub_0044B9A7() {
    LiftedFrame f = lifted_enter(0x44B9A7);
    if (stack_check_wide(f, 36)) return;
    GuestContext& g = guest();
    // No ebp frame is set up here, so the final pops rely on each pushed font being gone from the
    // stack once its print returns.
    guest_push_registers(SAVE_EBX_TO_EBP);
    guest_push32(0);  // font
    g.eax = LOCATION_TITLE;
    g.edx = 20;
    g.ebx = 30;
    g.ecx = 0x100;
    if (call_direct(f, 0x44B9C5, print_plain_text)) return;
    guest_push32(0);
    g.eax = ZONE_LOCATION;
    g.edx = 150;
    g.ebx = 30;
    g.ecx = 0x100;
    if (call_direct(f, 0x44B9DB, print_plain_text)) return;
    // Uses the project window's flag as delete_entry uses the open flag: set before the picker,
    // and a zero afterwards closes the location window. It is reset either way, so that the
    // project window does not stay open.
    editor_win_open_project.set(1);
    g.eax = ZONE_LOCATION;
    if (call_direct(f, 0x44B9EF, editor_pick_project)) return;
    if (editor_win_open_project.get() == 0) editor_win_pick_entry128_project.set(0);
    editor_win_open_project.set(0);
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x44B9A7, sub_0044B9A7);
