// libFuzzer target: the fast path on one thread and the parallel load must give exactly what
// the exact reader gives on any input. The first three bytes choose the window size, the
// instruction set, the thread count and which line starts are cuts; the rest is the input.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "support/LoadComparison.h"

namespace {

using quorvane::FastPathOptions;
using quorvane::testing::differenceBetween;
using quorvane::testing::LoadResult;

void expectSame(const LoadResult& expected, const LoadResult& actual, const char* path) {
    const std::string difference = differenceBetween(expected, actual);
    if (difference.empty()) return;
    std::fprintf(stderr, "%s differs from the exact reader: %s\n", path, difference.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    const std::vector<quorvane::SimdLevel> levels = quorvane::supportedSimdLevels();
    FastPathOptions options;
    options.windowSize = quorvane::kMinimumWindowSize + (data[0] | (data[1] & 0x0F) << 8);
    options.simd = levels[data[2] % levels.size()];
    const unsigned threads = 1 + (data[2] >> 4) % 8;
    const unsigned cutEvery = 1 + (data[1] >> 4);
    const std::string_view text(reinterpret_cast<const char*>(data + 3), size - 3);

    std::vector<std::uint64_t> cuts;
    const std::vector<std::uint64_t> starts = quorvane::testing::lineStarts(text);
    for (std::size_t i = 0; i < starts.size(); i += cutEvery)
        cuts.push_back(starts[i]);

    const LoadResult expected = quorvane::testing::loadExactly(text);
    expectSame(expected, quorvane::testing::loadFast(text, options), "the fast path");
    expectSame(expected, quorvane::testing::loadInParallel(text, cuts, threads, options),
               "the parallel load");
    return 0;
}
