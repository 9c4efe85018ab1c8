// quorvane-check --moves on one input: played in ranges of any size, a file that the reader
// accepts whole gives either no findings (a cut proved not to fall between games) or exactly
// the findings of the exact reader's game-by-game play. A hash of the input chooses the range
// size, so that the seeds stay whole.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "checker/CollectionCheck.h"
#include "checker/MoveCheck.h"
#include "chess/OpeningTable.h"
#include "input/MemorySource.h"
#include "support/InputHash.h"

namespace {

const std::string kName = "fuzz.pgn";

std::string describe(const quorvane::GameVerdict& verdict) {
    std::string text =
        std::to_string(verdict.number) + "/" + std::to_string(static_cast<int>(verdict.kind));
    if (verdict.detail) {
        const quorvane::Diagnostic& diagnostic = verdict.detail->diagnostic;
        text += "/" + std::to_string(diagnostic.line) + ":" + std::to_string(diagnostic.column) +
                " " + diagnostic.message + diagnostic.detail + " " + verdict.detail->factName +
                "=" + verdict.detail->factValue;
    }
    return text + "\n";
}

std::string described(const std::vector<quorvane::GameVerdict>& verdicts) {
    std::string text;
    for (const quorvane::GameVerdict& verdict : verdicts)
        text += describe(verdict);
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::size_t rangeBytes = std::size_t{1} << (quorvane::testing::hashOf(bytes) % 12);
    static const quorvane::chess::OpeningTable table;
    const quorvane::CheckOptions options{true, true};

    quorvane::MemorySource loaded(bytes);
    quorvane::EcoGroups groups;
    if (!quorvane::loadsEveryGame(loaded, kName, groups)) return 0;
    std::uint64_t games = 0;
    for (const auto& group : groups)
        games += group.size();

    quorvane::MemorySource exact(bytes);
    quorvane::MoveCheckResult exactResult;
    const std::string expected = described(
        quorvane::playGameByGame(exact, kName, options, table, quorvane::kChunkSize, exactResult));
    quorvane::MemorySource ranged(bytes);
    quorvane::MoveCheckResult rangedResult;
    const auto inRanges =
        quorvane::playInRanges(ranged, options, table, games, rangedResult, rangeBytes);
    if (inRanges && described(*inRanges) != expected) {
        std::fprintf(stderr, "ranges of %zu bytes found\n%s\nthe reader found\n%s\n", rangeBytes,
                     described(*inRanges).c_str(), expected.c_str());
        std::abort();
    }
    return 0;
}
