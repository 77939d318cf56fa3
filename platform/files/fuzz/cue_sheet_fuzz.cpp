// The input is a cue sheet saved beside the track files "a.bin", "b.bin",
// "c d.bin" and the letter-case twins "e.bin" and "E.BIN"; a parsed sheet
// must describe byte ranges inside them.
#include "platform/files/cue_sheet.h"
#include "platform/files/disc_text.h"
#include "platform/files/fuzz/fuzz_files.h"
#include "platform/files/host_files.h"

#include <cstring>
#include <string>

namespace {

std::string prepare()
{
    const std::string& folder = fuzz_folder();
    fuzz_sparse_file(folder + "/a.bin", 2352 * 300);
    fuzz_sparse_file(folder + "/b.bin", 2048 * 10);
    fuzz_sparse_file(folder + "/c d.bin", 1000);
    fuzz_sparse_file(folder + "/e.bin", 2352 * 2);
    fuzz_sparse_file(folder + "/E.BIN", 2352 * 3);
    return folder + "/disc.cue";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string sheet = prepare();
    fuzz_write_file(sheet, data, size);

    CueTrackList list{};
    char error[DISC_ERROR_SIZE];
    memset(error, 0x55, sizeof error);
    if (cue_sheet_parse(sheet.c_str(), &list, error) != 0) {
        fuzz_check(list.tracks == nullptr && list.count == 0);
        fuzz_check(memchr(error, 0, sizeof error) != nullptr && error[0] != '\0');
        return 0;
    }
    fuzz_check(list.count >= 1 && list.count <= CUE_MAX_TRACKS);
    for (int i = 0; i < list.count; ++i) {
        const CueTrack& track = list.tracks[i];
        uint64_t file_size = 0;
        fuzz_check(track.number >= 1 && track.number <= 99);
        fuzz_check(i == 0 || track.number > list.tracks[i - 1].number);
        fuzz_check(track.sector_size == 2048 || track.sector_size == 2352);
        fuzz_check(host_file_size(track.file, &file_size) == 0);
        fuzz_check(track.byte_offset <= file_size && track.byte_length <= file_size - track.byte_offset);
    }
    cue_track_list_free(&list);

    // Positions on their own, from the same bytes.
    std::string text(reinterpret_cast<const char*>(data), size);
    uint64_t frames = 0;
    if (parse_msf(text.c_str(), &frames) == 0) {
        fuzz_check(frames < 1000 * 4500);
    }
    return 0;
}
