// The ground records: their two ground models and 15 copies of each, the
// ground-view camera and target, set up at every scene set-up; the records
// handed to animated objects and taken back.
#include "game/crt/crt.h"
#include "game/draw2d/draw2d.h"
#include "game/engine3d/engine3d.h"
#include "game/loading/entry/entry.h"
#include "game/system/system_globals.h"
#include "game/world/world.h"

namespace {

constexpr uint32_t RECORDS_BYTES = GROUND_RECORD_COUNT * GROUND_RECORD_SIZE;
constexpr uint32_t LOAD_FAILED = 0xFFFFFFFFu;
constexpr uint32_t FATAL_CODE = 999;

// The fatal box with exit code 999 and flag 1; the caller removes the 12
// bytes. True: the frame was discarded.
bool fatal(LiftedFrame& f, GuestContext& g, ReturnVa site) {
    guest_push32(1);
    guest_push32(FATAL_CODE);
    guest_push32(GROUND_FAILED_TEXT);
    if (call_direct(f, site, fatal_error_box)) return true;
    g.esp += 12;
    return false;
}

// Upper-cases the name of every node of the file that holds handle (kept in
// ebx); the node count in edi, the index in esi.
bool upper_case_names(LiftedFrame& f, GuestContext& g, ReturnVa count_site, ReturnVa node_site, ReturnVa upper_site) {
    g.eax = g.ebx;
    if (call_direct(f, count_site, file_node_count)) return true;
    g.edi = g.eax;
    for (g.esi = 0; g.esi < g.edi; ++g.esi) {
        g.eax = g.ebx + g.esi;
        if (call_direct(f, node_site, node_or_default)) return true;
        if (call_direct(f, upper_site, crt_strupr)) return true;
    }
    return false;
}

// A signed division by 4 toward zero, as the compiler's shift sequence.
uint32_t quarter(uint32_t v) { return static_cast<uint32_t>(static_cast<int32_t>(v + ((v >> 31) ? 3u : 0u)) >> 2); }

}  // namespace

// 0x43E55C setup_ground_records: clears the 16 records, copies the root
// camera into the ground-view camera, loads the two ground models, finds
// the two materials, upper-cases the models' node names, hangs both under
// the root with 15 copies of each, then resets the records. A camera copy,
// model or copy that fails ends the game through the fatal box (999).
// Every register but eax kept.
void sub_0043E55C() {
    LiftedFrame f = lifted_enter(0x43E55C);
    if (stack_check(f, 24)) return;
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.eax = GROUND_RECORDS;
    g.edx = 0;
    g.ebx = RECORDS_BYTES;
    if (call_direct(f, 0x43E57B, crt_memset)) return;
    g.eax = 0;
    if (call_direct(f, 0x43E582, clone_model)) return;
    ground_view_camera.set(g.eax);
    if (g.eax == LOAD_FAILED) {
        if (fatal(f, g, 0x43E59E)) return;
        goto done;
    }
    g.eax = GROUND_MODEL_A_NAME;
    if (call_direct(f, 0x43E5AD, load_file_by_name)) return;
    write_u32(ground_record(0) + GROUND_NODE_A, g.eax);
    if (g.eax == LOAD_FAILED) {
        if (fatal(f, g, 0x43E5C9)) return;
        goto done;
    }
    g.eax = GROUND_MODEL_B_NAME;
    if (call_direct(f, 0x43E5D8, load_file_by_name)) return;
    write_u32(ground_record(0) + GROUND_NODE_B, g.eax);
    if (g.eax == LOAD_FAILED) {
        if (fatal(f, g, 0x43E5F4)) return;
        goto done;
    }
    g.eax = GROUND_MATERIAL_A_NAME;
    if (call_direct(f, 0x43E603, find_material_value)) return;
    ground_material_a.set(g.eax);
    g.eax = GROUND_VIEW_MATERIAL_NAME;
    if (call_direct(f, 0x43E612, find_material_value)) return;
    ground_view_target.set(g.eax);
    g.ebx = read_u32(ground_record(0) + GROUND_NODE_A);
    if (upper_case_names(f, g, 0x43E623, 0x43E634, 0x43E63B)) return;
    g.ebx = read_u32(ground_record(0) + GROUND_NODE_B);
    if (upper_case_names(f, g, 0x43E64C, 0x43E65D, 0x43E664)) return;
    g.eax = read_u32(ground_record(0) + GROUND_NODE_A);
    g.edx = 0;
    if (call_direct(f, 0x43E676, node_attach)) return;
    g.eax = read_u32(ground_record(0) + GROUND_NODE_B);
    g.edx = 0;
    if (call_direct(f, 0x43E684, node_attach)) return;
    for (g.esi = 1; g.esi < GROUND_RECORD_COUNT; ++g.esi) {
        g.edi = ground_record(g.esi);
        g.eax = read_u32(ground_record(0) + GROUND_NODE_A);
        if (call_direct(f, 0x43E6A3, clone_model)) return;
        write_u32(g.edi + GROUND_NODE_A, g.eax);
        if (g.eax == LOAD_FAILED) {
            if (fatal(f, g, 0x43E6BF)) return;
            goto done;
        }
        g.edx = 0;
        if (call_direct(f, 0x43E6CE, node_attach)) return;
        g.eax = read_u32(ground_record(0) + GROUND_NODE_B);
        if (call_direct(f, 0x43E6DA, clone_model)) return;
        write_u32(g.edi + GROUND_NODE_B, g.eax);
        if (g.eax == LOAD_FAILED) {
            if (fatal(f, g, 0x43E6F6)) return;
            goto done;
        }
        g.edx = 0;
        if (call_direct(f, 0x43E705, node_attach)) return;
    }
    if (call_direct(f, 0x43E716, reset_ground_records)) return;
done:
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x43E55C, sub_0043E55C);

// 0x43E78A ground_record_noop: returns at once.
void sub_0043E78A() {
    LiftedFrame f = lifted_enter(0x43E78A);
    lifted_return(f);
}
LIFTED_FUNCTION(0x43E78A, sub_0043E78A);

// 0x43E7AB reset_ground_records: for each record in turn (its index in
// ground_record_count) copies the items of its first model into its six
// slots, divides them by 4, frees it and hides both models; the count ends
// at 0. Every register but eax kept.
void sub_0043E7AB() {
    LiftedFrame f = lifted_enter(0x43E7AB);
    if (stack_check(f, 24)) return;
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX_TO_EBP);
    ground_record_count.set(0);
    for (g.esi = GROUND_RECORDS; ground_record_count.get() < GROUND_RECORD_COUNT; g.esi += GROUND_RECORD_SIZE) {
        g.eax = read_u32(g.esi + GROUND_NODE_A);
        g.edx = 0x43ECFD;  // store_ground_item
        if (call_direct(f, 0x43E7D8, node_for_each_item)) return;
        for (uint32_t w = 0; w < 2 * GROUND_ITEM_SLOTS; ++w) {
            const uint32_t at = g.esi + GROUND_ITEMS + 4 * w;
            write_u32(at, quarter(read_u32(at)));
        }
        write_u8(g.esi + GROUND_KIND, 0);
        write_u32(g.esi + GROUND_OBJECT_NODE, 0);
        g.eax = read_u32(g.esi + GROUND_NODE_A);
        if (call_direct(f, 0x43E86B, node_hide)) return;
        g.eax = read_u32(g.esi + GROUND_NODE_B);
        if (call_direct(f, 0x43E876, node_hide)) return;
        ground_record_count.set(ground_record_count.get() + 1);
    }
    ground_record_count.set(0);
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x43E7AB, sub_0043E7AB);

// 0x43ECFD store_ground_item: eax = an 8-byte node item; copies it into the
// slot ground_item_slot of the record ground_record_count and moves the
// slot on, 0 after 5. A slot outside 0..5 (the image's start value) is
// taken as 0. Every register kept.
void sub_0043ECFD() {
    LiftedFrame f = lifted_enter(0x43ECFD);
    if (stack_check(f, 8)) return;
    GuestContext& g = guest();
    guest_push_registers(SAVE_EDX | SAVE_ESI);
    g.esi = ground_record(ground_record_count.get());
    g.edx = static_cast<uint32_t>(ground_item_slot.get());
    if (g.edx >= GROUND_ITEM_SLOTS) g.edx = 0;
    write_u32(g.esi + GROUND_ITEMS + 8 * g.edx, read_u32(g.eax));
    write_u32(g.esi + GROUND_ITEMS + 8 * g.edx + 4, read_u32(g.eax + 4));
    g.edx += 1;
    f.cmp(g.edx, GROUND_ITEM_SLOTS);
    if (f.cond(COND_GE)) g.edx = 0;
    ground_item_slot.set(static_cast<int32_t>(g.edx));
    guest_pop_registers(SAVE_EDX | SAVE_ESI);
    lifted_return(f);
}
LIFTED_FUNCTION(0x43ECFD, sub_0043ECFD);

// 0x43ED98 find_free_ground_record: -> eax the lowest record of kind 0, or
// 16. Every register but eax kept.
void sub_0043ED98() {
    LiftedFrame f = lifted_enter(0x43ED98);
    GuestContext& g = guest();
    for (g.eax = 0; g.eax < GROUND_RECORD_COUNT; ++g.eax)
        if (static_cast<int8_t>(read_u8(ground_record(g.eax) + GROUND_KIND)) == 0) break;
    lifted_return(f);
}
LIFTED_FUNCTION(0x43ED98, sub_0043ED98);

// 0x43E895 attach_ground_record: eax = object, dl = kind. The object's
// index takes the lowest free record (16 when none); while fewer than 16
// are claimed the record takes the kind and, for kind 2, the object's 3D
// object; the count rises. eax, edx not kept.
void sub_0043E895() {
    LiftedFrame f = lifted_enter(0x43E895);
    if (stack_check(f, 8)) return;
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX | SAVE_ESI);
    g.esi = g.eax;
    g.ebx = g.edx;
    if (call_direct(f, 0x43E8AC, find_free_ground_record)) return;
    write_u32(g.esi + OBJ_GROUND_RECORD, g.eax);
    if (g.eax != NO_GROUND_RECORD && ground_record_count.get() < GROUND_RECORD_COUNT) {
        g.edx = ground_record(g.eax);
        const uint8_t kind = static_cast<uint8_t>(g.ebx);
        write_u8(g.edx + GROUND_KIND, kind);
        write_u32(g.edx + GROUND_OBJECT_NODE, kind == 2 ? read_u32(g.esi + GO_NODE) : 0);
        ground_record_count.set(ground_record_count.get() + 1);
    }
    guest_pop_registers(SAVE_EBX | SAVE_ESI);
    lifted_return(f);
}
LIFTED_FUNCTION(0x43E895, sub_0043E895);

// 0x43E923 release_ground_record: eax = object. Unless its index is 16:
// hides the record's second model and unloads its object's 3D object
// (kind 2) or hides its first model (any other kind), frees the record and
// lowers the count. The object keeps its index. eax not kept.
void sub_0043E923() {
    LiftedFrame f = lifted_enter(0x43E923);
    if (stack_check(f, 8)) return;
    GuestContext& g = guest();
    guest_push_registers(SAVE_ESI | SAVE_EDI);
    g.esi = read_u32(g.eax + OBJ_GROUND_RECORD);
    if (g.esi != NO_GROUND_RECORD) {
        g.edi = ground_record(g.esi);
        if (read_u8(g.edi + GROUND_KIND) == 2) {
            g.eax = read_u32(g.edi + GROUND_NODE_B);
            if (call_direct(f, 0x43E95B, node_hide)) return;
            g.eax = read_u32(g.edi + GROUND_OBJECT_NODE);
            if (call_direct(f, 0x43E966, unload_model)) return;
        } else {
            g.eax = read_u32(g.edi + GROUND_NODE_A);
            if (call_direct(f, 0x43E973, node_hide)) return;
        }
        write_u32(g.edi + GROUND_OBJECT_NODE, 0);
        write_u8(g.edi + GROUND_KIND, 0);
        ground_record_count.set(ground_record_count.get() - 1);
    }
    guest_pop_registers(SAVE_ESI | SAVE_EDI);
    lifted_return(f);
}
LIFTED_FUNCTION(0x43E923, sub_0043E923);
