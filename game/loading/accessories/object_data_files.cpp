// The location actors' data files (their choice-ring pages), read one after
// the other into the one data area that every location entry empties.
#include "game/crt/crt.h"
#include "game/loading/accessories/accessories.h"
#include "game/world/world.h"

namespace {

inline constexpr uint32_t OPEN_READ_BINARY = 0x200;
inline constexpr uint32_t OPEN_FAILED = 0xFFFFFFFFu;
inline constexpr uint32_t OBJECT_DATA_AREA_END = OBJECT_DATA_AREA + OBJECT_DATA_AREA_SIZE;
// The frame: the path buffer and the name's slot.
inline constexpr uint32_t FRAME_PATH = 0, FRAME_NAME = OBJECT_DATA_PATH_SIZE;
inline constexpr uint32_t FRAME_LOCALS = FRAME_NAME + 4;

// Whether the text at `text` ends within `room` bytes; its length in *n.
bool text_within(uint32_t text, uint32_t room, uint32_t* n) {
    for (uint32_t i = 0; i < room; ++i) {
        if (read_u8(text + i) == 0) {
            *n = i;
            return true;
        }
    }
    return false;
}

}  // namespace

// 0x43EFA6 reset_object_data_area: the next file goes to the area's start,
// and every ring record is freed (owner 0, no entries shown).
void sub_0043EFA6() {
    LiftedFrame f = lifted_enter(0x43EFA6);
    if (stack_check(f, 8)) return;
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX | SAVE_EDX);
    object_data_top.set(OBJECT_DATA_AREA);
    for (g.edx = 0; g.edx < CHOICE_RING_COUNT; ++g.edx) {
        const uint32_t ring = CHOICE_RING + CHOICE_RING_SIZE * g.edx;
        write_u32(ring + RING_OBJECT_A, 0);
        write_u8(ring + RING_ENTRY_COUNT, 0);
    }
    f.cmp(g.edx, CHOICE_RING_COUNT);
    guest_pop_registers(SAVE_EBX | SAVE_EDX);
    lifted_return(f);
}
LIFTED_FUNCTION(0x43EFA6, sub_0043EFA6);

// 0x43F005 load_object_data_file: eax = object, edx = name. The image's
// 32-byte path prefix and the name; the file is read whole at the area's
// top, the object's +0xF8 points at it, the top moves past it and the
// object offers its ring. A file that does not open changes nothing. A path
// that does not fit the 32 bytes, or a file that does not fit between the
// top and the area's end (the next global lies there), is skipped the same
// way.
void sub_0043F005() {
    LiftedFrame f = lifted_enter(0x43F005);
    if (stack_check(f, FRAME_LOCALS + 24)) return;
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.esp -= FRAME_LOCALS;
    g.ebp = g.eax;  // the object
    write_u32(g.esp + FRAME_NAME, g.edx);
    g.esi = OBJECT_DATA_PATH_PREFIX;
    g.edi = g.esp + FRAME_PATH;
    g.ecx = OBJECT_DATA_PATH_SIZE / 4;
    f.direction = +1;
    rep_movs(f, 0x43F02C, 4);
    {
        uint32_t prefix = 0, name = 0;
        if (!text_within(g.esp + FRAME_PATH, OBJECT_DATA_PATH_SIZE, &prefix) ||
            !text_within(read_u32(g.esp + FRAME_NAME), OBJECT_DATA_PATH_SIZE - prefix, &name))
            goto done;
    }
    crt_call(f, ReturnVa::at(0x43F037), crt_strcat, g.esp + FRAME_PATH, read_u32(g.esp + FRAME_NAME));
    guest_push32(OPEN_READ_BINARY);
    guest_push32(g.esp + 4 + FRAME_PATH);
    call_direct_leaf(f, ReturnVa::at(0x43F047), crt_open);
    g.esp += 8;
    if (g.eax == OPEN_FAILED) goto done;
    g.esi = g.eax;  // the handle
    g.ebx = crt_call(f, ReturnVa::at(0x43F062), crt_filelength, g.esi);
    g.edi = object_data_top.get();
    if (g.edi < OBJECT_DATA_AREA || g.edi > OBJECT_DATA_AREA_END || g.ebx > OBJECT_DATA_AREA_END - g.edi) {
        crt_call(f, ReturnVa::at(0x43F06E), crt_close, g.esi);
        goto done;
    }
    write_u32(g.ebp + OBJ_OBJECT_DATA, g.edi);
    guest_push32(g.ebx);  // the length, kept across the calls
    crt_call(f, ReturnVa::at(0x43F07A), crt_read, g.esi, g.edi, read_u32(g.esp));
    crt_call(f, ReturnVa::at(0x43F084), crt_close, g.esi);
    object_data_top.set(g.edi + guest_pop32(&g.esp));
    write_u8(g.ebp + OBJ_FLAGS_A9, read_u8(g.ebp + OBJ_FLAGS_A9) | RING_ENABLED);
done:
    g.esp += FRAME_LOCALS;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x43F005, sub_0043F005);
