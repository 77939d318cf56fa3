// What the disc paths use of the model particles that is not built yet.
#include "game/app/app_globals.h"
#include "game/world/particles/pending_model_particles.h"

// 0x41AD5A get_project_field_1fc: eax = the dword at current_project +
// 0x1FC. PLACEHOLDER: that answer, every other register kept.
void sub_0041AD5A() {
    LiftedFrame f = lifted_enter(0x41AD5A);
    guest().eax = read_u32(current_project.get() + 0x1FC);
    lifted_return(f);
}
LIFTED_FUNCTION(0x41AD5A, sub_0041AD5A);
