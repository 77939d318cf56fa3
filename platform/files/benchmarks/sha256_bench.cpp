// SHA-256 throughput: the digest of a 200 MB disc file of dense data
// (disc_file_sha256: reading and hashing) beside `sha256sum` of the same
// file, and the two block implementations over one buffer in memory. Each
// digest is checked against sha256sum's before anything is timed; a summary
// prints each pair's time ratio, first over baseline. --megabytes=N gives
// the disc file another size (the test suite's run takes 4).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/files/disc_image.h"
#include "platform/files/sha256.h"
#include "platform/files/tests/disc_fixtures.h"
#include "tests/bench_times.h"

using namespace disc_test;

namespace {

size_t FILE_BYTES = 200ull * 1000 * 1000;
constexpr size_t MEMORY_BYTES = 16 * 1024 * 1024;

std::string big_path, sha256sum_hex;
DiscImage* disc;
DiscEntryInfo big_info;

std::string run_sha256sum() {
    FILE* pipe = popen(("sha256sum '" + big_path + "'").c_str(), "r");
    if (!pipe) return "";
    char line[256] = {};
    const bool ok = std::fgets(line, sizeof line, pipe) != nullptr;
    pclose(pipe);
    return ok ? std::string(line, 64) : "";
}

void disc_file_digest(benchmark::State& state) {
    char hex[65] = {};
    const int read = disc_file_sha256(disc, &big_info, hex);
    spoil_for_test("disc_file_sha256", hex);
    if (read != 0 || sha256sum_hex != hex) {
        state.SkipWithError("the digest differs from sha256sum's");
        return;
    }
    for (auto _ : state) {
        if (disc_file_sha256(disc, &big_info, hex) != 0) state.SkipWithError("read failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * FILE_BYTES));
}

void sha256sum_digest(benchmark::State& state) {
    for (auto _ : state) {
        if (run_sha256sum() != sha256sum_hex) state.SkipWithError("sha256sum failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * FILE_BYTES));
}

// The chaining words after all blocks of the buffer, by one implementation.
void blocks_in_memory(benchmark::State& state, bool accelerated) {
    const std::string data = pattern_bytes(MEMORY_BYTES, 3);
    const auto* bytes = reinterpret_cast<const uint8_t*>(data.data());
    uint32_t expected[8] = {1, 2, 3, 4, 5, 6, 7, 8}, words[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    sha256_blocks_portable(expected, bytes, MEMORY_BYTES / 64);
    if (accelerated && !sha256_blocks_accelerated(words, bytes, MEMORY_BYTES / 64)) {
        state.SkipWithError("no SHA extensions on this processor");
        return;
    }
    if (accelerated && std::memcmp(words, expected, sizeof words) != 0) {
        state.SkipWithError("the two implementations differ");
        return;
    }
    for (auto _ : state) {
        if (accelerated) sha256_blocks_accelerated(words, bytes, MEMORY_BYTES / 64);
        else sha256_blocks_portable(words, bytes, MEMORY_BYTES / 64);
        benchmark::DoNotOptimize(words);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * MEMORY_BYTES));
}

// After the runs, a line per pair: each side's throughput and the time of
// the first over the baseline's ("x takes 0.80 of y's time": under 1, x is
// the faster).
class RatioReporter : public TimeKeepingReporter {
  public:
    // Printed after the run, and also when the filter matched nothing (the
    // library then calls no Finalize).
    void print_summary() const {
        ratio("disc_file_sha256", "sha256sum", FILE_BYTES);
        ratio("blocks/accelerated", "blocks/portable", MEMORY_BYTES);
    }

  private:
    void ratio(const std::string& name, const std::string& base, size_t bytes) const {
        const double a = time(name), b = time(base);
        if (a <= 0 && b <= 0) {
            std::printf("%s, %s: neither ran (%s; %s)\n", name.c_str(), base.c_str(), missing(name).c_str(),
                        missing(base).c_str());
        } else if (a <= 0 || b <= 0) {
            const std::string& ran = a > 0 ? name : base;
            std::printf("%-20s %8.1f MB/s   no ratio: %s\n", ran.c_str(), bytes / (a > 0 ? a : b) / 1e3,
                        missing(a > 0 ? base : name).c_str());
        } else {
            std::printf("%-20s %8.1f MB/s   %-16s %8.1f MB/s   %s takes %.2f of %s's time\n", name.c_str(),
                        bytes / a / 1e3, base.c_str(), bytes / b / 1e3, name.c_str(), a / b, base.c_str());
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        char* end = nullptr;
        const unsigned long mb = std::strncmp(arg, "--megabytes=", 12) == 0 ? std::strtoul(arg + 12, &end, 10) : 0;
        if (mb == 0 || mb > 4000 || *end != '\0') {
            std::fprintf(stderr, "unknown argument %s (--megabytes=N: the disc file's size, 1 to 4000)\n", arg);
            return 1;
        }
        FILE_BYTES = size_t{mb} * 1000 * 1000;
    }
    benchmark::RegisterBenchmark("disc_file_sha256", disc_file_digest)->UseRealTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("sha256sum", sha256sum_digest)->UseRealTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("blocks/portable", blocks_in_memory, false)->UseRealTime()->Unit(benchmark::kMillisecond);
    // Without SHA extensions the accelerated side cannot run: left out, not failed.
    if (sha256_accelerated())
        benchmark::RegisterBenchmark("blocks/accelerated", blocks_in_memory, true)->UseRealTime()->Unit(benchmark::kMillisecond);
    // The disc file is written, and sha256sum run, only for a run: never
    // for a listing or a filter that matches none.
    std::optional<TempDir> folder;
    ImagePtr image;
    if (plan_benchmarks().runs()) {
        const TempDir& dir = folder.emplace();
        std::printf("SHA extensions: %s\n", sha256_accelerated() ? "used" : "not on this processor");
        make_dirs(dir / "disc");
        big_path = dir / "disc/BIG.BIN";
        {
            FILE* out = std::fopen(big_path.c_str(), "wbx");
            const std::string chunk = pattern_bytes(1000 * 1000, 11);
            for (size_t i = 0; out && i < FILE_BYTES / chunk.size(); ++i) std::fwrite(chunk.data(), 1, chunk.size(), out);
            if (!out || std::fclose(out) != 0) return 1;
        }
        sha256sum_hex = run_sha256sum();
        image = open_image(dir / "disc");
        disc = image.get();
        if (sha256sum_hex.size() != 64 || !disc || !disc_image_lookup(disc, "BIG.BIN", &big_info)) {
            std::fprintf(stderr, "cannot prepare the file or run sha256sum\n");
            return 1;
        }
    }
    RatioReporter reporter;
    const int status = run_checked(reporter);
    if (!reporter.listed()) reporter.print_summary();
    benchmark::Shutdown();
    return status;
}
