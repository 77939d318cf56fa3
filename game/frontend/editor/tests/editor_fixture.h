// The editor's tests: the runtime's fake world (files, directory search,
// Sleep) with the image's ranges that the project tools use committed, the
// default name planted, and a spy on print_plain_text.
#pragma once

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "game/crt/tests/crt_fixture.h"
#include "game/frontend/editor/editor_project.h"
#include "game/frontend/editor/editor_entries.h"
#include "tests/stand_ins.h"

inline constexpr const char* DEFAULT_NAME = "NONAME";

struct Printed {
    std::string text;
    uint32_t x, y, font;
    bool operator==(const Printed&) const = default;
};
inline std::vector<Printed> printed;

inline void spy_print() {
    GuestContext& g = guest();
    printed.push_back({guest_string(g.eax), g.edx, g.ebx, read_u32(g.esp + 4)});
    stand_in_return(4);
}

// The packed form by the packing's rule: a non-zero byte as itself, each run
// of zeros as 0 and a count of at most 255.
inline std::vector<uint8_t> packed(const std::vector<uint8_t>& bytes) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i < bytes.size();) {
        if (bytes[i]) {
            out.push_back(bytes[i++]);
            continue;
        }
        size_t n = 0;
        while (i < bytes.size() && bytes[i] == 0 && n < 255) ++i, ++n;
        out.push_back(0);
        out.push_back(static_cast<uint8_t>(n));
    }
    return out;
}

// A record of the given name, the other bytes 0 but for the in-use bit.
inline std::vector<uint8_t> record_named(const std::string& name, bool in_use = true) {
    std::vector<uint8_t> r(PROJECT_BYTES, 0);
    std::memcpy(r.data(), name.data(), name.size());
    r[project::FLAGS] = in_use ? 1 : 0;
    r[0x1FC] = static_cast<uint8_t>(name.size() + 0x40);  // a tell-tale byte
    return r;
}

class EditorTest : public CrtTest {
  protected:
    void SetUp() override {
        CrtTest::SetUp();
        commit(0x447000, 0x2000);    // templates, the file name
        commit(0x4A3000, 0x2000);    // input, window flags, 0x4A4804
        commit(0x4C5000, 0x2000);    // texts
        commit(0x52C000, 0x1000);
        commit(0x615000, 0x4D000);   // palette actors .. current_project
        put_guest_string(DEFAULT_RECORD_NAME, DEFAULT_NAME);
        printed.clear();
        // The printer draws now: the windows' texts print nowhere unless a
        // test spies on them.
        quiet_print_ = std::make_unique<StandIn>(print_plain_text, [] { stand_in_return(4); });
    }
    std::unique_ptr<StandIn> quiet_print_;

    // The packed database image: offsets then blob, records 0.. as given and
    // every later offset at the blob's end.
    void plant_database(const std::vector<std::vector<uint8_t>>& records) {
        uint32_t at = 0;
        for (uint32_t i = 0; i <= PROJECT_COUNT; ++i) {
            write_u32(PROJECT_OFFSET_TABLE + 4 * i, at);
            if (i < records.size()) {
                const std::vector<uint8_t> p = packed(records[i]);
                std::memcpy(guest_ptr(PROJECT_BLOB + at), p.data(), p.size());
                at += static_cast<uint32_t>(p.size());
            }
        }
    }
    std::vector<uint8_t> bytes(uint32_t va, uint32_t n) {
        const uint8_t* p = guest_ptr(va);
        return std::vector<uint8_t>(p, p + n);
    }
};
