// The object table's tests: the runtime's fixture (in-memory files for the
// archive probes, standard output), the image's pages with the templates,
// texts and constants planted, a location record, and stand-ins that log
// the calls into other groups in order.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "game/app/app_globals.h"
#include "game/crt/tests/crt_fixture.h"
#include "game/draw2d/draw2d.h"
#include "game/loading/objects/objects.h"
#include "tests/stand_ins.h"

inline constexpr uint32_t PROJECT = TEST_SCRATCH + 0x40000;
inline constexpr uint32_t OBJECT_NAME = TEST_SCRATCH + 0x100;
inline constexpr const char* PATH_PREFIX = "MODELS3D\\";  // nine characters
inline constexpr const char* DATA_FOLDER = "D:\\DATA\\";
inline constexpr uint32_t DISC_PATH = 0x49FF2C;

inline uint32_t object_at(uint32_t i) { return GAME_OBJECTS + i * GAME_OBJECT_SIZE; }
inline uint32_t actor_entry(uint32_t i) { return PROJECT + PJ_ACTORS + PJ_ACTOR_SIZE * i; }
inline uint32_t region_entry(uint32_t i) { return PROJECT + PJ_REGIONS + PJ_REGION_SIZE * i; }

struct CallLog {
    std::vector<std::string> events;  // in call order
    std::map<std::string, uint32_t> handles;  // load_file_by_name's answers by name (else -1)
    uint32_t archive_answer = 1, stream_answer = 1;
    uint32_t next_clone = 0x900000;
    int32_t node_count = -1;
    std::vector<uint32_t> rand_values;
    std::string fatal_text;
    uint32_t fatal_code = 0;
    struct Copy {
        uint32_t site, source, count, size;
        bool operator==(const Copy&) const = default;
    };
    std::vector<Copy> copies;  // the block copies offered to the GPU path
};
extern CallLog calls;

class ObjectTest : public CrtTest {
  protected:
    void SetUp() override;
    void TearDown() override;
    // A register call that keeps every register but eax.
    GuestCall call(uint32_t va, uint32_t eax, uint32_t edx = 0x0D0D0D0D, uint32_t ebx = 0x0B0B0B0B,
                   uint32_t ecx = 0x0C0C0C0C);
    bool logged(const std::string& event) const;
    int position(const std::string& event) const;  // -1 when absent
    void add_file(const std::string& path) { fake.files[path] = {1, 2, 3}; }

  private:
    std::vector<StandIn*> stand_ins_;
};
