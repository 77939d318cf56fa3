// The save system's guest data over the C runtime's in-memory files: the
// install path, the file names and the slot tables.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "game/crt/tests/crt_fixture.h"
#include "game/loading/loading.h"

inline const std::string INSTALL = "C:\\GAME\\";
inline const std::string INDEX_FILE = INSTALL + "SAVES.IDX";

// The install path and the names the save files are made of (their pages
// committed), whatever bridges stand behind the runtime.
inline void plant_save_names() {
    put_guest_string(0x4A0030, INSTALL);
    put_guest_string(EMPTY_TEXT, "");
    put_guest_string(SAVE_INDEX_FILE_NAME, "SAVES.IDX");
}

struct SaveSlot {
    std::string name;
    uint32_t keep;
    int32_t sequence, file;
};

inline void set_save_slot(uint32_t i, const SaveSlot& s) {
    put_guest_string(SAVE_SLOT_NAMES + SAVE_SLOT_NAME_SIZE * i, s.name);
    write_u32(SAVE_SLOT_KEEP + 4 * i, s.keep);
    write_i32(SAVE_SLOT_SEQUENCE + 4 * i, s.sequence);
    write_i32(SAVE_SLOT_FILE_NUMBER + 4 * i, s.file);
}

class SaveTest : public CrtTest {
  protected:
    void SetUp() override {
        CrtTest::SetUp();
        commit(0x4A0000, 0x1000);
        commit(0x4C3000, 0x1000);
        commit(0x52E000, 0x1000);
        commit(0x5DA000, 0x2000);
        plant_save_names();
    }

  public:
    using Slot = SaveSlot;

  protected:
    void set_slot(uint32_t i, const Slot& s) { set_save_slot(i, s); }
    Slot slot(uint32_t i) {
        return {guest_string(SAVE_SLOT_NAMES + SAVE_SLOT_NAME_SIZE * i), read_u32(SAVE_SLOT_KEEP + 4 * i),
                read_i32(SAVE_SLOT_SEQUENCE + 4 * i), read_i32(SAVE_SLOT_FILE_NUMBER + 4 * i)};
    }
    void clear_slots() {
        for (uint32_t i = 0; i < SAVE_SLOT_COUNT; ++i) set_slot(i, {"", 0, 0, -1});
    }
    // The four tables as the index file holds them.
    std::vector<uint8_t> tables() {
        std::vector<uint8_t> b;
        for (auto [va, n] : {std::pair{SAVE_SLOT_NAMES, 220u}, {SAVE_SLOT_KEEP, 40u}, {SAVE_SLOT_SEQUENCE, 40u},
                             {SAVE_SLOT_FILE_NUMBER, 40u}})
            b.insert(b.end(), guest_ptr(va), guest_ptr(va) + n);
        return b;
    }
    uint32_t plain(uint32_t va) { return call_keeping(va, {.edx = 0xDDDD, .ebx = 0xBBBB, .ecx = 0xCCCC}, 0).eax; }
};

inline bool operator==(const SaveSlot& a, const SaveSlot& b) {
    return a.name == b.name && a.keep == b.keep && a.sequence == b.sequence && a.file == b.file;
}
inline void PrintTo(const SaveSlot& s, std::ostream* os) {
    *os << "{" << s.name << ", " << s.keep << ", " << s.sequence << ", " << s.file << "}";
}
