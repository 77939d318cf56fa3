/*
 * Puts recorders in front of six prox routines: each logs a call and then runs the real routine,
 * so a test can check which call sites were reached and with what. The log is one static vector,
 * shared by all PairSpies and emptied when one is constructed.
 */
#include "game/proximity/tests/pair_spies.h"

#include "runtime/cpu/guest_context.h"
#include "runtime/memory/guest_memory.h"

namespace {

template <void (*Real)()>
void spy() {
    const GuestContext& g = guest();
    // Read before Real runs: at entry esp points at the return address, with the stack arguments
    // right above it.
    spied_calls().push_back({Real, read_u32(g.esp), g.eax, g.edx, g.ebx, g.ecx, read_u32(g.esp + 4),
                             read_u32(g.esp + 8)});
    Real();
}

}  // namespace

std::vector<SpiedCall>& spied_calls() {
    static std::vector<SpiedCall> calls;
    return calls;
}

PairSpies::PairSpies()
    : test_(prox_feature_neighbour_test, &spy<sub_00462620>),
      check_(prox_feature_neighbour_check, &spy<sub_004626E8>),
      line_(prox_geom_nearest_on_line, &spy<sub_004616AC>),
      plane_(prox_geom_nearest_on_plane, &spy<sub_004617E4>),
      crossing_(prox_geom_line_plane_point, &spy<sub_004618B0>),
      segments_(prox_geom_segment_pair, &spy<sub_004619BC>) {
    spied_calls().clear();
}

std::vector<uint32_t> PairSpies::sites() const {
    std::vector<uint32_t> out;
    for (const SpiedCall& c : spied_calls()) out.push_back(c.return_va);
    return out;
}

size_t PairSpies::count(LiftedFn callee) const {
    size_t n = 0;
    for (const SpiedCall& c : spied_calls()) n += c.callee == callee;
    return n;
}
