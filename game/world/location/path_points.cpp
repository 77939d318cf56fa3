// Collected path points (the particle field's box hops among them; one in
// reach feeds an object's second gauge) and path models (pick-ups that the
// driven object collects into its energy).
#include <bit>

#include "game/app/app_globals.h"
#include "game/crt/x87.h"
#include "game/draw2d/draw2d.h"
#include "game/engine3d/engine3d.h"
#include "game/world/groups/group_behaviour.h"
#include "game/world/particles/particles.h"
#include "game/world/world.h"

namespace {

UnitState unit;

constexpr uint32_t RAND_DIVISOR = 0x7FFF;
constexpr uint32_t POINT_RAISE = 100;

double f32_at(uint32_t va) { return static_cast<double>(read_f32(va)); }

// The first entry in use of the kind, or 0.
uint32_t first_entry(int32_t kind) {
    for (uint32_t e = 0; e < REGION_COUNT; ++e) {
        const uint32_t r = current_project.get() + PROJECT_REGIONS + (e << 8);
        if ((read_u8(r + REGION_IN_USE) & 1) != 0 && read_i32(r + REGION_TYPE) == kind) return r;
    }
    return 0;
}

// A damaged record's last point above 16 would write past the 16 records:
// at most 16.
uint32_t point_bound(uint32_t entry) {
    const int32_t last = read_i32(entry + REGION_LAST_POINT);
    return last <= 0 ? 0 : last > static_cast<int32_t>(REGION_MAX_POINTS) ? REGION_MAX_POINTS
                                                                           : static_cast<uint32_t>(last);
}

// The f32 squared distance from the object's position (each coordinate
// rounded to f32) to the f32 point at va, as its bit pattern.
int32_t distance_bits(uint32_t object, uint32_t va) {
    const double p[3] = {f32_at(va), f32_at(va + 4), f32_at(va + 8)};
    float d[3];
    for (uint32_t k = 0; k < 3; ++k)
        d[k] = static_cast<float>(static_cast<double>(static_cast<float>(read_f64(object + 8 * k))) - p[k]);
    const double sum = (static_cast<double>(d[1]) * d[1] + static_cast<double>(d[0]) * d[0]) +
                       static_cast<double>(d[2]) * d[2];
    return std::bit_cast<int32_t>(static_cast<float>(sum));
}

}  // namespace

// 0x4191AA collect_path_points: deactivates the 16 records, then copies the
// points but the last of the first collectable-points entry in use (at most
// 16), 100 above, each with the entry's param as its value. eax not kept.
void sub_004191AA() {
    LiftedFrame f = lifted_enter(0x4191AA);
    if (stack_check(f, 0x30)) return;
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.ebp = g.esp;
    g.esp -= 0x14;
    for (uint32_t i = 0; i < PATH_POINT_COUNT; ++i) write_u32(PATH_POINTS + PATH_POINT_SIZE * i + POINT_FLAGS, 0);
    g.esi = first_entry(REGION_KIND_PATH_POINTS);
    if (g.esi != 0) {
        const uint32_t n = point_bound(g.esi);
        for (uint32_t k = 0; k < n; ++k) {
            const uint32_t point = g.esi + REGION_POINTS + REGION_POINT_SIZE * k;
            const uint32_t rec = PATH_POINTS + PATH_POINT_SIZE * k;
            write_f32(rec, static_cast<float>(read_i32(point)));
            write_f32(rec + 4, static_cast<float>(static_cast<int32_t>(read_u32(point + 4) + POINT_RAISE)));
            write_f32(rec + 8, static_cast<float>(read_i32(point + 8)));
            write_u32(rec + POINT_FLAGS, 1);
            write_f32(rec + POINT_VALUE, static_cast<float>(read_i32(g.esi + REGION_PARAM)));
        }
    }
    g.esp = g.ebp;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x4191AA, sub_004191AA);

// 0x4192C4 pick_random_path_point: eax = object. Draws one of the 16 slots
// ((rand << 4) / 32767) and, when it holds an active point, moves the
// particle field's box there; then the first active point within 200 units
// adds its value to the object's second gauge. rand's 32767 gives slot 16,
// past the table: that draw leaves the box where it is. eax not kept.
void sub_004192C4() {
    LiftedFrame f = lifted_enter(0x4192C4);
    if (stack_check(f, 0x44)) return;
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.ebp = g.esp;
    g.esp -= 0x28;
    g.edi = g.eax;  // object
    if (call_direct(f, 0x4192F5, crt_rand)) return;
    {
        const Division slot = divide_u64_by_u32(0, g.eax << 4, RAND_DIVISOR);
        g.edx = slot.remainder;
        g.esi = PATH_POINTS + PATH_POINT_SIZE * slot.quotient;
        if (slot.quotient < PATH_POINT_COUNT && (read_u8(g.esi + POINT_FLAGS) & 1) != 0) {
            const double s = f32_at(PATH_BOX_SCALE), a = f32_at(PATH_BOX_OFFSET_A), b = f32_at(PATH_BOX_OFFSET_B);
            static constexpr ReturnVa CHOPS[6] = {ReturnVa::at(0x41934A), ReturnVa::at(0x41936A),
                                                  ReturnVa::at(0x41938A), ReturnVa::at(0x4193AA),
                                                  ReturnVa::at(0x4193CA), ReturnVa::at(0x4193EA)};
            const uint32_t dest[6] = {PARTICLE_MIN, PARTICLE_MIN + 4, PARTICLE_MIN + 8,
                                      PARTICLE_MAX, PARTICLE_MAX + 4, PARTICLE_MAX + 8};
            // Both corners share the low corner's y offset.
            const double offset[6] = {a, a, a, b, a, b};
            for (uint32_t k = 0; k < 6; ++k)
                if (x87::store_chopped(f, CHOPS[k], unit, f32_at(g.esi + 4 * (k % 3)) * s + offset[k], dest[k]))
                    return;
        }
    }
    for (g.ebx = 0; g.ebx < PATH_POINT_COUNT; ++g.ebx) {
        g.esi = PATH_POINTS + PATH_POINT_SIZE * g.ebx;
        if ((read_u8(g.esi + POINT_FLAGS) & 1) == 0) continue;
        if (distance_bits(g.edi, g.esi) >= REACH_SQUARED) continue;
        write_f32(g.edi + OBJ_SECOND_GAUGE,
                  static_cast<float>(f32_at(g.esi + POINT_VALUE) + f32_at(g.edi + OBJ_SECOND_GAUGE)));
        break;
    }
    g.esp = g.ebp;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x4192C4, sub_004192C4);

// 0x41947D load_path_models: clears the 16 records and, with a path-models
// entry in use, loads the model (a failure ends the game with 999) and
// places a shown clone on each point but the last (at most 16), 100 above,
// each with the entry's param as its value. eax not kept.
void sub_0041947D() {
    LiftedFrame f = lifted_enter(0x41947D);
    if (stack_check(f, 0x3C)) return;
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.ebp = g.esp;
    g.esp -= 0x20;
    const uint32_t vec = g.ebp - 0x0C;
    for (uint32_t i = 0; i < PATH_MODEL_COUNT; ++i) write_u32(PATH_MODELS + PATH_MODEL_SIZE * i + MODEL_FLAGS, 0);
    g.esi = first_entry(REGION_KIND_PATH_MODELS);
    if (g.esi == 0) goto done;
    g.eax = PATH_MODEL_NAME;
    if (call_direct(f, 0x419501, load_file_by_name)) return;
    path_model_file.set(g.eax);
    if (g.eax == 0xFFFFFFFFu) {
        g.eax = MODEL_MISSING_MESSAGE;
        if (call_direct(f, 0x419516, fatal_error_999)) return;
        goto done;  // the exit came back (a test's fake)
    }
    for (g.ebx = 0; g.ebx < point_bound(g.esi); ++g.ebx) {
        g.edi = PATH_MODELS + PATH_MODEL_SIZE * g.ebx;
        g.eax = path_model_file.get();
        if (call_direct(f, 0x419541, clone_model)) return;
        write_u32(g.edi + MODEL_NODE, g.eax);
        g.edx = 0;
        if (call_direct(f, 0x419550, node_attach)) return;
        const uint32_t point = g.esi + REGION_POINTS + REGION_POINT_SIZE * g.ebx;
        write_f32(g.edi + MODEL_POSITION, static_cast<float>(read_i32(point)));
        if (x87::store_chopped(f, 0x419571, unit, f32_at(g.edi + MODEL_POSITION), vec)) return;
        write_f32(g.edi + MODEL_POSITION + 4,
                  static_cast<float>(static_cast<int32_t>(
                      read_u32(g.esi + REGION_POINTS + REGION_POINT_SIZE * g.ebx + 4) + POINT_RAISE)));
        if (x87::store_chopped(f, 0x419597, unit, f32_at(g.edi + MODEL_POSITION + 4), vec + 4)) return;
        write_f32(g.edi + MODEL_POSITION + 8,
                  static_cast<float>(read_i32(g.esi + REGION_POINTS + REGION_POINT_SIZE * g.ebx + 8)));
        if (x87::store_chopped(f, 0x4195B8, unit, f32_at(g.edi + MODEL_POSITION + 8), vec + 8)) return;
        g.eax = read_u32(g.edi + MODEL_NODE);
        g.edx = vec;
        if (call_direct(f, 0x4195C9, node_set_position)) return;
        write_u32(g.edi + MODEL_FLAGS, PATH_PLACED);
        write_f32(g.edi + MODEL_VALUE, static_cast<float>(read_i32(g.esi + REGION_PARAM)));
    }
done:
    g.esp = g.ebp;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x41947D, sub_0041947D);

// 0x419623 update_path_model_visibility: eax = object. The first placed
// model within 200 units is hidden, its value added to the object's energy
// and the record marked collected; at most one per call. eax not kept.
void sub_00419623() {
    LiftedFrame f = lifted_enter(0x419623);
    if (stack_check(f, 0x44)) return;
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.ebp = g.esp;
    g.esp -= 0x28;
    g.edi = g.eax;
    for (g.ebx = 0; g.ebx < PATH_MODEL_COUNT; ++g.ebx) {
        g.esi = PATH_MODELS + PATH_MODEL_SIZE * g.ebx;
        if ((read_u8(g.esi + MODEL_FLAGS) & PATH_PLACED) == 0) continue;
        if (distance_bits(g.edi, g.esi + MODEL_POSITION) >= REACH_SQUARED) continue;
        g.eax = read_u32(g.esi + MODEL_NODE);
        if (call_direct(f, 0x4196D8, node_hide)) return;
        write_f32(g.edi + OBJ_ENERGY, static_cast<float>(f32_at(g.esi + MODEL_VALUE) + f32_at(g.edi + OBJ_ENERGY)));
        write_u8(g.esi + MODEL_FLAGS, (read_u8(g.esi + MODEL_FLAGS) & ~PATH_PLACED) | PATH_COLLECTED);
        break;
    }
    g.esp = g.ebp;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x419623, sub_00419623);
