// Disc read throughput: one 200 MB file read sequentially through the disc
// reader (DiscFile and the SDL stream the file bridges use), from an ISO
// image and from a raw 2352-byte cue/bin, each beside a plain sequential
// read of the host file that holds it. The images are generated at start in
// a temporary folder (the ISO sparse) and removed at the end; a summary
// prints each disc read's speed as a share of the plain read's.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/files/guest_files.h"
#include "platform/files/tests/disc_fixtures.h"

using namespace disc_test;

namespace {

constexpr uint64_t FILE_BYTES = 200ull * 1000 * 1000;
constexpr uint64_t USER_SECTOR = 2048;
constexpr uint64_t RAW_SECTOR = 2352;
constexpr const char* BIG_FILE = "BIG.BIN";

std::string iso_path, bin_path;

// A small ISO holding the disc's marker and BIG.BIN, whose directory record
// is then pointed at FILE_BYTES of sectors after the image's own.
IsoImage big_file_image(int disc)
{
    const std::string marker = std::to_string(disc) + "CD.ID;1";
    IsoImage iso = build_iso(iso_dir("", {
        iso_dir("DATA", {iso_file(marker, std::to_string(disc))}),
        iso_file("BIG.BIN;1", "x"),
    }));
    const size_t record = iso.records.at("BIG.BIN;1");
    const uint32_t extent = iso.sector_count();
    const uint32_t sectors = static_cast<uint32_t>((FILE_BYTES + USER_SECTOR - 1) / USER_SECTOR);
    iso.put_u32_both(record + 2, extent);
    iso.put_u32_both(record + 10, static_cast<uint32_t>(FILE_BYTES));
    iso.set_volume_sectors(extent + sectors);
    return iso;
}

bool write_sparse_iso(const std::string& path)
{
    const IsoImage iso = big_file_image(1);
    write_file(path, iso.bytes);
    const int fd = open(path.c_str(), O_WRONLY);
    const off_t size = static_cast<off_t>(iso.bytes.size() / USER_SECTOR * USER_SECTOR + FILE_BYTES);
    const bool ok = fd >= 0 && ftruncate(fd, (size + USER_SECTOR - 1) / USER_SECTOR * USER_SECTOR) == 0;
    if (fd >= 0) close(fd);
    return ok;
}

// Raw MODE1 sectors carry a header each, so the bin cannot be sparse: its
// sectors are written out, the file's data as zeros.
bool write_raw_bin(const std::string& cue, const std::string& bin)
{
    IsoImage iso = big_file_image(2);
    const uint64_t head_sectors = iso.bytes.size() / USER_SECTOR;
    const uint64_t total = head_sectors + (FILE_BYTES + USER_SECTOR - 1) / USER_SECTOR;
    iso.bytes.resize(head_sectors * USER_SECTOR + 256 * USER_SECTOR);
    FILE* out = std::fopen(bin.c_str(), "wb");
    if (!out) return false;
    const std::vector<uint8_t> zeros(256 * USER_SECTOR, 0);
    bool ok = true;
    for (uint64_t first = 0; ok && first < total; first += 256) {
        const uint64_t count = std::min<uint64_t>(256, total - first);
        std::vector<uint8_t> user(count * USER_SECTOR, 0);
        for (uint64_t i = 0; i < count; ++i)
            if (first + i < head_sectors)
                std::memcpy(user.data() + i * USER_SECTOR, iso.bytes.data() + (first + i) * USER_SECTOR, USER_SECTOR);
        std::vector<uint8_t> raw = raw_sectors(user);
        // raw_sectors numbers from 0; renumber to the absolute position.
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
    ok = std::fclose(out) == 0 && ok;
    const std::string name = bin.substr(bin.find_last_of('/') + 1);
    write_file(cue, "FILE \"" + name + "\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n");
    return ok;
}

void plain_read(benchmark::State& state, const std::string* path)
{
    std::vector<char> buffer(static_cast<size_t>(state.range(0)));
    uint64_t bytes = 0;
    for (auto _ : state) {
        FILE* in = std::fopen(path->c_str(), "rb");
        if (!in) {
            state.SkipWithError("cannot open the image");
            return;
        }
        size_t n;
        while ((n = std::fread(buffer.data(), 1, buffer.size(), in)) > 0) bytes += n;
        std::fclose(in);
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    state.counters["rate"] = benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kIsRate);
}

bool find_big_file(int disc, DiscLookup* lookup)
{
    *lookup = DiscLookup{};
    lookup->disc = disc;
    lookup->path = BIG_FILE;
    return game_disc(disc) && disc_image_lookup(game_disc(disc), BIG_FILE, &lookup->entry);
}

void disc_file_read_all(benchmark::State& state, int disc)
{
    DiscLookup lookup;
    if (!find_big_file(disc, &lookup)) {
        state.SkipWithError("BIG.BIN is not on the disc");
        return;
    }
    std::vector<char> buffer(static_cast<size_t>(state.range(0)));
    uint64_t bytes = 0;
    for (auto _ : state) {
        DiscFile* file = disc_file_open(game_disc(disc), &lookup.entry);
        int64_t n;
        uint64_t position = 0;
        while ((n = disc_file_read(file, position, buffer.data(), buffer.size())) > 0) position += n;
        disc_file_close(file);
        if (position != FILE_BYTES) {
            state.SkipWithError("short read");
            return;
        }
        bytes += position;
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    state.counters["rate"] = benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kIsRate);
}

void disc_stream_read_all(benchmark::State& state, int disc)
{
    DiscLookup lookup;
    if (!find_big_file(disc, &lookup)) {
        state.SkipWithError("BIG.BIN is not on the disc");
        return;
    }
    std::vector<char> buffer(static_cast<size_t>(state.range(0)));
    uint64_t bytes = 0;
    for (auto _ : state) {
        SDL_IOStream* io = open_disc_file_stream(&lookup);
        size_t n;
        uint64_t total = 0;
        while ((n = SDL_ReadIO(io, buffer.data(), buffer.size())) > 0) total += n;
        SDL_CloseIO(io);
        if (total != FILE_BYTES) {
            state.SkipWithError("short read");
            return;
        }
        bytes += total;
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    state.counters["rate"] = benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kIsRate);
}

// The console report, then each disc read's MB/s (user data) beside the
// plain read's MB/s (bytes of the image file) with the same block size.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            auto it = run.counters.find("rate");
            if (!run.error_occurred && it != run.counters.end()) rates_[run.benchmark_name()] = it->second.value / 1e6;
        }
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        for (const auto& [name, rate] : rates_) {
            if (name.rfind("disc_", 0) != 0) continue;
            // "disc_read/iso/65536" beside "plain_read/iso/65536".
            const std::string plain = "plain_read" + name.substr(name.find('/'));
            auto base = rates_.find(plain);
            if (base == rates_.end() || base->second <= 0) continue;
            std::printf("%-28s %9.1f MB/s   plain %9.1f MB/s   ratio %.2f\n", name.c_str(), rate, base->second,
                rate / base->second);
        }
    }

private:
    std::map<std::string, double> rates_;
};

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    TempDir dir;
    iso_path = dir / "disc1.iso";
    bin_path = dir / "disc2.bin";
    if (!write_sparse_iso(iso_path) || !write_raw_bin(dir / "disc2.cue", bin_path)) {
        std::fprintf(stderr, "cannot generate the disc images in %s\n", dir.path().c_str());
        return 1;
    }
    SDL_SetEnvironmentVariable(SDL_GetEnvironment(), "TS_DISC1", iso_path.c_str(), true);
    SDL_SetEnvironmentVariable(SDL_GetEnvironment(), "TS_DISC2", (dir / "disc2.cue").c_str(), true);
    if (open_game_discs() != 1) return 1;

    // Each at 64 KB blocks (the copy step) and at one user sector a call.
    benchmark::RegisterBenchmark("plain_read/iso", plain_read, &iso_path)->Arg(65536)->Arg(2048);
    benchmark::RegisterBenchmark("disc_read/iso", disc_file_read_all, 1)->Arg(65536)->Arg(2048);
    benchmark::RegisterBenchmark("disc_stream/iso", disc_stream_read_all, 1)->Arg(65536)->Arg(2048);
    benchmark::RegisterBenchmark("plain_read/bin", plain_read, &bin_path)->Arg(65536)->Arg(2048);
    benchmark::RegisterBenchmark("disc_read/bin", disc_file_read_all, 2)->Arg(65536)->Arg(2048);
    benchmark::RegisterBenchmark("disc_stream/bin", disc_stream_read_all, 2)->Arg(65536)->Arg(2048);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
