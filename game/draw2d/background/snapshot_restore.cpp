// The place snapshot restores: the objects of a location put back where they
// stood when it was left, the player at its nearest re-entry point.
#include "game/app/app_globals.h"
#include "game/crt/x87.h"
#include "game/crt/crt.h"
#include "game/draw2d/draw2d.h"
#include "game/draw2d/draw2d.h"
#include "game/engine3d/engine3d.h"
#include "game/draw2d/background/snapshot_support.h"
#include "game/world/world.h"

namespace {

using namespace x87;
UnitState unit;

inline constexpr uint32_t REENTRY_REGION = 5, CAMERA_RESET = 0x2B;

// An object other than the player from its entry, when it is in use; a
// health not above 0.0 (a NaN counts as above) hides its node once.
[[nodiscard]] bool restore_object(LiftedFrame& f, uint32_t o, uint32_t e, uint32_t hide_site) {
    GuestContext& g = guest();
    if ((read_u8(o + GO_FLAGS) & GO_IN_USE) == 0) return false;
    write_f64(o + GO_X, read_f64(e + ENTRY_X));
    write_f64(o + GO_Y, read_f64(e + ENTRY_Y));
    write_f64(o + GO_Z, read_f64(e + ENTRY_Z));
    write_u32(o + OBJECT_HEALTH, read_u32(e + ENTRY_HEALTH));
    write_u32(o + OBJECT_ENERGY, read_u32(e + ENTRY_ENERGY));
    write_u32(o + OBJECT_YAW, read_u32(e + ENTRY_YAW));
    const double health = read_f32(o + OBJECT_HEALTH);
    const bool not_above = health <= 0.0;  // false for a NaN
    if (not_above && (read_u32(o + GO_FLAGS) & GO_NODE_HIDDEN) == 0) {
        g.eax = read_u32(o + GO_NODE);
        if (call_direct(f, ReturnVa::at(hide_site), node_hide)) return true;
        write_u32(o + GO_FLAGS, read_u32(o + GO_FLAGS) | GO_NODE_HIDDEN);
    }
    return false;
}

}  // namespace

// 0x41B208 restore_place_snapshot: the record named like the current
// location (none for scene switch kind 3) put back into the objects in use;
// the player exactly when it came back to the place it came from, else at
// the nearest point of each re-entry region, half a turn round, with a
// camera reset queued per region. Keeps every register but eax.
void sub_0041B208() {
    LiftedFrame f = lifted_enter(0x41B208);
    GuestContext& g = guest();
    if (stack_check(f, 124)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.esp -= 12;  // the point handed to node_set_position
    const uint32_t project = current_project.get();
    int32_t found = find_place_snapshot(f, 0x41B240, project);
    if (read_u32(project + PROJECT_SWITCH_KIND) == 3) found = -1;
    if (found >= 0) {
        g.ebp = snapshot_record(static_cast<uint32_t>(found));
        for (g.edi = 0; g.edi < 32; ++g.edi) {
            const uint32_t o = GAME_OBJECTS + g.edi * GAME_OBJECT_SIZE, e = g.ebp + g.edi * SNAPSHOT_ENTRY_SIZE;
            if (g.edi != 1) {
                if (restore_object(f, o, e, 0x41B3A1)) return;
                continue;
            }
            if (previous_project_selected.get() != 0) {
                write_f64(o + GO_X, read_f64(e + ENTRY_X));
                write_f64(o + GO_Y, read_f64(e + ENTRY_Y));
                write_f64(o + GO_Z, read_f64(e + ENTRY_Z));
                continue;
            }
            for (g.esi = 0; g.esi < 12; ++g.esi) {
                const uint32_t region = current_project.get() + PROJECT_REGIONS + g.esi * PROJECT_REGION_SIZE;
                if ((read_u8(region + REGION_IN_USE) & 1) == 0 || read_u32(region + REGION_TYPE) != REENTRY_REGION) {
                    continue;
                }
                // Sixteen points: a larger last index is taken as 15.
                int32_t last = read_i32(region + REGION_LAST_POINT);
                if (last > 15) last = 15;
                double best = 1e8;
                int32_t b = 0;
                for (int32_t m = 0; m <= last; ++m) {
                    const uint32_t p = region + REGION_POINTS + 12 * static_cast<uint32_t>(m);
                    const double dx = read_f64(e + ENTRY_X) - int_at(p);
                    const double dy = read_f64(e + ENTRY_Y) - int_at(p + 4);
                    const double dz = read_f64(e + ENTRY_Z) - int_at(p + 8);
                    const double d = (dx * dx + dy * dy) + dz * dz;
                    if (d < best) {
                        best = d;
                        b = m;
                    }
                }
                const uint32_t p = region + REGION_POINTS + 12 * static_cast<uint32_t>(b);
                write_f64(o + GO_X, int_at(p));
                write_f64(o + GO_Y, int_at(p + 4));
                write_f64(o + GO_Z, int_at(p + 8));
                write_u32(o + OBJECT_YAW, (read_u32(e + ENTRY_YAW) + 0x800) & 0xFFF);
                if (store_chopped(f, ReturnVa::at(0x41B4F0), unit, read_f64(o + GO_X), g.esp)) return;
                if (store_chopped(f, ReturnVa::at(0x41B506), unit, read_f64(o + GO_Y), g.esp + 4)) return;
                if (store_chopped(f, ReturnVa::at(0x41B51C), unit, read_f64(o + GO_Z), g.esp + 8)) return;
                g.eax = read_u32(o + GO_NODE);
                g.edx = g.esp;
                if (call_direct(f, ReturnVa::at(0x41B53A), node_set_position)) return;
                g.eax = CAMERA_RESET;
                g.edx = 0;
                g.ebx = 0;
                if (call_direct(f, ReturnVa::at(0x41B54B), post_camera_command)) return;
            }
        }
    }
    g.esp += 12;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x41B208, sub_0041B208);

// 0x41B620 restore_place_snapshot_b: the newest record below the index
// (none at index 0) becomes the current project's name, start and actor
// gauges, and is put back into the objects; the camera reset runs at once.
// Keeps every register but eax.
void sub_0041B620() {
    LiftedFrame f = lifted_enter(0x41B620);
    GuestContext& g = guest();
    if (stack_check(f, 48)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    place_snapshot_index.set(place_snapshot_index.get() - 1);
    if (static_cast<int32_t>(place_snapshot_index.get()) < 0) {
        place_snapshot_index.set(0);
    } else {
        g.ebp = snapshot_record(place_snapshot_index.get());
        copy_snapshot_name(current_project.get(), g.ebp + SNAPSHOT_NAME);
        for (g.edi = 0; g.edi < 32; ++g.edi) {
            const uint32_t o = GAME_OBJECTS + g.edi * GAME_OBJECT_SIZE, e = g.ebp + g.edi * SNAPSHOT_ENTRY_SIZE;
            if (g.edi != 1) {
                if (restore_object(f, o, e, 0x41B6E1)) return;
                continue;
            }
            const uint32_t project = current_project.get();
            if (store_chopped(f, ReturnVa::at(0x41B760), unit, read_f64(e + ENTRY_X), project + PROJECT_START_X)) return;
            if (store_chopped(f, ReturnVa::at(0x41B778), unit, read_f64(e + ENTRY_Y), project + PROJECT_START_X + 4)) {
                return;
            }
            if (store_chopped(f, ReturnVa::at(0x41B790), unit, read_f64(e + ENTRY_Z), project + PROJECT_START_X + 8)) {
                return;
            }
            write_u32(project + PROJECT_START_YAW, read_u32(e + ENTRY_YAW));
            for (g.esi = 0; g.esi < 16; ++g.esi) {
                const uint32_t actor = current_project.get() + PROJECT_ACTORS + g.esi * PROJECT_ACTOR_SIZE;
                if (store_chopped(f, ReturnVa::at(0x41B7C8), unit, read_f32(e + ENTRY_HEALTH), actor + ACTOR_HEALTH)) {
                    return;
                }
                if (store_chopped(f, ReturnVa::at(0x41B7E0), unit, read_f32(e + ENTRY_ENERGY), actor + ACTOR_ENERGY)) {
                    return;
                }
            }
            write_f64(o + GO_X, read_f64(e + ENTRY_X));
            write_f64(o + GO_Y, read_f64(e + ENTRY_Y));
            write_f64(o + GO_Z, read_f64(e + ENTRY_Z));
            write_u32(o + OBJECT_HEALTH, read_u32(e + ENTRY_HEALTH));
            write_u32(o + OBJECT_ENERGY, read_u32(e + ENTRY_ENERGY));
            write_u32(o + OBJECT_YAW, read_u32(e + ENTRY_YAW));
            g.eax = CAMERA_RESET;
            g.edx = 0;
            g.ebx = 0;
            if (call_direct(f, ReturnVa::at(0x41B84A), post_camera_command)) return;
            g.eax = PLAYER_OBJECT;
            if (call_direct(f, ReturnVa::at(0x41B854), run_camera_commands)) return;
        }
    }
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x41B620, sub_0041B620);
