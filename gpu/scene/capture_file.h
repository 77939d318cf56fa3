// The scene capture file: one SceneCapture as little-endian 32-bit words
// behind the magic "TSS" and a version character ('1'..'9', 'A'..'D'). One
// routine walks the fields in file order for both directions, so writing
// and reading cannot drift apart; reading validates everything and sizes
// no array beyond what the input can still hold.
// Thread-safety: each call owns its stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "gpu/scene/capture_inputs.h"
#include "gpu/scene/capture_record.h"

struct CaptureStream {
    std::FILE* file = nullptr;
    bool writing = false;
    bool ok = true;  // cleared by the first transfer that fails, never set again
    // In place of the file: reading from these bytes, or writing into sink.
    const uint8_t* data = nullptr;
    size_t size = 0;
    std::vector<uint8_t>* sink = nullptr;
    // Reading: the bytes the input holds and the bytes already taken.
    uint64_t length = 0;
    uint64_t position = 0;
};

void capture_io_u32(CaptureStream& stream, uint32_t* value);
void capture_io_word(CaptureStream& stream, int32_t* value);
void capture_io_float(CaptureStream& stream, float* value);
void capture_io_normal(CaptureStream& stream, CapturedNormal* normal);

bool serialize_scene_capture(CaptureStream& stream, SceneCapture& capture);
SceneCapture scene_capture_copy(const SceneCapture& capture);

// Messages are appended to error; the caller's capture is replaced only
// when the whole input was accepted.
bool write_scene_capture(const SceneCapture& capture, const char* path, std::string& error);
bool read_scene_capture(const char* path, SceneCapture& capture, std::string& error);
// The same over bytes in memory.
bool write_scene_capture_bytes(const SceneCapture& capture, std::vector<uint8_t>& out, std::string& error);
bool read_scene_capture_bytes(const uint8_t* data, size_t size, SceneCapture& capture, std::string& error);

// Captures with no hooks and writes the file; the message text (empty on
// success) goes into buffer, cut to fit, unless buffer is null or size 0.
bool capture_and_write_scene(SceneReadFn read, uint64_t user, uint32_t root, const char* path, char* buffer,
                             size_t buffer_size);
