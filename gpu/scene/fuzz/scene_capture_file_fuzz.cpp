// The input as a scene capture file read from memory: never a crash, no
// allocation beyond what the input can hold, and an accepted file written
// and read again gives the same record.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "gpu/scene/capture_file.h"
#include "tests/fuzz_guest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SceneCapture capture;
    std::string error;
    if (!read_scene_capture_bytes(data, size, capture, error)) {
        fuzz_require(error == "invalid/truncated scene capture" || error == "invalid captured projection",
                     "a refusal names one of the reader's messages");
        return 0;
    }
    std::vector<uint8_t> first, second;
    fuzz_require(write_scene_capture_bytes(capture, first, error), "an accepted capture is written");
    SceneCapture again;
    fuzz_require(read_scene_capture_bytes(first.data(), first.size(), again, error), "a written capture reads back");
    fuzz_require(write_scene_capture_bytes(again, second, error), "and is written again");
    fuzz_require(first == second, "the same record both times");
    return 0;
}
