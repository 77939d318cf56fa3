// The stream archive: opening a ".DSN" file built here, the entry images the
// file loader takes, the packed-block reads and the 32 streamed frames.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "game/app/tests/app_fixture.h"
#include "game/crt/crt.h"
#include "game/draw2d/draw2d.h"
#include "game/loading/loading.h"
#include "game/loading/tests/lz_stream.h"
#include "game/system/system_globals.h"
#include "game/world/world.h"
#include "tests/stand_ins.h"

namespace {

// The stream is filled in units of a granule. SetUp asks for 0x57800 bytes, which rounded up to
// whole granules is the ring's 0x58000, eleven of them.
constexpr uint32_t GRANULE = 0x8000, RING = 0x58000;
// An image is the 20-byte record, a 0x8000-byte picture at 0x14 and a 0x10000-byte sheet at
// 0x8014, which adds up to 0x18014.
constexpr uint32_t IMAGES = BUFFER;  // entry images, 0x18014 bytes each

using Bytes = std::vector<uint8_t>;

void put_u32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
// The stored length includes the five header bytes, so a payload of 100 bytes is written with
// length 105. Readers subtract the 5 again, which is why lengths below 5 are an edge case.
void block(Bytes& b, uint8_t type, const Bytes& payload) {
    b.push_back(type);
    put_u32(b, static_cast<uint32_t>(payload.size() + 5));
    b.insert(b.end(), payload.begin(), payload.end());
}
Bytes pattern(uint32_t n, uint32_t seed) {
    Bytes v(n);
    // Without the last term the bytes would repeat every 256 positions, and a copy from a place
    // 256 bytes off would go unnoticed. The seed tells one block's payload from another's.
    for (uint32_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * 7 + seed * 13 + i / 251);
    return v;
}

// Header and directory of an archive; the record of entry i is bytes
// 0x40 + i, 20 of them.
Bytes archive(const std::vector<std::string>& names, const char* magic = "DSN1", uint8_t dir_type = 0) {
    // The fixed part is 16 bytes: magic, one byte, the header value, the directory type, four zero
    // bytes and a 16-bit count, low byte first. All the names follow, 11 bytes each, and only then
    // all the records, 20 bytes each.
    Bytes b(magic, magic + 4);
    b.push_back('!');
    put_u32(b, 0x12345678);
    b.push_back(dir_type);
    put_u32(b, 0);
    b.push_back(static_cast<uint8_t>(names.size()));
    b.push_back(static_cast<uint8_t>(names.size() >> 8));
    for (const std::string& n : names) {
        char field[11] = {};
        // At most ten characters are copied into the zeroed field, so its eleventh byte is left as
        // the terminator.
        std::memcpy(field, n.data(), std::min<size_t>(n.size(), 10));
        b.insert(b.end(), field, field + 11);
    }
    for (size_t i = 0; i < names.size(); ++i)
        for (int k = 0; k < 20; ++k) b.push_back(static_cast<uint8_t>(0x40 + i));
    return b;
}

// Counts of the stream calls, for the spies below.
struct StreamCalls {
    int fills = 0, peeks = 0, advances = 0;
} calls;
struct LzCall {
    uint32_t source = 0, destination = 0;
    int count = 0;
} lz;

// Counts the call and then goes on to the routine itself, so the stream still moves. The fakes
// further down end with stand_in_return instead and do no work.
void spy_fill() {
    ++calls.fills;
    sub_004153FE();
}
void spy_peek() {
    ++calls.peeks;
    sub_004154DB();
}
// The unpacker's stand-in: answers 1234 and records its arguments.
void fake_lz() {
    GuestContext& g = guest();
    // The unpacker takes its arguments on the stack, behind the return address, unlike the
    // routines called with registers elsewhere in these tests.
    lz.source = read_u32(g.esp + 4);
    lz.destination = read_u32(g.esp + 8);
    ++lz.count;
    g.eax = 1234;
    stand_in_return();
}

// Runs the archive code on a real pool, a real stream and files written by the tests. SetUp goes
// in order: the pool is made and published, the stream is created, then the archive's stream
// pointer and strings are planted. After that open(), read() and frame() call the lifted routines
// and check the registers that must survive.
class StreamArchive : public AppTest {
  protected:
    void SetUp() override {
        AppTest::SetUp();
        pool = call_lifted(0x43B026, {.eax = APPLICATION_POOL_SIZE}).eax;
        ASSERT_NE(pool, 0u);
        application_pool.set(pool);
        stream = call_lifted(0x415201, {.eax = 0x57800, .edx = 0x57800, .ebx = GRANULE}).eax;
        ASSERT_NE(stream, 0u);
        movie_stream.set(stream);
        // The archive keeps its own pointer to the stream. It is the first word of the archive's
        // state, and clearing the state leaves it alone.
        stream_archive_stream.set(stream);
        put_guest_string(STREAM_MAIN_SUFFIX, ".MDL");
        put_guest_string(STREAM_PACKED_SUFFIX, ".COL");
        put_guest_string(STREAM_MAGIC, "DSN1");
        put_guest_string(STREAM_NOT_LOADED_FORMAT, "%s?\n");
        calls = {};
        lz = {};
        use_read_root();
    }
    uint32_t open(const std::string& path) {
        put_guest_string(NAMES, path);
        const GuestCall c{.eax = NAMES, .edx = 0xD, .ebx = 0xB, .ecx = 0xC, .esi = 0x5, .edi = 0x7, .ebp = 0x9};
        const GuestCall r = call_lifted(0x4175BC, c);
        expect_registers_kept(c, r, CHANGES_EAX);
        return r.eax;
    }
    // The name has a place apart from the path used by open(), because the routine upper-cases it
    // where it lies and the tests look at the result. Room is the number of bytes that may be
    // written at dest.
    uint32_t read(uint32_t va, const std::string& name, uint32_t dest, uint32_t room = 0x100000) {
        put_guest_string(NAMES + 0x400, name);
        const GuestCall c{.eax = NAMES + 0x400, .edx = dest, .ebx = room, .ecx = 0xC, .esi = 5, .edi = 7, .ebp = 9};
        const GuestCall r = call_lifted(va, c);
        expect_registers_kept(c, r, CHANGES_EAX | CHANGES_EDX);
        return r.eax;
    }
    uint32_t frame() {
        const GuestCall c{.eax = 1, .edx = 4, .ebx = 2, .ecx = 3, .esi = 5, .edi = 6, .ebp = 7};
        const GuestCall r = call_lifted(0x417AFD, c);
        expect_registers_kept(c, r, CHANGES_EAX);
        return r.eax;
    }
    std::string name(uint32_t i) const { return guest_string(STREAM_ENTRY_NAMES + 11 * i); }
    // Picture and sheet addresses are kept per entry and stay 0 until that entry's image has been
    // read.
    uint32_t picture(uint32_t i) const { return read_u32(STREAM_PICTURE_BUFFERS + 4 * i); }
    uint32_t sheet(uint32_t i) const { return read_u32(STREAM_FRAME_SHEETS + 4 * i); }
    uint32_t read_position() const { return read_u32(stream + STREAM_READ_OFFSET); }
    bool block_zero(uint32_t from, uint32_t n) const {
        for (uint32_t i = 0; i < n; ++i)
            if (read_u8(from + i) != 0) return false;
        return true;
    }
    uint32_t pool = 0, stream = 0;
};

// --- opening ---------------------------------------------------------------------------

TEST_F(StreamArchive, OpenReadsTheDirectoryAndBuildsBothBlockNames) {
    write_file("ACTOR.DSN", archive({"ALPHA", "BETA"}));
    EXPECT_EQ(open("ACTOR.DSN"), 1u);
    EXPECT_EQ(stream_archive_open_flag.get(), 1u);
    EXPECT_EQ(stream_archive_header_value.get(), 0x12345678u);
    EXPECT_EQ(stream_archive_entry_count.get(), 2u);
    EXPECT_EQ(name(0), "ALPHA");
    EXPECT_EQ(name(1), "BETA");
    EXPECT_EQ(read_u8(STREAM_ENTRY_RECORDS), 0x40);
    EXPECT_EQ(read_u8(STREAM_ENTRY_RECORDS + 39), 0x41);
    // The two records fill bytes 0 to 39, so the byte after them must still be zero.
    EXPECT_EQ(read_u8(STREAM_ENTRY_RECORDS + 40), 0);
    // k - 4 characters of the path, then the suffix with its NUL.
    EXPECT_EQ(guest_string(STREAM_MAIN_BLOCK_NAME), "ACTOR.MDL");
    EXPECT_EQ(guest_string(STREAM_PACKED_BLOCK_NAME), "ACTOR.COL");
    EXPECT_EQ(stream_archive_stream.get(), stream);
    EXPECT_EQ(call_lifted(0x417590, {}).eax, 1u);
}

TEST_F(StreamArchive, FailedOpensLeaveWhatTheirStepsWrote) {
    // Missing file: the block cleared but the stream; no names.
    write_u32(STREAM_PICTURE_BUFFERS, 0x1111);
    EXPECT_EQ(open("MISSING.DSN"), 0u);
    // Starts four bytes in, past the stream pointer, which is kept.
    EXPECT_TRUE(block_zero(STREAM_ARCHIVE_STATE + 4, STREAM_ARCHIVE_BLOCK_SIZE - 4));
    EXPECT_EQ(stream_archive_stream.get(), stream);

    // Wrong magic: names built, header value not.
    write_file("BAD.DSN", archive({"ALPHA"}, "XSN1"));
    EXPECT_EQ(open("BAD.DSN"), 0u);
    EXPECT_EQ(guest_string(STREAM_MAIN_BLOCK_NAME), "BAD.MDL");
    EXPECT_EQ(guest_string(STREAM_PACKED_BLOCK_NAME), "BAD.COL");
    EXPECT_EQ(stream_archive_header_value.get(), 0u);

    // Directory type 1: header value, no count.
    write_file("TYPE.DSN", archive({"ALPHA"}, "DSN1", 1));
    EXPECT_EQ(open("TYPE.DSN"), 0u);
    EXPECT_EQ(stream_archive_header_value.get(), 0x12345678u);
    EXPECT_EQ(stream_archive_entry_count.get(), 0u);
    EXPECT_EQ(stream_archive_open_flag.get(), 0u);

    // Ends inside the records: count and names, no records.
    Bytes cut = archive({"ALPHA", "BETA"});
    // Forty record bytes are due and 37 are there; a short read stores none of them, not the first
    // record alone.
    cut.resize(cut.size() - 3);
    write_file("CUT.DSN", cut);
    EXPECT_EQ(open("CUT.DSN"), 0u);
    EXPECT_EQ(stream_archive_entry_count.get(), 2u);
    EXPECT_EQ(name(1), "BETA");
    EXPECT_TRUE(block_zero(STREAM_ENTRY_RECORDS, 40));
    EXPECT_EQ(stream_archive_open_flag.get(), 0u);
}

TEST_F(StreamArchive, EmptyDirectoryOpens) {
    write_file("EMPTY.DSN", archive({}));
    EXPECT_EQ(open("EMPTY.DSN"), 1u);
    EXPECT_EQ(stream_archive_entry_count.get(), 0u);
    EXPECT_EQ(stream_archive_open_flag.get(), 1u);
}

TEST_F(StreamArchive, RefusesMoreThan32EntriesAndPathsOutsideTheBuffers) {
    std::vector<std::string> names;
    // One entry more than the tables hold. The count is checked before anything of the directory
    // is stored, so count, names and the picture table behind them stay zero.
    for (int i = 0; i < 33; ++i) names.push_back("E" + std::to_string(i));
    write_file("MANY.DSN", archive(names));
    EXPECT_EQ(open("MANY.DSN"), 0u);
    EXPECT_EQ(stream_archive_entry_count.get(), 0u);
    EXPECT_TRUE(block_zero(STREAM_ENTRY_NAMES, 11 * 32));
    EXPECT_TRUE(block_zero(STREAM_PICTURE_BUFFERS, 4 * 32));
    // Leaves E0 to E31, exactly 32 entries, the largest directory accepted.
    names.pop_back();
    write_file("FULL.DSN", archive(names));
    EXPECT_EQ(open("FULL.DSN"), 1u);
    EXPECT_EQ(name(31), "E31");

    // The file exists, so it is the path that is refused: with three characters there are no four
    // to cut off for the suffix.
    write_file("A.D", archive({}));
    EXPECT_EQ(open("A.D"), 0u);
    EXPECT_TRUE(block_zero(STREAM_MAIN_BLOCK_NAME, 520));
    const std::string long_path(260, 'A');
    EXPECT_EQ(open(long_path), 0u);
    EXPECT_TRUE(block_zero(STREAM_MAIN_BLOCK_NAME, 520));
    EXPECT_EQ(stream_archive_open_flag.get(), 0u);
}

TEST_F(StreamArchive, ResetKeepsTheStreamAndASecondOpenEmptiesThePool) {
    write_file("ACTOR.DSN", archive({"ALPHA"}));
    ASSERT_EQ(open("ACTOR.DSN"), 1u);
    const uint32_t top = read_u32(pool + POOL_TOP);
    // Marks in both address tables and the frame counter, so that the reset has something to
    // clear.
    write_u32(STREAM_PICTURE_BUFFERS, 0x2222);
    write_u32(STREAM_FRAME_SHEETS, 0x3333);
    stream_archive_frame_counter.set(5);
    const GuestCall c{.eax = 1, .edx = 4, .ebx = 2, .ecx = 3, .esi = 5, .edi = 6, .ebp = 7};
    const GuestCall r = call_lifted(0x41754E, c);
    expect_registers_kept(c, r, CHANGES_EAX);
    // The reset leaves the kept stream pointer in eax.
    EXPECT_EQ(r.eax, stream);
    EXPECT_EQ(call_lifted(0x417590, {}).eax, 0u);
    EXPECT_TRUE(block_zero(STREAM_ARCHIVE_STATE + 4, STREAM_ARCHIVE_BLOCK_SIZE - 4));
    EXPECT_EQ(stream_archive_stream.get(), stream);

    ASSERT_EQ(open("ACTOR.DSN"), 1u);
    write_file("OTHER.DSN", archive({"GAMMA"}));
    // Opened while the first archive is still open. The pool's top ends where it was after the
    // very first open, so repeated opens do not use up the pool.
    ASSERT_EQ(open("OTHER.DSN"), 1u);
    EXPECT_EQ(read_u32(pool + POOL_TOP), top);  // the ring taken again from the same base
    EXPECT_EQ(name(0), "GAMMA");
    // The stream's buffer takes twice the ring plus four bytes and ends exactly at the pool's top.
    EXPECT_EQ(read_u32(stream + STREAM_BUFFER) + 2 * RING + 4, top);
}

// --- entry lookup ----------------------------------------------------------------------

class StreamEntries : public StreamArchive {
  protected:
    void SetUp() override {
        StreamArchive::SetUp();
        stream_archive_entry_count.set(3);
        put_guest_string(STREAM_ENTRY_NAMES, "ROCK");
        put_guest_string(STREAM_ENTRY_NAMES + 11, "Tree");
        put_guest_string(STREAM_ENTRY_NAMES + 22, "ROCK");
        // Sixty bytes for three records of 20, counting up from 0x80, so entry 0's record is 0x80
        // to 0x93.
        for (uint32_t i = 0; i < 60; ++i) write_u8(STREAM_ENTRY_RECORDS + i, static_cast<uint8_t>(0x80 + i));
        for (uint32_t i = 0; i < 0x18100; i += 4) write_u32(IMAGES + i, 0xA5A5A5A5);
    }
};

TEST_F(StreamEntries, UpperCasedRequestFindsTheFirstEqualName) {
    EXPECT_EQ(read(0x417A07, "rock", IMAGES), 0x18014u);
    EXPECT_EQ(guest_string(NAMES + 0x400), "ROCK");
    for (uint32_t i = 0; i < 20; ++i) EXPECT_EQ(read_u8(IMAGES + i), 0x80 + i);
    EXPECT_TRUE(block_zero(IMAGES + 0x14, 0x18000));
    // The first word after the image keeps its paint, so the clearing stops exactly at 0x18014.
    EXPECT_EQ(read_u32(IMAGES + 0x18014), 0xA5A5A5A5u);
    EXPECT_EQ(picture(0), IMAGES + 0x14);
    EXPECT_EQ(sheet(0), IMAGES + 0x8014);
    // The second ROCK gets no addresses: one request registers one entry.
    EXPECT_EQ(picture(2), 0u);
    EXPECT_EQ(sheet(2), 0u);
    // An entry stored with lower-case letters is never found.
    EXPECT_EQ(read(0x417A07, "Tree", IMAGES), 0u);
    EXPECT_EQ(guest_string(NAMES + 0x400), "TREE");
    EXPECT_EQ(picture(1), 0u);
}

TEST_F(StreamEntries, EmptyDirectoryAndTooLittleRoomWriteNothing) {
    // One byte short of an image. The room is checked before the record is copied or an address is
    // stored.
    EXPECT_EQ(read(0x417A07, "rock", IMAGES, 0x18013), 0u);
    EXPECT_EQ(read_u32(IMAGES), 0xA5A5A5A5u);
    EXPECT_EQ(read_u32(IMAGES + 0x8000), 0xA5A5A5A5u);
    EXPECT_EQ(picture(0), 0u);
    EXPECT_EQ(read(0x417A07, "rock", IMAGES, 0x18014), 0x18014u);

    stream_archive_entry_count.set(0);
    EXPECT_EQ(read(0x417A07, "rock", IMAGES), 0u);
    // An empty directory answers before the name is touched.
    EXPECT_EQ(guest_string(NAMES + 0x400), "rock");  // not upper-cased
}

// --- block reads -----------------------------------------------------------------------

class StreamBlocks : public StreamArchive {
  protected:
    // An archive of no entries followed by the given blocks.
    void open_with(const Bytes& blocks) {
        Bytes b = archive({});
        b.insert(b.end(), blocks.begin(), blocks.end());
        write_file("ACTOR.DSN", b);
        ASSERT_EQ(open("ACTOR.DSN"), 1u);
        // Opening may use the stream as well, so the counters start again here and cover only what
        // a test does next.
        calls = {};
    }
};

TEST_F(StreamBlocks, EachReadTakesOnlyItsOwnTypeAndUnpacksInPlace) {
    Bytes b;
    block(b, STREAM_BLOCK_PACKED, pattern(100, 1));
    block(b, STREAM_BLOCK_MAIN, pattern(50, 2));
    open_with(b);
    const StandIn unpack(lz_decompress, fake_lz);
    const uint32_t before = read_position();
    // The next block is a packed one, and the main read must leave it for the other routine: it
    // answers 0 and the read position stays. The name is upper-cased all the same.
    EXPECT_EQ(read(0x4177F5, "actor", IMAGES), 0u);  // type 2 is next
    EXPECT_EQ(read_position(), before);
    EXPECT_EQ(lz.count, 0);
    EXPECT_EQ(guest_string(NAMES + 0x400), "ACTOR");

    EXPECT_EQ(read(0x4178FE, "actor", IMAGES), 1234u);
    EXPECT_EQ(lz.destination, IMAGES);
    // The source handed to the unpacker already points past the five header bytes, at the payload.
    EXPECT_EQ(read_u8(lz.source), pattern(100, 1)[0]);
    EXPECT_EQ(read_u8(lz.source + 99), pattern(100, 1)[99]);
    // Header and payload are consumed together, 5 + 100 bytes, which brings the main block to the
    // front.
    EXPECT_EQ(read_position(), before + 105);
    EXPECT_EQ(read(0x4177F5, "actor", IMAGES + 8), 1234u);
    EXPECT_EQ(lz.destination, IMAGES + 8);
    EXPECT_EQ(read_u8(lz.source + 49), pattern(50, 2)[49]);
}

TEST_F(StreamBlocks, TheStoredNameItselfReadsNothing) {
    Bytes b;
    block(b, STREAM_BLOCK_MAIN, pattern(10, 1));
    open_with(b);
    const StandIn unpack(lz_decompress, fake_lz);
    const StandIn peeks(movie_stream_peek, spy_peek);
    // After upper-casing, this request equals the block name built by open(), and the routine
    // answers 0 without looking at the stream. A different name, such as "actor" or "a", takes the
    // next block; the name does not choose among blocks.
    EXPECT_EQ(read(0x4177F5, "actor.mdl", IMAGES), 0u);
    EXPECT_EQ(calls.peeks, 0);
    EXPECT_EQ(read(0x4177F5, "actor", IMAGES), 1234u);
}

TEST_F(StreamBlocks, FillsOneMoreThanTheWholeGranules) {
    // The first granule holds the directory and the headers: a payload of a
    // granule needs two more fills, one of a byte less only one.
    Bytes b;
    block(b, STREAM_BLOCK_MAIN, pattern(GRANULE - 1, 3));
    block(b, STREAM_BLOCK_MAIN, pattern(GRANULE, 4));
    // Padding behind the last block, so that the fills asked for have data to bring in.
    b.resize(b.size() + 2 * GRANULE);
    open_with(b);
    const StandIn unpack(lz_decompress, fake_lz);
    const StandIn fills(movie_stream_fill, spy_fill);
    EXPECT_EQ(read(0x4177F5, "a", IMAGES), 1234u);
    EXPECT_EQ(calls.fills, 1);
    EXPECT_EQ(read(0x4177F5, "a", IMAGES), 1234u);
    // The number of fills is (payload + 0x8000) / 0x8000, rounded down. A payload of 0x7FFF gives
    // 1 and one of 0x8000 gives 2, so the total is 3 after both.
    EXPECT_EQ(calls.fills, 3);
    EXPECT_EQ(read_u8(lz.source + GRANULE - 1), pattern(GRANULE, 4)[GRANULE - 1]);
}

TEST_F(StreamBlocks, ShortLengthsAndOverLongPayloadsConsumeOnlyTheHeader) {
    // Lengths that do not even cover the header. For 0 the sum is 0 - 5 + 0x8000 = 0x7FFB, for 4
    // it is 0x7FFF: no whole granule, so no fill. The five header bytes are consumed, and nothing
    // reaches the unpacker.
    for (uint32_t length = 0; length <= 4; ++length) {
        Bytes b{STREAM_BLOCK_MAIN};
        put_u32(b, length);
        b.resize(b.size() + 16);
        open_with(b);
        const StandIn unpack(lz_decompress, fake_lz);
        const StandIn fills(movie_stream_fill, spy_fill);
        const uint32_t before = read_position();
        EXPECT_EQ(read(0x4177F5, "a", IMAGES), 0u) << length;
        EXPECT_EQ(calls.fills, 0) << length;  // (length - 5 + 0x8000) wraps below 0x8000
        EXPECT_EQ(read_position(), before + 5) << length;
        EXPECT_EQ(lz.count, 0);
    }
    // Longer than the ring: its fills, then 0 with the header consumed.
    Bytes b;
    block(b, STREAM_BLOCK_PACKED, Bytes(RING + GRANULE, 1));
    open_with(b);
    const StandIn unpack(lz_decompress, fake_lz);
    const StandIn fills(movie_stream_fill, spy_fill);
    const uint32_t before = read_position();
    EXPECT_EQ(read(0x4178FE, "a", IMAGES), 0u);
    // (0x58000 + 0x8000 + 0x8000) / 0x8000 = 13 fills. The payload can never lie in the ring as a
    // whole, so no number of fills would make it readable.
    EXPECT_EQ(calls.fills, static_cast<int>((RING + GRANULE + GRANULE) / GRANULE));
    EXPECT_EQ(read_position(), before + 5);
    EXPECT_EQ(lz.count, 0);
}

TEST_F(StreamBlocks, AMainBlockThatDoesNotUnpackAnswersNothing) {
    Bytes b;
    block(b, STREAM_BLOCK_MAIN, pattern(10, 1));
    open_with(b);
    // A leftover size from an earlier unpack; the failing one must set it to 0, or a caller would
    // take the old size for a result.
    lz_unpacked_size.set(77);
    EXPECT_EQ(read(0x4177F5, "a", IMAGES), 0u);
    EXPECT_EQ(lz_unpacked_size.get(), 0u);
}

// About a thousand packed bytes that unpack to 77,101: 100 literals, then
// far copies of 257 bytes at distance 100, the last one shorter.
Bytes long_unpack() {
    constexpr uint32_t unpacked = 77101;
    LzStream s;
    s.literals(pattern(100, 5));
    uint32_t n = 100;
    // 299 copies of 257 bytes bring the 100 literals to 76943, and a last copy of 158 makes 77101.
    while (n < unpacked) {
        const uint32_t length = std::min<uint32_t>(257, unpacked - n);  // 158 last
        s.far_copy(length, 100, true);
        n += length;
    }
    s.end();
    return s.bytes;
}

TEST_F(StreamBlocks, UnpackIsHeldToTheRoomAndThePayload) {
    const Bytes packed = long_unpack();
    ASSERT_LT(packed.size(), 1100u);
    Bytes unended = packed;
    unended.resize(unended.size() - 3);  // no end code: the unpacker would read on into the next block
    struct Case {
        const char* what;
        Bytes payload;
        uint32_t room, result;
    } cases[] = {
        {"past a 64 KB room", packed, 0x10000, 0},
        {"one byte short of the room", packed, 77100, 0},
        {"exactly the room", packed, 77101, 77101},
        {"a payload without its end", unended, 0x20000, 0},
    };
    for (const Case& c : cases) {
        Bytes b;
        block(b, STREAM_BLOCK_MAIN, c.payload);
        // Gives the unended payload something to run into: an unpacker not held to its payload
        // would read these bytes as further codes.
        block(b, STREAM_BLOCK_PACKED, Bytes(64, 0xFF));  // what lies behind the payload
        open_with(b);
        const uint32_t before = read_position();
        // Painted anew for each case, so bytes from the one before cannot hide a missing or an
        // extra write.
        for (uint32_t i = 0; i < 0x14000; ++i) write_u8(IMAGES + i, 0xA5);
        EXPECT_EQ(read(0x4177F5, "a", IMAGES, c.room), c.result) << c.what;
        EXPECT_EQ(lz_unpacked_size.get(), c.result) << c.what;
        // For a room of 77100 this covers the single byte that does not fit. For the room of
        // 0x20000, which is larger than the painted area, the loop has no rounds.
        for (uint32_t i = c.room; i < 0x14000; ++i)
            if (read_u8(IMAGES + i) != 0xA5) {
                ADD_FAILURE() << c.what << ": written past the room at " << i;
                break;
            }
        // A failed unpack still uses up its block, so the next read starts at a proper header.
        EXPECT_EQ(read_position(), before + 5 + c.payload.size()) << c.what;  // consumed either way
    }
    // The unpacked bytes, when they fit.
    EXPECT_EQ(read_u8(IMAGES + 99), pattern(100, 5)[99]);
    // Copies at distance 100 repeat the literals, so byte n equals literal n % 100; here that is
    // literal 0, with the value 5 * 13 = 65. The buffer holds what the last case wrote before its
    // missing end was noticed.
    EXPECT_EQ(read_u8(IMAGES + 77100), pattern(100, 5)[77100 % 100]);
}

// --- streamed frames -------------------------------------------------------------------

// The zoom blit's dispatch table: variant 4b + c draws blocks 2^c wide and
// 2^b high; each entry at its body label, which draws all 32 block rows.
void plant_zoom_table() {
    // In the order of the variant number: the width exponent runs fastest, the height exponent
    // moves on after four entries.
    static const uint32_t bodies[16] = {0x4010CC, 0x4010EC, 0x401110, 0x40113B, 0x401169, 0x40118F,
                                        0x4011B9, 0x4011EA, 0x401224, 0x401256, 0x40128E, 0x4012CB,
                                        0x40131D, 0x401367, 0x4013BB, 0x401410};
    for (uint32_t k = 0; k < 16; ++k) write_u32(0x40148A + 4 * k, bodies[k]);
}

struct SubFrame {
    uint32_t row, column, width_value, height_value;
};
// Sub-frame s of the planted tables; sizes from values 0..9 as the blit
// maps them (v >> 1, 4 as 3).
SubFrame sub_frame(uint32_t s) {
    const uint32_t values[4] = {1, 2, 4, 8};
    const uint32_t w = values[s % 4], h = values[(s / 4) % 4];
    // The sizes chosen here equal the drawn block sizes, so the remainders keep offset plus size
    // within 8 and each block inside its cell. For s = 9: 2 wide, 4 high, row 45 % 5 = 0, column
    // 27 % 7 = 6.
    return {(s * 5) % (9 - h), (s * 3) % (9 - w), w, h};
}
uint32_t block_size(uint32_t value) {
    uint32_t b = value >> 1;
    // Without this step the value 8 would give 16, twice the cell: 8 >> 1 is 4, taken as 3, and 1
    // << 3 is 8.
    if (b == 4) b = 3;
    return 1u << b;
}

// Plants the tables that place the 64 sub-frames and can write a complete file for them. A frame
// draws two sub-frames, so 32 frames use up all 64 blocks; the first frame also takes the picture
// block ahead of them.
class StreamFrames : public StreamArchive {
  protected:
    void SetUp() override {
        StreamArchive::SetUp();
        plant_zoom_table();
        for (uint32_t s = 0; s < 64; ++s) {
            const SubFrame t = sub_frame(s);
            // The offsets are pairs of words, row first, while widths and heights are separate
            // tables of single words.
            write_u32(SUB_FRAME_OFFSETS + 8 * s, t.row);
            write_u32(SUB_FRAME_OFFSETS + 8 * s + 4, t.column);
            write_u32(SUB_FRAME_WIDTHS + 4 * s, t.width_value);
            write_u32(SUB_FRAME_HEIGHTS + 4 * s, t.height_value);
        }
    }
    // n entries, then the type-3 block and 64 type-4 blocks of n slices.
    Bytes frames_file(const std::vector<std::string>& names) {
        const uint32_t n = static_cast<uint32_t>(names.size());
        Bytes b = archive(names);
        // Each entry has a slice of 1024 bytes, 32 rows of 32 samples, and the slices lie one
        // after another in entry order.
        block(b, STREAM_BLOCK_PICTURES, pattern(1024 * n, 99));
        for (uint32_t s = 0; s < 64; ++s) block(b, STREAM_BLOCK_SUB_FRAME, pattern(1024 * n, s));
        return b;
    }
};

TEST_F(StreamFrames, NoArchiveNoStreamCall) {
    const StandIn fills(movie_stream_fill, spy_fill);
    const StandIn peeks(movie_stream_peek, spy_peek);
    stream_archive_entry_count.set(3);
    EXPECT_EQ(frame(), 0u);
    // Open, but with all 32 frames counted as done. Like the closed archive before it, this must
    // answer 0 without a fill or a peek.
    stream_archive_open_flag.set(1);
    stream_archive_frame_counter.set(32);
    EXPECT_EQ(frame(), 0u);
    EXPECT_EQ(calls.fills + calls.peeks, 0);
}

TEST_F(StreamFrames, ThirtyTwoFramesDrawEverySubFrameThenReset) {
    write_file("ACTOR.DSN", frames_file({"ALPHA", "BETA", "GAMMA"}));
    ASSERT_EQ(open("ACTOR.DSN"), 1u);
    ASSERT_EQ(read(0x417A07, "alpha", IMAGES), 0x18014u);
    ASSERT_EQ(read(0x417A07, "gamma", IMAGES + 0x18014), 0x18014u);
    // Taken now because the reset after the last frame clears the address tables, while the sheets
    // are compared after it.
    const uint32_t sheet0 = sheet(0), sheet2 = sheet(2);
    // Frame 0 copies the loaded entries' slices; the unloaded one is named.
    ASSERT_EQ(frame(), 1u);
    const Bytes pictures = pattern(3072, 99);
    EXPECT_EQ(std::memcmp(guest_ptr(picture(0) + 0x3C00), pictures.data(), 1024), 0);
    // GAMMA is entry 2, so its slice starts at 2 * 1024. The slice of the unloaded BETA is passed
    // over, not closed up.
    EXPECT_EQ(std::memcmp(guest_ptr(picture(2) + 0x3C00), pictures.data() + 2048, 1024), 0);
    EXPECT_TRUE(block_zero(picture(0), 0x3C00));
    EXPECT_TRUE(block_zero(picture(0) + 0x4000, 0x4000));
    EXPECT_EQ(app_fake.out, "BETA?\r\n");  // text-mode output
    EXPECT_EQ(stream_archive_frame_counter.get(), 1u);
    for (uint32_t k = 1; k < 31; ++k) ASSERT_EQ(frame(), 1u) << k;
    EXPECT_EQ(stream_archive_open_flag.get(), 1u);
    EXPECT_EQ(frame(), 1u);  // the 32nd
    // The last frame still answers 1 and resets the archive itself, so the call after it finds no
    // open archive and answers 0.
    EXPECT_EQ(stream_archive_open_flag.get(), 0u);
    EXPECT_EQ(stream_archive_frame_counter.get(), 0u);
    EXPECT_EQ(stream_archive_stream.get(), stream);
    EXPECT_EQ(frame(), 0u);

    // The sheets against a model of the 64 sub-frames: each sample a block
    // inside its own cell, later sub-frames over earlier ones.
    for (uint32_t entry : {0u, 2u}) {
        // A sheet is 256 by 256 bytes: 32 by 32 cells of 8 by 8. The sub-frames must be applied in
        // order, since their blocks overlap and the later one wins.
        std::vector<uint8_t> model(0x10000, 0);
        for (uint32_t s = 0; s < 64; ++s) {
            const SubFrame t = sub_frame(s);
            const uint32_t w = block_size(t.width_value), h = block_size(t.height_value);
            const Bytes slice = pattern(1024 * 3, s);
            for (uint32_t r = 0; r < 32; ++r)
                for (uint32_t c = 0; c < 32; ++c)
                    for (uint32_t y = 0; y < h; ++y)
                        for (uint32_t x = 0; x < w; ++x)
                            model[(8 * r + t.row + y) * 256 + 8 * c + t.column + x] =
                                slice[1024 * entry + 32 * r + c];
        }
        const uint32_t at = entry == 0 ? sheet0 : sheet2;
        EXPECT_EQ(std::memcmp(guest_ptr(at), model.data(), model.size()), 0) << entry;
    }
}

TEST_F(StreamFrames, OneSubFrameStaysInsideItsCells) {
    const uint32_t sheet_va = IMAGES;
    for (uint32_t i = 0; i < 0x10000; i += 4) write_u32(sheet_va + i, 0x5A5A5A5A);
    write_u32(STREAM_FRAME_SHEETS + 4 * 7, sheet_va);
    // Sub-frame 9: 2 wide, 4 high at row 45 % 5 = 0, column 27 % 7 = 6.
    const Bytes slice = pattern(1024, 5);
    std::memcpy(guest_ptr(TEXTS), slice.data(), 1024);
    // The slice is in eax, the entry in edx and the sub-frame in ebx. Entry 7 has only a sheet
    // address planted; no open archive is needed for drawing.
    const GuestCall c{.eax = TEXTS, .edx = 7, .ebx = 9, .ecx = 3, .esi = 5, .edi = 6, .ebp = 8};
    const GuestCall r = call_lifted(0x417D78, c);
    expect_registers_kept(c, r, CHANGES_EAX | CHANGES_EBX);
    const SubFrame t = sub_frame(9);
    ASSERT_EQ(t.row, 0u);
    ASSERT_EQ(t.column, 6u);
    for (uint32_t y = 0; y < 256; ++y)
        for (uint32_t x = 0; x < 256; ++x) {
            const bool inside = y % 8 < 4 && x % 8 >= 6;
            const uint8_t want = inside ? slice[32 * (y / 8) + x / 8] : 0x5A;
            ASSERT_EQ(read_u8(sheet_va + 256 * y + x), want) << y << "," << x;
        }
    // No sheet: nothing drawn.
    write_u32(STREAM_FRAME_SHEETS + 4 * 7, 0);
    // The blit is replaced by one that fails the test, so merely reaching it without a sheet is an
    // error.
    const StandIn blits(zoom_blit, [] {
        ADD_FAILURE() << "drawn without a sheet";
        stand_in_return();
    });
    call_lifted(0x417D78, c);
}

TEST_F(StreamFrames, EmptyArchiveStillFillsOnceAndCountsEachFrame) {
    // With no entries the blocks are still present but have empty payloads, so their headers are
    // consumed and the frames counted as usual.
    write_file("ACTOR.DSN", frames_file({}));
    ASSERT_EQ(open("ACTOR.DSN"), 1u);
    const StandIn fills(movie_stream_fill, spy_fill);
    for (uint32_t k = 0; k < 32; ++k) {
        calls.fills = 0;
        ASSERT_EQ(frame(), 1u) << k;
        EXPECT_EQ(calls.fills, 1) << k;
    }
    EXPECT_EQ(stream_archive_open_flag.get(), 0u);
}

TEST_F(StreamFrames, FrameZeroFillsOnlyAfterItsHeaderAndWrongTypesConsumeNothing) {
    write_file("ACTOR.DSN", archive({"ALPHA"}));  // no frame blocks at all
    ASSERT_EQ(open("ACTOR.DSN"), 1u);
    const StandIn fills(movie_stream_fill, spy_fill);
    EXPECT_EQ(frame(), 0u);
    EXPECT_EQ(frame(), 0u);
    // Frame 0 looks for its header before it fills, so calling it again and again at the end of
    // the data asks for nothing.
    EXPECT_EQ(calls.fills, 0);

    // A type-4 block where type 3 is due, and the reverse.
    Bytes b = archive({"ALPHA"});
    block(b, STREAM_BLOCK_SUB_FRAME, pattern(1024, 1));
    write_file("FOUR.DSN", b);
    ASSERT_EQ(open("FOUR.DSN"), 1u);
    // The wrong type is left in place and the counter does not move, so a second call meets the
    // same block and fails in the same way.
    const uint32_t before = read_position();
    EXPECT_EQ(frame(), 0u);
    EXPECT_EQ(frame(), 0u);
    EXPECT_EQ(read_position(), before);
    EXPECT_EQ(stream_archive_frame_counter.get(), 0u);

    b = archive({"ALPHA"});
    block(b, STREAM_BLOCK_PICTURES, pattern(1024, 1));
    write_file("THREE.DSN", b);
    ASSERT_EQ(open("THREE.DSN"), 1u);
    // Any frame past the first expects a sub-frame block, and the file offers a picture block
    // instead.
    stream_archive_frame_counter.set(4);
    calls.fills = 0;
    const uint32_t at = read_position();
    EXPECT_EQ(frame(), 0u);
    EXPECT_EQ(calls.fills, 1);  // frames 1..31 fill before the header
    EXPECT_EQ(read_position(), at);
    EXPECT_EQ(stream_archive_frame_counter.get(), 4u);
}

TEST_F(StreamFrames, SecondBlockFailingRedrawsItsSuccessorAsTheFirst) {
    Bytes b = archive({"ALPHA"});
    block(b, STREAM_BLOCK_PICTURES, pattern(1024, 99));
    block(b, STREAM_BLOCK_SUB_FRAME, pattern(1024, 0));
    block(b, STREAM_BLOCK_SUB_FRAME, pattern(1024, 1));
    block(b, STREAM_BLOCK_SUB_FRAME, pattern(1024, 2));
    write_file("ACTOR.DSN", b);
    ASSERT_EQ(open("ACTOR.DSN"), 1u);
    ASSERT_EQ(read(0x417A07, "alpha", IMAGES), 0x18014u);
    ASSERT_EQ(frame(), 1u);
    // Static because the lambda below captures nothing and can still reach it; it is emptied by
    // hand since it outlives the test.
    static std::vector<uint32_t> sub_frames;
    sub_frames.clear();
    const StandIn draws(stream_draw_frame, [] {
        sub_frames.push_back(guest().ebx);
        stand_in_return();
    });
    EXPECT_EQ(frame(), 0u);  // the third block drawn as sub-frame 2, then nothing
    EXPECT_EQ(sub_frames, std::vector<uint32_t>{2});
    // The sub-frame number is twice the frame counter, plus one for the second block. The counter
    // stays at 1 although a block was consumed, so another call would again start at sub-frame 2,
    // with whatever block comes next.
    EXPECT_EQ(stream_archive_frame_counter.get(), 1u);
}

// The fill counts by entry count, through a stream that serves headers only.
uint32_t fake_header_type = 4;
void header_peek() {
    ++calls.peeks;
    GuestContext& g = guest();
    // A peek of five bytes is the header: it gets the chosen type and a length of 0x1005. A peek
    // of another size gets 0, as if the payload were not there, so each frame stops after its
    // fills.
    if (g.edx == 5) {
        write_u8(TEXTS + 0x100, static_cast<uint8_t>(fake_header_type));
        write_u32(TEXTS + 0x101, 0x1005);
        g.eax = TEXTS + 0x100;
    } else {
        g.eax = 0;
    }
    stand_in_return();
}
void count_fill() {
    ++calls.fills;
    stand_in_return();
}
void count_advance() {
    ++calls.advances;
    stand_in_return();
}

TEST_F(StreamFrames, FillCountsByEntryCount) {
    const StandIn fills(movie_stream_fill, count_fill);
    const StandIn peeks(movie_stream_peek, header_peek);
    const StandIn advances(movie_stream_advance, count_advance);
    struct Row {
        uint32_t n, later, first;
    };
    // Later frames fill 1 + n / 16 times, the first frame 1 + 3n / 32, rounded down: two or three
    // slices of 1024 bytes per entry, counted in granules. For n = 11 the first frame has 33 / 32
    // = 1, so 2 fills; for n = 10 it has 30 / 32 = 0, so 1.
    for (const Row row : {Row{0, 1, 1}, Row{10, 1, 1}, Row{11, 1, 2}, Row{15, 1, 2}, Row{16, 2, 2},
                          Row{21, 2, 2}, Row{22, 2, 3}, Row{31, 2, 3}, Row{32, 3, 4}}) {
        stream_archive_open_flag.set(1);
        stream_archive_entry_count.set(row.n);
        // Stands for the frames after the first; the flag, count and counter are set by hand
        // because no file is opened here.
        stream_archive_frame_counter.set(7);
        fake_header_type = 4;
        calls = {};
        EXPECT_EQ(frame(), 0u);
        EXPECT_EQ(calls.fills, static_cast<int>(row.later)) << row.n;
        stream_archive_frame_counter.set(0);
        fake_header_type = 3;
        calls = {};
        EXPECT_EQ(frame(), 0u);
        EXPECT_EQ(calls.fills, static_cast<int>(row.first)) << row.n;
        // Only the header was consumed: the payload peek failed, so nothing after it moved the
        // stream.
        EXPECT_EQ(calls.advances, 1);  // the header, before the fills
    }
}

}  // namespace
