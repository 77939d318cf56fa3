// The disc prompt over the file layer's two folder discs: the drive's rule
// (the other disc's marker asked for twice in a row puts that disc in) is
// what ends the wait.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "game/app/tests/app_fixture.h"
#include "game/crt/crt.h"
#include "game/draw2d/banks/sprite_banks.h"
#include "game/loading/paths/paths.h"
#include "game/platform/platform.h"
#include "game/system/system_globals.h"
#include "platform/files/guest_files.h"
#include "tests/stand_ins.h"

namespace {

namespace fs = std::filesystem;
// One log shared by spy_fopen and record_request, so a single vector comparison checks opens and
// requests together with their order. SetUp empties it, and the tests empty it again just before
// the call they measure.
std::vector<std::string> seen;

void spy_fopen() {
    // The name is logged before forwarding because eax holds the argument on entry and the result
    // on return. Forwarding keeps the real open in play, and that open is what changes the disc.
    seen.push_back("open " + guest_string(guest().eax));
    sub_0045FFD5();
}
void quiet_print() { stand_in_return(); }
void quiet_flip() { stand_in_return(); }
void record_request() {
    seen.push_back("request " + std::to_string(guest().eax & 0xFF));
    guest().eax = 0;
    stand_in_return();
}

class DiscLayer : public AppTest {
  protected:
    void SetUp() override {
        AppTest::SetUp();
        seen.clear();
        // The process id keeps test processes running side by side out of each other's folders.
        // Tests in one process reuse the path, so TearDown has to clear it.
        discs = fs::temp_directory_path() / ("morvane-disc-layer-" + std::to_string(::getpid()));
        fs::create_directories(discs / "disc1/DATA");
        fs::create_directories(discs / "disc2/DATA");
        fs::create_directories(discs / "sandbox");
        // Each folder gets its own marker alone, so an open of 2CD.ID cannot succeed while disc 1
        // is in. The temporary stream closes at the end of the statement, before the discs are
        // opened.
        std::ofstream(discs / "disc1/DATA/1CD.ID") << "1";
        std::ofstream(discs / "disc2/DATA/2CD.ID") << "2";
        auto set = [](const char* name, const fs::path& p) {
            SDL_SetEnvironmentVariable(SDL_GetEnvironment(), name, p.c_str(), true);
        };
        set("TS_DISC1", discs / "disc1");
        set("TS_DISC2", discs / "disc2");
        set("TS_WRITE_ROOT", discs / "sandbox");
        // The assertion waits until the capture has ended, so a failure can print the log and does
        // not leave stderr captured.
        capture_stderr_begin();
        const int opened = open_game_discs();
        if (opened == 1) init_file_roots(nullptr);
        const std::string log = capture_stderr_end();
        ASSERT_EQ(opened, 1) << log;
        put_guest_string(GAME_DISC_PATH, "D:\\");
        put_guest_string(PATHS_READ_MODE, "rb");
        put_guest_string(DISC_1_MARKER_NAME, "DATA\\1CD.ID");
        put_guest_string(DISC_2_MARKER_NAME, "DATA\\2CD.ID");
        put_guest_string(DISC_PROMPT_FORMAT, "Insert disc %d");
        screen_width.set(640);
        screen_height.set(480);
    }
    void TearDown() override {
        AppTest::TearDown();
        fs::remove_all(discs);
    }
    uint32_t run(uint32_t va, uint32_t eax = 0) {
        capture_stderr_begin();
        const uint32_t r = call_lifted(va, {.eax = eax}).eax;
        capture_stderr_end();
        return r;
    }
    fs::path discs;
    const StandIn fopen_spy{crt_fopen, spy_fopen};
    const StandIn print{print_text_centred, quiet_print};
    const StandIn flip{flip_page, quiet_flip};
    const StandIn request{system_request, record_request};
};

// The earlier call's opens are cleared from the log first. The prompt for disc 2 then needs two
// opens: the first is refused with disc 1 still in, the second puts disc 2 in.
TEST_F(DiscLayer, ThePromptForTheOtherDiscEndsAtItsSecondAttempt) {
    ASSERT_EQ(active_disc(), 1);
    EXPECT_EQ(run(0x4287FA), 1u);
    seen.clear();
    run(0x428626, 2);
    EXPECT_EQ(seen, (std::vector<std::string>{"request 34", "open D:\\DATA\\2CD.ID", "open D:\\DATA\\2CD.ID",
                                              "request 35"}));
    EXPECT_EQ(active_disc(), 2);
    EXPECT_TRUE(app_fake.boxes.empty());
}

// With disc 2 in, the disc number's open of disc 1's marker is the first
// request for disc 1, so the prompt's first attempt puts it in.
TEST_F(DiscLayer, TheDiscNumbersOpenCountsAsTheFirstRequest) {
    run(0x428626, 2);
    ASSERT_EQ(active_disc(), 2);
    // This call answers 2 but has already asked for disc 1's marker once. The prompt's open below
    // is therefore the second request in a row, and one open is enough.
    EXPECT_EQ(run(0x4287FA), 2u);
    seen.clear();
    run(0x428626, 1);
    EXPECT_EQ(seen, (std::vector<std::string>{"request 34", "open D:\\DATA\\1CD.ID", "request 35"}));
    EXPECT_EQ(active_disc(), 1);
}

}  // namespace
