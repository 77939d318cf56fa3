// Model particle routines of lists A and B, until they are built.
#include "game/app/app_globals.h"
#include "game/world/particles/pending_model_particles.h"

// 0x419DC0 spawn_particle_burst: eax = object. PLACEHOLDER: no particle is
// placed and rand is not drawn; every register kept.
void sub_00419DC0() {
    LiftedFrame f = lifted_enter(0x419DC0);
    lifted_return(f);
}
LIFTED_FUNCTION(0x419DC0, sub_00419DC0);

// 0x419F02 spawn_splash_particles: eax = object. PLACEHOLDER: no particle is
// started; every register kept.
void sub_00419F02() {
    LiftedFrame f = lifted_enter(0x419F02);
    lifted_return(f);
}
LIFTED_FUNCTION(0x419F02, sub_00419F02);

// 0x41A4D8 update_particles_a. PLACEHOLDER: list A stands still; every
// register kept.
void sub_0041A4D8() {
    LiftedFrame f = lifted_enter(0x41A4D8);
    lifted_return(f);
}
LIFTED_FUNCTION(0x41A4D8, sub_0041A4D8);

// 0x41AA18 update_particles_b. PLACEHOLDER: list B stands still; every
// register kept.
void sub_0041AA18() {
    LiftedFrame f = lifted_enter(0x41AA18);
    lifted_return(f);
}
LIFTED_FUNCTION(0x41AA18, sub_0041AA18);

// 0x419A3E spawn_particles_a: eax = object. PLACEHOLDER: no particle is
// taken from the ring and rand is not drawn; every register kept.
void sub_00419A3E() {
    LiftedFrame f = lifted_enter(0x419A3E);
    lifted_return(f);
}
LIFTED_FUNCTION(0x419A3E, sub_00419A3E);

// 0x41AD5A get_project_field_1fc: eax = the dword at current_project +
// 0x1FC. PLACEHOLDER: that answer, every other register kept.
void sub_0041AD5A() {
    LiftedFrame f = lifted_enter(0x41AD5A);
    guest().eax = read_u32(current_project.get() + 0x1FC);
    lifted_return(f);
}
LIFTED_FUNCTION(0x41AD5A, sub_0041AD5A);
