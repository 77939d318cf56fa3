// The point of a segment nearest to a third point: the truncated foot of the
// perpendicular, replaced by an end when it lies beyond that end.
#include "game/collision/collision.h"
#include "game/crt/x87.h"

using namespace x87;

namespace {
static UnitState unit;

// The frame above esp: the end tests' difference vector, then float32 slots.
enum : uint32_t {
    DIFFERENCE = 0x00, FX = 0x0C, FY = 0x10, FZ = 0x14, XX = 0x18, SUM_XY = 0x1C,
    LENGTH = 0x20, INVERSE = 0x24,
};
inline constexpr uint32_t FRAME = 0x40;

// The x87 compare of 0.0 with the end test's t, through fnstsw ax and sahf.
void compare_zero_with(LiftedFrame& f, double t) {
    fnstsw_ax(x87_order(0.0, t));
    sahf(f);
}

// t = w.y fy + w.x fx + w.z fz for the difference vector w.
double end_test_product(uint32_t frame) {
    double t = int_at(frame + DIFFERENCE + 4) * read_f32(frame + FY);
    t = t + int_at(frame + DIFFERENCE) * read_f32(frame + FX);
    return t + int_at(frame + DIFFERENCE + 8) * read_f32(frame + FZ);
}
}  // namespace

// 0x45E260 closest_point_on_segment: eax = Q, edx = A, ebx = B, ecx = out;
// out = the point of segment AB nearest to Q. The end tests judge the
// truncated foot: beyond A (0.0 < t, or unordered) gives A, beyond B
// (0.0 > t) gives B. eax = out after a replacement; ecx, esi, edi, ebp kept.
// The calls to vector_sub and vector_copy return at addresses chosen in the
// function's tail.
void sub_0045E260() {
    LiftedFrame f = lifted_enter(0x45E260);
    GuestContext& g = guest();
    guest_push_registers(SAVE_ESI | SAVE_EDI | SAVE_EBP);
    g.esp -= FRAME;
    const uint32_t frame = g.esp;
    g.esi = g.eax;  // Q
    g.edi = g.edx;  // A
    g.ebp = g.ebx;  // B
    write_f32(frame + FX, static_cast<float>(as_double(read_u32(g.edi) - read_u32(g.ebp))));
    write_f32(frame + FY, static_cast<float>(as_double(read_u32(g.edi + 4) - read_u32(g.ebp + 4))));
    write_f32(frame + FZ, static_cast<float>(as_double(read_u32(g.edi + 8) - read_u32(g.ebp + 8))));
    auto slot = [&](uint32_t s) { return static_cast<double>(read_f32(frame + s)); };
    write_f32(frame + XX, static_cast<float>(slot(FX) * slot(FX)));
    // Kept on the x87 stack: ST4 yy, ST3 zz, ST2 xy, ST1 xz, ST0 yz.
    fpu_load(slot(FY) * slot(FY));
    fpu_load(slot(FZ) * slot(FZ));
    fpu_load(slot(FX) * slot(FY));
    fpu_load(slot(FX) * slot(FZ));
    fpu_load(slot(FY) * slot(FZ));
    const double s = slot(XX) + fpu_st(4);
    write_f32(frame + SUM_XY, static_cast<float>(s));
    write_f32(frame + LENGTH, static_cast<float>(s + fpu_st(3)));
    write_f32(frame + INVERSE, static_cast<float>(1.0 / slot(LENGTH)));

    double a = (fpu_st(4) + fpu_st(3)) * int_at(g.edi);
    a = a - int_at(g.edi + 4) * fpu_st(2);
    a = a - int_at(g.edi + 8) * fpu_st(1);
    a = a + int_at(g.esi) * slot(XX);
    a = a + int_at(g.esi + 4) * fpu_st(2);
    a = a + int_at(g.esi + 8) * fpu_st(1);
    if (store_chopped(f, 0x45E31F, unit, slot(INVERSE) * a, g.ecx)) return;

    double n = as_double(0u - read_u32(g.edi));
    a = int_at(g.edi + 4) * (slot(XX) + fpu_st(3));
    a = a + n * fpu_st(2);
    a = a - int_at(g.edi + 8) * fpu_st(0);
    a = a + int_at(g.esi) * fpu_st(2);
    a = a + int_at(g.esi + 4) * fpu_st(4);
    a = a + int_at(g.esi + 8) * fpu_st(0);
    if (store_chopped(f, 0x45E364, unit, slot(INVERSE) * a, g.ecx + 4)) return;

    n = as_double(0u - read_u32(g.edi));
    a = n * fpu_st(1) - int_at(g.edi + 4) * fpu_st(0);
    a = a + int_at(g.edi + 8) * slot(SUM_XY);
    a = a + int_at(g.esi) * fpu_st(1);
    a = a + int_at(g.esi + 4) * fpu_st(0);
    a = a + int_at(g.esi + 8) * fpu_st(3);
    if (store_chopped(f, 0x45E3A2, unit, slot(INVERSE) * a, g.ecx + 8)) return;
    fpop(5);

    g.eax = g.ecx;
    g.edx = g.edi;
    g.ebx = frame + DIFFERENCE;
    if (call_direct(f, 0x45E3B5, vector_sub)) return;
    compare_zero_with(f, end_test_product(frame));
    if (f.cond(COND_B)) {
        g.eax = g.ecx;
        g.edx = g.edi;
        if (call_direct(f, 0x45E3E4, vector_copy)) return;
        goto done;
    }
    g.eax = g.ecx;
    g.edx = g.ebp;
    g.ebx = frame + DIFFERENCE;
    if (call_direct(f, 0x45E3F5, vector_sub)) return;
    compare_zero_with(f, end_test_product(frame));
    if (f.cond(COND_A)) {
        g.eax = g.ecx;
        g.edx = g.ebp;
        if (call_direct(f, 0x45E424, vector_copy)) return;
    }
done:
    g.esp = f.add(g.esp, FRAME);
    guest_pop_registers(SAVE_ESI | SAVE_EDI | SAVE_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x45E260, sub_0045E260);
