// quorvane-check --moves on one input: played in ranges of any size, a file that the reader
// accepts whole gives either no findings (a cut proved not to fall between games) or exactly
// the findings of the exact reader's game-by-game play. Any other file, checked whole with
// --moves --eco, finds the same with the chunk sizes of two readings, and the clean text it
// leaves (the accepted ranges with the ECO edits made) is one the sampler loads whole, with
// one game for each accepted range. A hash of the input chooses the range and chunk sizes, so
// that the seeds stay whole.
#include <algorithm>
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

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "MovePlayFuzz: %s\n", what);
    std::abort();
}

struct WholeCheck {
    quorvane::MoveCheckResult result;
    quorvane::EcoGroups accepted;
};

WholeCheck checkWhole(std::string_view bytes, const quorvane::chess::OpeningTable& table,
                      std::size_t chunkSize) {
    WholeCheck check;
    quorvane::MemorySource input(bytes);
    check.result = quorvane::checkCollectionWithMoves(input, kName, quorvane::CheckListener{},
                                                      quorvane::CheckOptions{true, true}, table,
                                                      check.accepted, chunkSize);
    return check;
}

bool sameEdits(const std::vector<quorvane::RangeEdit>& a,
               const std::vector<quorvane::RangeEdit>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
        return x.begin == y.begin && x.end == y.end && x.text == y.text;
    });
}

// The accepted ranges one after the other with the edits inside them made, as the check's
// copy writes them (a last line without a line feed gets one).
std::string cleanText(std::string_view bytes, const quorvane::GameList<quorvane::GameSpan>& ranges,
                      const std::vector<quorvane::RangeEdit>& edits) {
    std::string text;
    auto edit = edits.begin();
    for (const quorvane::GameSpan& range : ranges) {
        const std::uint64_t end = std::min<std::uint64_t>(range.end, bytes.size());
        std::uint64_t at = range.begin;
        // Edits outside every range are not made.
        while (edit != edits.end() && edit->begin < range.begin)
            ++edit;
        for (; edit != edits.end() && edit->end <= end; ++edit) {
            text.append(bytes.substr(at, edit->begin - at));
            text += edit->text;
            at = edit->end;
        }
        if (at < end) text.append(bytes.substr(at, end - at));
        if (range.end > bytes.size()) text += '\n';
    }
    return text;
}

void expectCleanTextLoads(std::string_view bytes, const quorvane::chess::OpeningTable& table,
                          std::size_t chunkSize) {
    const WholeCheck check = checkWhole(bytes, table, chunkSize);
    const WholeCheck again = checkWhole(bytes, table, quorvane::kChunkSize);
    const quorvane::CheckSummary& a = check.result.summary;
    const quorvane::CheckSummary& b = again.result.summary;
    if (a.gamesRead != b.gamesRead || a.accepted != b.accepted || a.refused != b.refused)
        fail("two chunk sizes count otherwise");
    if (!sameEdits(check.result.edits, again.result.edits)) fail("two chunk sizes edit otherwise");
    const auto& ranges = check.accepted[0];
    if (!std::equal(ranges.begin(), ranges.end(), again.accepted[0].begin(),
                    again.accepted[0].end()))
        fail("two chunk sizes accept other ranges");
    if (ranges.size() == 0) return;
    const std::string clean = cleanText(bytes, ranges, check.result.edits);
    quorvane::MemorySource cleanSource(clean);
    quorvane::EcoGroups loaded;
    if (!quorvane::loadsEveryGame(cleanSource, kName, loaded)) {
        std::fprintf(stderr, "the clean text:\n%s\n", clean.c_str());
        fail("the clean text does not load whole");
    }
    if (quorvane::gamesIn(loaded) != ranges.size()) fail("the clean text holds other games");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::size_t rangeBytes = std::size_t{1} << (quorvane::testing::hashOf(bytes) % 12);
    static const quorvane::chess::OpeningTable table;
    const quorvane::CheckOptions options{true, true};

    quorvane::MemorySource loaded(bytes);
    quorvane::EcoGroups groups;
    if (!quorvane::loadsEveryGame(loaded, kName, groups)) {
        expectCleanTextLoads(bytes, table, 1 + quorvane::testing::hashOf(bytes) % 4096);
        return 0;
    }
    const std::uint64_t games = quorvane::gamesIn(groups);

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
