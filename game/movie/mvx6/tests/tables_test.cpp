// The lookup and motion tables against values worked out by hand and
// against their closed forms.
#include <set>
#include <utility>

#include "game/movie/mvx6/tests/mvx6_fixture.h"

namespace {
// Runs the routines that build the codec's tables through call_lifted, then reads the results back
// from guest memory. Each test calls its builder with REGS and checks which registers survive
// before it looks at the entries. The coefficient masks depend on the scan order, so that has to
// be planted before the build. Entries are indexed from an origin inside the table, which is why
// negative indexes are valid. Two of the tests build twice, to show that a rebuild gives the same
// tables.
class Mvx6Tables : public Mvx6Test {};

// Seven different non-zero values, so a register that is cleared or swapped with another shows up.
constexpr GuestCall REGS{.eax = 1, .edx = 2, .ebx = 3, .ecx = 4, .esi = 5, .edi = 6, .ebp = 7};

TEST_F(Mvx6Tables, CoefficientTablesAndColourWeights) {
    plant_scan(true);
    GuestCall r = call_lifted(0x47EB70, REGS);
    expect_registers_kept(REGS, r, KEEP_ALL_BUT_EAX);
    EXPECT_EQ(r.esp, r.call_esp);
    EXPECT_EQ(r.eax, 170u);
    // The low byte marks the column and the next byte the row: k = 8 is row 1, column 0, giving
    // 0x200 | 0x01 = 0x201.
    const std::pair<uint32_t, uint32_t> masks[] = {{0, 0x101}, {1, 0x102}, {7, 0x180}, {8, 0x201}, {63, 0x8080}};
    for (auto [k, m] : masks)
        for (uint32_t b = 0; b < 3; ++b) EXPECT_EQ(read_u32(MVX6_COEF_MASK_TABLE + 4 * (64 * b + k)), m) << k;
    // From 0 up these are 8v/5 rounded up (4 gives 6.4, so 7). The negative side lags by one:
    // entry -n is minus entry n - 1, so -5 gives -7 and -128 gives -204.
    const std::pair<int32_t, int32_t> vscale[] = {{-5, -7}, {-4, -5}, {-3, -4}, {-2, -2}, {-1, 0},  {0, 0},
                                                  {1, 2},   {2, 4},   {3, 5},   {4, 7},   {5, 8},   {-128, -204},
                                                  {127, 204}, {128, 205}, {-256, -408}, {511, 818}};
    for (auto [v, e] : vscale) EXPECT_EQ(s32(MVX6_V_SCALE_ORIGIN + 4 * v), e) << v;
    // Division truncates toward zero: -256 gives -85, where rounding down would give -86.
    const std::pair<int32_t, int32_t> thirds[] = {{-3, -1}, {-2, 0}, {2, 0}, {3, 1}, {-256, -85}, {511, 170}};
    for (auto [v, e] : thirds) EXPECT_EQ(s32(MVX6_U_THIRD_ORIGIN + 4 * v), e) << v;

    // A permuted scan: offsets and masks follow it, and a second build
    // (over the offsets the first left) gives the same tables.
    plant_scan(false);
    for (int pass = 0; pass < 2; ++pass) {
        call_lifted(0x47EB70, REGS);
        for (uint32_t k = 0; k < 64; ++k) {
            const uint32_t p = scan(k);
            for (uint32_t b = 0; b < 3; ++b) {
                EXPECT_EQ(read_u32(MVX6_COEF_OFFSET_TABLE + 4 * (64 * b + k)), 4 * p + 256 * b);
                EXPECT_EQ(read_u32(MVX6_COEF_MASK_TABLE + 4 * (64 * b + k)), (0x100u << (p >> 3)) | (1u << (p & 7)));
            }
        }
    }
}

TEST_F(Mvx6Tables, FieldTablesOfBothFormats) {
    // With a non-zero fill first, a zero read below was stored by the build and is not left-over
    // memory.
    for (uint32_t a = MVX6_RED_FIELD_TABLE; a < MVX6_NIBBLE_BUFFER - 8; a += 4) write_u32(a, 0xEEEEEEEE);
    GuestCall r = call_lifted(0x47EC48, REGS);
    expect_registers_kept(REGS, r, KEEP_ALL_BUT_EAX);
    auto red = [](int32_t i) { return read_u32(MVX6_RED_FIELD_ORIGIN + 4 * i); };
    auto green = [](int32_t i) { return read_u32(MVX6_GREEN_FIELD_ORIGIN + 4 * i); };
    auto blue = [](int32_t i) { return read_u32(MVX6_BLUE_FIELD_ORIGIN + 4 * i); };
    for (int32_t i : {-64, -1})
        EXPECT_EQ(red(i) | green(i) | blue(i), 0u) << i;
    EXPECT_EQ(red(0), 0u);
    EXPECT_EQ(red(1), 0u);
    EXPECT_EQ(red(2), 0x800u);
    EXPECT_EQ(red(61), 0xF000u);
    EXPECT_EQ(red(62), 0xF800u);
    EXPECT_EQ(red(127), 0xF800u);
    // Green has six bits here, so the index is not halved: 61 << 5 = 0x7A0. It stops at 62, not
    // 63.
    EXPECT_EQ(green(61), 0x7A0u);
    EXPECT_EQ(green(62), 0x7C0u);
    EXPECT_EQ(green(127), 0x7C0u);
    EXPECT_EQ(blue(62), 31u);
    EXPECT_EQ(blue(127), 31u);
    // RGB555 over RGB565 leaves nothing of the first.
    r = call_lifted(0x47ECEC, REGS);
    expect_registers_kept(REGS, r, KEEP_ALL_BUT_EAX);
    EXPECT_EQ(red(61), 0x7800u);
    EXPECT_EQ(red(62), 0x7C00u);
    EXPECT_EQ(green(59), 0x3A0u);
    EXPECT_EQ(green(60), 0x3C0u);
    EXPECT_EQ(green(127), 0x3C0u);
    EXPECT_EQ(blue(127), 31u);
    for (int32_t i = -64; i < 0; ++i) EXPECT_EQ(red(i) | green(i) | blue(i), 0u);
    for (int32_t i = 0; i < 128; ++i) {
        const uint32_t h = static_cast<uint32_t>(i) >> 1;
        EXPECT_EQ(red(i), std::min(h, 31u) << 10);
        // Green stops at 30 while red and blue reach 31: i = 127 gives h = 63, held to 30 << 5 =
        // 0x3C0.
        EXPECT_EQ(green(i), std::min(h, 30u) << 5);
        EXPECT_EQ(blue(i), std::min(h, 31u));
    }
}

TEST_F(Mvx6Tables, MotionTables) {
    const GuestCall r = call_lifted(0x4801C0, REGS);
    expect_registers_kept(REGS, r, KEEP_ALL);
    EXPECT_EQ(r.esp, r.call_esp);
    auto spiral = [](uint32_t i) { return s32(MVX6_SPIRAL_TABLE + 4 * i); };
    // Entries are dx + 640 * dy. The first four cover the square [0, 1]^2, the next twelve the
    // ring around it, from 642 = (2, 1) to 1282 = (2, 2).
    const int32_t first[] = {1, 0, 640, 641, 642, 2, -638, -639, -640, -641, -1, 639, 1279, 1280, 1281, 1282,
                             1283, 643, 3, -637};
    for (uint32_t i = 0; i < 20; ++i) EXPECT_EQ(spiral(i), first[i]) << i;
    EXPECT_EQ(spiral(3843), 19871);
    EXPECT_EQ(spiral(3844), 19872);
    EXPECT_EQ(spiral(3845), 19232);
    EXPECT_EQ(spiral(3969), -19871);
    EXPECT_EQ(spiral(4095), 20512);
    // Ring r holds exactly the boundary of [-r, r+1]^2; all 4096 displacements once.
    std::set<int32_t> seen;
    for (int32_t ring = 0; ring < 32; ++ring)
        for (int32_t i = 4 * ring * ring; i < 4 * (ring + 1) * (ring + 1); ++i) {
            const int32_t e = spiral(static_cast<uint32_t>(i));
            // The bias keeps the dividend from going negative, so the division rounds down: -638 +
            // 19871 = 19233 gives 30, so dy = -1 and dx = 2.
            const int32_t dy = (e + 31 * 641) / 640 - 31, dx = e - 640 * dy;
            EXPECT_TRUE(dx >= -ring && dx <= ring + 1 && dy >= -ring && dy <= ring + 1) << i;
            EXPECT_TRUE(dx == -ring || dx == ring + 1 || dy == -ring || dy == ring + 1) << i;
            seen.insert(e);
        }
    EXPECT_EQ(seen.size(), 4096u);
    // Byte offsets, 64 to a row, falling by 2 per entry and 1280 per row: entry 2015 is row 31,
    // column 31, and 39742 - 39680 - 62 = 0.
    const std::pair<uint32_t, int32_t> ref[] = {{0, 39742}, {63, 39616}, {64, 38462}, {2015, 0}, {4095, -41024}};
    for (auto [i, e] : ref) EXPECT_EQ(s32(MVX6_REF_OFFSET_TABLE + 4 * i), e) << i;
    const std::pair<uint32_t, int32_t> dest[] = {{0, 7806}, {127, 7552}, {128, 6526}, {831, 0}, {4095, -32128}};
    for (auto [i, e] : dest) EXPECT_EQ(s32(MVX6_DEST_OFFSET_TABLE + 4 * i), e) << i;
    // 2 * (x + 128) with at most one 1280-byte wrap: 512 gives 1280 - 1280 = 0, but -1024 gives
    // -1792 + 1280 = -512, still negative.
    const std::pair<int32_t, int32_t> wrap[] = {{-1024, -512}, {-769, -2}, {-768, 0}, {-129, 1278}, {-128, 0},
                                                {0, 256},      {511, 1278}, {512, 0}, {1023, 1022}};
    for (auto [x, e] : wrap) EXPECT_EQ(s32(MVX6_COLUMN_WRAP_ORIGIN + 4 * x), e) << x;
    // The words between the spiral and the wrap table belong to the block routines.
    write_u32(MVX6_SPIRAL_TABLE + 4 * 4096, 0x5A5A5A5A);
    std::vector<uint32_t> first_build;
    // Taken after the marker is written, so the rebuild is held to the words between the tables
    // too.
    for (uint32_t a = MVX6_REF_OFFSET_TABLE; a < MVX6_COLUMN_WRAP_TABLE + 8192; a += 4) first_build.push_back(read_u32(a));
    call_lifted(0x4801C0, REGS);
    uint32_t n = 0;
    for (uint32_t a = MVX6_REF_OFFSET_TABLE; a < MVX6_COLUMN_WRAP_TABLE + 8192; a += 4, ++n)
        ASSERT_EQ(read_u32(a), first_build[n]) << std::hex << a;
}
}  // namespace
