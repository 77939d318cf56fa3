// The drive search, the accessors, the install marker and the drive
// restore, with fopen answering from a set of names.
#include <gtest/gtest.h>

#include <vector>

#include "game/crt/crt.h"
#include "game/loading/paths/tests/paths_fixture.h"
#include "game/system/system_globals.h"

namespace {

std::string disc_probe(char letter, int n) { return std::string(1, letter) + ":\\DATA\\" + std::to_string(n) + "CD.ID"; }
std::string install_probe(char letter) { return std::string(1, letter) + ":\\VARO\\MORVANE\\SETUP.EXE"; }

// Opens are answered from paths_record.present, and paths_record also holds the counts and the
// event list that the tests compare. A test that runs several cases has to reset or clear it
// between them, or the counts add up.
class DriveSearch : public PathsTest {
  protected:
    void SetUp() override {
        PathsTest::SetUp();
        use_name_set();
        record_screen();
    }
    // Copies the whole buffer, including what lies behind the string's end, so a comparison
    // catches a stray write anywhere in it.
    std::vector<uint8_t> bytes(uint32_t va) { return std::vector<uint8_t>(guest_ptr(va), guest_ptr(va) + GAME_PATH_SIZE); }
};

// Two probes per letter over the 24 letters Z to C give at most 48 opens. A hit on E's second
// probe comes after 21 letters, so 42 + 2 = 44; a hit on C's first comes after 23, so 46 + 1 = 47.
// Names on A and B are not reached, which leaves 48 failures and the box.
TEST_F(DriveSearch, DiscDriveFromZDownToC) {
    struct Case {
        const char* what;
        std::vector<std::string> present;
        char letter;  // 0: the box
        int opens, closes;
    };
    std::vector<std::string> everywhere;
    for (char c = 'A'; c <= 'Z'; ++c) everywhere.push_back(disc_probe(c, 1)), everywhere.push_back(disc_probe(c, 2));
    const Case cases[] = {
        {"both probes everywhere", everywhere, 'Z', 1, 1},
        {"the second probe on E", {disc_probe('E', 2)}, 'E', 44, 1},
        {"the first probe on C", {disc_probe('C', 1)}, 'C', 47, 1},
        {"probes on A and B only", {disc_probe('A', 1), disc_probe('B', 2)}, 0, 48, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        paths_record = PathsRecord{};
        paths_record.present.insert(c.present.begin(), c.present.end());
        // The pattern makes any write behind the first byte visible. The '?' is no drive letter,
        // so it must still be there when the search finds nothing.
        for (uint32_t i = 1; i < GAME_PATH_SIZE; ++i) write_u8(GAME_DISC_PATH + i, static_cast<uint8_t>(i * 7));
        write_u8(GAME_DISC_PATH, '?');
        const std::vector<uint8_t> before = bytes(GAME_DISC_PATH);
        plain(0x427F11);
        EXPECT_EQ(paths_record.opens, c.opens);
        EXPECT_EQ(paths_record.failed, c.opens - c.closes);
        EXPECT_EQ(paths_record.closes, c.closes);
        std::vector<uint8_t> expected = before;
        if (c.letter) {
            expected[0] = static_cast<uint8_t>(c.letter);
            // Searching backwards from position 0 makes rfind a test for a prefix: the last event
            // has to be the close of a file on the expected drive.
            EXPECT_TRUE(events().back().rfind("close " + std::string(1, c.letter), 0) == 0) << events().back();
        } else {
            EXPECT_EQ(events().back(), "box no disc 999");
        }
        EXPECT_EQ(bytes(GAME_DISC_PATH), expected);  // only the first byte
    }
}

// One probe per letter, so the failures count the letters tried before the hit: A follows the 24
// letters C to Z, and B follows A with 25. Z wins over A after 23 failures, and with no hit all 26
// opens fail.
TEST_F(DriveSearch, InstallDriveFromCUpToZThenAAndB) {
    struct Case {
        std::vector<char> on;
        char letter;
        int failed;
    };
    const Case cases[] = {{{'C', 'D'}, 'C', 0}, {{'A'}, 'A', 24}, {{'B'}, 'B', 25}, {{'Z', 'A'}, 'Z', 23}, {{}, 0, 26}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "letter " << (c.letter ? c.letter : '-'));
        paths_record = PathsRecord{};
        for (char l : c.on) paths_record.present.insert(install_probe(l));
        for (uint32_t i = 1; i < GAME_PATH_SIZE; ++i) write_u8(GAME_INSTALL_PATH + i, static_cast<uint8_t>(i * 3));
        const std::vector<uint8_t> before = bytes(GAME_INSTALL_PATH);
        plain(0x427FC7);
        EXPECT_EQ(paths_record.failed, c.failed);
        std::vector<uint8_t> expected = before;
        if (c.letter) {
            expected[0] = static_cast<uint8_t>(c.letter);
            EXPECT_EQ(paths_record.closes, 1);
        } else {
            EXPECT_EQ(paths_record.opens, 26);
            EXPECT_EQ(events().back(), "box no install 999");
        }
        EXPECT_EQ(bytes(GAME_INSTALL_PATH), expected);
    }
}

TEST_F(DriveSearch, LocateRunsBothSearchesTheMarkerAndTheFolderChanges) {
    const StandIn chdir(crt_chdir, record_chdir);
    const StandIn drive(crt_dos_setdrive, record_setdrive);
    // Z is the first letter the disc search tries and C the last, so both ends of its range go
    // through the whole sequence.
    for (const char disc : {'Z', 'C'}) {
        paths_record = PathsRecord{};
        paths_record.present = {disc_probe(disc, 1), install_probe('E'), "E:\\GAME\\DATA\\FULL.ID"};
        plain(0x427D0E);
        // Only the last five events are compared, as the number of probes before them depends on
        // the disc letter. The drive number counts from A = 1: '@' is 64, so 'Z' (90) gives 26 and
        // 'C' (67) gives 3.
        const std::vector<std::string> tail(events().end() - 5, events().end());
        EXPECT_EQ(tail, (std::vector<std::string>{"open E:\\GAME\\DATA\\FULL.ID", "close E:\\GAME\\DATA\\FULL.ID",
                                                  "chdir E:\\GAME\\", std::string("chdir ") + disc + ":\\",
                                                  "drive " + std::to_string(disc - '@')}));
        EXPECT_EQ(install_marker_flag.get(), 1u);
    }
}

TEST_F(DriveSearch, AccessorsAnswerTheBuffersAndTheDataPathByTheFlag) {
    EXPECT_EQ(plain(0x428593), GAME_DISC_PATH);
    EXPECT_EQ(plain(0x4285BE), GAME_INSTALL_PATH);
    // The value 2 shows that any flag other than zero selects the install path, not just 1.
    for (const auto& [flag, path] : {std::pair{0u, GAME_DISC_PATH}, {1u, GAME_INSTALL_PATH}, {2u, GAME_INSTALL_PATH}}) {
        install_marker_flag.set(flag);
        EXPECT_EQ(plain(0x4285E9), path) << flag;
    }
    // The flag comes back as the full 32 bits, not reduced to 0 or 1.
    install_marker_flag.set(0xDEADBEEF);
    EXPECT_EQ(plain(0x4287CE), 0xDEADBEEFu);
    put_guest_string(GAME_DISC_PATH, "");
    EXPECT_EQ(plain(0x428593), GAME_DISC_PATH);
}

// The second call has to set the flag back to 0, so an earlier answer does not stick. Its failed
// open raises opens to 2 while closes stays at 1.
TEST_F(DriveSearch, TheMarkerDecidesAfreshAndOnlyAnOpenIsClosed) {
    const std::string marker = INSTALL + "DATA\\FULL.ID";
    paths_record.present = {marker};
    plain(0x428752);
    EXPECT_EQ(install_marker_flag.get(), 1u);
    EXPECT_EQ(paths_record.closes, 1);
    paths_record.present.clear();
    plain(0x428752);
    EXPECT_EQ(install_marker_flag.get(), 0u);
    EXPECT_EQ(paths_record.closes, 1);
    EXPECT_EQ(paths_record.opens, 2);
}

// The mend: a joined marker name past its 264 bytes is no marker, and
// nothing is opened for it.
TEST_F(DriveSearch, AMarkerNameTooLongForItsBufferIsNoMarker) {
    // Starting from 1 proves that the routine itself clears the flag for the name that is too
    // long.
    install_marker_flag.set(1);
    const std::string long_path = "C:\\" + std::string(248, 'P') + "\\";  // 252 + 12 = 264 characters
    put_guest_string(GAME_INSTALL_PATH, long_path);
    // The long name is listed as present, so the zero can only come from its length. With the
    // terminator it needs 265 bytes; one character less needs exactly 264 and is accepted.
    paths_record.present = {long_path + "DATA\\FULL.ID"};
    plain(0x428752);
    EXPECT_EQ(install_marker_flag.get(), 0u);
    EXPECT_EQ(paths_record.opens, 0);
    put_guest_string(GAME_INSTALL_PATH, long_path.substr(1));  // 263 characters fit
    paths_record.present = {long_path.substr(1) + "DATA\\FULL.ID"};
    plain(0x428752);
    EXPECT_EQ(install_marker_flag.get(), 1u);
}

TEST_F(DriveSearch, RestoreMakesTheInstallDriveCurrent) {
    const StandIn drive(crt_dos_setdrive, record_setdrive);
    // The letter's place in the alphabet is the drive number, as in 'C' - '@' = 67 - 64 = 3.
    for (const auto& [letter, number] : {std::pair{'A', 1}, {'C', 3}, {'Z', 26}}) {
        write_u8(GAME_INSTALL_PATH, static_cast<uint8_t>(letter));
        paths_record.events.clear();
        plain(0x428873);
        EXPECT_EQ(events(), std::vector<std::string>{"drive " + std::to_string(number)});
    }
}

// The stack checks return where the 5-byte pushes put them.
TEST_F(DriveSearch, ProloguesReturnBehindTheirFiveBytePush) {
    const StackChecks checks;
    for (const uint32_t va : {0x428593u, 0x4285BEu, 0x4285E9u, 0x4287CEu, 0x428873u, 0x44869Cu}) plain(va);
    // Entries pair by index with the calls above, so both lists must keep the same order. Each
    // return lies 10 bytes behind its routine's entry, the 5-byte push and the 5-byte call:
    // 0x428593 + 0xA = 0x42859D.
    const uint32_t returns[] = {0x42859D, 0x4285C8, 0x4285F3, 0x4287D8, 0x42887D, 0x4486A6};
    ASSERT_EQ(checks.seen().size(), 6u);
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(checks.seen()[i].return_va, returns[i]) << i;
}

TEST_F(DriveSearch, TheEmptyRoutineKeepsEveryRegister) {
    // Every register gets a different value, so a swap between two of them shows as well as a
    // loss. The stack pointer is compared separately, which catches an unbalanced frame.
    const GuestCall c{.eax = 0x12345678, .edx = 0xDDDD, .ebx = 0xBBBB, .ecx = 0xCCCC, .esi = 5, .edi = 6, .ebp = 7};
    const GuestCall r = call_lifted(0x44869C, c);
    expect_registers_kept(c, r, 0);
    EXPECT_EQ(r.esp, c.esp);
}

}  // namespace
