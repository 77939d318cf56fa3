// The zero-run packing, its bounded unpacking and the table's packer.
#include <gtest/gtest.h>

#include "game/frontend/editor/tests/editor_fixture.h"

namespace {

inline constexpr uint32_t SOURCE = TEST_SCRATCH, PACKED = TEST_SCRATCH + 0x10000, OUT = TEST_SCRATCH + 0x20000;

class ZeroRuns : public EditorTest {
  protected:
    std::vector<uint8_t> pack(const std::vector<uint8_t>& source) {
        if (!source.empty()) std::memcpy(guest_ptr(SOURCE), source.data(), source.size());
        std::memset(guest_ptr(PACKED), 0xEE, 0x8000);
        const GuestCall c{.eax = PACKED, .edx = SOURCE, .ebx = static_cast<uint32_t>(source.size()), .ecx = 0xC0C0};
        const GuestCall r = call_lifted(0x448D58, c);
        expect_registers_kept(c, r, KEEP_ALL_BUT_EAX);
        EXPECT_EQ(read_u8(PACKED + r.eax), 0xEE) << "written past its length";
        return bytes(PACKED, r.eax);
    }
    // The unpacked bytes up to the first untouched one (the output is
    // prefilled with 0xEE).
    std::vector<uint8_t> unpack(const std::vector<uint8_t>& p, uint32_t length) {
        if (!p.empty()) std::memcpy(guest_ptr(PACKED), p.data(), p.size());
        std::memset(guest_ptr(OUT), 0xEE, 0x4000);
        const GuestCall c{.eax = OUT, .edx = PACKED, .ebx = length, .ecx = 0xC0C0};
        expect_registers_kept(c, call_lifted(0x448E25, c), KEEP_ALL_BUT_EAX);
        uint32_t n = 0;
        while (read_u8(OUT + n) != 0xEE) ++n;
        return bytes(OUT, n);
    }
};

using Bytes = std::vector<uint8_t>;

TEST_F(ZeroRuns, PacksAndUnpacksTheDescribedCases) {
    struct Case {
        Bytes source, packed;
    };
    const Case cases[] = {
        {{0x41, 0, 0, 0, 0x42}, {0x41, 0, 3, 0x42}},
        {Bytes(255, 0), {0, 255}},
        {Bytes(256, 0), {0, 255, 0, 1}},
        {Bytes(300, 0), {0, 255, 0, 45}},
        {{0x41, 0x42, 0}, {0x41, 0x42, 0, 1}},
        {{1, 2, 0xFF, 0x80}, {1, 2, 0xFF, 0x80}},
        {{}, {}},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(pack(k.source), k.packed);
        EXPECT_EQ(unpack(k.packed, static_cast<uint32_t>(k.packed.size())), k.source);
    }
    // An all-zero record: 34 pairs 00 FF, then 00 22.
    const Bytes zero_record = pack(Bytes(PROJECT_BYTES, 0));
    ASSERT_EQ(zero_record.size(), 70u);
    EXPECT_EQ(zero_record[68], 0);
    EXPECT_EQ(zero_record[69], 0x22);
}

TEST_F(ZeroRuns, NegativeAndEmptyLengthsWriteNothing) {
    EXPECT_EQ(pack({}).size(), 0u);
    std::memset(guest_ptr(PACKED), 0xEE, 16);
    write_u8(SOURCE, 0);
    EXPECT_EQ(call_lifted(0x448D58, {.eax = PACKED, .edx = SOURCE, .ebx = 0xFFFFFFFF}).eax, 0u);
    EXPECT_EQ(read_u8(PACKED), 0xEE);
    EXPECT_TRUE(unpack({0x41, 0, 5}, 0xFFFFFFFF).empty());
    EXPECT_TRUE(unpack({0, 0}, 2).empty());
}

TEST_F(ZeroRuns, IsolatedZerosRoundTripWithinHalfAgain) {
    Bytes source;
    for (uint32_t i = 0; i < 301; ++i) source.push_back(i % 2 ? 0 : static_cast<uint8_t>(1 + i % 250));
    const Bytes p = pack(source);
    EXPECT_EQ(p.size(), 301u + 150u);  // L + L/2 for 150 lone zeros
    EXPECT_EQ(unpack(p, static_cast<uint32_t>(p.size())), source);
}

// Mended: one record's unpack never writes past 0x2200 bytes, and a lone 0
// at the end is not read past.
TEST_F(ZeroRuns, UnpackingStopsAtOneRecord) {
    Bytes p;
    for (uint32_t i = 0; i < 40; ++i) p.push_back(0), p.push_back(255);  // 10200 zeros
    p.push_back(0x41);
    const Bytes out = unpack(p, static_cast<uint32_t>(p.size()));
    EXPECT_EQ(out, Bytes(PROJECT_BYTES, 0));
    // 41 00 and a count 07 behind the record's end: the 0 ends the record.
    const Bytes tail = unpack({0x41, 0, 7}, 2);
    EXPECT_EQ(tail, Bytes{0x41});
}

TEST_F(ZeroRuns, ThePackedTableOfZeroRecords) {
    std::memset(guest_ptr(project_table_base()), 0, PROJECT_COUNT * PROJECT_BYTES);
    write_u32(PROJECT_OFFSET_TABLE + 4 * 151, 0x5151);
    const GuestCall c{.edx = 0xD0D, .ebx = 0xB0B, .ecx = 0xC0C, .esi = 0x515, .edi = 0xD1D, .ebp = 0xEBE};
    const GuestCall r = call_lifted(0x448EC9, c);
    EXPECT_EQ(r.eax, 11524u);
    expect_registers_kept(c, r, KEEP_ALL_BUT_EAX);
    for (uint32_t i = 0; i <= PROJECT_COUNT; ++i) EXPECT_EQ(project_offset(i), 70 * i) << i;
    EXPECT_EQ(project_offset(151), 0x5151u);  // not the packer's
    EXPECT_EQ(bytes(PROJECT_BLOB + 70 * 149, 70), packed(Bytes(PROJECT_BYTES, 0)));
}

// Mended: the blob is never overrun; the record that does not fit and every
// later one get length 0.
TEST_F(ZeroRuns, ATableThatOverrunsTheBlobStopsAtTheRecordThatDoesNotFit) {
    // Records of lone zeros pack to 0x3300 bytes each: 11 fit in 0x25000.
    for (uint32_t i = 0; i < PROJECT_COUNT; ++i)
        for (uint32_t b = 0; b < PROJECT_BYTES; ++b)
            write_u8(project_table_record(i) + b, b % 2 ? 0 : 0x5A);
    commit(PROJECT_BLOB + PROJECT_BLOB_SIZE, 0x1000);
    write_u32(PROJECT_BLOB + PROJECT_BLOB_SIZE, 0xFEEDFACE);
    const uint32_t size = call_lifted(0x448EC9, {}).eax;
    EXPECT_EQ(size, 0x400u + 11 * 0x3300);
    EXPECT_EQ(project_offset(11), 11u * 0x3300);
    EXPECT_EQ(project_offset(12), 11u * 0x3300);
    EXPECT_EQ(project_offset(150), 11u * 0x3300);
    EXPECT_EQ(read_u32(PROJECT_BLOB + PROJECT_BLOB_SIZE), 0xFEEDFACEu);
}

}  // namespace
