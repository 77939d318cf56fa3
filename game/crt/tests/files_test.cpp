// The file routines over the fake file layer: handles, text and binary
// reads and writes, seeks, the stream routines and the directory search.
#include "game/crt/tests/crt_fixture.h"

namespace {

// Wraps the guest file routines in host-style helpers. Names and data pass through fixed scratch
// areas, so each helper call overwrites what the last one left in the same area, and buf must be
// read before the next transfer.
class Files : public CrtTest {
  protected:
    static constexpr uint32_t NAME = TEST_SCRATCH + 0x100;
    static constexpr uint32_t BUF = TEST_SCRATCH + 0x1000;

    // Puts the bytes straight into the fake file system, past the runtime, so no line ends are
    // translated.
    void add_file(const std::string& name, const std::string& data) {
        fake.files[name] = std::vector<uint8_t>(data.begin(), data.end());
    }
    // Shows the stored bytes as they are. Asking for an unknown name adds it as an empty file, so
    // an empty result does not prove that the file was there.
    std::string file(const std::string& name) {
        return std::string(fake.files[name].begin(), fake.files[name].end());
    }
    // The permission word is an optional argument of open and goes on the stack only when the mode
    // has O_CREAT_.
    uint32_t open_(const std::string& name, uint32_t mode, uint32_t permission = 0) {
        put_guest_string(NAME, name);
        std::vector<uint32_t> words{NAME, mode};
        if (mode & O_CREAT_) words.push_back(permission);
        return call_cdecl(CRT_OPEN, words);
    }
    // The register arguments are handle, buffer and count; the value in ecx is a marker that the
    // routine must keep.
    uint32_t read_(uint32_t h, uint32_t n) {
        return call_keeping(CRT_READ, {.eax = h, .edx = BUF, .ebx = n, .ecx = 0xC}, CHANGES_EAX).eax;
    }
    uint32_t write_(uint32_t h, const std::string& data) {
        put_guest_string(BUF, data);
        return call_keeping(CRT_WRITE, {.eax = h, .edx = BUF, .ebx = static_cast<uint32_t>(data.size())}, CHANGES_EAX).eax;
    }
    uint32_t lseek_(uint32_t h, int32_t offset, uint32_t origin) {
        return call_keeping(CRT_LSEEK, {.eax = h, .edx = static_cast<uint32_t>(offset), .ebx = origin}, CHANGES_EAX).eax;
    }
    // For routines whose one argument travels in eax; edx and ebx hold markers that must survive.
    uint32_t simple(uint32_t va, uint32_t eax) { return call_keeping(va, {.eax = eax, .edx = 0xD, .ebx = 0xB}, CHANGES_EAX).eax; }
    std::string buf(uint32_t n) { return std::string(reinterpret_cast<const char*>(guest_ptr(BUF)), n); }
};

TEST_F(Files, BinaryReadSeekAndClose) {
    add_file("DATA\\A.BIN", "0123456789");
    const uint32_t h = open_("DATA\\A.BIN", O_BINARY_);
    ASSERT_NE(h, 0xFFFFFFFFu);
    // Numbers 0 to 2 belong to the standard streams that SetUp writes into the stream table.
    EXPECT_GE(h, 3u);
    EXPECT_EQ(read_(h, 4), 4u);
    EXPECT_EQ(buf(4), "0123");
    EXPECT_EQ(simple(CRT_TELL, h), 4u);
    EXPECT_EQ(simple(CRT_FILELENGTH, h), 10u);
    EXPECT_EQ(simple(CRT_TELL, h), 4u);  // filelength leaves the position alone
    // Origin 2 counts from the end: 10 - 2 = 8, which leaves two bytes for the next read.
    EXPECT_EQ(lseek_(h, -2, 2), 8u);
    EXPECT_EQ(read_(h, 100), 2u);  // fewer at the end
    EXPECT_EQ(read_(h, 100), 0u);  // none past it
    EXPECT_EQ(lseek_(h, 20, 0), 20u);  // past the end is no failure
    EXPECT_EQ(lseek_(h, 3, 0), 3u);
    // The position is 3 here, so 3 - 4 gives -1; the next seek gives 10 - 11 = -1 from the end.
    EXPECT_EQ(lseek_(h, -4, 1), 0xFFFFFFFFu);  // before the start fails
    EXPECT_EQ(lseek_(h, -11, 2), 0xFFFFFFFFu);
    EXPECT_EQ(simple(CRT_TELL, h), 3u);        // and moves nothing
    EXPECT_EQ(lseek_(h, 0, 7), 0xFFFFFFFFu);   // no such origin
    EXPECT_EQ(simple(CRT_CLOSE, h), 0u);
    // The first close must free the handle, so a second close and a later read both fail.
    EXPECT_EQ(simple(CRT_CLOSE, h), 0xFFFFFFFFu);
    EXPECT_EQ(read_(h, 1), 0xFFFFFFFFu);
    EXPECT_EQ(read_(77, 1), 0xFFFFFFFFu);
    EXPECT_EQ(open_("MISSING", 0), 0xFFFFFFFFu);
}

TEST_F(Files, TextModeTranslatesLineEndsAndStopsAtCtrlZ) {
    // The literal is split because the letters a and f of "after" would otherwise be read as part
    // of the hex escape. The file holds 14 bytes, nine of them up to and with the Ctrl-Z.
    add_file("T.TXT", "a\r\nb\rc\r\n\x1a" "after");
    const uint32_t h = open_("T.TXT", 0);  // text by default
    // Both CR LF pairs shrink to LF, the lone CR stays, and Ctrl-Z with all that follows is left
    // out: nine bytes less two CRs and the Ctrl-Z make six.
    EXPECT_EQ(read_(h, 100), 6u);
    EXPECT_EQ(buf(6), "a\nb\rc\n");
    EXPECT_EQ(read_(h, 100), 0u);  // the Ctrl-Z stays the end
    // A CR that ends one read is joined with the LF that starts the next.
    EXPECT_EQ(lseek_(h, 0, 0), 0u);
    // The first two raw bytes are 'a' and CR, so the routine has to look at a third to deliver the
    // LF. The next read must then start at 'b', neither repeating the LF nor skipping a letter.
    EXPECT_EQ(read_(h, 2), 2u);
    EXPECT_EQ(buf(2), "a\n");
    EXPECT_EQ(read_(h, 1), 1u);
    EXPECT_EQ(buf(1), "b");
    // The default mode word makes mode 0 binary.
    crt_fmode.set(O_BINARY_);
    // The same file opened again, now untranslated: all 14 bytes arrive, with the Ctrl-Z and the
    // text after it.
    const uint32_t raw = open_("T.TXT", 0);
    EXPECT_EQ(read_(raw, 100), 14u);
    // Text-mode writes put out CR LF.
    crt_fmode.set(0);
    const uint32_t w = open_("OUT.TXT", O_WRONLY_ | O_CREAT_ | O_TRUNC_, 0x1F8);
    // The result counts the caller's four characters, not the six bytes that reach the file.
    EXPECT_EQ(write_(w, "x\ny\n"), 4u);
    EXPECT_EQ(file("OUT.TXT"), "x\r\ny\r\n");
}

TEST_F(Files, CreateTruncateAndWriteBinary) {
    add_file("S.DAT", "old contents");
    const uint32_t h = open_("S.DAT", 0x262, 0x1F8);
    ASSERT_NE(h, 0xFFFFFFFFu);
    // The old contents must be gone as soon as the file is opened, before anything is written.
    EXPECT_EQ(file("S.DAT"), "");
    // The LF stays a single byte in the file, and the same handle can read the data back.
    EXPECT_EQ(write_(h, "ab\ncd"), 5u);
    EXPECT_EQ(file("S.DAT"), "ab\ncd");
    EXPECT_EQ(lseek_(h, 0, 0), 0u);
    EXPECT_EQ(read_(h, 5), 5u);
    EXPECT_EQ(buf(5), "ab\ncd");
    EXPECT_EQ(simple(CRT_CLOSE, h), 0u);
    // The handle table runs out and says so.
    add_file("M", "");
    uint32_t last = 0;
    // None of these handles is closed. The fake layer has 16 slots, so the 17th open at the latest
    // must fail, and so must the last.
    for (int i = 0; i < 40; ++i) last = open_("M", O_BINARY_);
    EXPECT_EQ(last, 0xFFFFFFFFu);
}

TEST_F(Files, RemoveChdirAndSetDrive) {
    add_file("GONE", "x");
    put_guest_string(NAME, "GONE");
    EXPECT_EQ(simple(CRT_REMOVE, NAME), 0u);
    // The second removal fails because the first took the file away.
    EXPECT_EQ(simple(CRT_REMOVE, NAME), 0xFFFFFFFFu);
    put_guest_string(NAME, "SAVES");
    EXPECT_EQ(simple(CRT_CHDIR, NAME), 0u);
    EXPECT_EQ(fake.current_dir, "SAVES");
    put_guest_string(NAME, "missing");
    EXPECT_EQ(simple(CRT_CHDIR, NAME), 0xFFFFFFFFu);
    // Drive 4 is the fourth letter, and the change goes through the current-directory call as
    // "d:.". The word that edx points to is written as well.
    call_keeping(CRT_DOS_SETDRIVE, {.eax = 4, .edx = TEST_SCRATCH}, CHANGES_EAX);
    EXPECT_EQ(fake.current_dir, "d:.");
    EXPECT_EQ(read_u32(TEST_SCRATCH), 0xFFFFFFFFu);
}

TEST_F(Files, StreamsReadWriteSeekAndScan) {
    add_file("CFG", "name 42 -7\nrest");
    put_guest_string(NAME, "CFG");
    put_guest_string(NAME + 16, "r");
    // The mode string sits 16 bytes after the name, so names used this way must stay below 16
    // characters.
    const uint32_t st = call_keeping(CRT_FOPEN, {.eax = NAME, .edx = NAME + 16}, CHANGES_EAX).eax;
    ASSERT_NE(st, 0u);
    put_guest_string(TEST_SCRATCH + 0x200, "%s %d %d");
    EXPECT_EQ(call_cdecl(CRT_FSCANF, {st, TEST_SCRATCH + 0x200, BUF, TEST_SCRATCH + 0x300, TEST_SCRATCH + 0x304}), 3u);
    EXPECT_EQ(guest_string(BUF), "name");
    EXPECT_EQ(read_u32(TEST_SCRATCH + 0x300), 42u);
    EXPECT_EQ(read_u32(TEST_SCRATCH + 0x304), static_cast<uint32_t>(-7));
    // "name 42 -7" fills offsets 0 to 9. Scanning -7 had to read the line end at offset 10 to see
    // that the number was over, and then gave it back.
    EXPECT_EQ(simple(CRT_FTELL, st), 10u);  // the pushed-back line end is not counted
    put_guest_string(TEST_SCRATCH + 0x200, "%s");
    EXPECT_EQ(call_cdecl(CRT_FSCANF, {st, TEST_SCRATCH + 0x200, BUF}), 1u);
    EXPECT_EQ(guest_string(BUF), "rest");
    EXPECT_EQ(call_cdecl(CRT_FSCANF, {st, TEST_SCRATCH + 0x200, BUF}), 0xFFFFFFFFu);  // input ended
    // The stream has just reported the end of input, so the seek must also make it readable again.
    // Offset 5 is the '4' of 42.
    EXPECT_EQ(call_keeping(CRT_FSEEK, {.eax = st, .edx = 5, .ebx = 0}, CHANGES_EAX).eax, 0u);
    // Three elements of two bytes take offsets 5 to 10.
    EXPECT_EQ(call_keeping(CRT_FREAD, {.eax = BUF, .edx = 2, .ebx = 3, .ecx = st}, CHANGES_EAX).eax, 3u);
    EXPECT_EQ(buf(6), "42 -7\n");
    // "\nrest" is left: one whole element of 4 bytes.
    EXPECT_EQ(call_keeping(CRT_FREAD, {.eax = BUF, .edx = 4, .ebx = 10, .ecx = st}, CHANGES_EAX).eax, 1u);
    EXPECT_EQ(simple(CRT_FCLOSE, st), 0u);
    EXPECT_EQ(simple(CRT_FCLOSE, st), 0xFFFFFFFFu);  // no longer open
    EXPECT_EQ(simple(CRT_FCLOSE, TEST_SCRATCH), 0xFFFFFFFFu);
    EXPECT_EQ(simple(CRT_FFLUSH, CRT_STREAM_TABLE), 0u);
    EXPECT_EQ(simple(CRT_FFLUSH, CRT_STDOUT), 0u);

    put_guest_string(NAME, "NEW");
    put_guest_string(NAME + 16, "wb");
    const uint32_t out = call_keeping(CRT_FOPEN, {.eax = NAME, .edx = NAME + 16}, CHANGES_EAX).eax;
    put_guest_string(BUF, "abcdefgh");
    EXPECT_EQ(call_keeping(CRT_FWRITE, {.eax = BUF, .edx = 4, .ebx = 2, .ecx = out}, CHANGES_EAX).eax, 2u);
    // The data must be in the file already, with no flush or close in between.
    EXPECT_EQ(file("NEW"), "abcdefgh");
    put_guest_string(NAME, "NOPE");
    put_guest_string(NAME + 16, "r");
    EXPECT_EQ(call_keeping(CRT_FOPEN, {.eax = NAME, .edx = NAME + 16}, CHANGES_EAX).eax, 0u);
}

// A number takes one point and one exponent; the rest is the next item's.
TEST_F(Files, ScanFloatsTakeOnePointAndOneExponent) {
    // Each input is scanned with two %lf items. In "1.2.3 9" the second point ends 1.2 and the
    // next item starts at ".3"; in "-1.5e-2.5 0" it ends the exponent, giving -0.015 and then 0.5.
    struct Case {
        const char* input;
        uint32_t items;
        double first, second;
    } cases[] = {
        {"1.2.3 9", 2, 1.2, 0.3},
        {"1..5", 2, 1.0, 0.5},
        {"2.5e3e2 0", 1, 2500.0, 0.0},  // "e2" is no number
        {"-1.5e-2.5 0", 2, -0.015, 0.5},
        {".25 -.5", 2, 0.25, -0.5},
        {"7. 3", 2, 7.0, 3.0},
    };
    put_guest_string(TEST_SCRATCH + 0x200, "%lf%lf");
    for (const Case& k : cases) {
        add_file("NUMS", k.input);
        put_guest_string(NAME, "NUMS");
        put_guest_string(NAME + 16, "r");
        const uint32_t st = call_keeping(CRT_FOPEN, {.eax = NAME, .edx = NAME + 16}, CHANGES_EAX).eax;
        ASSERT_NE(st, 0u);
        // Both targets start at zero, so an item that is not converted reads as 0.0, as the second
        // one of "2.5e3e2 0" must.
        write_f64(TEST_SCRATCH + 0x300, 0.0);
        write_f64(TEST_SCRATCH + 0x308, 0.0);
        EXPECT_EQ(call_cdecl(CRT_FSCANF, {st, TEST_SCRATCH + 0x200, TEST_SCRATCH + 0x300, TEST_SCRATCH + 0x308}), k.items) << k.input;
        EXPECT_EQ(read_f64(TEST_SCRATCH + 0x300), k.first) << k.input;
        EXPECT_EQ(read_f64(TEST_SCRATCH + 0x308), k.second) << k.input;
        EXPECT_EQ(simple(CRT_FCLOSE, st), 0u);
    }
    // %f narrows to a float.
    add_file("NUMS", "0.1.5");
    // NAME still holds "NUMS" and the mode "r" from the last round of the loop.
    const uint32_t st = call_keeping(CRT_FOPEN, {.eax = NAME, .edx = NAME + 16}, CHANGES_EAX).eax;
    put_guest_string(TEST_SCRATCH + 0x200, "%f%f");
    // The targets lie four bytes apart, as fits floats.
    EXPECT_EQ(call_cdecl(CRT_FSCANF, {st, TEST_SCRATCH + 0x200, TEST_SCRATCH + 0x300, TEST_SCRATCH + 0x304}), 2u);
    EXPECT_EQ(read_f32(TEST_SCRATCH + 0x300), 0.1f);
    EXPECT_EQ(read_f32(TEST_SCRATCH + 0x304), 0.5f);
}

TEST_F(Files, DirectorySearchMatchesAttributes) {
    fake.dir = {{".", 0x10}, {"..", 0x10}, {"A.TXT", 0x20}, {"SUB", 0x10}, {"B.DAT", 0x80}, {"H.SYS", 0x12}};
    const uint32_t find = BUF;
    put_guest_string(NAME, "*.*");
    // With mask 0 the three entries whose attribute is just 0x10 are passed over, so the first hit
    // is the third entry.
    EXPECT_EQ(call_keeping(CRT_DOS_FINDFIRST, {.eax = NAME, .edx = 0, .ebx = find}, CHANGES_EAX).eax, 0u);
    EXPECT_EQ(guest_string(find + 30), "A.TXT");
    EXPECT_EQ(read_u8(find + 21), 0x20u);
    // The fake layer makes sizes from name lengths: five characters times 100.
    EXPECT_EQ(read_u32(find + 26), 500u);
    EXPECT_EQ(read_u16(find + 24), 0x1234u);  // date of the local time
    // The stored time ends in 0x5678; the 9 shows that the conversion to local time took place.
    EXPECT_EQ(read_u16(find + 22), 0x5679u);
    EXPECT_EQ(simple(CRT_DOS_FINDNEXT, find), 0u);
    EXPECT_EQ(guest_string(find + 30), "B.DAT");  // no attributes: a normal file
    EXPECT_EQ(read_u8(find + 21), 0u);
    EXPECT_EQ(simple(CRT_DOS_FINDNEXT, find), 0u);
    EXPECT_EQ(guest_string(find + 30), "H.SYS");  // hidden shares a bit with mask 0
    EXPECT_EQ(simple(CRT_DOS_FINDNEXT, find), 0xFFFFFFFFu);
    EXPECT_EQ(fake.find_closes, 0u);  // stays open after its end
    EXPECT_EQ(simple(CRT_DOS_FINDCLOSE, find), 0u);
    EXPECT_EQ(fake.find_closes, 1u);
    // Directories only: entries found, none matches, the search is ended.
    fake.dir = {{".", 0x10}, {"SUB", 0x10}};
    // When nothing matches, findfirst itself must close the search it opened, since the caller
    // gets no usable one; hence the second close.
    EXPECT_EQ(call_keeping(CRT_DOS_FINDFIRST, {.eax = NAME, .edx = 0x20, .ebx = find}, CHANGES_EAX).eax, 0xFFFFFFFFu);
    EXPECT_EQ(fake.find_closes, 2u);
    EXPECT_EQ(call_keeping(CRT_DOS_FINDFIRST, {.eax = NAME, .edx = 0x10, .ebx = find}, CHANGES_EAX).eax, 0u);
    EXPECT_EQ(guest_string(find + 30), ".");
    fake.dir.clear();
    // Here the very first system call finds nothing.
    EXPECT_EQ(call_keeping(CRT_DOS_FINDFIRST, {.eax = NAME, .edx = 0, .ebx = find}, CHANGES_EAX).eax, 0xFFFFFFFFu);
}

}  // namespace
