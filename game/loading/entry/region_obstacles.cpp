// The obstacle records of a location: two uniform-field records from the
// Project's field vector, then a box-field record for each segment of the
// path points of every type-1 region entry, at location entry or when a
// rule adds the entry.
#include <cmath>

#include "game/app/app_globals.h"
#include "game/crt/crt.h"
#include "game/draw2d/draw2d.h"
#include "game/loading/entry/entry.h"
#include "game/world/world.h"

namespace {

constexpr uint32_t PROJECT_FIELD = 0x100;  // 3 x i32; 0 = the axis's default
constexpr double DEFAULT_FIELD_Y = 9.81;
constexpr int32_t FIELD_REGION_TYPE = 1;
constexpr uint32_t REGION_COUNT_IN_PROJECT = 12;
constexpr uint32_t MAX_POINTS = 16;
constexpr uint8_t KIND_UNIFORM = 0, KIND_BOX = 1, KIND_DRIFT = 3;
// The local record lies right below ebp.
constexpr uint32_t RECORD_LOCAL = 0x60;

bool field_region(uint32_t entry) {
    return (read_u8(entry + REGION_IN_USE) & 1) != 0 && read_i32(entry + REGION_TYPE) == FIELD_REGION_TYPE;
}

// The field vector into the local record: each axis the Project's value
// where it is not 0, y negated.
void field_vector(uint32_t record) {
    const uint32_t p = current_project.get();
    double x = 0.0, y = DEFAULT_FIELD_Y, z = 0.0;
    if (read_i32(p + PROJECT_FIELD) != 0) x = x87::int_at(p + PROJECT_FIELD);
    if (read_i32(p + PROJECT_FIELD + 4) != 0) y = -x87::int_at(p + PROJECT_FIELD + 4);
    if (read_i32(p + PROJECT_FIELD + 8) != 0) z = x87::int_at(p + PROJECT_FIELD + 8);
    write_f64(record + OBSTACLE_VECTOR, x);
    write_f64(record + OBSTACLE_VECTOR + 8, y);
    write_f64(record + OBSTACLE_VECTOR + 16, z);
}

struct Sites {
    ReturnVa sqrt, add;
};

// One box record per segment (j, j + 1) with j + 1 < N, N the entry's
// +0xE4 (the entry in esi, j in ebx); each add's answer goes into +0xF8. A
// damaged N above 16 is taken as 16, the points the entry holds.
bool segment_records(LiftedFrame& f, GuestContext& g, uint32_t lower, uint32_t upper, const Sites& at) {
    for (g.ebx = 0;; ++g.ebx) {
        int32_t n = read_i32(g.esi + REGION_LAST_POINT);
        if (n > static_cast<int32_t>(MAX_POINTS)) n = MAX_POINTS;
        if (static_cast<int32_t>(g.ebx) >= n) break;
        const uint32_t k = g.ebx + 1;
        if (static_cast<int32_t>(k) >= n) continue;
        const uint32_t record = g.ebp - RECORD_LOCAL;
        const uint32_t pj = g.esi + REGION_POINTS + REGION_POINT_SIZE * g.ebx;
        const uint32_t pk = g.esi + REGION_POINTS + REGION_POINT_SIZE * k;
        write_u8(record + OBSTACLE_KIND, KIND_BOX);
        double d[3];
        for (uint32_t c = 0; c < 3; ++c) d[c] = x87::as_double(read_u32(pk + 4 * c) - read_u32(pj + 4 * c));
        g.esp -= 8;
        write_f64(g.esp, (d[0] * d[0] + d[1] * d[1]) + d[2] * d[2]);
        if (call_direct(f, at.sqrt, crt_sqrt)) return true;
        const double length = fpu_unload();
        const double r = x87::narrow(1.0 / length);
        const double s = x87::int_at(g.esi + REGION_PARAM);
        const double lo = read_f64(lower), hi = read_f64(upper);
        for (uint32_t c = 0; c < 3; ++c) {
            const double v = (r * d[c]) * s;
            const double p = x87::int_at(pj + 4 * c);
            write_f64(record + OBSTACLE_VECTOR + 8 * c, v);
            write_f64(record + OBSTACLE_BOX_MIN + 8 * c, (p - std::fabs(v)) + lo);
            write_f64(record + OBSTACLE_BOX_MAX + 8 * c, (std::fabs(v) + p) + hi);
        }
        g.eax = record;
        if (call_direct(f, at.add, add_obstacle)) return true;
        write_u32(g.esi + REGION_OBSTACLE_INDEX, g.eax);
    }
    return false;
}

}  // namespace

// 0x41EE09 build_region_obstacles: empties the obstacle table, adds the
// kind 0 and kind 3 records of the field vector, then the segment records
// of every type-1 entry in use that no active rule adds itself, each
// entry's +0xF8 naming its last record (-1 when refused). eax not kept.
void sub_0041EE09() {
    LiftedFrame f = lifted_enter(0x41EE09);
    if (stack_check(f, RECORD_LOCAL + 24)) return;
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.ebp = g.esp;
    g.esp -= RECORD_LOCAL;
    if (call_direct(f, 0x41EE26, clear_obstacles)) return;
    write_u8(g.ebp - RECORD_LOCAL + OBSTACLE_KIND, KIND_UNIFORM);
    field_vector(g.ebp - RECORD_LOCAL);
    g.eax = g.ebp - RECORD_LOCAL;
    if (call_direct(f, 0x41EED5, add_obstacle)) return;
    write_u8(g.ebp - RECORD_LOCAL + OBSTACLE_KIND, KIND_DRIFT);
    field_vector(g.ebp - RECORD_LOCAL);
    g.eax = g.ebp - RECORD_LOCAL;
    if (call_direct(f, 0x41EF7F, add_obstacle)) return;
    for (g.edi = 0; static_cast<int32_t>(g.edi) < static_cast<int32_t>(REGION_COUNT_IN_PROJECT); ++g.edi) {
        g.esi = current_project.get() + PROJECT_REGIONS + PROJECT_REGION_SIZE * g.edi;
        if (!field_region(g.esi)) continue;
        g.eax = g.esi;
        if (call_direct(f, 0x41EFC4, region_unclaimed_by_rules)) return;
        if (g.eax == 0) continue;
        if (segment_records(f, g, REGION_MARGIN_LOWER, REGION_MARGIN_UPPER, {0x41F0A3, 0x41F1F9})) return;
    }
    g.esp = g.ebp;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x41EE09, sub_0041EE09);

// 0x41F226 add_rule_obstacle: eax = a region entry; a type-1 entry in use
// appends its segment records with the rule margins. Each add's answer
// goes into the entry's +0xF8, as in the region pass, so that the rule that
// removes the entry's records later finds them; an entry that adds nothing
// keeps its +0xF8. eax not kept.
void sub_0041F226() {
    LiftedFrame f = lifted_enter(0x41F226);
    if (stack_check(f, RECORD_LOCAL + 24)) return;
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.ebp = g.esp;
    g.esp -= RECORD_LOCAL;
    g.esi = g.eax;
    if (field_region(g.esi))
        if (segment_records(f, g, RULE_MARGIN_LOWER, RULE_MARGIN_UPPER, {0x41F2D9, 0x41F40F})) return;
    g.esp = g.ebp;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x41F226, sub_0041F226);
