// The location entry's and the items' routines that the world
// frame calls, until their own groups are built.
#include "game/loading/pending_world_frame_callees.h"

#include "game/draw2d/draw2d.h"
#include "game/world/world.h"

// 0x41F9DB enter_location: loads and sets up the current location while
// location_load_pending is 1. PLACEHOLDER: loads nothing; clears
// location_load_pending, collision_mesh_loaded, start_project_once's
// done-flag, proximity_hold_time and last_vertical_speed, as the entry's end
// leaves them; every register kept.
void sub_0041F9DB_body() {
    LiftedFrame f = lifted_enter(0x41F9DB);
    location_load_pending.set(0);
    collision_mesh_loaded.set(0);
    location_start_done.set(0);
    proximity_hold_time.set(0.0f);
    last_vertical_speed.set(0.0f);
    lifted_return(f);
}
LIFTED_REPLACEABLE(0x41F9DB, sub_0041F9DB_body);

// 0x41F9BA fog_update_hook: the game's own body is its stack check; the GPU
// path replaces it. PLACEHOLDER: returns at once, every register kept.
void sub_0041F9BA_body() {
    LiftedFrame f = lifted_enter(0x41F9BA);
    lifted_return(f);
}
LIFTED_REPLACEABLE(0x41F9BA, sub_0041F9BA_body);
