// Disc read throughput: one 200 MB file of dense, non-zero data read
// sequentially through the disc reader (DiscFile and the SDL stream the file
// bridges use), from an ISO image and from a raw 2352-byte cue/bin, in 64 KiB
// and in 2048-byte calls, each beside a plain read of the whole image file as
// `cat` does it (128 KiB read calls). Before it is timed, every read checks
// all the bytes it returns against the same user data read plainly from the
// image. The images are generated at start in a temporary folder and removed
// at the end; a summary gives each disc read's time divided by the plain
// read's of the whole image file ("time/plain": 1.00 = as fast as reading
// the image file, 0.50 = in half its time, above 1 = slower). The
// first_read cases open the image afresh for every pass, so that none of
// its pages is mapped yet when the pass begins. --megabytes=N gives the file
// another size (the test suite's run takes 4, its images in TMPDIR).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/files/guest_files.h"
#include "platform/files/tests/disc_fixtures.h"
#include "tests/bench_times.h"

using namespace disc_test;

namespace {

uint64_t FILE_BYTES = 200ull * 1000 * 1000;
constexpr uint64_t USER_SECTOR = 2048;
constexpr uint64_t RAW_SECTOR = 2352;
constexpr size_t PLAIN_BLOCK = 128 * 1024;
constexpr const char* BIG_FILE = "BIG.BIN";

struct Image {
    std::string path;
    uint64_t sector_size;
    uint64_t extent;     // BIG.BIN's first sector
    std::string opened;  // what the disc reader opens: the ISO, or the cue sheet
};
Image images[3];  // by disc number

// BIG.BIN's bytes: every byte non-zero, no two sectors alike.
void fill_pattern(uint64_t position, uint8_t* out, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        const uint64_t p = position + i;
        uint32_t x = static_cast<uint32_t>(p >> 3) * 2654435761u;
        x ^= x >> 15;
        out[i] = static_cast<uint8_t>((x >> (8 * (p & 3))) | 1u);
    }
}

// A small ISO holding the disc's marker and BIG.BIN, whose directory record
// is then pointed at FILE_BYTES of sectors after the image's own.
IsoImage big_file_image(int disc, uint32_t* extent) {
    const std::string marker = std::to_string(disc) + "CD.ID;1";
    IsoImage iso = build_iso(iso_dir("", {
                                             iso_dir("DATA", {iso_file(marker, std::to_string(disc))}),
                                             iso_file("BIG.BIN;1", "x"),
                                         }));
    const size_t record = iso.records.at("BIG.BIN;1");
    *extent = iso.sector_count();
    const uint32_t sectors = static_cast<uint32_t>((FILE_BYTES + USER_SECTOR - 1) / USER_SECTOR);
    iso.put_u32_both(record + 2, *extent);
    iso.put_u32_both(record + 10, static_cast<uint32_t>(FILE_BYTES));
    iso.set_volume_sectors(*extent + sectors);
    return iso;
}

// Writes the image's own sectors, then BIG.BIN's, as 2048-byte sectors or
// wrapped as raw MODE1 sectors numbered from their absolute position.
bool write_image(int disc, const std::string& path, uint64_t sector_size) {
    uint32_t extent = 0;
    const IsoImage iso = big_file_image(disc, &extent);
    images[disc] = {path, sector_size, extent, path};
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return false;
    const uint64_t total = extent + (FILE_BYTES + USER_SECTOR - 1) / USER_SECTOR;
    constexpr uint64_t BATCH = 256;
    std::vector<uint8_t> user(BATCH * USER_SECTOR);
    bool ok = true;
    for (uint64_t first = 0; ok && first < total; first += BATCH) {
        const uint64_t count = std::min(BATCH, total - first);
        user.assign(count * USER_SECTOR, 0);
        for (uint64_t i = 0; i < count; ++i) {
            const uint64_t s = first + i;
            uint8_t* at = user.data() + i * USER_SECTOR;
            if (s < extent) std::memcpy(at, iso.bytes.data() + s * USER_SECTOR, USER_SECTOR);
            else fill_pattern((s - extent) * USER_SECTOR, at, USER_SECTOR);
        }
        if (sector_size == USER_SECTOR) {
            ok = std::fwrite(user.data(), 1, user.size(), out) == user.size();
            continue;
        }
        std::vector<uint8_t> raw = raw_sectors(user);
        auto bcd = [](unsigned v) { return static_cast<uint8_t>(((v / 10) << 4) | (v % 10)); };
        for (uint64_t i = 0; i < count; ++i) {
            const unsigned lba = static_cast<unsigned>(first + i) + 150;
            uint8_t* s = raw.data() + i * RAW_SECTOR;
            s[12] = bcd(lba / 4500);
            s[13] = bcd((lba / 75) % 60);
            s[14] = bcd(lba % 75);
        }
        ok = std::fwrite(raw.data(), 1, raw.size(), out) == raw.size();
    }
    return std::fclose(out) == 0 && ok;
}

// BIG.BIN's user data read plainly from the image file, sector by sector.
class PlainUserData {
  public:
    explicit PlainUserData(const Image& image) : image_(image), file_(std::fopen(image.path.c_str(), "rb")) {
        if (file_) std::fseek(file_, static_cast<long>(image.extent * image.sector_size), SEEK_SET);
    }
    ~PlainUserData() {
        if (file_) std::fclose(file_);
    }
    // The next n bytes; false when the image gives fewer.
    bool next(uint8_t* out, size_t n) {
        while (n > 0) {
            if (at_ == have_) {
                if (!file_ || std::fread(sector_, 1, image_.sector_size, file_) != image_.sector_size) return false;
                at_ = image_.sector_size == RAW_SECTOR ? 16 : 0;
                have_ = at_ + USER_SECTOR;
            }
            const size_t take = std::min<size_t>(n, have_ - at_);
            std::memcpy(out, sector_ + at_, take);
            at_ += take, out += take, n -= take;
        }
        return true;
    }

  private:
    const Image& image_;
    FILE* file_;
    uint8_t sector_[RAW_SECTOR];
    size_t at_ = 0, have_ = 0;
};

bool find_big_file(int disc, DiscLookup* lookup) {
    *lookup = DiscLookup{};
    lookup->disc = disc;
    lookup->path = BIG_FILE;
    return game_disc(disc) && disc_image_lookup(game_disc(disc), BIG_FILE, &lookup->entry);
}

// How a pass reaches BIG.BIN: a DiscFile of the open disc, the SDL stream,
// or a DiscFile of an image opened for the pass, so that nothing of an
// earlier pass is still mapped (the cost of a first read of its pages).
enum class Via { file, stream, fresh_image };

// One pass over BIG.BIN in calls of the buffer's size; `seen` gets each
// call's bytes. The bytes read in all.
template <typename Seen>
uint64_t read_through(int disc, Via via, std::vector<uint8_t>& buffer, Seen seen) {
    DiscLookup lookup;
    if (!find_big_file(disc, &lookup)) return 0;
    uint64_t total = 0;
    if (via == Via::stream) {
        SDL_IOStream* io = open_disc_file_stream(&lookup);
        size_t n;
        while (io && (n = SDL_ReadIO(io, buffer.data(), buffer.size())) > 0) {
            if (!seen(buffer.data(), n)) {
                total = 0;
                break;
            }
            total += n;
        }
        if (io) SDL_CloseIO(io);
        return total;
    }
    char error[256];
    DiscImage* fresh = via == Via::fresh_image ? disc_image_open(images[disc].opened.c_str(), error, sizeof error) : nullptr;
    DiscEntryInfo entry = lookup.entry;
    DiscFile* file = nullptr;
    if (via == Via::file) file = disc_file_open(game_disc(disc), &entry);
    else if (fresh && disc_image_lookup(fresh, BIG_FILE, &entry)) file = disc_file_open(fresh, &entry);
    int64_t n;
    while (file && (n = disc_file_read(file, total, buffer.data(), buffer.size())) > 0) {
        if (!seen(buffer.data(), static_cast<size_t>(n))) {
            total = 0;
            break;
        }
        total += static_cast<uint64_t>(n);
    }
    disc_file_close(file);
    disc_image_close(fresh);
    return total;
}

void disc_read(benchmark::State& state, int disc, Via via) {
    std::vector<uint8_t> buffer(static_cast<size_t>(state.range(0)));
    // Every byte against the plain read of the same data, which in turn
    // must be the pattern (so that a reader of zeros cannot pass).
    {
        PlainUserData plain(images[disc]);
        std::vector<uint8_t> expected(buffer.size()), pattern(buffer.size());
        uint64_t position = 0;
        const uint64_t got = read_through(disc, via, buffer, [&](const uint8_t* data, size_t n) {
            fill_pattern(position, pattern.data(), n);
            position += n;
            return plain.next(expected.data(), n) && std::memcmp(data, expected.data(), n) == 0 &&
                   std::memcmp(expected.data(), pattern.data(), n) == 0;
        });
        if (got != FILE_BYTES) {
            state.SkipWithError("the bytes read are not the image's");
            return;
        }
    }
    for (auto _ : state) {
        const uint64_t got = read_through(disc, via, buffer, [](const uint8_t* data, size_t n) {
            benchmark::DoNotOptimize(data[n - 1]);
            return true;
        });
        if (got != FILE_BYTES) {
            state.SkipWithError("short read");
            return;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * FILE_BYTES));
}

// `cat` of the image file: all of it, in 128 KiB read calls.
void plain_read(benchmark::State& state, int disc) {
    std::vector<char> buffer(PLAIN_BLOCK);
    uint64_t bytes = 0;
    for (auto _ : state) {
        const int fd = open(images[disc].path.c_str(), O_RDONLY);
        if (fd < 0) {
            state.SkipWithError("cannot open the image");
            return;
        }
        ssize_t n;
        while ((n = read(fd, buffer.data(), buffer.size())) > 0) bytes += static_cast<uint64_t>(n);
        close(fd);
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

// The console report, then each disc read's time beside the plain read's
// and divided by it, by the benchmark's name and argument ("disc_read/iso/
// 2048"); a read that did not run or failed, or whose plain one did not or
// failed, says so.
class RatioReporter : public TimeKeepingReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        TimeKeepingReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const std::string name = run.run_name.function_name + (run.run_name.args.empty() ? "" : "/" + run.run_name.args);
            if (run.error_occurred) {
                errors_[name] = run.error_message;
                continue;
            }
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
            seconds_[name] = run.GetAdjustedRealTime() / 1e3;  // milliseconds
        }
    }
    // Printed after the run, and also when the filter matched nothing (the
    // library then calls no Finalize).
    void print_summary() const {
        for (const char* kind : {"/iso", "/bin"})
            for (const char* via : {"disc_read", "disc_stream", "first_read"})
                for (const char* size : {"/65536", "/2048"})
                    line(via + std::string(kind) + size, "plain_read" + std::string(kind));
    }

  private:
    // "disc_read/iso/2048" beside "plain_read/iso", or why either has no figure.
    void line(const std::string& name, const std::string& plain) const {
        const auto it = seconds_.find(name);
        if (it == seconds_.end() || it->second <= 0) {
            const std::string why = errors_.count(name) ? "failed: " + errors_.at(name) : "not run";
            std::printf("%-24s %s\n", name.c_str(), why.c_str());
            return;
        }
        const double seconds = it->second;
        const auto base = seconds_.find(plain);
        std::printf("%-24s %7.1f ms  %7.1f MB/s user data   ", name.c_str(), seconds * 1e3, FILE_BYTES / seconds / 1e6);
        if (base != seconds_.end())
            std::printf("plain %7.1f ms   time/plain %.2f\n", base->second * 1e3, seconds / base->second);
        else
            std::printf("no ratio: %s %s\n", plain.c_str(),
                        errors_.count(plain) ? ("failed: " + errors_.at(plain)).c_str() : "not run");
    }

    std::map<std::string, double> seconds_;
    std::map<std::string, std::string> errors_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        char* end = nullptr;
        const unsigned long mb = std::strncmp(arg, "--megabytes=", 12) == 0 ? std::strtoul(arg + 12, &end, 10) : 0;
        if (mb == 0 || mb > 4000 || *end != '\0') {
            std::fprintf(stderr, "unknown argument %s (--megabytes=N: the file's size, 1 to 4000)\n", arg);
            return 1;
        }
        FILE_BYTES = uint64_t{mb} * 1000 * 1000;
    }
    for (int disc : {1, 2}) {
        const std::string kind = disc == 1 ? "/iso" : "/bin";
        benchmark::RegisterBenchmark(("plain_read" + kind).c_str(), plain_read, disc)->UseRealTime()->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("disc_read" + kind).c_str(), disc_read, disc, Via::file)
            ->Arg(65536)->Arg(2048)->UseRealTime()->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("disc_stream" + kind).c_str(), disc_read, disc, Via::stream)
            ->Arg(65536)->Arg(2048)->UseRealTime()->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("first_read" + kind).c_str(), disc_read, disc, Via::fresh_image)
            ->Arg(65536)->Arg(2048)->UseRealTime()->Unit(benchmark::kMillisecond);
    }
    // The disc images are written only for a run: never for a listing or a
    // filter that matches none.
    std::optional<TempDir> folder;
    if (plan_benchmarks().runs()) {
        const TempDir& dir = folder.emplace();
        if (!write_image(1, dir / "disc1.iso", USER_SECTOR) || !write_image(2, dir / "disc2.bin", RAW_SECTOR)) {
            std::fprintf(stderr, "cannot generate the disc images in %s\n", dir.path().c_str());
            return 1;
        }
        write_file(dir / "disc2.cue", "FILE \"disc2.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n");
        images[2].opened = dir / "disc2.cue";
        SDL_SetEnvironmentVariable(SDL_GetEnvironment(), "TS_DISC1", (dir / "disc1.iso").c_str(), true);
        SDL_SetEnvironmentVariable(SDL_GetEnvironment(), "TS_DISC2", (dir / "disc2.cue").c_str(), true);
        if (open_game_discs() != 1) return 1;
    }
    RatioReporter reporter;
    const int status = run_checked(reporter);
    if (!reporter.listed()) reporter.print_summary();
    benchmark::Shutdown();
    return status;
}
