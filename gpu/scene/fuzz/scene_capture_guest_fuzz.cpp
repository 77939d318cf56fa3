// The input as a sparse guest memory image: a root address, then chunks of
// {address, length, bytes} behind the capture's read callback; every other
// read fails. A capture that succeeds is lit for a 640 x 480 view, run
// through the triangle collector and round-tripped through the file; every
// refusal is one of the capture's own messages.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "gpu/scene/capture_file.h"
#include "gpu/scene/capture_inputs.h"
#include "gpu/scene/collector.h"
#include "gpu/scene/lighting.h"
#include "gpu/scene/projection.h"
#include "tests/fuzz_guest.h"

namespace {

// One mapped piece of the guest image. The bytes point into the fuzzer's input and are not owned,
// so a chunk is valid only during the run that made it.
struct Chunk {
    uint32_t address;
    const uint8_t* bytes;
    uint32_t length;
};

// Kept at file scope because read_chunks gets no pointer to it. It must be cleared on each run, or
// chunks would point into the previous input.
std::vector<Chunk> chunks;

// A read succeeds only when a single chunk holds all of it; neighbouring chunks are not joined,
// and the earliest match wins where chunks overlap. With 16 bytes at 0x1000, reading 8 at 0x100C
// fails because 0x1014 lies past 0x1010. The 64-bit sums keep addresses near the top of the range
// from wrapping.
bool read_chunks(uint64_t, uint32_t address, uint8_t* destination, uint64_t size) {
    for (const Chunk& c : chunks)
        if (address >= c.address && uint64_t{address} + size <= uint64_t{c.address} + c.length) {
            std::memcpy(destination, c.bytes + (address - c.address), size);
            return true;
        }
    return false;
}

// Reads little-endian and moves p forward. Input that ends early leaves the upper bytes zero: 34
// 12 alone gives 0x1234.
uint32_t take_u32(const uint8_t*& p, const uint8_t* end) {
    uint32_t v = 0;
    for (int i = 0; i < 4 && p < end; ++i) v |= uint32_t{*p++} << (8 * i);
    return v;
}

// These are compared whole, so a message reworded or added in the capture must be changed here
// too, or the fuzzer reports it as a failure.
const char* const CAPTURE_MESSAGES[] = {
    "render root is null", "invalid light transform count", "render root is not a verified camera node",
    "invalid retail camera projection", "cyclic, duplicate or oversized node tree",
    "hierarchy parent does not match child/sibling ownership", "unresolved parent node",
    "invalid original vertex count/stride", "invalid node light count", "invalid node light index",
    "invalid original vertex normal pool", "vertex normal range overflow", "vertex range overflow",
    "ambiguous source vertex owner", "cyclic face blocks", "invalid face count/type/stride", "face range overflow",
    "unresolved face corner owner", "too many scene materials", "invalid material palette/page address",
};

bool known_capture_message(const std::string& m) {
    // This message goes on after the prefix, so only its start is compared; rfind with position 0
    // matches nowhere else.
    if (m.rfind("unmapped scene input ", 0) == 0) return true;
    for (const char* k : CAPTURE_MESSAGES)
        if (m == k) return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const uint8_t* p = data;
    const uint8_t* end = data + size;
    const uint32_t root = take_u32(p, end);
    chunks.clear();
    // A chunk needs its full 8-byte header; up to 7 bytes left at the end are ignored.
    while (end - p >= 8) {
        const uint32_t address = take_u32(p, end);
        uint32_t length = take_u32(p, end);
        // A length beyond the input is cut to what remains, which keeps the chunk inside the
        // input. Such a chunk takes all the rest and so ends the loop.
        if (length > static_cast<size_t>(end - p)) length = static_cast<uint32_t>(end - p);
        chunks.push_back({address, p, length});
        p += length;
    }
    SceneInputSource source;
    source.read = read_chunks;
    SceneCapture capture;
    std::string message;
    if (!capture_scene_inputs(source, root, capture, message)) {
        fuzz_require(known_capture_message(message), "a refusal names one of the capture's messages");
        return 0;
    }
    float vp[16];
    // A projection that cannot be built is an accepted outcome; only the lighting is skipped, and
    // the collector and the file round trip still run.
    if (build_view_projection(capture.camera, 640, 480, true, vp)) {
        LightingResult lit;
        std::string errors;
        if (light_scene(capture, vp, lit, errors, true))
            fuzz_require(lit.flat_shades.size() == capture.faces.size(), "one shade per face");
        else
            fuzz_require(!errors.empty(), "a lighting refusal has a message");
    }
    CollectorResult collected;
    std::string errors;
    // front_facing counts triangles that passed even when they were not stored, so it may exceed
    // the capacity of 682 but may not fall below the stored number.
    if (convert_collector_triangles(capture, 640, 480, false, collected, errors, 682))
        fuzz_require(collected.triangles.size() <= 682 && collected.triangles.size() <= collected.front_facing,
                     "the collector keeps its capacity");
    std::vector<uint8_t> file;
    // The collector may have left text here, which would spoil the exact comparison below.
    errors.clear();
    if (!write_scene_capture_bytes(capture, file, errors)) {
        // A live capture may hold what the file refuses (a face-normal array past 2^32).
        fuzz_require(errors == "scene capture write failed", "a refused write names why");
        return 0;
    }
    SceneCapture again;
    std::string read_errors;
    if (!read_scene_capture_bytes(file.data(), file.size(), again, read_errors))
        fuzz_require(read_errors == "invalid/truncated scene capture" || read_errors == "invalid captured projection",
                     "a written capture reads back or names why");
    return 0;
}
