// The object group's routines that the special object calls, until that
// group is built.
#include <cstring>

#include "game/loading/pending_objects.h"

// 0x41CB77 reset_object: eax = a 720-byte GameObject; clears it and gives it
// the defaults of a new object (motion mode 1, health and second gauge
// 100.0, energy 10.0, strength 20.0, size 135, offset 160, frame rate 1.5,
// ...). eax = the object, every register kept. PLACEHOLDER: the clearing is
// a host fill instead of the guest memset.
void sub_0041CB77() {
    LiftedFrame f = lifted_enter(0x41CB77);
    const uint32_t o = guest().eax;
    std::memset(guest_ptr(o), 0, 720);
    write_u32(o + 0x34, 1);
    write_f32(o + 0x38, 100.0f);
    write_f32(o + 0x3C, 10.0f);
    write_f32(o + 0x40, 100.0f);
    write_f32(o + 0x48, 20.0f);
    write_u32(o + 0xB4, 0xFFFFFFFFu);
    write_u32(o + 0xB8, 0xFFFFFFFFu);
    write_u32(o + 0xE4, 1);
    write_u32(o + 0xFC, 0xFFFFFFFFu);
    write_u32(o + 0x10C, 135);
    write_u32(o + 0x110, 160);
    write_u32(o + 0x114, 50000);
    write_u32(o + 0x118, 2000);
    write_f32(o + 0x178, 1.5f);
    write_f32(o + 0x180, 1.0f);
    write_u32(o + 0x188, 1000);
    write_u32(o + 0x190, 16);
    write_u32(o + 0x194, 20);
    write_f64(o + 0x250, 80.0);
    lifted_return(f);
}
LIFTED_FUNCTION(0x41CB77, sub_0041CB77);
