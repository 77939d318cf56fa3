// The particle field's frame: the walk of the live list, one particle's
// motion step, the developer markers of the attraction points and the plot
// of a record onto the 256 x 256 map.
#include "game/app/app_globals.h"
#include "game/crt/crt.h"
#include "game/crt/leaves_in_place.h"
#include "game/crt/x87.h"
#include "game/draw2d/draw2d.h"
#include "game/engine3d/engine3d.h"
#include "game/world/world.h"

namespace {

static UnitState unit;

inline constexpr uint32_t RESPAWN_SCALE = 0x7FFF;

// step_particles' frame, from ebp: the particle, the keep-going flag.
inline constexpr uint32_t STEP_LOCALS = 0x10;
inline constexpr uint32_t STEP_PARTICLE = 4, STEP_GOING = 8;

// move_particle's frame: the particle, the step count.
inline constexpr uint32_t MOVE_LOCALS = 12;
inline constexpr uint32_t MOVE_PARTICLE = 4, MOVE_STEPS = 8;

// show_particle_emitters' frame: the record, the saved flag, the index.
inline constexpr uint32_t MARKER_LOCALS = 16;
inline constexpr uint32_t MARKER_RECORD = 4, MARKER_SAVED = 8, MARKER_INDEX = 12;

// plot_particle_on_map's frame: the point record at its bottom.
inline constexpr uint32_t PLOT_LOCALS = 0x6C;
inline constexpr uint32_t POINT_COLUMN = 0x2C, POINT_ROW = 0x2E, POINT_SCALE = 0x34, POINT_SHADE = 0x3E;
inline constexpr uint32_t GRID = 256;

void enter_frame(GuestContext& g, uint32_t locals) {
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.ebp = g.esp;
    g.esp -= locals;
}
void leave_frame(GuestContext& g) {
    g.esp = g.ebp;
    guest_pop_registers(SAVE_EBX_TO_EBP);
}

// The particle's visit after its move: release, or emit and show. True:
// unwound.
[[nodiscard]] bool visit(LiftedFrame& f, GuestContext& g) {
    const uint32_t p = read_u32(g.ebp - STEP_PARTICLE);
    if (read_i32(p + PARTICLE_STRENGTH) <= 0) {
        g.eax = p;
        g.edx = read_u32(p + PARTICLE_INDEX);
        if (call_direct(f, 0x43CCE8, release_particle)) return true;
        if (g.eax == 0) write_u32(g.ebp - STEP_GOING, 0);
        return false;
    }
    if (crt_leaves::call_rand(f, 0x43CD02)) return true;
    if (g.eax <= (0x7FFFu >> (particle_emit_shift.get() & 31))) {
        g.eax = read_u32(g.ebp - STEP_PARTICLE);
        if (call_direct(f, 0x43CD1E, insert_particle_after)) return true;
        if (g.eax != 0) {
            const Division t = divide_u64_by_u32(0, particle_spawn_count.get() * RESPAWN_SCALE,
                                                 particle_capacity.get());
            const uint32_t threshold = t.outcome == DIVIDE_OK ? t.quotient : 0;  // no records: 0
            if (crt_leaves::call_rand(f, 0x43CD3A)) return true;
            const bool respawn = g.eax <= threshold;
            g.eax = read_u32(g.ebp - STEP_PARTICLE);
            if (respawn) {
                if (call_direct(f, 0x43CD68, respawn_particle)) return true;
            } else {
                if (call_direct(f, 0x43CD75, particle_spawn_child)) return true;
            }
        }
    }
    g.eax = read_u32(g.ebp - STEP_PARTICLE);
    g.edx = read_u32(g.eax + PARTICLE_INDEX);
    return call_direct(f, 0x43CD87, show_and_absorb_particle);
}

}  // namespace

// 0x43CC32 step_particles: one frame of the field. Keeps the box on the
// anchor, takes the camera's orientation for the nodes, loads the parameters
// once, pins the head when asked, and walks the live list: each particle
// moves (unless paused), is released when spent, else may emit (respawning
// itself in the box at the rate's share) and is shown and absorbed. A
// release that finds no record taken stops the walk and resets the field;
// so does a walk that finds every record free after a move, since its
// particle is then a free record that an insertion would link to itself.
// The editor shows the attraction points afterwards. Returns eax = 1, or 0
// when the field is off or was reset. Keeps every other register.
void sub_0043CC32() {
    LiftedFrame f = lifted_enter(0x43CC32);
    GuestContext& g = guest();
    if (stack_check(f, 0x2C)) return;
    if (particles_enabled.get() == 0) {
        g.eax = 0;
        lifted_return(f);
        return;
    }
    enter_frame(g, STEP_LOCALS);
    if (particle_anchor.get() != 0) {
        g.eax = particle_anchor.get();
        if (call_direct(f, 0x43CC4D, centre_particle_box)) return;
    }
    g.eax = 0;
    g.edx = PARTICLE_ORIENTATION;
    if (call_direct(f, 0x43CC5C, node_get_orientation)) return;
    if (particle_field_ready.get() == 0)
        if (call_direct(f, 0x43CC6A, setup_particle_field)) return;
    write_u32(g.ebp - STEP_GOING, 1);
    write_u32(g.ebp - STEP_PARTICLE, particle_head.get());
    if (particle_pin_head.get() == 1) {
        const uint32_t p = read_u32(g.ebp - STEP_PARTICLE);
        for (uint32_t field = PARTICLE_X; field <= PARTICLE_VZ; field += 4)
            write_u32(p + field, read_u32(PARTICLE_MIN + field));
        write_u32(p + PARTICLE_STRENGTH, read_u32(PARTICLE_TEMPLATE + PARTICLE_STRENGTH));
    }
    do {
        if (game_paused.get() == 0) {
            g.eax = read_u32(g.ebp - STEP_PARTICLE);
            if (call_direct(f, 0x43CCD0, move_particle)) return;
        }
        if (particle_used.get() == 0) {
            write_u32(g.ebp - STEP_GOING, 0);
            break;
        }
        if (visit(f, g)) return;
        write_u32(g.ebp - STEP_PARTICLE, read_u32(read_u32(g.ebp - STEP_PARTICLE) + PARTICLE_NEXT));
    } while (read_u32(g.ebp - STEP_PARTICLE) != 0 && read_u32(g.ebp - STEP_GOING) == 1);
    if (read_u32(g.ebp - STEP_GOING) == 0)
        if (call_direct(f, 0x43CDB2, setup_particle_field)) return;
    if (editor_active.get() != 0)
        if (call_direct(f, 0x43CDC1, show_particle_emitters)) return;
    g.eax = read_u32(g.ebp - STEP_GOING);
    leave_frame(g);
    lifted_return(f);
}
LIFTED_FUNCTION(0x43CC32, sub_0043CC32);

// 0x43C92B move_particle: eax = a record. It moves by its velocity (wrapping),
// loses decay x n >> 1 of its strength (n = trunc(frame_delta + rounding),
// floored at 0), and its velocity changes by the motion mode. A frame_delta
// of +-0.0 becomes 1.0 after this call's count. Keeps every register but eax.
void sub_0043C92B() {
    LiftedFrame f = lifted_enter(0x43C92B);
    GuestContext& g = guest();
    if (stack_check(f, 0x28)) return;
    enter_frame(g, MOVE_LOCALS);
    write_u32(g.ebp - MOVE_PARTICLE, g.eax);
    const uint32_t p = g.eax;
    for (uint32_t k = 0; k < 3; ++k)
        write_u32(p + PARTICLE_X + 4 * k, read_u32(p + PARTICLE_X + 4 * k) + read_u32(p + PARTICLE_VX + 4 * k));
    if (x87::store_chopped(f, 0x43C96D, unit, read_f64(frame_delta.va) + read_f64(PARTICLE_STEP_ROUNDING),
                           g.ebp - MOVE_STEPS))
        return;
    if ((read_u32(frame_delta.va + 4) & 0x7FFFFFFFu) == 0 && read_u32(frame_delta.va) == 0) {
        write_u32(frame_delta.va, 0);
        write_u32(frame_delta.va + 4, 0x3FF00000u);
    }
    const uint32_t q = read_u32(g.ebp - MOVE_PARTICLE);
    const uint32_t loss = static_cast<uint32_t>(
        static_cast<int32_t>(particle_decay.get() * read_u32(g.ebp - MOVE_STEPS)) >> 1);
    const uint32_t strength = read_u32(q + PARTICLE_STRENGTH) - loss;
    write_u32(q + PARTICLE_STRENGTH, static_cast<int32_t>(strength) < 0 ? 0 : strength);
    const uint32_t mode = particle_motion_mode.get();
    if (mode >= 1 && mode <= 3) {
        g.eax = read_u32(g.ebp - MOVE_PARTICLE);
        if (call_direct(f, 0x43C9DC, particle_add_acceleration)) return;
    }
    if (mode == 2 || mode == 3) {
        g.eax = read_u32(g.ebp - MOVE_PARTICLE);
        if (call_direct(f, 0x43C9F3, particle_pull_to_attractors)) return;
    }
    if (mode == 3) {
        g.eax = read_u32(g.ebp - MOVE_PARTICLE);
        if (call_direct(f, 0x43CA0A, particle_bounce_floor)) return;
    }
    leave_frame(g);
    lifted_return(f);
}
LIFTED_FUNCTION(0x43C92B, sub_0043C92B);

// 0x43CA25 show_particle_emitters: shows the four attraction points as
// particles (nodes 1..4, so the player absorbs their pull) with
// particle_marker_pass raised, which is restored afterwards. Returns eax =
// the restored flag. Keeps every other register.
void sub_0043CA25() {
    LiftedFrame f = lifted_enter(0x43CA25);
    GuestContext& g = guest();
    if (stack_check(f, 0x2C)) return;
    enter_frame(g, MARKER_LOCALS);
    write_u32(g.ebp - MARKER_SAVED, particle_marker_pass.get());
    particle_marker_pass.set(1);
    for (write_u32(g.ebp - MARKER_INDEX, 0); read_i32(g.ebp - MARKER_INDEX) < 4;
         write_u32(g.ebp - MARKER_INDEX, read_u32(g.ebp - MARKER_INDEX) + 1)) {
        write_u32(g.ebp - MARKER_RECORD, PARTICLE_ATTRACTORS + PARTICLE_SIZE * read_u32(g.ebp - MARKER_INDEX));
        g.eax = read_u32(g.ebp - MARKER_RECORD);
        g.edx = read_u32(g.ebp - MARKER_INDEX);
        if (call_direct(f, 0x43CA6B, show_and_absorb_particle)) return;
    }
    g.eax = read_u32(g.ebp - MARKER_SAVED);
    particle_marker_pass.set(g.eax);
    leave_frame(g);
    lifted_return(f);
}
LIFTED_FUNCTION(0x43CA25, sub_0043CA25);

// 0x43CA8E plot_particle_on_map: eax = a record. Counts the call, projects the
// record obliquely onto the 256 x 256 grid and, when its depth word is
// neither 0 nor 0xFFFF, hands a point with a strength colour (shifted
// except on every 16th call or for the markers) and block record 1's data to
// the empty hook; with no block record 1 the data is 0. Returns eax = 0 off
// the grid, else 1. Keeps every other register.
void sub_0043CA8E() {
    LiftedFrame f = lifted_enter(0x43CA8E);
    GuestContext& g = guest();
    if (stack_check(f, 0x90)) return;
    enter_frame(g, PLOT_LOCALS);
    const uint32_t p = g.eax;
    const uint32_t point = g.esp;
    particle_show_count.set(particle_show_count.get() + 1);
    const uint32_t s = static_cast<uint32_t>(read_i32(p + PARTICLE_Z) >> 11);
    const uint32_t k = s + 2 * s;
    const uint32_t column = static_cast<uint32_t>(read_i32(p + PARTICLE_X) >> 9) - k + 128;
    const uint32_t row = static_cast<uint32_t>(static_cast<int32_t>(0u - read_u32(p + PARTICLE_Y)) >> 9) + k + 128;
    g.eax = 0;
    if (column < GRID && row < GRID) {  // unsigned: below 0 is out too
        const int32_t depth = static_cast<int32_t>((0u - read_u32(p + PARTICLE_Z)) + 0x20000) >> 6;
        write_u32(point + POINT_SCALE, 0x2000);
        write_u16(point + POINT_SHADE, static_cast<uint16_t>(static_cast<uint32_t>(depth) << 4));
        write_u16(point + POINT_COLUMN, static_cast<uint16_t>(column));
        write_u16(point + POINT_ROW, static_cast<uint16_t>(row));
        g.eax = 1;
        const uint16_t shade = read_u16(point + POINT_SHADE);
        if (shade != 0 && shade != 0xFFFF) {
            uint16_t colour = static_cast<uint16_t>(0xFFFFu - (read_u32(p + PARTICLE_STRENGTH) << 7));
            if (particle_marker_pass.get() == 0 && (particle_show_count.get() & 0xF) != 0)
                colour = static_cast<uint16_t>(colour << 2);
            write_u16(point + POINT_SHADE, colour);
            const uint32_t block = block_record_table_b_1.get();
            guest_push32(block != 0 ? read_u32(block + BLOCK_RECORD_DATA) : 0);
            guest_push32(point);
            if (call_direct(f, 0x43CB6F, empty_trigger_hook)) return;
            g.esp += 8;
            g.eax = 1;
        }
    }
    leave_frame(g);
    lifted_return(f);
}
LIFTED_FUNCTION(0x43CA8E, sub_0043CA8E);
