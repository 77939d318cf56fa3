// The disc paths' guest data over the C runtime's in-memory files: the two
// path buffers, the probe templates, the texts the routines format and
// open, and recording stand-ins for the calls whose order the tests check.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "game/crt/tests/crt_fixture.h"
#include "game/loading/paths/paths.h"
#include "game/platform/platform.h"
#include "tests/stand_ins.h"

inline const std::string DISC = "D:\\";
inline const std::string INSTALL = "C:\\GAME\\";
inline const std::string STAMP_FILE = INSTALL + "CACHE.ID";

// What the stand-ins saw, in order: "open NAME", "close NAME", "draw x y
// font TEXT", "flip", "request 0x22", "box TEXT 999", "chdir PATH",
// "drive N".
struct PathsRecord {
    std::vector<std::string> events;
    std::set<std::string> present;           // names the stand-in fopen opens
    std::map<std::string, int> opens_until;  // a name that opens at its n-th try
    std::map<std::string, int> tries;
    std::map<uint32_t, std::string> streams;
    uint32_t next_stream = 0x100;
    int opens = 0, failed = 0, closes = 0;
};
extern PathsRecord paths_record;

// Stand-ins: fopen from paths_record.present, fclose, and the drawing,
// the requests, the box and the folder changes recorded.
void record_fopen();
void record_fclose();
void record_print();
void record_flip();
void record_request();
void record_box();
void record_chdir();
void record_setdrive();
// Directory searches begun and not ended.
int paths_open_searches();

class PathsTest : public CrtTest {
  protected:
    void SetUp() override;
    void TearDown() override;
    // The stand-in fopen and fclose, for the scope of a test.
    void use_name_set();
    // print_text_centred, flip_page, system_request and fatal_error_box
    // recorded.
    void record_screen();
    std::vector<std::string>& events() { return paths_record.events; }
    std::string file(const std::string& name) {
        const auto it = fake.files.find(name);
        return it == fake.files.end() ? "<missing>" : std::string(it->second.begin(), it->second.end());
    }
    void put_file(const std::string& name, const std::string& bytes) {
        fake.files[name] = std::vector<uint8_t>(bytes.begin(), bytes.end());
    }
    bool has_file(const std::string& name) { return fake.files.count(name) != 0; }
    // A register call keeping every register but eax (and `changed`).
    uint32_t plain(uint32_t va, uint32_t eax = 0, uint32_t changed = 0) {
        return call_keeping(va, {.eax = eax, .edx = 0xDDDD, .ebx = 0xBBBB, .ecx = 0xCCCC}, changed).eax;
    }

  private:
    std::vector<std::unique_ptr<StandIn>> stand_ins_;
};
