// The light table: the seven routines that add, remove and edit lights. A
// slot outside 0..99 names no record, so every routine leaves it alone
// rather than reach past the table.
#include "game/engine3d/engine3d.h"

namespace {

bool slot_in_table(LiftedFrame& f, uint32_t slot) {
    f.cmp(slot, LIGHT_SLOTS);
    return f.cond(COND_B);
}

}  // namespace

// 0x477CB0 add_light: eax = &position, edx = &orientation, ebx = kind, ecx =
// near distance, [esp+4] far distance, [esp+8] row; returns eax = the lowest
// free slot, or -1 when the table is full or no slot is free (the scan
// stops at slot 99). Keeps esi, edi, ebp; ret 8 on both paths.
void sub_00477CB0() {
    LiftedFrame f = lifted_enter(0x477CB0);
    GuestContext& g = guest();
    f.cmp(static_cast<uint32_t>(light_count.get()), LIGHT_SLOTS);
    if (f.cond(COND_E)) {
        g.eax = NO_LIGHT;
        return lifted_return(f, 8);
    }
    guest_push_registers(SAVE_ESI | SAVE_EDI);
    g.edi = g.edx;  // the orientation
    g.esi = LIGHT_RECORDS;
    for (;;) {
        f.cmp(g.esi, light_record(LIGHT_SLOTS));
        if (!f.cond(COND_B)) {
            guest_pop_registers(SAVE_ESI | SAVE_EDI);
            g.eax = NO_LIGHT;
            return lifted_return(f, 8);
        }
        f.cmp(read_u32(g.esi + LIGHT_KIND), 0);
        if (f.cond(COND_E)) break;
        g.esi += LIGHT_RECORD_SIZE;
    }
    g.edx = g.eax;
    g.eax = g.esi + LIGHT_POSITION;
    if (call_direct(f, 0x477D07, vector_copy)) return;
    g.edx = g.edi;
    g.eax = g.esi + LIGHT_ORIENTATION;
    if (call_direct(f, 0x477D14, matrix_copy)) return;
    write_u32(g.esi + LIGHT_KIND, g.ebx);
    write_u32(g.esi + LIGHT_NEAR_DISTANCE, g.ecx);
    // Two saves above the return address.
    write_u32(g.esi + LIGHT_FAR_DISTANCE, read_u32(g.esp + 12));
    write_u32(g.esi + LIGHT_ROW, light_row_of(read_u32(g.esp + 16)));
    light_count.set(static_cast<int32_t>(f.inc(static_cast<uint32_t>(light_count.get()))));
    g.eax = (g.esi - LIGHT_RECORDS) / LIGHT_RECORD_SIZE;
    guest_pop_registers(SAVE_ESI | SAVE_EDI);
    lifted_return(f, 8);
}
LIFTED_FUNCTION(0x477CB0, sub_00477CB0);

// 0x477D78 remove_light: eax = slot; the count drops by one and the slot is
// free; nothing else of the record changes. Keeps all but eax.
void sub_00477D78() {
    LiftedFrame f = lifted_enter(0x477D78);
    GuestContext& g = guest();
    if (!slot_in_table(f, g.eax)) return lifted_return(f);
    light_count.set(static_cast<int32_t>(f.dec(static_cast<uint32_t>(light_count.get()))));
    g.eax = light_record(g.eax);
    write_u32(g.eax + LIGHT_KIND, 0);
    lifted_return(f);
}
LIFTED_FUNCTION(0x477D78, sub_00477D78);

// 0x477DA0 set_light_position: eax = slot, edx = &Vec3. Keeps ebx, ecx, esi,
// edi, ebp.
void sub_00477DA0() {
    LiftedFrame f = lifted_enter(0x477DA0);
    GuestContext& g = guest();
    if (!slot_in_table(f, g.eax)) return lifted_return(f);
    g.eax = light_record(g.eax) + LIGHT_POSITION;
    if (call_direct(f, 0x477DBD, vector_copy)) return;
    lifted_return(f);
}
LIFTED_FUNCTION(0x477DA0, sub_00477DA0);

// 0x477DC4 set_light_orientation: eax = slot, edx = &Mat3. Keeps all but eax.
void sub_00477DC4() {
    LiftedFrame f = lifted_enter(0x477DC4);
    GuestContext& g = guest();
    if (!slot_in_table(f, g.eax)) return lifted_return(f);
    g.eax = light_record(g.eax) + LIGHT_ORIENTATION;
    if (call_direct(f, 0x477DE1, matrix_copy)) return;
    lifted_return(f);
}
LIFTED_FUNCTION(0x477DC4, sub_00477DC4);

// 0x477DE8 set_light_row: eax = slot, edx = row, stored as its signed
// remainder by 32. Keeps ebx, ecx, esi, edi, ebp.
void sub_00477DE8() {
    LiftedFrame f = lifted_enter(0x477DE8);
    GuestContext& g = guest();
    if (!slot_in_table(f, g.eax)) return lifted_return(f);
    g.eax = light_record(g.eax);
    g.edx = light_row_of(g.edx);
    write_u32(g.eax + LIGHT_ROW, g.edx);
    lifted_return(f);
}
LIFTED_FUNCTION(0x477DE8, sub_00477DE8);

// 0x477E98 get_light_position: eax = slot, edx = &Vec3 out. Keeps ebx, ecx,
// esi, edi, ebp.
void sub_00477E98() {
    LiftedFrame f = lifted_enter(0x477E98);
    GuestContext& g = guest();
    if (!slot_in_table(f, g.eax)) return lifted_return(f);
    const uint32_t source = light_record(g.eax) + LIGHT_POSITION;
    g.eax = g.edx;
    g.edx = source;
    if (call_direct(f, 0x477EB5, vector_copy)) return;
    lifted_return(f);
}
LIFTED_FUNCTION(0x477E98, sub_00477E98);

// 0x477EBC get_light_orientation: eax = slot, edx = &Mat3 out. Keeps ebx,
// ecx, esi, edi, ebp.
void sub_00477EBC() {
    LiftedFrame f = lifted_enter(0x477EBC);
    GuestContext& g = guest();
    if (!slot_in_table(f, g.eax)) return lifted_return(f);
    const uint32_t source = light_record(g.eax) + LIGHT_ORIENTATION;
    g.eax = g.edx;
    g.edx = source;
    if (call_direct(f, 0x477ED9, matrix_copy)) return;
    lifted_return(f);
}
LIFTED_FUNCTION(0x477EBC, sub_00477EBC);
