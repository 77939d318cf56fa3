// Settings files of many keys: ini_parse and ini_serialize at 4k to 32k
// keys and at 1 MiB, beside the earlier parser that looked every section
// and key up by a scan (the baseline, once per size up to 32k keys).
// Every text's document is checked against the one its generator built
// before anything is timed; a summary prints the ratios, the growth from
// 4k to 32k keys (8 is linear) and the 1 MiB time against its 100 ms limit.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "launcher/settings/ini.h"
#include "tests/bench_times.h"

using namespace launcher;

namespace {

struct Sample {
    std::string text;
    std::string expected;  // the serialised document the text must give
};

// Blocks of 64 lines, block b in section b % 2: the first header of a
// section as "[Section<s>]", later ones as "[ SECTION<s> ]" (the same
// section). Every 8th line sets a key of seven lines before again, in upper
// case: the entry keeps its place and first form, and takes the new value.
Sample make_sample(int keys) {
    constexpr int SECTIONS = 2, BLOCK = 64;
    IniDocument expected;
    std::vector<bool> seen(SECTIONS, false);
    std::vector<int> section_of(SECTIONS, -1);
    std::vector<std::unordered_map<int, size_t>> slot(SECTIONS);
    Sample sample;
    for (int k = 0; k < keys; ++k) {
        const int block = k / BLOCK, s = block % SECTIONS;
        if (k % BLOCK == 0) {
            sample.text += seen[s] ? "[ SECTION" + std::to_string(s) + " ]\n" : "[Section" + std::to_string(s) + "]\n";
            if (!seen[s]) {
                section_of[s] = static_cast<int>(expected.sections.size());
                expected.sections.push_back({"Section" + std::to_string(s), {}});
            }
            seen[s] = true;
        }
        auto& entries = expected.sections[section_of[s]].entries;
        if (k % 8 == 7) {
            sample.text += "K" + std::to_string(k - 7) + "=" + std::to_string(k) + "\n";
            entries[slot[s][k - 7]].second = std::to_string(k);
        } else {
            sample.text += "k" + std::to_string(k) + " = " + std::to_string(k % 1000) + "\n";
            slot[s][k] = entries.size();
            entries.emplace_back("k" + std::to_string(k), std::to_string(k % 1000));
        }
    }
    sample.expected = ini_serialize(expected);
    return sample;
}

// The earlier parser: every header and key looked up by a scan.
IniDocument scan_parse(std::string_view text) {
    IniDocument document;
    size_t current = 0;
    bool have_current = false;
    size_t start = 0;
    while (true) {
        const size_t end = text.find('\n', start);
        std::string_view line = trim_view(text.substr(start, end == std::string_view::npos ? text.npos : end - start));
        if (!line.empty() && line.front() == '[') {
            const size_t close = line.find(']');
            if (close != std::string_view::npos) {
                const std::string_view name = trim_view(line.substr(1, close - 1));
                have_current = false;
                for (size_t i = 0; i < document.sections.size() && !have_current; ++i)
                    if (string_equals_nocase(document.sections[i].name, name)) current = i, have_current = true;
                if (!have_current) {
                    document.sections.push_back({std::string(name), {}});
                    current = document.sections.size() - 1;
                    have_current = true;
                }
            }
        } else if (!line.empty() && have_current && line.front() != ';' && line.front() != '#') {
            const size_t equals = line.find('=');
            const std::string_view key = equals == line.npos ? "" : trim_view(line.substr(0, equals));
            if (!key.empty()) {
                auto& entries = document.sections[current].entries;
                std::string value = ini_parse_value(line.substr(equals + 1));
                bool found = false;
                for (auto& entry : entries)
                    if (!found && string_equals_nocase(entry.first, key)) entry.second = std::move(value), found = true;
                if (!found) entries.emplace_back(std::string(key), std::move(value));
            }
        }
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return document;
}

std::vector<std::pair<std::string, Sample>> samples;

void parse(benchmark::State& state, const Sample* sample, bool scan) {
    IniDocument document = scan ? scan_parse(sample->text) : ini_parse(sample->text);
    if (ini_serialize(document) != sample->expected) {
        state.SkipWithError("the document differs from the generator's");
        return;
    }
    for (auto _ : state) {
        document = scan ? scan_parse(sample->text) : ini_parse(sample->text);
        benchmark::DoNotOptimize(document);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * sample->text.size()));
}

void serialize(benchmark::State& state, const Sample* sample) {
    const IniDocument document = ini_parse(sample->text);
    std::string text = ini_serialize(document);
    if (text != sample->expected) {
        state.SkipWithError("the text differs from the generator's");
        return;
    }
    for (auto _ : state) {
        text = ini_serialize(document);
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

class SummaryReporter : public TimeKeepingReporter {
  public:
    // Printed after the run, and also when the filter matched nothing (the
    // library then calls no Finalize).
    void print_summary() const {
        for (const char* n : {"4096", "8192", "32768"}) {
            const std::string parse = std::string("ini_parse/") + n, scan = std::string("scan_parse/") + n;
            const double a = time(parse), b = time(scan);
            if (!print_missing_side(*this, (std::string(n) + " keys").c_str(), parse, scan))
                std::printf("%5s keys: ini_parse %9.3f ms   scan_parse %9.1f ms   ratio %.0f\n", n, a, b, b / a);
        }
        const double small = time("ini_parse/4096"), large = time("ini_parse/32768");
        if (!print_missing_side(*this, "ini_parse 32768 keys / 4096 keys", "ini_parse/32768", "ini_parse/4096"))
            std::printf("ini_parse 32768 keys / 4096 keys: %.1f (8 is linear)\n", large / small);
        const double mib = time("ini_parse/1MiB"), out = time("ini_serialize/1MiB");
        if (!print_missing_side(*this, "1 MiB", "ini_parse/1MiB", "ini_serialize/1MiB"))
            std::printf("1 MiB: ini_parse %.1f ms, ini_serialize %.1f ms (limit 100 ms each)\n", mib, out);
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    for (int keys : {4096, 8192, 16384, 32768}) samples.emplace_back(std::to_string(keys), make_sample(keys));
    int keys = 65536;
    Sample mib = make_sample(keys);
    while (mib.text.size() < 1048576) mib = make_sample(keys += 4096);
    samples.emplace_back("1MiB", std::move(mib));
    for (const auto& [name, sample] : samples) {
        benchmark::RegisterBenchmark(("ini_parse/" + name).c_str(), parse, &sample, false)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
        if (name == "32768" || name == "1MiB")
            benchmark::RegisterBenchmark(("ini_serialize/" + name).c_str(), serialize, &sample)
                ->UseRealTime()
                ->Unit(benchmark::kMillisecond);
    }
    for (size_t i : {0, 1, 3})
        benchmark::RegisterBenchmark(("scan_parse/" + samples[i].first).c_str(), parse, &samples[i].second, true)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
    if (!plan_benchmarks().listing)
        std::printf("1MiB sample: %d keys, %zu bytes\n", keys, samples.back().second.text.size());
    SummaryReporter reporter;
    const int status = run_checked(reporter);
    if (!reporter.listed()) reporter.print_summary();
    benchmark::Shutdown();
    return status;
}
