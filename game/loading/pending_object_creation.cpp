// Object creation and the level actors, for the location entry until their
// own group is built.
#include <cstring>

#include "game/loading/pending_location_callees.h"

namespace {

constexpr uint32_t OBJECTS_BASE = 0x4FB7A8, OBJECT_BYTES = 720, OBJECT_TOTAL = 32;
constexpr uint32_t FLAGS = 0xA8, NAME = 0x8C, NAME_LIMIT = 32, ENTRY_LINK = 0xC8;

void put_f32(uint32_t va, float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    write_u32(va, bits);
}

// reset_object's clearing and defaults, for the placeholder below.
void reset_record(uint32_t o) {
    for (uint32_t i = 0; i < OBJECT_BYTES; i += 4) write_u32(o + i, 0);
    write_u32(o + 0xFC, 0xFFFFFFFFu);
    write_u32(o + 0x34, 1);
    put_f32(o + 0x38, 100.0f);
    put_f32(o + 0x3C, 10.0f);
    put_f32(o + 0x40, 100.0f);
    put_f32(o + 0x178, 1.5f);
    write_u32(o + 0xE4, 1);
    write_u32(o + 0x118, 2000);
    write_u32(o + 0x114, 50000);
    write_u32(o + 0x10C, 135);
    write_u32(o + 0x110, 160);
    write_u32(o + 0xB4, 0xFFFFFFFFu);
    write_u32(o + 0xB8, 0xFFFFFFFFu);
    write_u32(o + 0x250, 0);
    write_u32(o + 0x254, 0x40540000);
    put_f32(o + 0x48, 20.0f);
    write_u32(o + 0x188, 1000);
    write_u32(o + 0x190, 16);
    write_u32(o + 0x194, 20);
    put_f32(o + 0x180, 1.0f);
}

}  // namespace

// 0x41CA7D clear_all_objects: the flag word and the position of all 32
// objects := 0. PLACEHOLDER: exactly that; every register but eax kept.
void sub_0041CA7D() {
    LiftedFrame f = lifted_enter(0x41CA7D);
    for (uint32_t n = 0; n < OBJECT_TOTAL; ++n) {
        const uint32_t o = OBJECTS_BASE + OBJECT_BYTES * n;
        write_u32(o + FLAGS, 0);
        for (uint32_t i = 0; i < 24; i += 4) write_u32(o + i, 0);
    }
    lifted_return(f);
}
LIFTED_FUNCTION(0x41CA7D, sub_0041CA7D);

// 0x41D624 create_object: eax = name, edx = flag word. PLACEHOLDER: takes
// the first free object, resets it, names it (up to its first '.', at most
// 32 characters) and stores the flag word with bits 0x11; no archive, model
// or placement (the 3D object stays 0, as reset). eax = the object, or 0
// when none is free; every other register kept.
void sub_0041D624() {
    LiftedFrame f = lifted_enter(0x41D624);
    GuestContext& g = guest();
    const uint32_t name = g.eax, flags = g.edx;
    g.eax = 0;
    for (uint32_t n = 0; n < OBJECT_TOTAL; ++n) {
        const uint32_t o = OBJECTS_BASE + OBJECT_BYTES * n;
        if (read_u8(o + FLAGS) & 1) continue;
        reset_record(o);
        uint32_t i = 0;
        for (; i < NAME_LIMIT; ++i) {
            const uint8_t c = read_u8(name + i);
            if (c == 0 || c == '.') break;
            write_u8(o + NAME + i, c);
        }
        write_u8(o + NAME + i, 0);
        write_u32(o + FLAGS, flags | 0x11);
        write_u32(o + ENTRY_LINK, 0);
        g.eax = o;
        break;
    }
    lifted_return(f);
}
LIFTED_FUNCTION(0x41D624, sub_0041D624);

// 0x41DEB8 load_level_actors: eax = actor entry. PLACEHOLDER: loads no
// actor, as when no object is free: eax = 0, every other register kept.
void sub_0041DEB8() {
    LiftedFrame f = lifted_enter(0x41DEB8);
    guest().eax = 0;
    lifted_return(f);
}
LIFTED_FUNCTION(0x41DEB8, sub_0041DEB8);

// 0x41D2CF tag_special_nodes: eax = object. PLACEHOLDER: clears both
// special-node handles and finds no node; every register but eax kept.
void sub_0041D2CF_body() {
    LiftedFrame f = lifted_enter(0x41D2CF);
    special_node.set(0);
    special_node_second.set(0);
    lifted_return(f);
}
LIFTED_REPLACEABLE(0x41D2CF, sub_0041D2CF_body);
