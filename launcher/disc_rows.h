// The launcher's two disc rows: the image chosen for each disc (a cue
// sheet, an ISO image or a folder) and what testing it found. Images that
// sit in each other's row are moved to their own.
// Thread-safety: main thread only; the tests read the images synchronously.
#pragma once

#include <cstdint>
#include <string>

namespace launcher {

enum DiscRowCode : int32_t {
    DISC_ROW_NOT_SET = 0,
    DISC_ROW_NOT_FOUND = 1,
    DISC_ROW_NOT_A_DISC = 2,
    DISC_ROW_WRONG_DISC = 3,
    DISC_ROW_WRONG_EDITION = 4,
    DISC_ROW_FOUND = 5,
    DISC_ROW_FOUND_NO_MUSIC = 6,
};

struct DiscRowStatus {
    int32_t code;  // DiscRowCode
    int32_t disc;  // 1 or 2 for codes 3..6, else 0
    std::string message;
};

struct DiscRows {
    std::string path[2];
    DiscRowStatus status[2];
};

inline bool disc_row_usable(const DiscRowStatus& s) {
    return s.code == DISC_ROW_FOUND || s.code == DISC_ROW_FOUND_NO_MUSIC;
}

DiscRowStatus check_disc_row(const std::string& path);
// Tests both rows again; with exchange, images in each other's row swap
// first, and `note` (when given) says so: "the image given as disc 2 is
// disc 1: the rows were exchanged"; else it is emptied.
void check_disc_rows(DiscRows& rows, bool exchange, std::string* note = nullptr);
// Puts the image into the row of its disc (else into `row`); the move note
// goes into `note` when the image changed rows.
void assign_disc_image(DiscRows& rows, int row, const std::string& path, std::string* note);

// The SHA-256 of the supported release's GDIMORVA.EXE (64 lower-case hex
// digits) from the build; empty accepts any disc 1 whose executable hashes.
const std::string& release_exe_sha256();
// Tests: another expected digest.
void set_release_exe_sha256_for_tests(const std::string& digest);

}  // namespace launcher
