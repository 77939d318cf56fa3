// Symbol files and the descriptions of guest code addresses.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "runtime/cpu/dispatch.h"
#include "runtime/crash/crash_report.h"
#include "runtime/crash/fault_handler.h"
#include "runtime/crash/tests/crash_test_support.h"
#include "runtime/startup/startup.h"
#include "tests/guest_fixture.h"

namespace naming {
volatile int sink;
struct Shape {
    __attribute__((noinline)) static int twice(int v) {
        sink = 2 * v;
        return v;
    }
};
__attribute__((noinline)) void free_function(int, const char*) { sink = 3; }
template <int N>
__attribute__((noinline)) void templated() {
    sink = N;
}
}  // namespace naming

void sub_E3000000() { naming::sink = 4; }

// Host frames are named from the program's own symbols, decoded at the fault:
// lifted functions by their guest names, the rest qualified and without
// parameters; what the decoder does not read stays mangled.
// Checked in a child, since installing the handler is for the whole process.
TEST(HostSymbols, NamesFunctionsWithoutParameters) {
    struct Case {
        uintptr_t pc;
        uint64_t displacement;
        const char* name;
    };
    const Case cases[] = {
        {reinterpret_cast<uintptr_t>(&sub_E3000000), 0, "sub_E3000000"},
        {reinterpret_cast<uintptr_t>(&naming::free_function) + 1, 1, "naming::free_function"},
        {reinterpret_cast<uintptr_t>(&naming::Shape::twice), 0, "naming::Shape::twice"},
        {reinterpret_cast<uintptr_t>(&install_crash_handler), 0, "install_crash_handler"},
        {reinterpret_cast<uintptr_t>(&naming::templated<7>), 0, "_ZN6naming9templatedILi7EEEvv"},
    };
    EXPECT_EXIT(
        {
            install_crash_handler();
            int wrong = 0;
            for (const Case& c : cases) {
                char name[256];
                uint64_t displacement = 99;
                const bool found = host_symbol_name(c.pc, name, sizeof name, &displacement);
                if (!found || std::strcmp(name, c.name) != 0 || displacement != c.displacement) {
                    std::fprintf(stderr, "wanted %s+%llu, got %s+%llu\n", c.name,
                                 static_cast<unsigned long long>(c.displacement), name,
                                 static_cast<unsigned long long>(displacement));
                    ++wrong;
                }
            }
            char small[8];
            uint64_t displacement = 0;
            host_symbol_name(reinterpret_cast<uintptr_t>(&naming::free_function), small, sizeof small, &displacement);
            if (std::strcmp(small, "naming:") != 0) ++wrong;
            if (host_symbol_name(8, small, sizeof small, &displacement) || std::strcmp(small, "?") != 0) ++wrong;
            std::exit(wrong);
        },
        ::testing::ExitedWithCode(0), "");
}

namespace {

class CrashSymbols : public CrashImageTest {
  protected:
    void load(const std::string& text) {
        FILE* f = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
        ASSERT_NE(f, nullptr);
        read_symbol_rows(f);
        std::fclose(f);
    }
};

uint32_t slot_of(const char* name) {
    for (uint32_t i = 0; i < BRIDGE_COUNT; ++i)
        if (std::strcmp(bridge_names[i], name) == 0) return bridge_table[i].slot;
    return 0;
}

TEST_F(CrashSymbols, FileFormat) {
    const std::string long_name(60, 'n');
    load("FUNC\t1000\tstart\n"
         "FUNC\t1200\t" + long_name + "\n"
         "FUNC\t1300\n"                 // no name: ignored
         "# a comment\n"
         "FUNC 1400 spaced\n"           // no tab after the tag: ignored
         "#imagebase 0\n"
         "FUNC\t1000\tlow\tignored after a tab\n"
         "#imagebase 500000\n"
         "FUNC\t10\thigh\n");
    ASSERT_EQ(symbol_count(), 4);
    const SymbolRow* rows = symbol_rows();
    // Sorted by address: 0x1000 (base 0), 0x401000, 0x401200, 0x500010.
    EXPECT_EQ(rows[0].va, 0x1000u);
    EXPECT_STREQ(rows[0].name, "low");
    EXPECT_EQ(rows[1].va, 0x401000u);
    EXPECT_STREQ(rows[1].name, "start");
    EXPECT_EQ(rows[2].va, 0x401200u);
    EXPECT_EQ(std::string(rows[2].name), long_name.substr(0, 47));
    EXPECT_EQ(rows[3].va, 0x500010u);
}

TEST_F(CrashSymbols, DescribesCodeAddresses) {
    load("FUNC\t1000\tstart\nFUNC\t1800\tlater\n");
    const struct {
        uint32_t va;
        const char* text;
    } cases[] = {
        {0x401000, "start"},
        {0x401010, "start+0x10"},
        {0x4017FF, "start+0x7FF"},
        {0x401800, "later"},
        {0x400FFF, ""},               // below every row
        {0x403000, ""},               // past the code section
        {slot_of("imp_ExitProcess"), "[IAT imp_ExitProcess]"},
        {HOST_CALLBACK_BASE + 4, "[COM method]"},
        {HOST_CALLBACK_BASE + 0xFFFFF, "[COM method]"},
        {HOST_CALLBACK_BASE + 0x100000, ""},
    };
    for (const auto& c : cases) EXPECT_STREQ(describe_code_address(c.va), c.text) << std::hex << c.va;
    // Two descriptions may stand in one print.
    const char* a = describe_code_address(0x401010);
    const char* b = describe_code_address(0x401800);
    EXPECT_STREQ(a, "start+0x10");
    EXPECT_STREQ(b, "later");
}

TEST_F(CrashSymbols, NearestSymbolReachesExactly0x10000) {
    // A code section large enough for the reach: [0x401000, 0x421000).
    write_u32(IMAGE_BASE + 0x40 + 24 + 0xE0 + 40 + 8, 0x20000);
    set_guest_image_span(0x30000);
    symbols_reset_for_tests();
    load("FUNC\t1000\tstart\n");
    EXPECT_STREQ(describe_code_address(0x411000), "start+0x10000");
    EXPECT_STREQ(describe_code_address(0x411001), "");
}

TEST_F(CrashSymbols, CodeSectionFromTheImage) {
    uint32_t start, end;
    guest_code_section(&start, &end);
    EXPECT_EQ(start, TEST_CODE_START);
    EXPECT_EQ(end, TEST_CODE_START + TEST_CODE_SIZE);

    // Virtual size 0: the raw size counts; no code section at all: 1, 1.
    const uint32_t code = IMAGE_BASE + 0x40 + 24 + 0xE0 + 40;
    write_u32(code + 8, 0), write_u32(code + 16, 0x600);
    symbols_reset_for_tests();
    guest_code_section(&start, &end);
    EXPECT_EQ(end - start, 0x600u);
    write_u32(code + 36, 0x40000040);
    symbols_reset_for_tests();
    guest_code_section(&start, &end);
    EXPECT_EQ(start, 1u);
    EXPECT_EQ(end, 1u);
}

TEST_F(CrashSymbols, FindsTheFile) {
    namespace fs = std::filesystem;
    // TS_SYMS names the file; a path that does not open means no symbols.
    const fs::path own = fs::temp_directory_path() / ("morvane-syms-" + std::to_string(getpid()) + ".tsv");
    std::ofstream(own) << "FUNC\t1000\tfrom_ts_syms\n";
    SDL_setenv_unsafe("TS_SYMS", own.c_str(), 1);
    load_symbol_file();
    EXPECT_STREQ(describe_code_address(0x401000), "from_ts_syms");
    symbols_reset_for_tests();
    SDL_setenv_unsafe("TS_SYMS", (own.string() + ".missing").c_str(), 1);
    load_symbol_file();
    EXPECT_EQ(symbol_count(), 0);
    SDL_unsetenv_unsafe("TS_SYMS");
    fs::remove(own);

    // Otherwise from the program's folder or one of its parents, named after
    // the guest executable in lower case.
    symbols_reset_for_tests();
    const char* saved = guest_program_path;
    const std::string exe = "Crash-Test-" + std::to_string(getpid()) + ".EXE";
    const std::string path = std::string("C:\\GAMES\\") + exe;
    guest_program_path = path.c_str();
    std::string lowered = exe;
    for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const fs::path parent = fs::path(SDL_GetBasePath()).parent_path().parent_path();
    const fs::path file = parent / "re" / "symbols" / (lowered + ".tsv");
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "FUNC\t1000\tfrom_folder\n";
    load_symbol_file();
    EXPECT_STREQ(describe_code_address(0x401000), "from_folder");
    fs::remove(file);
    std::error_code ignored;
    fs::remove(file.parent_path(), ignored);  // only when empty
    fs::remove(file.parent_path().parent_path(), ignored);
    guest_program_path = saved;
}

}  // namespace
