// Identity, transpose and copy of a Mat3, the projection onto the screen and
// back, and the two printers.
#include <string>

#include "game/engine3d/maths/tests/maths_fixture.h"
#include "tests/stand_ins.h"

namespace {

using Matrices = MathsTest;

// Nine different values, so an element that lands in the wrong place shows up.
constexpr Mat SOURCE = {1, 2, 3, 4, 5, 6, 7, 8, 9};

TEST_F(Matrices, IdentityWritesExactlyTheMatrix) {
    // Fills one word before the matrix and one after it as well, to catch a write outside the 36
    // bytes.
    for (uint32_t i = 0; i < 11; ++i) write_u32(OUT - 4 + 4 * i, 0xAAAAAAAA);
    const GuestCall c{.eax = OUT, .edx = 0xD, .ebx = 0xB, .ecx = 0xC, .esi = 0x51, .edi = 0xD1};
    const GuestCall r = call_lifted(0x45B154, c);
    EXPECT_EQ(mat(OUT), (Mat{0x8000, 0, 0, 0, 0x8000, 0, 0, 0, 0x8000}));
    EXPECT_EQ(read_u32(OUT - 4), 0xAAAAAAAAu);
    EXPECT_EQ(read_u32(OUT + 36), 0xAAAAAAAAu);
    expect_registers_kept(c, r, KEEP_ALL);
}

TEST_F(Matrices, TransposeAndItsInPlaceForm) {
    put(A, SOURCE);
    const GuestCall c{.eax = A, .edx = OUT, .ebx = 0xB, .ecx = 0xC, .esi = 0x51, .edi = 0xD1};
    const GuestCall r = call_lifted(0x45B8E0, c);
    EXPECT_EQ(mat(OUT), (Mat{1, 4, 7, 2, 5, 8, 3, 6, 9}));
    // Callers may see these leftover pointers, so the test pins them too: eax ends just past the
    // output.
    EXPECT_EQ(r.eax, OUT + 36);
    EXPECT_EQ(r.edx, A + 44);
    expect_registers_kept(c, r, CHANGES_EAX | CHANGES_EDX);
    // Over itself the lower triangle is repeated above the diagonal.
    call_lifted(0x45B8E0, {.eax = A, .edx = A});
    // The result fits rows being written in order: the first row becomes 1, 4, 7 and overwrites
    // the 2 and 3 that the later rows should have read, so those pick up 4 and 7 instead.
    EXPECT_EQ(mat(A), (Mat{1, 4, 7, 4, 5, 8, 7, 8, 9}));
}

// The destination is in eax and the source in edx, the reverse of the transpose.
TEST_F(Matrices, CopyMovesThirtySixBytes) {
    put(A, SOURCE);
    write_u32(OUT + 36, 0xAAAAAAAA);
    const GuestCall c{.eax = OUT, .edx = A, .ebx = 0xB, .ecx = 0xC, .esi = 0x51, .edi = 0xD1};
    const GuestCall r = call_lifted(0x45BB98, c);
    EXPECT_EQ(mat(OUT), SOURCE);
    EXPECT_EQ(read_u32(OUT + 36), 0xAAAAAAAAu);
    EXPECT_EQ(r.eax, 36u);
    expect_registers_kept(c, r, CHANGES_EAX);
}

class Projection : public MathsTest {
  protected:
    // The focal lengths are exact in f32 and differ in size and sign, as the centres differ in
    // size, so swapping the axes changes the result.
    void SetUp() override {
        MathsTest::SetUp();
        view_focal_x.set(300.5f);
        view_focal_y.set(-250.25f);
        view_centre_x.set(320);
        view_centre_y.set(200);
    }
    // The screen position in the order of the guest's steps.
    static int32_t screen(int32_t v, float focal, int32_t z, int32_t centre) {
        // The multiplication comes before the division, and the centre is added before the chop.
        // For v = -1 and z = 5000 the sum is 319.94 and gives 319, whereas chopping the quotient
        // first would give 320.
        double s = static_cast<double>(v);
        s = s * static_cast<double>(focal);
        s = s / static_cast<double>(z);
        return chop(s + static_cast<double>(centre));
    }
};

TEST_F(Projection, ProjectRoundsTowardZero) {
    struct Case {
        Vec v;
    } cases[] = {{{0, 0, 7}}, {{1000, -500, 3}}, {{-123456, 98765, 1001}}, {{-1, 1, 5000}}};
    // For {1000, -500, 3} the expected position is 100486, 41908.
    for (const Case& k : cases) {
        put(A, k.v);
        const GuestCall c{.eax = A, .edx = OUT, .ebx = OUT + 4, .ecx = 0xC, .esi = 0x51, .edi = 0xD1};
        const GuestCall r = call_lifted(0x45BB48, c);
        EXPECT_EQ(read_i32(OUT), screen(k.v[0], 300.5f, k.v[2], 320)) << k.v[0];
        EXPECT_EQ(read_i32(OUT + 4), screen(k.v[1], -250.25f, k.v[2], 200)) << k.v[1];
        expect_registers_kept(c, r, KEEP_ALL);
        EXPECT_EQ(guest().fpu_depth, 0);
    }
    // -0.75 and 319.9 before the store.
    view_focal_x.set(1.0f);
    view_centre_x.set(0);
    put(A, Vec{-3, 0, 4});
    call_lifted(0x45BB48, {.eax = A, .edx = OUT, .ebx = OUT + 4});
    // Rounding down would give -1 here, and rounding to nearest would give 320 for the next
    // vector.
    EXPECT_EQ(read_i32(OUT), 0);
    put(A, Vec{3199, 0, 10});
    call_lifted(0x45BB48, {.eax = A, .edx = OUT, .ebx = OUT + 4});
    EXPECT_EQ(read_i32(OUT), 319);
}

// x divides a positive number by zero and gives infinity, while y is 0 / 0 and gives NaN; both are
// stored as the same value. The warnings are limited per process, so an earlier test that makes
// this unit warn could use them up.
TEST_F(Projection, ProjectAtZeroDepthStoresTheIndefinite) {
    put(A, Vec{5, 0, 0});
    capture_stderr_begin();
    call_lifted(0x45BB48, {.eax = A, .edx = OUT, .ebx = OUT + 4});
    const std::string err = capture_stderr_end();
    EXPECT_EQ(read_u32(OUT), 0x80000000u);
    EXPECT_EQ(read_u32(OUT + 4), 0x80000000u);  // 0 / 0
    EXPECT_NE(err.find(fpu_warning_at(0x45BB62)), std::string::npos);
    EXPECT_NE(err.find(fpu_warning_at(0x45BB7F)), std::string::npos);
}

// The inputs are two screen offsets, with no centre subtracted, and the known height y. Depth
// comes first: 4000 * -250.25 / -77 is 13000. Then x is 123 * 13000 / 300.5, or 5321.13, stored as
// 5321.
TEST_F(Projection, UnprojectUsesTheChoppedDepth) {
    const int32_t h = 123, w = -77, y = 4000;
    const GuestCall c{.eax = static_cast<uint32_t>(h), .edx = static_cast<uint32_t>(w),
                      .ebx = static_cast<uint32_t>(y), .ecx = OUT, .esi = 0x51, .edi = 0xD1};
    const GuestCall r = call_lifted(0x45C150, c);
    const int32_t z = chop((static_cast<double>(y) * static_cast<double>(-250.25f)) / static_cast<double>(w));
    // Multiplied as unsigned to wrap like the guest's 32-bit product, which is also what the
    // routine leaves in eax.
    const uint32_t hz = static_cast<uint32_t>(h) * static_cast<uint32_t>(z);
    const int32_t x = chop(static_cast<double>(static_cast<int32_t>(hz)) / static_cast<double>(300.5f));
    EXPECT_EQ(vec(OUT), (Vec{x, y, z}));
    EXPECT_EQ(r.eax, hz);
    EXPECT_EQ(r.edx, static_cast<uint32_t>(z));
    expect_registers_kept(c, r, CHANGES_EAX | CHANGES_EDX);

    // A height of zero makes the depth zero, and with it x, whatever the horizontal offset.
    call_lifted(0x45C150, {.eax = 99, .edx = 5, .ebx = 0, .ecx = OUT});
    EXPECT_EQ(vec(OUT), (Vec{0, 0, 0}));
    // The product wraps before it is divided.
    view_focal_y.set(1.0f);
    view_focal_x.set(1.0f);
    call_lifted(0x45C150, {.eax = 0x10000, .edx = 1, .ebx = 0x10000, .ecx = OUT});
    // The depth is 0x10000 and its product with h is 2^32, which wraps to 0, so x is 0.
    EXPECT_EQ(vec(OUT), (Vec{0, 0x10000, 0x10000}));
}

// printf's arguments as the printers pass them.
std::vector<std::vector<uint32_t>> printed;
// Number of stack words fake_printf reads, the format included. A variadic call does not pass its
// own count, so a test must set this before calling a printer.
uint32_t printed_arguments;
void fake_printf() {
    GuestContext& g = guest();
    std::vector<uint32_t> words;
    // The return address is at esp, so the arguments start four bytes above it.
    for (uint32_t i = 0; i < printed_arguments; ++i) words.push_back(read_u32(g.esp + 4 + 4 * i));
    printed.push_back(words);
    // A different result for each call, 41, 42, 43, shows which one the printer hands back.
    g.eax = 40 + static_cast<uint32_t>(printed.size());
    stand_in_return();
}

TEST_F(Matrices, PrintersPassTheFormatAndElementsInOrder) {
    const StandIn s(crt_printf, fake_printf);
    put(A, SOURCE);
    // The log is shared by the whole file and has to be emptied before each printer runs.
    printed.clear();
    printed_arguments = 4;
    GuestCall c{.eax = A, .edx = 0xD, .ebx = 0xB, .ecx = 0xC, .esi = 0x51, .edi = 0xD1};
    GuestCall r = call_lifted(0x45BBD4, c);
    const std::vector<std::vector<uint32_t>> rows = {
        {MATRIX_ROW_FORMAT, 1, 2, 3}, {MATRIX_ROW_FORMAT, 4, 5, 6}, {MATRIX_ROW_FORMAT, 7, 8, 9}};
    EXPECT_EQ(printed, rows);
    // The result of the third and last printf call stays in eax.
    EXPECT_EQ(r.eax, 43u);
    EXPECT_EQ(r.esp, r.call_esp);
    expect_registers_kept(c, r, CHANGES_EAX);

    printed.clear();
    // The vector printer makes one call per element, so a call has only the format and one value.
    printed_arguments = 2;
    r = call_lifted(0x45BC04, c);
    const std::vector<std::vector<uint32_t>> elements = {
        {VECTOR_ELEMENT_FORMAT, 1}, {VECTOR_ELEMENT_FORMAT, 2}, {VECTOR_ELEMENT_FORMAT, 3}};
    EXPECT_EQ(printed, elements);
    // The stack pointer is back where it was, so the printer has removed the arguments it pushed.
    EXPECT_EQ(r.esp, r.call_esp);
    expect_registers_kept(c, r, CHANGES_EAX);
}

}  // namespace
