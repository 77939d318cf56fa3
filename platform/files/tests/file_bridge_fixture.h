// A fixture for the file bridges, called as the guest calls them: through
// the import slots, with the names and buffers in guest memory, over a
// temporary sandbox and read root, or over two generated discs.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "platform/files/file_bridges.h"
#include "platform/files/tests/file_model_fixture.h"
#include "runtime/kernel/handles.h"
#include "runtime/kernel/tests/kernel_fixture.h"
#include "runtime/memory/guest_memory.h"

namespace file_test {

inline constexpr uint32_t NAME_VA = SCRATCH;            // first guest name
inline constexpr uint32_t NAME2_VA = SCRATCH + 0x400;   // second guest name
inline constexpr uint32_t OUT_VA = SCRATCH + 0x800;     // counts, positions, FILETIMEs
inline constexpr uint32_t DATA_VA = SCRATCH + 0x1000;   // buffers and find data
inline constexpr uint32_t SCRATCH_END = SCRATCH + SCRATCH_SIZE;

inline constexpr uint32_t CREATE_NEW = 1;
inline constexpr uint32_t CREATE_ALWAYS = 2;
inline constexpr uint32_t OPEN_EXISTING = 3;
inline constexpr uint32_t OPEN_ALWAYS = 4;
inline constexpr uint32_t TRUNCATE_EXISTING = 5;
inline constexpr uint32_t READ_WRITE = GENERIC_READ | GENERIC_WRITE;

class FileBridgeTest : public KernelTest {
protected:
    void SetUp() override
    {
        KernelTest::SetUp();
        clear_file_settings();
    }
    void TearDown() override
    {
        handles_reset_for_tests();  // closes what a test left open
        clear_file_settings();
        KernelTest::TearDown();
    }

    // No-disc mode: read root 0 is "game", the sandbox "sandbox".
    void use_read_root()
    {
        disc_test::make_dirs(dir / "game/DATA");
        disc_test::make_dirs(dir / "sandbox");
        set_env("TS_WRITE_ROOT", dir / "sandbox");
        capture_stderr_begin();
        init_file_roots((dir / "game/GDIMORVA.EXE").c_str());
        capture_stderr_end();
    }

    // The no-disc sandbox's start in a forked child, as a second instance
    // makes it (its lines go nowhere): the child's pid, which exits 0 when
    // the start succeeded.
    pid_t start_sandbox_in_child()
    {
        const pid_t child = fork();
        if (child == 0) {
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 2);
            reset_file_roots_for_tests();
            _exit(init_file_roots((dir / "game/GDIMORVA.EXE").c_str()) == 1 ? 0 : 1);
        }
        return child;
    }

    // Disc mode: disc 1 a folder, disc 2 an ISO image.
    void use_discs()
    {
        using namespace disc_test;
        make_dirs(dir / "disc1/DATA");
        write_file(dir / "disc1/DATA/1CD.ID", "1");
        write_file(dir / "disc1/DATA/ONE.DAT", "one");
        write_file(dir / "disc1/DATA/MAP.TXT", "map");
        const IsoImage iso = build_iso(iso_dir("", {iso_dir("DATA", {
                                                       iso_dir("GAME", {iso_file("GAME1.DAT;1", "disc save")}),
                                                       iso_file("2CD.ID;1", "2"),
                                                       iso_file("X.DAT;1", pattern_bytes(70000, 9)),
                                                   })}));
        write_file(dir / "disc2.iso", iso.bytes);
        set_env("TS_DISC1", dir / "disc1");
        set_env("TS_DISC2", dir / "disc2.iso");
        set_env("TS_WRITE_ROOT", dir / "sandbox");
        capture_stderr_begin();
        const int opened = open_game_discs();
        if (opened == 1) init_file_roots(nullptr);
        const std::string log = capture_stderr_end();
        ASSERT_EQ(opened, 1) << log;
    }

    ImportResult create(const std::string& name, uint32_t access, uint32_t disposition)
    {
        write_guest_bytes(NAME_VA, name);
        return call_import("CreateFileA", {NAME_VA, access, 0, 0, disposition, 0x80, 0});
    }
    // A handle, or 0 with a test failure.
    uint32_t open_ok(const std::string& name, uint32_t access, uint32_t disposition)
    {
        const ImportResult r = create(name, access, disposition);
        EXPECT_NE(r.eax, INVALID_HANDLE_VALUE) << name << " error " << r.last_error;
        return r.eax == INVALID_HANDLE_VALUE ? 0 : r.eax;
    }
    // The bytes a ReadFile of up to n bytes delivers; "<failed N>" with the last error.
    std::string read(uint32_t handle, uint32_t n)
    {
        const ImportResult r = call_import("ReadFile", {handle, DATA_VA, n, OUT_VA, 0});
        if (r.eax != 1) return "<failed " + std::to_string(r.last_error) + ">";
        return std::string(reinterpret_cast<const char*>(guest_ptr(DATA_VA)), read_u32(OUT_VA));
    }
    bool write(uint32_t handle, const std::string& bytes)
    {
        std::memcpy(guest_ptr(DATA_VA), bytes.data(), bytes.size());
        const ImportResult r =
            call_import("WriteFile", {handle, DATA_VA, static_cast<uint32_t>(bytes.size()), OUT_VA, 0});
        return r.eax == 1 && read_u32(OUT_VA) == bytes.size();
    }
    void close(uint32_t handle) { EXPECT_EQ(call_import("CloseHandle", {handle}).eax, 1u); }
    // A path bridge with one guest name.
    ImportResult call_with_name(const char* bridge, const std::string& name)
    {
        write_guest_bytes(NAME_VA, name);
        return call_import(bridge, {NAME_VA});
    }

    disc_test::TempDir dir;
};

}  // namespace file_test
