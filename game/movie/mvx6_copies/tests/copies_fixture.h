// The frame pair the oriented copy tests run over: pixel (x, y) holds
// (y & 0xFF) << 8 | (x & 0xFF), in poisoned guard bands, with the decoder's
// frame words set; each call keeps the memory around both blocks from
// before it, so that expected pixels are read from the frame as it stood.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "game/movie/mvx6_copies/mvx6_copies.h"
#include "tests/guest_fixture.h"

namespace mvx6_copies_test {

constexpr uint32_t ROW = 1280;
constexpr uint32_t GUARD = 8 * ROW;
constexpr uint32_t FRAME0 = TEST_SCRATCH + GUARD;
constexpr uint32_t FRAME1 = FRAME0 + 389120;
constexpr uint32_t FRAMES_END = FRAME1 + 389120;
constexpr uint16_t POISON = 0xDEAD;
constexpr int32_t D = int32_t(ROW);  // one row down

// A destination well inside the frame being decoded.
constexpr uint32_t DST = FRAME1 + 100 * ROW + 400;

enum Kind { PLAIN, SWAP, PAIR };
// The eight orientations in the copy tables' order.
enum Orientation { COPY, MIRROR, FLIP, ROTATE_180, ANTI_TRANSPOSE, ROTATE_CW, ROTATE_CCW, TRANSPOSE };

struct Cell {
    int x, y;
};

// Destination pixel (x, y) of a w x h routine `r` takes this source pixel.
template <class Routine>
Cell source_of(const Routine& r, int x, int y) {
    const int w = r.w, h = r.h;
    switch (r.o) {
        case COPY: return {x, y};
        case MIRROR: return {w - 1 - x, y};
        case FLIP: return {x, h - 1 - y};
        case ROTATE_180: return {w - 1 - x, h - 1 - y};
        case ANTI_TRANSPOSE: return {h - 1 - y, w - 1 - x};
        case ROTATE_CW: return {y, w - 1 - x};
        case ROTATE_CCW: return {h - 1 - y, x};
        case TRANSPOSE: return {y, x};
    }
    return {0, 0};
}
template <class Routine>
Cell source_area(const Routine& r) {
    return r.o >= ANTI_TRANSPOSE ? Cell{r.h, r.w} : Cell{r.w, r.h};
}

inline uint32_t at(uint32_t base, int x, int y) { return base + uint32_t(y * int(ROW) + 2 * x); }
inline uint32_t rol16(uint32_t v) { return v << 16 | v >> 16; }

inline uint16_t pattern(uint32_t a) {
    const uint32_t o = a - FRAME0;
    return uint16_t(((o / ROW) & 0xFF) << 8 | ((o % ROW) / 2 & 0xFF));
}

// One call with the memory around both blocks kept from before it.
struct Outcome {
    GuestCall r;
    uint32_t edi = 0;  // the destination the call was given
    uint32_t lo = 0;
    std::vector<uint8_t> before;
    uint16_t old(uint32_t a) const {
        uint16_t v;
        std::memcpy(&v, &before[a - lo], 2);
        return v;
    }
    uint32_t old32(uint32_t a) const { return old(a) | uint32_t(old(a + 2)) << 16; }
};

// The frames planted, and the calls of a table of routines (each with va,
// name, w, h and orientation o) kept from ABOVE rows above to BELOW rows
// below their blocks.
template <class Routine, int ABOVE, int BELOW>
class CopiesTest : public GuestTest {
  protected:
    void SetUp() override {
        GuestTest::SetUp();
        scratch();
        commit(0x4AA000, 0x1000);
        mvx6_ref_frame.set(FRAME0);
        mvx6_destination_frame.set(FRAME1);
        for (uint32_t a = TEST_SCRATCH; a < FRAME0; a += 2) write_u16(a, POISON);
        for (uint32_t a = FRAME0; a < FRAMES_END; a += 2) write_u16(a, pattern(a));
        for (uint32_t a = FRAMES_END; a < FRAMES_END + GUARD; a += 2) write_u16(a, POISON);
    }

    Outcome run(const Routine& rt, uint32_t esi, uint32_t edi, GuestCall c = {}) {
        Outcome o;
        o.edi = edi;
        o.lo = std::max(std::min(esi, edi), TEST_SCRATCH + (ABOVE + 1) * ROW) - ABOVE * ROW;
        const uint32_t hi = std::min(std::max(esi, edi) + BELOW * ROW, TEST_SCRATCH + TEST_SCRATCH_SIZE);
        o.before.assign(guest_ptr(o.lo), guest_ptr(hi));
        c.esi = esi;
        c.edi = edi;
        o.r = call_lifted(rt.va, c);
        return o;
    }
    void restore(const Outcome& o) { std::memcpy(guest_ptr(o.lo), o.before.data(), o.before.size()); }

    // One call at esi = DST + delta, checked by `check(rt, o, esi)` (and for
    // writes outside the destination where `only_destination`), then undone.
    template <class Check>
    void placed_at(const Routine& rt, int32_t delta, Check check, bool only_destination) {
        const uint32_t esi = DST + uint32_t(delta);
        SCOPED_TRACE(::testing::Message() << rt.name << " at esi = edi + " << delta);
        const Outcome o = run(rt, esi, DST);
        check(rt, o, esi);
        if (only_destination) expect_only_destination_written(rt, o);
        restore(o);
    }

    // Table A: every routine of `routines` from the other frame, at both
    // source alignments. `check(rt, o, esi, c)` checks what is the routine's
    // own and answers the carry it decided on; a SWAP routine shows both.
    template <size_t N, class Check>
    void table_a(const Routine (&routines)[N], Check check) {
        for (const Routine& rt : routines) {
            bool carries[2] = {false, false};
            for (uint32_t misalign : {0u, 2u}) {
                const uint32_t esi = FRAME0 + 40 * ROW + 64 + misalign;
                const Outcome o = table_a_call(rt, esi);
                SCOPED_TRACE(::testing::Message() << rt.name << " from esi 2 modulo 4: " << misalign / 2);
                expect_table_a_mapping(rt, o, esi);
                carries[check(rt, o, esi, table_a_registers()) & 1u] = true;
                undo_table_a(o, esi);
            }
            if (rt.kind == SWAP) {
                EXPECT_TRUE(carries[0] && carries[1]) << rt.name;
            }
        }
    }

    // Table A's call from esi into DST: the source's first pixels set to
    // 0x0000 and 0xFFFF and the one below to 0x8000, stale flags, and the
    // registers of table_a_registers() going in.
    static GuestCall table_a_registers() {
        return {.eax = 0xA1A1A1A1, .edx = 0xD1D1D1D1, .ebx = 0xB1B1B1B1, .ecx = 0xC1C1C1C1, .ebp = 0x0BADF00D};
    }
    Outcome table_a_call(const Routine& rt, uint32_t esi) {
        write_u16(at(esi, 0, 0), 0x0000);
        write_u16(at(esi, 1, 0), 0xFFFF);
        write_u16(at(esi, 0, 1), 0x8000);
        GuestContext& g = guest();
        g.flags_kind = FLAGS_SUB, g.flags_a = 3, g.flags_b = 5, g.flags_carry = 1;
        return run(rt, esi, DST, table_a_registers());
    }
    // What every routine does there: its mapping into DST and nothing else
    // written, ESI, EDI, EBP and ESP kept.
    void expect_table_a_mapping(const Routine& rt, const Outcome& o, uint32_t esi) {
        EXPECT_EQ(departures(rt, o, esi, DST), 0);
        expect_only_destination_written(rt, o, DST);
        EXPECT_EQ(o.r.esi, esi);
        EXPECT_EQ(o.r.edi, DST);
        EXPECT_EQ(o.r.ebp, 0x0BADF00Du);
        EXPECT_EQ(o.r.esp, o.r.call_esp);
        EXPECT_EQ(guest().current_va, rt.va);
    }
    // Undoes the call and the planted pixels.
    void undo_table_a(const Outcome& o, uint32_t esi) {
        restore(o);
        for (uint32_t a = esi; a < esi + 4; a += 2) write_u16(a, pattern(a));
        write_u16(at(esi, 0, 1), pattern(at(esi, 0, 1)));
    }

    // How many destination pixels differ from the mapping of the source as
    // it stood before the call.
    int departures(const Routine& rt, const Outcome& o, uint32_t esi, uint32_t edi = DST) {
        int n = 0;
        for (int y = 0; y < rt.h; ++y)
            for (int x = 0; x < rt.w; ++x) {
                const Cell s = source_of(rt, x, y);
                n += read_u16(at(edi, x, y)) != o.old(at(esi, s.x, s.y));
            }
        return n;
    }
    // Every byte of the kept window outside the destination is as before.
    void expect_only_destination_written(const Routine& rt, const Outcome& o, uint32_t edi = DST) {
        for (uint32_t i = 0; i < o.before.size(); ++i) {
            const uint32_t a = o.lo + i;
            const int32_t d = int32_t(a - edi);
            const bool inside = d >= 0 && d / int(ROW) < rt.h && d % int(ROW) < 2 * rt.w;
            if (!inside && read_u8(a) != o.before[i]) {
                ADD_FAILURE() << rt.name << " wrote 0x" << std::hex << a;
                return;
            }
        }
    }
    // Destination rows as pixels before the call, counted from `base` (the
    // source's or the destination's top-left pixel): "uv" for (u, v), or
    // "x,y" where a coordinate may be negative.
    void expect_pixels(const Routine& rt, const Outcome& o, uint32_t base, const std::vector<std::string>& rows) {
        ASSERT_EQ(rows.size(), size_t(rt.h));
        for (int y = 0; y < rt.h; ++y) {
            std::istringstream in(rows[y]);
            std::string cell;
            for (int x = 0; x < rt.w; ++x) {
                ASSERT_TRUE(in >> cell) << rows[y];
                int u, v;
                const size_t comma = cell.find(',');
                if (comma == std::string::npos) {
                    u = cell[0] - '0', v = cell[1] - '0';
                } else {
                    u = std::stoi(cell.substr(0, comma)), v = std::stoi(cell.substr(comma + 1));
                }
                EXPECT_EQ(read_u16(at(o.edi, x, y)), o.old(at(base, u, v)))
                    << rt.name << " dest(" << x << ", " << y << ") should be " << cell;
            }
        }
    }
};

}  // namespace mvx6_copies_test
