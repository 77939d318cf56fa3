// The Q15 vector primitives: copy, add, subtract, negate, cross and dot
// products, length, normalisation and linear interpolation. Products are not
// rescaled and every sum wraps in 32 bits.
#include <utility>

#include "game/engine3d/engine3d.h"
#include "game/engine3d/maths/vector_calls.h"

namespace {

UnitState unit;


inline constexpr uint32_t X = 0, Y = 4, Z = 8;

}  // namespace

// 0x45BB84 vector_copy: eax destination, edx source; x, y, z in turn, each
// read just before it is written. edx = z; all others kept.
void sub_0045BB84() {
    LiftedFrame f = lifted_enter(0x45BB84);
    vector_copy_from(f, guest());
}
LIFTED_FUNCTION(0x45BB84, sub_0045BB84);

// 0x45B968 vector_add: out (ebx) = a (eax) + b (edx). eax = a + 12,
// ebx = out + 12, edx = the z result.
void sub_0045B968() {
    LiftedFrame f = lifted_enter(0x45B968);
    vector_add_or_sub_from<false>(f, guest());
}
LIFTED_FUNCTION(0x45B968, sub_0045B968);

// 0x45B98C vector_sub: out (ebx) = a (eax) - b (edx); registers as vector_add.
void sub_0045B98C() {
    LiftedFrame f = lifted_enter(0x45B98C);
    vector_add_or_sub_from<true>(f, guest());
}
LIFTED_FUNCTION(0x45B98C, sub_0045B98C);

// 0x45B9B0 vector_negate: out (edx) = -a (eax). eax = a + 12, edx = out + 12.
void sub_0045B9B0() {
    LiftedFrame f = lifted_enter(0x45B9B0);
    GuestContext& g = guest();
    guest_push_registers(SAVE_ECX | SAVE_ESI);
    g.esi = g.eax + VEC3_SIZE;
    do {
        g.ecx = 0u - read_u32(g.eax);
        write_u32(g.edx, g.ecx);
        g.eax += 4;
        g.edx += 4;
    } while (g.eax != g.esi);
    f.cmp(g.eax, g.esi);
    guest_pop_registers(SAVE_ECX | SAVE_ESI);
    lifted_return(f);
}
LIFTED_FUNCTION(0x45B9B0, sub_0045B9B0);

// 0x45B9CC vector_cross: out (ebx) = a (eax) x b (edx), unscaled, each
// component from memory as it stands after the previous store: an out over
// a or b feeds the new components into the later ones. eax = a.y x b.x.
void sub_0045B9CC() {
    LiftedFrame f = lifted_enter(0x45B9CC);
    GuestContext& g = guest();
    guest_push_registers(SAVE_ECX | SAVE_ESI);
    g.esi = g.eax;
    g.ecx = read_u32(g.esi + Y) * read_u32(g.edx + Z);
    g.eax = read_u32(g.esi + Z) * read_u32(g.edx + Y);
    write_u32(g.ebx + X, g.ecx - g.eax);
    g.ecx = read_u32(g.esi + Z) * read_u32(g.edx + X);
    g.eax = read_u32(g.esi + X) * read_u32(g.edx + Z);
    write_u32(g.ebx + Y, g.ecx - g.eax);
    g.ecx = read_u32(g.esi + X) * read_u32(g.edx + Y);
    g.eax = read_u32(g.esi + Y) * read_u32(g.edx + X);
    write_u32(g.ebx + Z, f.sub(g.ecx, g.eax));
    guest_pop_registers(SAVE_ECX | SAVE_ESI);
    lifted_return(f);
}
LIFTED_FUNCTION(0x45B9CC, sub_0045B9CC);

// 0x45BA10 vector_dot: eax = (a.x b.x + a.y b.y) + a.z b.z, unscaled.
void sub_0045BA10() {
    LiftedFrame f = lifted_enter(0x45BA10);
    GuestContext& g = guest();
    guest_push_registers(SAVE_ECX | SAVE_ESI);
    g.esi = g.eax;
    g.eax = read_u32(g.esi + X) * read_u32(g.edx + X);
    g.ecx = read_u32(g.esi + Y) * read_u32(g.edx + Y);
    const uint32_t zz = read_u32(g.esi + Z) * read_u32(g.edx + Z);
    g.eax = f.add(g.eax + g.ecx, zz);
    guest_pop_registers(SAVE_ECX | SAVE_ESI);
    lifted_return(f);
}
LIFTED_FUNCTION(0x45BA10, sub_0045BA10);

// 0x45BA38 vector_length: eax = chop(sqrt(S)), S = (x x + y y) + z z read as
// signed: the floor of the root for S up to 2^31 - 1, 0x80000000 (with the
// warning) when S wraps negative.
void sub_0045BA38() {
    LiftedFrame f = lifted_enter(0x45BA38);
    GuestContext& g = guest();
    guest_push_registers(SAVE_ECX | SAVE_EDX);
    g.esp -= 4;
    g.ecx = read_u32(g.eax + X) * read_u32(g.eax + X);
    g.edx = read_u32(g.eax + Y) * read_u32(g.eax + Y);
    g.ecx += g.edx;
    g.edx = read_u32(g.eax + Z) * read_u32(g.eax + Z);
    g.ecx = f.add(g.ecx, g.edx);
    write_u32(g.esp, g.ecx);
    fpu_load(std::sqrt(static_cast<double>(read_i32(g.esp))));
    if (call_direct(f, 0x45BA61, float_to_int_chop)) return;
    write_i32(g.esp, fistp32(unit, 0x45BA61));
    g.eax = read_u32(g.esp);
    g.esp += 4;
    guest_pop_registers(SAVE_ECX | SAVE_EDX);
    lifted_return(f);
}
LIFTED_FUNCTION(0x45BA38, sub_0045BA38);

// 0x45BA70 vector_normalize: out (edx) = chop((v << 15) x (1 / L)), L the
// root of the sum of the three powers (y first) of normalize_exponent. The
// reciprocal is rounded before the product, so (49, 0, 0) gives 32767; the
// shift wraps, so 65536 gives -32768. eax = v.z << 15.
void sub_0045BA70() {
    LiftedFrame f = lifted_enter(0x45BA70);
    GuestContext& g = guest();
    guest_push_registers(SAVE_ECX);
    g.esp -= 8;
    g.ecx = g.eax;
    const double e = normalize_exponent.get();
    fpu_load(e);
    fpu_load(e);
    fpu_load(e);
    fpu_load(static_cast<double>(read_i32(g.ecx + Y)));  // [y, E, E, E]
    if (call_direct(f, 0x45BA8C, crt_pow_fpu)) return;  // [Py, E, E]
    std::swap(g.fpu_stack[0], g.fpu_stack[1]);
    fpu_load(static_cast<double>(read_i32(g.ecx + X)));  // [x, E, Py, E]
    if (call_direct(f, 0x45BA97, crt_pow_fpu)) return;  // [Px, Py, E]
    g.fpu_stack[1] = g.fpu_stack[1] + g.fpu_stack[0];
    fpu_unload();
    std::swap(g.fpu_stack[0], g.fpu_stack[1]);
    fpu_load(static_cast<double>(read_i32(g.ecx + Z)));  // [z, E, Py + Px]
    if (call_direct(f, 0x45BAA1, crt_pow_fpu)) return;  // [Pz, Py + Px]
    g.fpu_stack[1] = g.fpu_stack[1] + g.fpu_stack[0];
    fpu_unload();
    g.fpu_stack[0] = 1.0 / std::sqrt(g.fpu_stack[0]);  // [R]

    static constexpr struct {
        uint32_t offset;
        ReturnVa site;
    } components[] = {{X, 0x45BAC1}, {Y, 0x45BAD8}, {Z, 0x45BAF0}};
    for (const auto& c : components) {
        g.eax = read_u32(g.ecx + c.offset) << 15;
        write_u32(g.esp, g.eax);
        fpu_load(static_cast<double>(read_i32(g.esp)) * g.fpu_stack[0]);
        if (call_direct(f, c.site, float_to_int_chop)) return;
        write_i32(g.edx + c.offset, fistp32(unit, c.site.va));
    }
    fpu_unload();
    g.esp += 8;
    guest_pop_registers(SAVE_ECX);
    lifted_return(f);
}
LIFTED_FUNCTION(0x45BA70, sub_0045BA70);

// 0x45BAF8 vector_lerp: out (eax) = (a (edx) x (256 - t) + b (ebx) x t) >> 8,
// t in ecx, component by component, each read before it is written.
// ecx = the z result.
void sub_0045BAF8() {
    LiftedFrame f = lifted_enter(0x45BAF8);
    GuestContext& g = guest();
    guest_push_registers(SAVE_ESI | SAVE_EDI);
    guest_push32(g.ecx);  // t
    g.esi = 256u - g.ecx;
    for (uint32_t offset = X; offset <= Z; offset += 4) {
        g.ecx = read_u32(g.edx + offset) * g.esi;
        g.edi = read_u32(g.ebx + offset) * read_u32(g.esp);
        g.ecx = static_cast<uint32_t>(static_cast<int32_t>(g.ecx + g.edi) >> 8);
        write_u32(g.eax + offset, g.ecx);
    }
    g.esp += 4;
    guest_pop_registers(SAVE_ESI | SAVE_EDI);
    lifted_return(f);
}
LIFTED_FUNCTION(0x45BAF8, sub_0045BAF8);
