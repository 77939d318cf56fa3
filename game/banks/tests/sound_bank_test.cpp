// The sound-effect bank: load, entries, free, and the failures that end
// the game.
#include "game/banks/sound_bank.h"
#include "game/draw2d/banks/tests/bank_fixture.h"

namespace {

constexpr uint32_t LOAD = 0x426143, FREE = 0x426340, ENTRY = 0x42639D;
// Eleven characters, so the terminator is the last of the 12 bytes load_sound_bank compares.
constexpr const char* SIGNATURE = "MORVSFXBANK";

class SoundBank : public BankTest {
  protected:
    // The loader compares a file's first bytes with the guest string at 0x4C4AD0, so the signature
    // must be planted before any load.
    void SetUp() override {
        BankTest::SetUp();
        put_guest_string(0x4C4AD0, SIGNATURE);
        put_guest_string(TEST_NAME, FILE_NAME);
    }
    // Each register gets its own value, so one that is lost or swapped shows up; eax alone may
    // change.
    void load() {
        const GuestCall c{.eax = TEST_NAME, .edx = 1, .ebx = 2, .ecx = 3, .esi = 4, .edi = 5};
        expect_registers_kept(c, call_lifted(LOAD, c), CHANGES_EAX);
    }
};

// The six sizes add up to 34 of the 36 bytes. The data size comes from the file's length, 76 - (4
// * 6 + 16) = 36, so the two spare bytes are loaded too. Entry 1 is empty and shares offset 10
// with entry 2.
TEST_F(SoundBank, EntriesLieAtTheSumOfTheSizesBeforeThem) {
    std::vector<uint8_t> data(36);
    for (uint32_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i);
    serve(sound_bank_file(SIGNATURE, 6, {10, 0, 20, 1, 1, 2}, data));  // 2 bytes belong to no entry
    load();
    ASSERT_TRUE(fake.exits.empty());
    EXPECT_EQ(sound_bank_count.get(), 6u);
    EXPECT_EQ(sound_bank_data_size.get(), 36u);
    const uint32_t base = sound_bank_data.get();
    const uint32_t offsets[6] = {0, 10, 10, 30, 31, 32}, sizes[6] = {10, 0, 20, 1, 1, 2};
    for (uint32_t i = 0; i < 6; ++i) {
        EXPECT_EQ(read_u32(sound_bank_entries.get() + 8 * i), base + offsets[i]);
        EXPECT_EQ(read_u32(sound_bank_entries.get() + 8 * i + 4), sizes[i]);
    }
    EXPECT_EQ(read_u8(base + 35), 35);
    // The low byte of 0x105 is 5, so the answer is entry 5, at offset 32.
    const GuestCall c{.eax = 0x105, .edx = 7};  // al alone counts
    const GuestCall r = call_lifted(ENTRY, c);
    EXPECT_EQ(r.eax, base + 32);
    expect_registers_kept(c, r, CHANGES_EAX);
    const std::vector<uint32_t> loaded = held();
    call_lifted(FREE, GuestCall{});
    EXPECT_EQ(held().size(), loaded.size() - 2);
    EXPECT_EQ(sound_bank_data.get(), 0u);
    EXPECT_EQ(sound_bank_entries.get(), 0u);
    // The first free zeroed both pointers, so this one must release nothing.
    call_lifted(FREE, GuestCall{});
    EXPECT_EQ(held().size(), loaded.size() - 2);
    EXPECT_EQ(sound_bank_count.get(), 6u);
}

TEST_F(SoundBank, FailuresEndTheGame) {
    struct Case {
        std::vector<uint8_t> file;
        uint32_t code, text;
    };
    // Cut to 13 bytes, the file keeps its signature but only one of the count's four bytes, so the
    // second read comes up short.
    std::vector<uint8_t> short_file = sound_bank_file(SIGNATURE, 0, {}, {});
    short_file.resize(13);
    const std::vector<Case> cases = {
        {sound_bank_file(SIGNATURE, 0, {}, {1, 2, 3}), 1, 0x4C4B22},       // a table of 0 bytes
        {sound_bank_file(SIGNATURE, 1, {4}, {}), 1, 0x4C4B22},             // a data block of 0 bytes
        {short_file, 999, 0x4C4ADD},                                       // no count
        {sound_bank_file("MORVSFXBANX", 1, {1}, {1}), 999, 0x4C4ADD},      // another signature
        {sound_bank_file(SIGNATURE, 0x20000000, {1}, {1, 2}), 1, 0x4C4B22},  // a table past 32 bits
        {sound_bank_file(SIGNATURE, 2, {2, 3}, {1, 2, 3, 4}), 999, 0x4C4ADD},  // entries past the data
    };
    for (const Case& k : cases) {
        // Exits and boxes pile up in the fixture, so each case starts with none.
        fake.exits.clear(), fake.boxes.clear();
        serve(k.file);
        load();
        EXPECT_TRUE(ended(k.code, ("message " + std::to_string(k.text)).c_str())) << k.file.size();
    }
    fake.exits.clear(), fake.boxes.clear();
    // No such file is served, so the open fails; 4999776 is 0x4C4A60 in decimal.
    put_guest_string(TEST_NAME, "NONE.DAT");
    load();
    EXPECT_TRUE(ended(999, "message 4999776"));
}

}  // namespace
