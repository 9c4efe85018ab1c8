// libFuzzer target: the counting load must print and return what the full load does and count
// its groups, and every game found again by rank must be the range the full load keeps, on any
// input. The first two bytes choose the points kept a group and the size of the parts (none:
// one thread); the rest is the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "input/MemorySource.h"
#include "load/GameIndexer.h"
#include "load/SparseLoad.h"
#include "load/SparseParallelLoad.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quorvane;
    if (size < 2) return 0;
    const std::size_t points = 2 + data[0] % 6;
    const std::uint64_t partSize = data[1] % 4 == 0 ? 0 : 16 + data[1] * 4U;
    const std::string text(reinterpret_cast<const char*>(data + 2), size - 2);

    EcoGroups groups;
    std::ostringstream fullDiagnostics;
    MemorySource fullSource(text);
    const bool fullOk = indexGamesExactly(fullSource, "f.pgn", fullDiagnostics, groups);

    SparseGameIndex index(points);
    std::ostringstream diagnostics;
    MemorySource source(text);
    bool ok = false;
    if (partSize == 0) {
        ok = indexGamesSparsely(source, "f.pgn", diagnostics, index, 64).complete();
    } else {
        const std::optional<LoadEnd> loaded = indexGamesSparselyInParts(
            source, text.size(), "f.pgn", diagnostics, index, 3, {bestSimdLevel(), 64}, partSize);
        if (!loaded) std::abort();
        ok = loaded->complete();
    }
    if (ok != fullOk || diagnostics.str() != fullDiagnostics.str()) std::abort();

    std::array<std::vector<std::uint64_t>, kEcoGroupCount> ranks;
    for (std::size_t g = 0; g < kEcoGroupCount; ++g) {
        if (index.sizes()[g] != groups[g].size()) std::abort();
        for (std::uint64_t r = 0; r < groups[g].size(); ++r)
            ranks[g].push_back(r);
    }
    for (const bool jumps : {true, false}) {
        MemorySource again(text);
        const auto spans = findRankedGames(again, index, ranks, jumps);
        for (std::size_t g = 0; g < kEcoGroupCount; ++g) {
            for (std::size_t r = 0; r < ranks[g].size(); ++r) {
                if (!(spans[g][r] == groups[g][r])) std::abort();
            }
        }
    }
    return 0;
}
