// libFuzzer target: the fast path on one thread and the parallel load must give exactly what
// the exact reader gives on any input. A hash of the input chooses the window size, the
// instruction set, the thread count, which line starts are cuts, where else it is cut and
// how short its reads are, so that every byte is input and a seed file is read whole. The cuts
// the program itself chooses must fall where a game may start. The load of a pipe as it
// arrives, with marks and pieces chosen the same way, must agree too.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "input/MemorySource.h"
#include "load/ParallelIndexer.h"
#include "support/InputHash.h"
#include "support/LoadComparison.h"

namespace {

using quorvane::FastPathOptions;
using quorvane::testing::differenceBetween;
using quorvane::testing::LoadResult;

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "FastPathFuzz: %s\n", what);
    std::abort();
}

void expectSame(const LoadResult& expected, const LoadResult& actual, const char* path) {
    const std::string difference = differenceBetween(expected, actual);
    if (difference.empty()) return;
    std::fprintf(stderr, "%s differs from the exact reader: %s\n", path, difference.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::uint64_t hash = quorvane::testing::hashOf(text);
    const std::vector<quorvane::SimdLevel> levels = quorvane::supportedSimdLevels();
    FastPathOptions options;
    options.windowSize = quorvane::kMinimumWindowSize + (hash & 0xFFF);
    options.simd = levels[(hash >> 12) % levels.size()];
    const unsigned threads = 1 + (hash >> 20) % 8;
    const unsigned cutEvery = 1 + (hash >> 24) % 16;

    std::vector<std::uint64_t> cuts;
    const std::vector<std::uint64_t> starts = quorvane::testing::lineStarts(text);
    for (std::size_t i = 0; i < starts.size(); i += cutEvery)
        cuts.push_back(starts[i]);

    const LoadResult expected = quorvane::testing::loadExactly(text);
    expectSame(expected, quorvane::testing::loadFast(text, options), "the fast path");
    expectSame(expected, quorvane::testing::loadInParallel(text, cuts, threads, options),
               "the parallel load");

    // The cuts the program chooses: increasing, inside the input, each at the '[' of a line
    // that follows an empty one.
    quorvane::MemorySource source(text);
    const std::vector<std::uint64_t> chosen =
        quorvane::chooseCuts(source, text.size(), threads + 1);
    for (std::size_t i = 0; i < chosen.size(); ++i) {
        const std::uint64_t cut = chosen[i];
        const bool afterEmptyLine = (cut >= 2 && text.substr(cut - 2, 2) == "\n\n") ||
                                    (cut >= 3 && text.substr(cut - 3, 3) == "\n\r\n");
        if (cut >= text.size() || text[cut] != '[' || !afterEmptyLine ||
            (i > 0 && cut <= chosen[i - 1]))
            fail("a chosen cut is not where a game may start");
    }
    expectSame(expected, quorvane::testing::loadInParallel(text, chosen, threads, options),
               "the parallel load at the chosen cuts");

    // Cuts anywhere, not only at line starts, and reads that give a few bytes at a time.
    std::vector<std::uint64_t> anywhere;
    std::uint64_t draw = hash;
    for (std::uint64_t at = 1 + draw % 97; at < text.size(); at += 1 + draw % 211) {
        anywhere.push_back(at);
        draw = draw * 6364136223846793005ULL + 1442695040888963407ULL;
    }
    // After a short read the window is classified again from the start of the game it holds,
    // so reads of a few bytes cost in proportion to the game's length each: they are kept to
    // some hundreds per input, which a long game would otherwise turn into minutes.
    const std::size_t mostPerRead = 1 + (hash >> 32) % 64 + text.size() / 256;
    expectSame(expected,
               quorvane::testing::loadInParallel(text, anywhere, threads, options, mostPerRead),
               "the parallel load cut anywhere, with short reads");
    expectSame(expected, quorvane::testing::loadInFrameParts(text, anywhere, threads, options),
               "the load in parts that start at frames anywhere");

    // Through a pipe, taken in and loaded in parts while it arrives, the marks anywhere.
    const std::uint64_t partSize = 1 + (hash >> 40) % 3000;
    const std::size_t piece = 16 + (hash >> 52) % 4096;
    expectSame(
        expected,
        quorvane::testing::loadAsItArrives(text, std::max(threads, 2u), partSize, options, piece),
        "the load as it arrives through a pipe");
    return 0;
}
