// Random placement between the spawn bounds: the field fill, the respawn of
// one record or of the live list's first records, and the unused pair draw.
#include "game/crt/crt.h"
#include "game/world/world.h"

namespace {

static UnitState unit;

// The seven drawn fields in draw order.
inline constexpr uint32_t DRAWN[7] = {PARTICLE_X,  PARTICLE_Y,  PARTICLE_Z,       PARTICLE_VX,
                                      PARTICLE_VY, PARTICLE_VZ, PARTICLE_STRENGTH};
// The frame of a drawing routine: the seven scale factors (f64).
inline constexpr uint32_t LOCAL_SCALES = 0;
inline constexpr uint32_t DRAW_FRAME = 56;
inline constexpr uint32_t DRAW_SAVES = SAVE_EBX | SAVE_ECX | SAVE_EDX | SAVE_ESI | SAVE_EDI;
// More passes than this only overwrite the last record again.
inline constexpr int32_t MAX_FILL_PASSES = 65536;

// Where a routine's seven rand calls and seven chops return: the first rand
// call returns to `first`, each field's code is `stride` bytes long and its
// chop returns `chop` bytes after its rand call.
struct DrawSites {
    uint32_t first, stride, chop;
};
inline constexpr DrawSites FILL_SITES{0x43BE52, 0x26, 0x11};
inline constexpr DrawSites RESPAWN_LIVE_SITES{0x43C078, 0x26, 0x11};
inline constexpr DrawSites RESPAWN_SITES{0x43C817, 0x26, 0x11};

// scale_f = double(i32(max.f - min.f)) / divisor, kept in the frame.
void store_scales(GuestContext& g, uint32_t divisor) {
    for (uint32_t k = 0; k < 7; ++k) {
        const uint32_t span = read_u32(PARTICLE_MAX + DRAWN[k]) - read_u32(PARTICLE_MIN + DRAWN[k]);
        write_f64(g.esp + LOCAL_SCALES + 8 * k, static_cast<double>(static_cast<int32_t>(span)) / read_f64(divisor));
    }
}

// Draws the seven fields of the record in esi: min.f + trunc(rand() x scale_f).
// True: unwound.
[[nodiscard]] bool draw_record(LiftedFrame& f, GuestContext& g, const DrawSites& s) {
    for (uint32_t k = 0; k < 7; ++k) {
        const uint32_t at = s.first + s.stride * k;
        if (call_direct(f, ReturnVa::at(at), crt_rand)) return true;
        fpu_load(static_cast<double>(static_cast<int32_t>(g.eax)) * read_f64(g.esp + LOCAL_SCALES + 8 * k));
        if (call_direct(f, ReturnVa::at(at + s.chop), float_to_int_chop)) return true;
        const int32_t step = fistp32(unit, at + s.chop);
        write_u32(g.esi + DRAWN[k], read_u32(PARTICLE_MIN + DRAWN[k]) + static_cast<uint32_t>(step));
    }
    return false;
}

}  // namespace

// 0x43BD7D fill_particle_field: a fresh list from pool record 0 (its links
// cleared). Each pass draws the current record's seven fields and inserts a
// record behind it, moving on to that record when one was had; so the record
// of the last insertion stays undrawn, and with the stack empty the same
// record is drawn again. The passes are particle_spawn_count (signed), at
// most 65536: a location's count is not bounded. Keeps every register but
// eax.
void sub_0043BD7D() {
    LiftedFrame f = lifted_enter(0x43BD7D);
    GuestContext& g = guest();
    if (stack_check(f, DRAW_FRAME)) return;
    guest_push_registers(DRAW_SAVES);
    g.esp -= DRAW_FRAME;
    store_scales(g, PARTICLE_FILL_DIVISOR);
    g.esi = particle_pool.get();
    write_u32(g.esi + PARTICLE_PREV, 0);
    write_u32(g.esi + PARTICLE_NEXT, 0);
    for (g.edi = 0; static_cast<int32_t>(g.edi) < static_cast<int32_t>(particle_spawn_count.get()) &&
                    static_cast<int32_t>(g.edi) < MAX_FILL_PASSES;
         ++g.edi) {
        if (draw_record(f, g, FILL_SITES)) return;
        g.eax = g.esi;
        if (call_direct(f, 0x43BF7E, insert_particle_after)) return;
        if (g.eax != 0) g.esi = read_u32(g.esi + PARTICLE_NEXT);
    }
    g.esp += DRAW_FRAME;
    guest_pop_registers(DRAW_SAVES);
    lifted_return(f);
}
LIFTED_FUNCTION(0x43BD7D, sub_0043BD7D);

// 0x43BFA6 respawn_live_particles: draws the first particle_spawn_count
// records of the live list anew from the head, stopping at the list's end;
// links and visibility stay. Keeps every register but eax.
void sub_0043BFA6() {
    LiftedFrame f = lifted_enter(0x43BFA6);
    GuestContext& g = guest();
    if (stack_check(f, DRAW_FRAME)) return;
    guest_push_registers(DRAW_SAVES);
    g.esp -= DRAW_FRAME;
    store_scales(g, PARTICLE_RESPAWN_LIVE_DIVISOR);
    g.esi = particle_head.get();
    for (g.edi = 0; static_cast<int32_t>(g.edi) < static_cast<int32_t>(particle_spawn_count.get()) && g.esi != 0;
         ++g.edi) {
        if (draw_record(f, g, RESPAWN_LIVE_SITES)) return;
        g.esi = read_u32(g.esi + PARTICLE_NEXT);
    }
    g.esp += DRAW_FRAME;
    guest_pop_registers(DRAW_SAVES);
    lifted_return(f);
}
LIFTED_FUNCTION(0x43BFA6, sub_0043BFA6);

// 0x43C746 respawn_particle: eax = a record; draws its seven fields anew
// between the spawn bounds. Keeps every register but eax.
void sub_0043C746() {
    LiftedFrame f = lifted_enter(0x43C746);
    GuestContext& g = guest();
    if (stack_check(f, DRAW_FRAME)) return;
    guest_push_registers(DRAW_SAVES);
    g.esp -= DRAW_FRAME;
    g.esi = g.eax;
    store_scales(g, PARTICLE_RESPAWN_DIVISOR);
    if (draw_record(f, g, RESPAWN_SITES)) return;
    g.esp += DRAW_FRAME;
    guest_pop_registers(DRAW_SAVES);
    lifted_return(f);
}
LIFTED_FUNCTION(0x43C746, sub_0043C746);

// 0x43B64E random_pair_64: eax = two i32; each = (rand() x 64) / 0x7FFF,
// unsigned, so 0..64. Keeps every register but eax.
void sub_0043B64E() {
    LiftedFrame f = lifted_enter(0x43B64E);
    GuestContext& g = guest();
    if (stack_check(f, 8)) return;
    guest_push_registers(SAVE_EBX);
    g.ebx = g.eax;
    for (uint32_t k = 0; k < 2; ++k) {
        if (call_direct(f, ReturnVa::at(0x43B66A + 0x17 * k), crt_rand)) return;
        write_u32(g.ebx + 4 * k, divide_u64_by_u32(0, g.eax * 64u, 0x7FFF).quotient);
    }
    guest_pop_registers(SAVE_EBX);
    lifted_return(f);
}
LIFTED_FUNCTION(0x43B64E, sub_0043B64E);
