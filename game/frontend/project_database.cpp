// The project database of location records.
#include "game/app/app_globals.h"
#include "game/crt/crt.h"
#include "game/frontend/frontend.h"

// 0x448F5F load_project_database: loads the database and unpacks record 0 into
// current_project_buffer (0x65FB04), which becomes current_project;
// location_load_pending (0x661E08) = 1. PLACEHOLDER: current_project = the
// buffer as it stands, location_load_pending = 1.
void sub_00448F5F() {
    LiftedFrame f = lifted_enter(0x448F5F);
    constexpr uint32_t CURRENT_PROJECT_BUFFER = 0x65FB04;
    current_project.set(CURRENT_PROJECT_BUFFER);
    location_load_pending.set(1);
    lifted_return(f);
}
LIFTED_FUNCTION(0x448F5F, sub_00448F5F);

// 0x44900A project_database_shutdown: an empty routine. PLACEHOLDER: returns
// at once.
void sub_0044900A() {
    LiftedFrame f = lifted_enter(0x44900A);
    lifted_return(f);
}
LIFTED_FUNCTION(0x44900A, sub_0044900A);

// 0x449E0E set_current_project: eax = a Project record; copies its 0x2200
// bytes into current_project_buffer (0x65FB04) with memcpy; current_project
// is left alone. PLACEHOLDER: the copy is the whole routine; eax = the
// buffer, edx and ebx as memcpy leaves them.
void sub_00449E0E() {
    LiftedFrame f = lifted_enter(0x449E0E);
    GuestContext& g = guest();
    g.edx = g.eax;
    g.eax = 0x65FB04;
    g.ebx = 0x2200;
    if (call_direct(f, 0x449E2A, crt_memcpy)) return;
    lifted_return(f);
}
LIFTED_FUNCTION(0x449E0E, sub_00449E0E);
