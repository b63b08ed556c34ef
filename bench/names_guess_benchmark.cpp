// Guessing throughput: candidate names tested per second by the
// meet-in-the-middle join (names/join.h), against one core's rate of
// hashing each candidate with hashName.
//
//   cmake --preset release -DVRK_BUILD_BENCH=ON && cmake --build --preset release
//   build/release/bin/names_guess_benchmark
//
// "items_per_second" is candidates tested per second: for the join, the
// prefix x suffix pairs it covers; for hashing, the texts hashed. The
// three workloads are those of guessNames on a large archive: directories
// plus words, stems plus extensions, stems plus numbers and extensions.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "format/vrk_format.h"
#include "names/hash_steps.h"
#include "names/join.h"

namespace {

std::vector<std::u16string> words(std::size_t count, std::uint32_t seed) {
    std::vector<std::u16string> out;
    for (std::size_t i = 0; i < count; ++i) {
        seed = seed * 1103515245u + 12345u;
        std::u16string word;
        for (std::size_t length = 4 + (seed >> 16) % 9; word.size() < length;) {
            seed = seed * 1103515245u + 12345u;
            word.push_back(static_cast<char16_t>(u'a' + (seed >> 16) % 26));
        }
        out.push_back(std::move(word));
    }
    return out;
}

struct Workload {
    std::vector<std::u16string> prefixes;
    std::vector<std::u16string> suffixes;
    std::vector<vrk::NameHash> targets;
};

// P prefixes, S suffixes, T unnamed hashes (random: nearly all miss, as
// the hashes of an archive mostly do).
Workload workload(int kind) {
    Workload w;
    if (kind == 0) {  // directories + "/" + word
        for (const auto& word : words(300, 1)) w.prefixes.push_back(u"/data/" + word + u"/");
        w.suffixes = words(100000, 2);
    } else if (kind == 1) {  // stem + extension
        w.prefixes = words(100000, 3);
        for (const char16_t* ext : {u".png", u".ogg", u".wav", u".lua", u".txt", u".jpg", u".sprite",
                                    u".stl", u".po", u".dat", u".xml", u".json", u".ttf", u".bin",
                                    u".map"})
            w.suffixes.emplace_back(ext);
    } else {  // series stem + number + extension
        for (const auto& word : words(300, 4)) w.prefixes.push_back(word + u"_");
        for (int n = 0; n < 10000; ++n)
            for (const char16_t* ext : {u".png", u".ogg", u".offset"}) {
                std::u16string digits;
                for (int v = n, i = 0; i < 4; ++i, v /= 10)
                    digits.insert(digits.begin(), static_cast<char16_t>(u'0' + v % 10));
                w.suffixes.push_back(digits + ext);
            }
    }
    std::uint32_t seed = 99;
    for (int i = 0; i < 1000; ++i) {
        seed = seed * 1103515245u + 12345u;
        w.targets.push_back(seed);
    }
    std::sort(w.targets.begin(), w.targets.end());
    return w;
}

const char* const kNames[] = {"directory+word", "stem+extension", "series"};

void joinBenchmark(benchmark::State& state) {
    const Workload w = workload(static_cast<int>(state.range(0)));
    std::vector<names::JoinPrefix> prefixes;
    std::vector<names::JoinSuffix> suffixes;
    for (std::uint32_t i = 0; i < w.prefixes.size(); ++i)
        prefixes.push_back({names::continueHash(names::kHashStart, w.prefixes[i]), i});
    for (std::uint32_t i = 0; i < w.suffixes.size(); ++i)
        suffixes.push_back({names::continueHash(0, w.suffixes[i]),
                            static_cast<std::uint32_t>(w.suffixes[i].size()), i});
    const names::JoinPlan plan = names::cheapestPlan(
        prefixes.size(), suffixes.size(), names::distinctLengths(suffixes), w.targets.size());
    std::size_t found = 0;
    for (auto _ : state) {
        const auto matches = names::joinMatching(prefixes, suffixes, w.targets, plan);
        found = matches.size();
        benchmark::DoNotOptimize(found);
    }
    const double pairs = double(prefixes.size()) * double(suffixes.size());
    state.SetItemsProcessed(static_cast<std::int64_t>(pairs * double(state.iterations())));
    state.SetLabel(std::string(kNames[state.range(0)]) +
                   (plan == names::JoinPlan::Direct     ? ", direct"
                    : plan == names::JoinPlan::ByPrefix ? ", by prefix"
                                                        : ", by suffix") +
                   ", " + std::to_string(found) + " matches");
}

// The baseline: every candidate text built and hashed with hashName.
void hashingBenchmark(benchmark::State& state) {
    const Workload w = workload(static_cast<int>(state.range(0)));
    std::u16string text;
    std::int64_t total = 0;
    std::uint32_t sink = 0;
    for (auto _ : state) {
        // Two million of the pairs per iteration: the whole product would
        // take minutes.
        std::int64_t hashed = 0;
        for (std::size_t p = 0; p < w.prefixes.size() && hashed < 2000000; ++p)
            for (std::size_t s = 0; s < w.suffixes.size() && hashed < 2000000; ++s, ++hashed) {
                text.assign(w.prefixes[p]);
                text.append(w.suffixes[s]);
                sink += vrk::hashName(text);
            }
        benchmark::DoNotOptimize(sink);
        total += hashed;
    }
    state.SetItemsProcessed(total);
    state.SetLabel(std::string(kNames[state.range(0)]) + ", hashName per candidate");
}

}  // namespace

BENCHMARK(joinBenchmark)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(hashingBenchmark)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
