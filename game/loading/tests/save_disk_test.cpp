// Saves on a real disk through the real file bridges: a save, the index or a
// thumbnail that cannot be written whole, or a run killed while saving,
// leaves the previous file exactly as it was.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "game/app/app_globals.h"
#include "game/app/tests/app_fixture.h"
#include "game/draw2d/draw2d.h"
#include "game/engine3d/engine3d.h"
#include "game/frontend/frontend.h"
#include "game/loading/tests/save_fixture.h"
#include "game/platform/platform.h"
#include "game/render/render.h"
#include "game/world/hits/hits.h"
#include "game/world/location/location.h"
#include "platform/files/file_model_internal.h"
#include "platform/files/guest_files.h"
#include "tests/stand_ins.h"

namespace {

namespace fs = std::filesystem;

inline constexpr uint32_t SAVE = 0x40F542, WRITE_INDEX = 0x40F202, SAVE_THUMBNAIL = 0x40FD54;
inline constexpr uint32_t SLOT_NAME = TEST_SCRATCH + 0x30000;
inline constexpr uint32_t PROJECT_RECORD = TEST_SCRATCH + 0x31000;
inline constexpr uint32_t RING_BYTES = 0x2880;

void no_op() { stand_in_return(); }
void view_no_op() { stand_in_return(4); }
void fake_render() {
    for (uint32_t i = 0; i < THUMBNAIL_BYTES; ++i) write_u8(THUMBNAIL_RENDER_BUFFER + i, static_cast<uint8_t>(i * 3 + 7));
    stand_in_return();
}

std::vector<uint8_t> file_bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void put_file(const fs::path& p, const std::vector<uint8_t>& bytes) {
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// The names in a folder that are not the guest's: unfinished new files.
std::vector<std::string> unfinished_files(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) {
        const std::string name = e.path().filename().string();
        if (name.rfind(".morvane-new-", 0) == 0) names.push_back(name);
    }
    return names;
}

// Runs `body` in a child process whose files cannot grow past `limit` bytes
// (SIGXFSZ ignored, so a write past it fails with EFBIG as on a full disk);
// answers what the body answers, or -1 when the child did not end normally.
template <class Body>
int in_child_with_size_limit(rlim_t limit, Body body) {
    const pid_t child = fork();
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit r{limit, limit};
        if (setrlimit(RLIMIT_FSIZE, &r) != 0) _exit(200);
        _exit(body());
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

class SaveDisk : public AppTest {
  protected:
    void SetUp() override {
        AppTest::SetUp();
        SDL_SetEnvironmentVariable(SDL_GetEnvironment(), "TS_FILES_LOG", "0", true);
        use_read_root();
        plant_save_names();
        put_guest_string(SAVE_NAME_FORMAT, "SAVE%d.SAV");
        put_guest_string(THUMBNAIL_NAME_FORMAT, "THUMB%d.PIC");
        for (uint32_t i = 0; i < SAVE_SLOT_COUNT; ++i) set_save_slot(i, {"", 0, 0, -1});
        set_save_slot(2, {"Harbour", 0, 1, 3});
        put_guest_string(SLOT_NAME, "Harbour");
        put_guest_string(PROJECT_RECORD, "HARBOUR");
        current_project.set(PROJECT_RECORD);
        screen_width.set(640);
        screen_height.set(480);
        plant(1);
        fs::create_directories(game_folder());
    }
    fs::path game_folder() { return root / "sandbox" / "GAME"; }
    fs::path slot_file() { return game_folder() / "SAVE3.SAV"; }
    // A game state from `seed`: every byte of the save differs between seeds.
    void plant(uint32_t seed) {
        for (uint32_t i = 0; i < RING_BYTES; ++i) write_u8(PLACE_SNAPSHOTS + i, static_cast<uint8_t>(i * seed + seed));
        for (uint32_t i = 0; i < INV_SIZE; ++i) write_u8(INVENTORY_BLOCKS + i, static_cast<uint8_t>(i * 7 + seed));
        write_f32(PLAYER_OBJECT + OBJECT_HEALTH, 0.3f * static_cast<float>(seed));
    }
    uint32_t run(uint32_t va) { return call_lifted(va, {.eax = SLOT_NAME}).eax; }
    uint32_t save_thumbnail() {
        const StandIn a(set_viewport_size, no_op), b(set_field_of_view, view_no_op), c(set_far_distance, no_op),
            d(set_near_distance, no_op), e(render_frame, fake_render);
        return run(SAVE_THUMBNAIL);
    }
    // The sandbox opened again, as the next start does.
    void start_again() {
        reset_file_roots_for_tests();
        capture_stderr_begin();
        init_file_roots((root / "GAME.EXE").c_str());
        capture_stderr_end();
    }
};

// Each writer over an existing file in a process whose files cannot grow
// past a few bytes: the guest gets -1 as before, the old file stays byte for
// byte and no new file is left.
TEST_F(SaveDisk, AWriterThatCannotFinishKeepsThePreviousFile) {
    struct Case {
        const char* what;
        const char* file;
        uint32_t limit;
        std::function<uint32_t()> write;
    };
    const Case cases[] = {
        {"save", "SAVE3.SAV", 4096, [&] { return run(SAVE); }},
        {"index", "SAVES.IDX", 100, [&] { return call_lifted(WRITE_INDEX, {}).eax; }},
        {"thumbnail", "THUMB3.PIC", 1000, [&] { return save_thumbnail(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path file = game_folder() / c.file;
        std::vector<uint8_t> old(20000);
        for (size_t i = 0; i < old.size(); ++i) old[i] = static_cast<uint8_t>(i % 251);
        put_file(file, old);
        const int result = in_child_with_size_limit(c.limit, [&] {
            const int stderr_copy = dup(2);
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 2);  // the child's own log lines
            const uint32_t eax = c.write();
            dup2(stderr_copy, 2);
            return eax == 0xFFFFFFFFu ? 0 : 1;
        });
        EXPECT_EQ(result, 0) << "the writer did not answer -1";
        EXPECT_EQ(file_bytes(file), old);
        EXPECT_TRUE(unfinished_files(game_folder()).empty());
        // Without the limit the same writer replaces the file whole.
        EXPECT_EQ(c.write(), 0u);
        EXPECT_NE(file_bytes(file), old);
        EXPECT_TRUE(unfinished_files(game_folder()).empty());
    }
}

// A child saves the slot over and over, two contents by turns; killed at any
// moment, it leaves one of the two whole, and the next start removes the
// new file it was writing.
TEST_F(SaveDisk, AKilledSaveLeavesOneWholeSave) {
    ASSERT_EQ(run(SAVE), 0u);
    const std::vector<uint8_t> first = file_bytes(slot_file());
    plant(2);
    ASSERT_EQ(run(SAVE), 0u);
    const std::vector<uint8_t> second = file_bytes(slot_file());
    ASSERT_EQ(first.size(), 11388u);
    ASSERT_EQ(second.size(), 11388u);
    ASSERT_NE(first, second);

    std::mt19937 random(12345);
    int leftovers_seen = 0;
    for (int kill_number = 0; kill_number < 200; ++kill_number) {
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(ready[0]);
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 2);
            for (uint32_t turn = 0;; ++turn) {
                plant(1 + (turn & 1));
                run(SAVE);
                // Saving for good from here on: the parent may kill now.
                if (turn == 0 && write(ready[1], "r", 1) != 1) _exit(1);
            }
        }
        close(ready[1]);
        char byte = 0;
        ASSERT_EQ(read(ready[0], &byte, 1), 1);
        close(ready[0]);
        // Where the kill lands is left to chance; what is checked is not.
        usleep(std::uniform_int_distribution<useconds_t>(0, 3000)(random));
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status));
        const std::vector<uint8_t> now = file_bytes(slot_file());
        ASSERT_TRUE(now == first || now == second) << "kill " << kill_number << ": " << now.size() << " bytes";
        if (!unfinished_files(game_folder()).empty()) ++leftovers_seen;
        start_again();
        ASSERT_TRUE(unfinished_files(game_folder()).empty()) << "kill " << kill_number;
        ASSERT_TRUE(now == file_bytes(slot_file()));
    }
    RecordProperty("kills_that_left_a_new_file", leftovers_seen);
}

}  // namespace
