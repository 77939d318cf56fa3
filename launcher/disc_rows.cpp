/*
 * Checks the disc images chosen for the launcher's two rows and puts into words what is wrong with
 * them. A path becomes a status that carries the disc number found, 0 when there is none, and the
 * two statuses together decide whether rows are exchanged or marked as holding the wrong disc.
 * Nothing is kept between calls except the expected digest, so each check opens the images again.
 */
#include "launcher/disc_rows.h"

#include <SDL3/SDL.h>

#include <cstring>

#include "platform/files/cue_sheet.h"
#include "platform/files/disc_image.h"

#ifndef MORVANE_RELEASE_EXE_SHA256
#define MORVANE_RELEASE_EXE_SHA256 ""
#endif

namespace launcher {

namespace {

// Returned by reference, so that the test setter below replaces the value later checks compare
// with.
std::string& expected_digest() {
    static std::string digest = MORVANE_RELEASE_EXE_SHA256;
    return digest;
}

// What the player can do, after each text that says what is wrong: the
// README's section that shows how to check a disc by hand.
constexpr const char* CHECK_BY_HAND = "; see \"Telling whether a disc is the one it takes\" in the README";
constexpr const char* MAKE_AGAIN =
    "; choose a .cue, .iso or folder made from a Morvane disc (see \"Turning the discs into files\" in the README)";


// Both numbers count from 1. The status keeps the number of the disc really found, not that of the
// row.
DiscRowStatus wrong_disc(int32_t disc, int row) {
    return {DISC_ROW_WRONG_DISC, disc,
            "wrong disc: this is disc " + std::to_string(disc) +
                ", like the other row (two copies of the same disc): choose disc " + std::to_string(row) +
                " for this row"};
}

}  // namespace

const std::string& release_exe_sha256() { return expected_digest(); }
void set_release_exe_sha256_for_tests(const std::string& digest) { expected_digest() = digest; }

// Works from the path inwards: existence, image, disc number, edition, then music. A wrong edition
// still reports disc 1, so it is matched to a row like a good copy. Once the image is open there
// is no early return, so the close at the end is reached.
DiscRowStatus check_disc_row(const std::string& path) {
    if (path.empty()) return {DISC_ROW_NOT_SET, 0, "not set"};
    if (!SDL_GetPathInfo(path.c_str(), nullptr))
        return {DISC_ROW_NOT_FOUND, 0, "file not found: choose the image again where it is now"};
    char error[256] = {};
    DiscImage* image = disc_image_open(path.c_str(), error, sizeof error);
    if (!image) {
        // A sheet whose track file is gone says nothing of what the disc is.
        const size_t n = sizeof CUE_MISSING_FILE_TEXT - 1;
        // The text after the known prefix, at error + n, goes into the message.
        if (std::strncmp(error, CUE_MISSING_FILE_TEXT, n) == 0)
            return {DISC_ROW_NOT_A_DISC, 0,
                    std::string("the cue sheet names a missing file: ") + (error + n) + CUE_MISSING_FILE_REMEDY};
        return {DISC_ROW_NOT_A_DISC, 0, std::string("not a Morvane disc image: ") + error + MAKE_AGAIN};
    }
    DiscRowStatus status;
    const int n = disc_image_disc_number(image);
    // Tested before the general case, which would also catch -1 and say that there are no markers.
    if (n == -1) {
        status = {DISC_ROW_NOT_A_DISC, 0,
                  std::string("not a Morvane disc: it holds both disc markers") + CHECK_BY_HAND};
    } else if (n != 1 && n != 2) {
        status = {DISC_ROW_NOT_A_DISC, 0,
                  std::string("not a Morvane disc: no DATA\\1CD.ID or DATA\\2CD.ID") + CHECK_BY_HAND};
    } else {
        // Disc 2 passes at once; only disc 1 has its executable compared.
        bool edition_ok = n != 1;
        // Beside the edition's words, why the executable was not compared
        // when it was not ("" when it was and differs).
        std::string cause;
        if (n == 1) {
            DiscEntryInfo info{};
            char hex[65] = {};
            // The order matters: the look-up fills info for the tests after it. With no expected
            // digest, an executable that can be read is enough. A digest that differs leaves cause
            // empty.
            if (!disc_image_lookup(image, "GDIMORVA.EXE", &info))
                cause = "no GDIMORVA.EXE in the disc's top folder";
            else if (info.is_dir)
                cause = "GDIMORVA.EXE in the disc's top folder is a folder";
            else if (disc_file_sha256(image, &info, hex) != 0)
                cause = "GDIMORVA.EXE on the disc cannot be read";
            else if (expected_digest().empty() || expected_digest() == hex)
                edition_ok = true;
        }
        if (n == 1 && !edition_ok)
            status = {DISC_ROW_WRONG_EDITION, 1,
                      "wrong edition: this port supports the European English release" +
                          (cause.empty() ? "" : " (" + cause + ")") + CHECK_BY_HAND};
        else if (disc_image_track_count(image) >= 2)
            status = {DISC_ROW_FOUND, n, "found"};
        else
            status = {DISC_ROW_FOUND_NO_MUSIC, n, "found, no music (.iso or no audio tracks)"};
    }
    disc_image_close(image);
    return status;
}

void check_disc_rows(DiscRows& rows, bool exchange, std::string* note) {
    // Cleared even when nothing is exchanged, so an old note does not remain.
    if (note) note->clear();
    for (int i = 0; i < 2; ++i) rows.status[i] = check_disc_row(rows.path[i]);
    if (exchange) {
        const int32_t d0 = rows.status[0].disc, d1 = rows.status[1].disc;
        // Exchanges only when that puts a disc into its own row without moving one that is already
        // right. Discs (2, 1), (2, none) and (none, 1) are exchanged; (2, 2) and (1, 1) stay and
        // are marked below.
        if ((d0 == 2 && d1 != 2) || (d1 == 1 && d0 != 1)) {
            std::swap(rows.path[0], rows.path[1]);
            // The statuses move with their paths, so the images need not be opened again.
            std::swap(rows.status[0], rows.status[1]);
            // Otherwise a later line names the path given for one disc
            // under the other.
            if (note) {
                *note = d0 == 2 && d1 == 1 ? "the images given as disc 1 and disc 2 are each other's"
                        : d1 == 1          ? "the image given as disc 2 is disc 1"
                                           : "the image given as disc 1 is disc 2";
                *note += ": the rows were exchanged";
            }
        }
    }
    for (int i = 0; i < 2; ++i) {
        const int32_t d = rows.status[i].disc;
        // Replaces whatever the first check said, "found" included. A row without a known disc
        // keeps its own text.
        if (d != 0 && d != i + 1) rows.status[i] = wrong_disc(d, i + 1);
    }
}

void assign_disc_image(DiscRows& rows, int row, const std::string& path, std::string* note) {
    const DiscRowStatus s = check_disc_row(path);
    // The disc number decides the row: disc 2 given to row 0 goes to index 1. An image without a
    // known number stays in the row asked for.
    const int target = s.disc == 1 || s.disc == 2 ? s.disc - 1 : row;
    if (target != row && note) {
        const std::string n = std::to_string(target + 1);
        *note = "That image is disc " + n + ": moved to the disc " + n + " row.";
    }
    rows.path[target] = path;
    // Without exchange, the image stays in the row just chosen. The note is not passed on, since
    // the call would clear it.
    check_disc_rows(rows, false);
}

}  // namespace launcher
