// String operations against the same work on std::u16string.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "runtime/vesper.h"

namespace {

const std::u16string kWord = u"dungeon-crawler";
// 100 fields, each "crate" plus a letter cycling a to z and then a comma (i = 27 gives "crateb,"),
// so the text ends in a comma.
const std::u16string kCsv = [] {
    std::u16string s;
    for (int i = 0; i < 100; ++i) s += u"crate" + std::u16string(1, static_cast<char16_t>(u'a' + i % 26)) + u",";
    return s;
}();
// The needle sits after 10,000 'a's, so a search scans the whole prefix before it matches.
const std::u16string kHaystack = std::u16string(10000, u'a') + u"needle" + std::u16string(100, u'b');

void BM_StringConcat(benchmark::State& state) {
    String a(kWord.data(), static_cast<int>(kWord.size())), b(u"-and-more-words");
    for (auto _ : state) benchmark::DoNotOptimize(a + b);
}

void BM_U16Concat(benchmark::State& state) {
    std::u16string a = kWord, b = u"-and-more-words";
    for (auto _ : state) benchmark::DoNotOptimize(a + b);
}

void BM_StringSplit(benchmark::State& state) {
    String csv(kCsv.data(), static_cast<int>(kCsv.size())), comma(",");
    // Timed from the steady state: until the first sweep nothing is reclaimed or destroyed, so a short
    // run would time allocation alone.
    for (int cycle = gc_markbit; cycle == gc_markbit;) {
        benchmark::DoNotOptimize(csv.Split(comma));
        // Collect after each split so that its garbage is reclaimed.
        gc_collect();
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(csv.Split(comma));
        // The collector step is inside the timed loop here, so this time includes reclaiming each
        // split's pieces, unlike the other String benchmarks.
        gc_collect();
    }
}

void BM_U16Split(benchmark::State& state) {
    for (auto _ : state) {
        std::vector<std::u16string> parts;
        size_t begin = 0;
        // Each part is the text from begin up to the next comma; the search restarts just past the
        // comma found.
        for (size_t p = kCsv.find(u','); p != std::u16string::npos; p = kCsv.find(u',', begin)) {
            parts.emplace_back(kCsv, begin, p - begin);
            begin = p + 1;
        }
        // After the trailing comma begin equals the size, so this adds an empty last part, giving
        // 101 parts.
        parts.emplace_back(kCsv, begin);
        benchmark::DoNotOptimize(parts);
    }
}

void BM_StringJoin(benchmark::State& state) {
    Array<String> parts(100);
    for (int i = 0; i < 100; ++i) parts[i] = String(kWord.data(), static_cast<int>(kWord.size()));
    String sep(", ");
    for (auto _ : state) benchmark::DoNotOptimize(sep.Join(parts));
}

void BM_U16Join(benchmark::State& state) {
    std::vector<std::u16string> parts(100, kWord);
    std::u16string sep = u", ";
    for (auto _ : state) {
        // 99 separators of 2 plus 100 words of 15 is 1,698 characters, reserved so that the
        // appends below do not reallocate.
        size_t total = sep.size() * (parts.size() - 1);
        for (const auto& p : parts) total += p.size();
        std::u16string out;
        out.reserve(total);
        for (size_t i = 0; i < parts.size(); ++i) {
            // The separator goes before every part but the first.
            if (i) out += sep;
            out += parts[i];
        }
        benchmark::DoNotOptimize(out);
    }
}

void BM_StringFind(benchmark::State& state) {
    String text(kHaystack.data(), static_cast<int>(kHaystack.size())), needle(u"needle");
    for (auto _ : state) benchmark::DoNotOptimize(text.Find(needle));
}

void BM_U16Find(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(kHaystack.find(u"needle"));
}

// These names must match the "BM_String" and "BM_U16" lookups that main builds for its ratios.
BENCHMARK(BM_StringConcat);
BENCHMARK(BM_U16Concat);
BENCHMARK(BM_StringSplit);
BENCHMARK(BM_U16Split);
BENCHMARK(BM_StringJoin);
BENCHMARK(BM_U16Join);
BENCHMARK(BM_StringFind);
BENCHMARK(BM_U16Find);

}  // namespace
