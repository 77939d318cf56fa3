// Scratch files of one fuzzing process: a private temporary folder, removed
// at exit, that inputs are written into before the reader opens them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The folder, made on first use.
const std::string& fuzz_folder();
void fuzz_write_file(const std::string& path, const void* bytes, size_t size);
void fuzz_sparse_file(const std::string& path, uint64_t size);
struct DiscImage;
// Walks an opened image: every lookup, child listing and file read must stay
// inside the image and agree with its file table.
void fuzz_walk_disc(const DiscImage* image);
// Stops the run with a crash report when `condition` is false.
void fuzz_check(bool condition);
