// The material table: one 60-byte MaterialEntry per named material, right
// after the file-slot table. The searches run over every entry below the
// high-water mark material_entry_count, blank and free ones included; the
// lowest accepted index wins.
#include "game/engine3d/engine3d.h"

namespace {
enum class Accept { ANY_NAMED, IN_USE_WITH_FILE };

// The search for the name in eax: esi = the name, ebx = the table, ecx = the
// index. Leaves edi = the accepted entry, or 0. True: the frame is gone.
bool search_materials(LiftedFrame& f, ReturnVa after_compare, Accept accept) {
    GuestContext& g = guest();
    g.esi = g.eax;
    g.ebx = material_table();
    g.edi = 0;
    f.cmp(material_entry_count.get(), 0);
    if (f.cond(COND_LE)) return false;
    for (g.ecx = 0;;) {
        g.eax = g.ebx + MATERIAL_ENTRY_SIZE * g.ecx + MAT_NAME;
        g.edx = g.esi;
        if (call_direct(f, after_compare, crt_strcmp)) return true;
        f.test(g.eax, g.eax);
        if (f.cond(COND_E)) {
            const uint32_t entry = g.ebx + MATERIAL_ENTRY_SIZE * g.ecx;
            if (accept == Accept::ANY_NAMED ||
                (read_u32(entry + MAT_USE_COUNT) != 0 && read_u32(entry + MAT_VALUE) != 0)) {
                g.edi = entry;
                return false;
            }
        }
        g.ecx = f.inc(g.ecx);
        f.cmp(g.ecx, material_entry_count.get());
        if (!f.cond(COND_L)) return false;
    }
}

inline constexpr uint32_t SEARCH_SAVES = SAVE_EBX | SAVE_ECX | SAVE_EDX | SAVE_ESI | SAVE_EDI;
}  // namespace

// 0x466040 find_material_value: eax = name; returns eax = the value of the
// first entry of that name, free or not, or 0. Keeps every other register:
// the GPU path calls it as guest code and reads ebx, ecx and edx after.
void sub_00466040() {
    LiftedFrame f = lifted_enter(0x466040);
    GuestContext& g = guest();
    guest_push_registers(SEARCH_SAVES);
    if (search_materials(f, 0x466068, Accept::ANY_NAMED)) return;
    g.eax = g.edi != 0 ? read_u32(g.edi + MAT_VALUE) : 0;
    guest_pop_registers(SEARCH_SAVES);
    lifted_return(f);
}
LIFTED_FUNCTION(0x466040, sub_00466040);

// 0x46609C find_material_slot: eax = name; returns eax = the address of the
// value of the first entry of that name in use with a file, or 0. Face
// blocks hold such addresses. Keeps every other register.
void sub_0046609C() {
    LiftedFrame f = lifted_enter(0x46609C);
    GuestContext& g = guest();
    guest_push_registers(SEARCH_SAVES);
    if (search_materials(f, 0x4660C4, Accept::IN_USE_WITH_FILE)) return;
    g.eax = g.edi != 0 ? g.edi + MAT_VALUE : 0;
    guest_pop_registers(SEARCH_SAVES);
    lifted_return(f);
}
LIFTED_FUNCTION(0x46609C, sub_0046609C);

// 0x466104 find_material_palette: eax = name; returns eax = the palette of
// the entry find_material_slot would choose, found through the slot table
// so that it follows a moved file; 0 when none. Keeps every other register.
void sub_00466104() {
    LiftedFrame f = lifted_enter(0x466104);
    GuestContext& g = guest();
    guest_push_registers(SEARCH_SAVES);
    if (search_materials(f, 0x46612C, Accept::IN_USE_WITH_FILE)) return;
    g.eax = 0;
    if (g.edi != 0) {
        g.eax = read_u32(g.edi + MAT_FILE_HANDLE);
        if (call_direct(f, 0x46615A, file_slot_entry)) return;
        g.eax = read_u32(g.eax) + FILE_BODY;
    }
    guest_pop_registers(SEARCH_SAVES);
    lifted_return(f);
}
LIFTED_FUNCTION(0x466104, sub_00466104);

// 0x466494 material_count: returns eax = material_entry_count.
void sub_00466494() {
    LiftedFrame f = lifted_enter(0x466494);
    guest().eax = material_entry_count.get();
    lifted_return(f);
}
LIFTED_FUNCTION(0x466494, sub_00466494);

// 0x46649C material_name_at: eax = index; returns eax = that entry's name.
// The index is not tested.
void sub_0046649C() {
    LiftedFrame f = lifted_enter(0x46649C);
    GuestContext& g = guest();
    g.eax = material_table() + MATERIAL_ENTRY_SIZE * g.eax + MAT_NAME;
    lifted_return(f);
}
LIFTED_FUNCTION(0x46649C, sub_0046649C);

// 0x466500 convert_material_palettes_555: turns the RGB565 palette of every
// entry in use with a file into RGB555, once: the entry's flag marks it
// done. Bit 15 keeps the top bit of red; the low halves become 0. Keeps
// every register but eax.
void sub_00466500() {
    LiftedFrame f = lifted_enter(0x466500);
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX | SAVE_ECX | SAVE_EDX | SAVE_ESI);
    g.ebx = material_table();
    for (g.ecx = 0;; g.ecx = f.inc(g.ecx)) {
        f.cmp(g.ecx, material_capacity.get());
        if (!f.cond(COND_L)) break;
        const uint32_t entry = g.ebx + MATERIAL_ENTRY_SIZE * g.ecx;
        if (read_u32(entry + MAT_USE_COUNT) == 0) continue;
        g.esi = read_u32(entry + MAT_VALUE);
        if (g.esi == 0) continue;
        const uint8_t flags = read_u8(entry + MAT_PALETTE_FLAGS);
        if (flags & PALETTE_555) continue;
        write_u8(entry + MAT_PALETTE_FLAGS, flags | PALETTE_555);
        for (g.edx = g.esi - MATERIAL_PALETTE_SIZE; g.edx != g.esi; g.edx += 4) {
            const uint32_t c = read_u32(g.edx) >> 16;
            write_u32(g.edx, ((c & 0x801Fu) | ((c >> 1) & 0x7FE0u)) << 16);
        }
    }
    guest_pop_registers(SAVE_EBX | SAVE_ECX | SAVE_EDX | SAVE_ESI);
    lifted_return(f);
}
LIFTED_FUNCTION(0x466500, sub_00466500);
