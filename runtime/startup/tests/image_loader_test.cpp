/*
 * Runs the image loader on small PE files built in memory and written to temporary files, and on
 * paths it must refuse, then checks the return value, the guest memory and the text on stderr.
 * Guest addresses are the load base 0x400000 plus an RVA. Each load sits between
 * capture_stderr_begin and capture_stderr_end, so the text compared belongs to that load alone.
 * The last test goes through init_arena_and_image and also checks the main thread's starting
 * state.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "runtime/memory/arena.h"
#include "runtime/memory/guest_memory.h"
#include "runtime/startup/image_loader.h"
#include "tests/guest_fixture.h"
#include "tests/pe_builder.h"
#include "tests/test_temp.h"

using LoaderTest = GuestTest;

namespace {

PeSection section(uint32_t va, uint32_t vsize, std::vector<uint8_t> data) {
    PeSection s;
    s.virtual_address = va;
    s.virtual_size = vsize;
    s.data = std::move(data);
    return s;
}

}  // namespace

TEST_F(LoaderTest, LoadsHeadersAndSections) {
    PeImage image;
    image.entry_rva = 0x1000;
    image.sections = {section(0x1000, 0x10, std::vector<uint8_t>(0x200, 0xAB)),  // VirtualSize < raw: copy 0x10
                      section(0x3000, 0, std::vector<uint8_t>(0x300, 0xCD)),     // VirtualSize 0: raw counts
                      section(0x5000, 0x1800, {})};                              // bss
    const std::string path = write_temp_file("loads.exe", build_pe(image));
    capture_stderr_begin();
    ASSERT_EQ(load_guest_image(path.c_str()), 1);
    // The last section ends at 0x5000 + 0x1800 = 0x6800, which rounds up to whole pages of 0x1000
    // as 0x7000.
    EXPECT_EQ(capture_stderr_end(), "[*] image: 3 sections, span 0x7000 at guest 0x00400000\n");
    EXPECT_EQ(guest_image_span(), 0x7000u);
    EXPECT_EQ(read_u8(0x400000), 'M');
    EXPECT_EQ(read_u32(0x40003C), PE_HEADER_OFFSET);
    // The last of the 0x10 bytes VirtualSize allows; the next byte is 0xAB in the file too but
    // must stay zero in the guest.
    EXPECT_EQ(read_u8(0x40100F), 0xAB);
    EXPECT_EQ(read_u8(0x401010), 0);
    EXPECT_EQ(read_u8(0x4032FF), 0xCD);
    EXPECT_EQ(read_u8(0x403300), 0);
    EXPECT_EQ(read_u8(0x406FFF), 0);
}

TEST_F(LoaderTest, SectionCutAtTheEndOfTheFile) {
    PeImage image;
    image.sections = {section(0x1000, 0, std::vector<uint8_t>(0x100, 0x11))};
    std::vector<uint8_t> bytes = build_pe(image);
    bytes.resize(bytes.size() - 0x80);  // SizeOfRawData now passes the file end
    const std::string path = write_temp_file("cut.exe", bytes);
    capture_stderr_begin();
    ASSERT_EQ(load_guest_image(path.c_str()), 1);
    capture_stderr_end();
    // Of the 0x100 data bytes 0x80 are left, so 0x40107F is the last one from the file and the
    // rest reads as zero.
    EXPECT_EQ(read_u8(0x40107F), 0x11);
    EXPECT_EQ(read_u8(0x401080), 0);
}

TEST_F(LoaderTest, RejectsWhatIsNotAnExecutable) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    PeImage ok;
    ok.sections = {section(0x1000, 0x100, {1})};
    const std::vector<uint8_t> good = build_pe(ok);

    std::vector<uint8_t> lfanew_far = good;
    // The header offset at 0x3C is little-endian, so setting its two low bytes makes it at least
    // 0xFFFF.
    lfanew_far[0x3C] = 0xFF, lfanew_far[0x3D] = 0xFF;
    std::vector<uint8_t> many_sections = good;
    many_sections[PE_HEADER_OFFSET + 6] = 0xFF;  // the section table passes the file end
    std::vector<uint8_t> huge_span = good;
    // The section table follows the 4-byte signature, the 20-byte file header and the 0xE0-byte
    // optional header. In an entry VirtualSize is at +8 and VirtualAddress at +12.
    const uint32_t table = PE_HEADER_OFFSET + 24 + 0xE0;
    huge_span[table + 12 + 3] = 0x10;  // VirtualAddress 0x10001000: past the VirtualAlloc window
    std::vector<uint8_t> wrapping = good;
    // Size and address both become 0xFFFFFFFF. In 32 bits their sum wraps to 0xFFFFFFFE, and
    // rounding that up to a page wraps again to 0, which would pass for a small span.
    for (int i = 0; i < 4; ++i) wrapping[table + 8 + i] = 0xFF, wrapping[table + 12 + i] = 0xFF;

    // The 63-byte file is one byte short of the DOS header, whose last field is the offset at
    // 0x3C.
    const Case cases[] = {
        {"short.exe", std::vector<uint8_t>(63, 0)},
        {"lfanew.exe", lfanew_far},
        {"sections.exe", many_sections},
        {"span.exe", huge_span},
        {"wrap.exe", wrapping},
    };
    for (const Case& c : cases) {
        const std::string path = write_temp_file(c.name, c.bytes);
        capture_stderr_begin();
        EXPECT_EQ(load_guest_image(path.c_str()), 0) << c.name;
        EXPECT_EQ(capture_stderr_end(), "FATAL: " + path + " is not a Windows executable\n") << c.name;
    }
}

TEST_F(LoaderTest, MissingFileAndDisc) {
    capture_stderr_begin();
    EXPECT_EQ(load_guest_image("/nonexistent/game.exe"), 0);
    EXPECT_EQ(capture_stderr_end(), "FATAL: cannot open /nonexistent/game.exe: No such file or directory\n");
    capture_stderr_begin();
    // A null path makes the loader turn to disc 1 for the executable, so the failure names the
    // disc and not a path.
    EXPECT_EQ(load_guest_image(nullptr), 0);
    EXPECT_EQ(capture_stderr_end(), "FATAL: cannot read GDIMORVA.EXE from disc 1; see \"Telling whether a disc is the one it takes\" in the README\n");
}

// A named pipe would block a plain open until a writer came; a folder opens
// but cannot be read. Both are refused at once with the reason.
TEST_F(LoaderTest, RefusesWhatIsNotARegularFile) {
    const std::filesystem::path folder = test_temp_root() / "loader-not-files";
    std::filesystem::create_directories(folder);
    const std::string fifo = (folder / "game.exe").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    capture_stderr_begin();
    EXPECT_EQ(load_guest_image(fifo.c_str()), 0);
    EXPECT_EQ(capture_stderr_end(), "FATAL: cannot open " + fifo + ": not a regular file\n");
    capture_stderr_begin();
    EXPECT_EQ(load_guest_image(folder.c_str()), 0);
    EXPECT_EQ(capture_stderr_end(), "FATAL: cannot open " + folder.string() + ": it is a folder\n");
    // mkfifo fails on a name that exists, so a pipe left behind would stop a later run in the same
    // folder.
    std::filesystem::remove_all(folder);
}

TEST_F(LoaderTest, ArenaImageSlotsAndMainThread) {
    const std::string path = write_temp_file("game.exe", build_pe(game_like_image(0x49B06C)));
    capture_stderr_begin();
    ASSERT_EQ(init_arena_and_image(path.c_str()), 1);
    const std::string out = capture_stderr_end();
    // The host address can differ from run to run, so only the text before it is compared.
    EXPECT_NE(out.find("[*] arena: 784 MB reserved at host "), std::string::npos);
    EXPECT_NE(out.find("import bridges, esp=002FFFC0\n"), std::string::npos);
    // Every slot holds its own address.
    EXPECT_EQ(read_u32(0x49C258), 0x49C258u);
    EXPECT_EQ(read_u32(0x49C41C), 0x49C41Cu);
    // The main thread's TEB.
    EXPECT_EQ(read_u32(0x10000), 0xFFFFFFFFu);
    // TEB offsets 4 and 8 hold the stack's top and bottom: 0x300000 - 0x100000 gives 2 MB, and esp
    // starts 0x40 below the top.
    EXPECT_EQ(read_u32(0x10004), 0x300000u);
    EXPECT_EQ(read_u32(0x10008), 0x100000u);
    EXPECT_EQ(read_u32(0x10018), 0x10000u);
    EXPECT_EQ(guest().fs_base, 0x10000u);
    EXPECT_EQ(guest().esp, 0x2FFFC0u);
    // x87 control word with all exceptions masked and 53-bit precision.
    EXPECT_EQ(guest().fpu_control, 0x027F);
}
