#include "game/loading/paths/tests/paths_fixture.h"

#include <SDL3/SDL.h>

#include <cstring>

#include "game/app/app_globals.h"
#include "game/draw2d/banks/sprite_banks.h"
#include "game/system/system_globals.h"
#include "runtime/cpu/bridges.h"
#include "runtime/cpu/import_slots.h"
#include "runtime/memory/arena.h"

PathsRecord paths_record;

namespace {

void log(const std::string& s) { paths_record.events.push_back(s); }

// The directory search over the in-memory files: a pattern's folder and
// its name part with '*' and '?', folders given as names ending in '\'.
struct Search {
    // Matches are gathered once, when the search begins. A caller may therefore delete files while
    // walking the results without disturbing the walk.
    std::vector<std::pair<std::string, uint32_t>> entries;
    size_t next = 0;
    bool open = false;
};
Search searches[4];
// Raised by a successful FindFirstFileA and lowered by FindClose, so a value above zero at the end
// of a test means a search was left open.
int open_searches = 0;

// Matches by recursion and ignores case. A '*' first tries to stand for nothing, then swallows one
// character and tries again: "*.MDL" against "a.mdl" lets '*' take "a" and compares the rest pair
// by pair.
bool glob(const char* p, const char* s) {
    if (*p == 0) return *s == 0;
    if (*p == '*') return glob(p + 1, s) || (*s && glob(p, s + 1));
    // This test has to follow the '*' case, so that a trailing '*' can still match an exhausted
    // name.
    if (*s == 0) return false;
    if (*p != '?' && SDL_toupper(*p) != SDL_toupper(*s)) return false;
    return glob(p + 1, s + 1);
}

void put_entry(uint32_t data, const std::pair<std::string, uint32_t>& e) {
    // 320 bytes is the size of WIN32_FIND_DATAA. The attributes stand at offset 0 and the 260-byte
    // name at 44; clearing the whole block leaves times and sizes at zero.
    std::memset(guest_ptr(data), 0, 320);
    write_u32(data, e.second);
    write_guest_string(data + 44, 260, e.first.c_str());
}

void search_FindFirstFileA() {
    const std::string pattern = guest_string(bridge_arg(0));
    const size_t slash = pattern.rfind('\\');
    // Without a backslash rfind gives npos, and npos + 1 wraps to 0, so the folder is empty and
    // the whole pattern is the name part.
    const std::string folder = pattern.substr(0, slash + 1), part = pattern.substr(slash + 1);
    uint32_t h = 0;
    while (h < 4 && searches[h].open) ++h;
    // With all four slots taken the search fails as if nothing matched. The 2 is the number of
    // arguments the call takes, as in the other bridge returns here.
    if (h == 4) return bridge_return(INVALID_HANDLE, 2);
    Search& s = searches[h];
    s = Search{};
    for (const auto& [name, bytes] : fake.files) {
        if (name.compare(0, folder.size(), folder) != 0) continue;
        std::string rest = name.substr(folder.size());
        uint32_t attributes = 0x20;
        // A stored name ending in a backslash stands for a folder. The comma keeps both steps
        // under the if: the backslash goes and the attribute changes from archive (0x20) to
        // directory (0x10).
        if (!rest.empty() && rest.back() == '\\') rest.pop_back(), attributes = 0x10;
        // A backslash still inside the rest means the file lies in a deeper folder, which a search
        // of this folder must not report.
        if (rest.find('\\') == std::string::npos && glob(part.c_str(), rest.c_str())) s.entries.push_back({rest, attributes});
    }
    // Failing before the slot is marked open leaves it free and the count unchanged, so the caller
    // has nothing to close.
    if (s.entries.empty()) return bridge_return(INVALID_HANDLE, 2);
    s.open = true;
    ++open_searches;
    put_entry(bridge_arg(1), s.entries[s.next++]);
    bridge_return(0x6100 + h, 2);
}

void search_FindNextFileA() {
    // A handle below 0x6100 wraps to a huge unsigned value, so the single test against 4 rejects
    // bad handles on both sides.
    const uint32_t h = bridge_arg(0) - 0x6100;
    if (h >= 4 || !searches[h].open || searches[h].next >= searches[h].entries.size()) return bridge_return(0, 2);
    put_entry(bridge_arg(1), searches[h].entries[searches[h].next++]);
    bridge_return(1, 2);
}

void search_FindClose() {
    const uint32_t h = bridge_arg(0) - 0x6100;
    // The count falls only for a slot that is open, so closing twice cannot drive it below zero.
    if (h < 4 && searches[h].open) searches[h].open = false, --open_searches;
    bridge_return(1, 1);
}

void record_DeleteFileA() {
    const std::string name = guest_string(bridge_arg(0));
    // The attempt is logged before the outcome is known, so removing a file that does not exist
    // still appears in the events.
    log("remove " + name);
    bridge_return(fake.files.erase(name) ? 1 : 0, 1);
}

}  // namespace

int paths_open_searches() { return open_searches; }

void record_fopen() {
    GuestContext& g = guest();
    const std::string name = guest_string(g.eax);
    PathsRecord& r = paths_record;
    log("open " + name);
    ++r.opens;
    const int tries = ++r.tries[name];
    const auto until = r.opens_until.find(name);
    // An entry in opens_until takes precedence over present. With the value 7, tries 1 to 6 of
    // that name fail and later ones succeed.
    const bool opens = until != r.opens_until.end() ? tries >= until->second : r.present.count(name) != 0;
    g.eax = 0;
    if (opens) {
        // Streams count up from 0x100, so none equals the 0 that reports failure, and
        // record_fclose can map each one back to its name.
        g.eax = r.next_stream++;
        r.streams[g.eax] = name;
    } else {
        ++r.failed;
    }
    stand_in_return();
}

void record_fclose() {
    GuestContext& g = guest();
    log("close " + paths_record.streams[g.eax]);
    ++paths_record.closes;
    g.eax = 0;
    stand_in_return();
}

void record_print() {
    GuestContext& g = guest();
    // The return address lies at esp, so the arguments start at esp + 4. Both coordinates are
    // printed as signed numbers, which lets a test see a negative position.
    log("draw " + std::to_string(static_cast<int32_t>(read_u32(g.esp + 4))) + " " +
        std::to_string(static_cast<int32_t>(read_u32(g.esp + 8))) + " " + std::to_string(read_u32(g.esp + 12)) +
        " " + guest_string(read_u32(g.esp + 16)));
    stand_in_return();
}

void record_flip() {
    log("flip");
    stand_in_return();
}

void record_request() {
    GuestContext& g = guest();
    char text[32];
    std::snprintf(text, sizeof text, "request 0x%X", g.eax & 0xFF);
    log(text);
    g.eax = 0;
    g.edx = 0x5EED;  // the request keeps neither edx nor ebx
    g.ebx = 0x5EED;
    stand_in_return();
}

void record_box() {
    GuestContext& g = guest();
    log("box " + guest_string(read_u32(g.esp + 4)) + " " + std::to_string(read_u32(g.esp + 8)));
    stand_in_return();
}

void record_chdir() {
    GuestContext& g = guest();
    log("chdir " + guest_string(g.eax));
    g.eax = 0;
    stand_in_return();
}

void record_setdrive() {
    GuestContext& g = guest();
    log("drive " + std::to_string(g.eax));
    write_u32(g.edx, 0xFFFFFFFF);
    stand_in_return();
}

void PathsTest::SetUp() {
    CrtTest::SetUp();
    paths_record = PathsRecord{};
    for (Search& s : searches) s = Search{};
    open_searches = 0;
    commit(0x427000, 0x2000);   // the probe templates
    commit(0x49D000, 0x4000);   // screen size, the paths, the marker flag
    commit(0x4A4000, 0x1000);   // the screenshot counter
    commit(0x4C4000, 0x2000);   // texts
    commit(0x5E5000, 0x1000);   // the draw target
    commit(0x60C000, 0x9000);   // file_copy_buffer
    commit(0x659000, 0x9000);   // project records through the header
    fake_import_at(SLOT_FindFirstFileA, search_FindFirstFileA);
    fake_import_at(SLOT_FindNextFileA, search_FindNextFileA);
    fake_import_at(SLOT_FindClose, search_FindClose);
    fake_import_at(SLOT_DeleteFileA, record_DeleteFileA);
    put_guest_string(DISC_PROBE_1, "Z:\\DATA\\1CD.ID");
    put_guest_string(DISC_PROBE_2, "Z:\\DATA\\2CD.ID");
    put_guest_string(INSTALL_PROBE, "C:\\VARO\\MORVANE\\SETUP.EXE");
    put_guest_string(GAME_DISC_PATH, DISC);
    put_guest_string(GAME_INSTALL_PATH, INSTALL);
    put_guest_string(PATHS_READ_MODE, "rb");
    put_guest_string(PATHS_WRITE_MODE, "wb");
    put_guest_string(NO_DISC_TEXT, "no disc");
    put_guest_string(NO_INSTALL_TEXT, "no install");
    put_guest_string(INSTALL_MARKER_NAME, "DATA\\FULL.ID");
    put_guest_string(DISC_1_MARKER_NAME, "DATA\\1CD.ID");
    put_guest_string(DISC_2_MARKER_NAME, "DATA\\2CD.ID");
    put_guest_string(DISC_PROMPT_FORMAT, "Insert disc %d");
    put_guest_string(LOCATION_LOADING_TEXT, "Loading");
    put_guest_string(GROUP_LIST_FORMAT, "%sLIST%d.TXT");
    put_guest_string(COMMON_LIST_FORMAT, "%sCOMMON.TXT");
    put_guest_string(STAMP_NAME_FORMAT, "%sCACHE.ID");
    put_guest_string(CACHED_PATTERN_1, "%s*.MDL");
    put_guest_string(CACHED_PATTERN_2, "%sM*.*");
    put_guest_string(CACHED_PATTERN_3, "%s*.TEX");
    put_guest_string(CACHED_NAME_FORMAT_12, "%s%s");
    put_guest_string(CACHED_NAME_FORMAT_3, "%s%s");
    put_guest_string(PATHS_LIST_MODE, "r");
    put_guest_string(LIST_ITEM_FORMAT, "%s");
    put_guest_string(COPY_FAILED_TEXT, "copy failed");
    put_guest_string(COPY_PATH_FORMAT, "%s%s");
    put_guest_string(SCREENSHOT_NAME_FORMAT, "%s%04d.TGA");
    put_guest_string(SCREENSHOT_MODE, "wb");
    screen_width.set(640);
    screen_height.set(480);
    // The address lies inside the block committed at 0x659000, so writes to the current project's
    // fields reach valid guest memory.
    current_project.set(0x65FB04);
}

void PathsTest::TearDown() {
    stand_ins_.clear();
    CrtTest::TearDown();
}

void PathsTest::use_name_set() {
    stand_ins_.push_back(std::make_unique<StandIn>(crt_fopen, record_fopen));
    stand_ins_.push_back(std::make_unique<StandIn>(crt_fclose, record_fclose));
}

void PathsTest::record_screen() {
    stand_ins_.push_back(std::make_unique<StandIn>(print_text_centred, record_print));
    stand_ins_.push_back(std::make_unique<StandIn>(flip_page, record_flip));
    stand_ins_.push_back(std::make_unique<StandIn>(system_request, record_request));
    stand_ins_.push_back(std::make_unique<StandIn>(fatal_error_box, record_box));
}
