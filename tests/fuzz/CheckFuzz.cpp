// quorvane-check's reading of one input: whatever the read chunks it finds the same, its
// first refusal is the load's diagnostic, every refusal is what the reader prints when it
// starts where that game began, and the accepted ranges put together read as exactly the
// accepted games that are kept; each of its report lines stays one line.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "checker/CheckReport.h"
#include "checker/CollectionCheck.h"
#include "input/ChunkBuffer.h"
#include "input/MemorySource.h"
#include "load/GameIndexer.h"
#include "pgn/PgnGame.h"
#include "pgn/PgnParser.h"
#include "support/Diagnostics.h"

namespace {

using quorvane::GameSpan;
using quorvane::RefusedGame;
using quorvane::TagMap;

const std::string kName = "fuzz.pgn";

struct Check {
    quorvane::CheckSummary summary;
    std::vector<RefusedGame> refused;
    std::vector<GameSpan> accepted;
    std::vector<TagMap> keptTags;  // of the accepted games that are not left out
};

// Keeps the refusals and, where asked, the accepted games' tags and the games left out.
class Recorder final : public quorvane::CheckListener {
  public:
    Recorder(std::vector<RefusedGame>& refused,
             std::vector<std::pair<std::uint64_t, TagMap>>* accepted,
             std::vector<std::uint64_t>* leftOut)
        : refused_(refused), accepted_(accepted), leftOut_(leftOut) {}

    void refused(const RefusedGame& game) const override { refused_.push_back(game); }
    bool wantsAcceptedTags() const override { return accepted_ != nullptr; }
    void accepted(std::uint64_t number, const TagMap& tags) const override {
        if (accepted_ != nullptr) accepted_->emplace_back(number, tags);
    }
    void leftOut(const quorvane::LeftOutGame& game) const override {
        if (leftOut_ != nullptr) leftOut_->push_back(game.number);
    }

  private:
    std::vector<RefusedGame>& refused_;
    std::vector<std::pair<std::uint64_t, TagMap>>* accepted_;
    std::vector<std::uint64_t>* leftOut_;
};

Check check(std::string_view bytes, std::size_t chunkSize) {
    quorvane::MemorySource source(bytes);
    quorvane::GameList<GameSpan> accepted;
    std::vector<std::pair<std::uint64_t, TagMap>> acceptedGames;
    std::vector<std::uint64_t> leftOut;
    Check result;
    const Recorder listener(result.refused, &acceptedGames, &leftOut);
    result.summary = quorvane::checkCollection(source, kName, listener, accepted, chunkSize);
    result.accepted.assign(accepted.begin(), accepted.end());
    for (auto& [number, tags] : acceptedGames) {
        if (std::find(leftOut.begin(), leftOut.end(), number) == leftOut.end()) {
            result.keptTags.push_back(std::move(tags));
        }
    }
    return result;
}

[[noreturn]] void fail(const char* what, std::size_t chunkSize) {
    std::fprintf(stderr, "CheckFuzz: %s (chunk size %zu)\n", what, chunkSize);
    std::abort();
}

std::string diagnosticLine(const quorvane::Diagnostic& diagnostic) {
    return quorvane::testing::diagnosticLine(kName, diagnostic);
}

// The reader started at `offset` with the file's line and column there, reading one game.
// `lineFeeds` holds the offsets of the input's line feeds.
std::string diagnosticFromOffset(std::string_view bytes,
                                 const std::vector<std::uint64_t>& lineFeeds,
                                 std::uint64_t offset) {
    const auto before = std::lower_bound(lineFeeds.begin(), lineFeeds.end(), offset);
    const std::uint64_t lineStart = before == lineFeeds.begin() ? 0 : *(before - 1) + 1;
    quorvane::MemorySource source(bytes.substr(offset));
    std::ostringstream diagnostics;
    quorvane::PgnParser parser(
        source, kName, diagnostics,
        quorvane::ReadPosition{offset, 1 + (before - lineFeeds.begin()),
                               static_cast<std::int64_t>(offset - lineStart)},
        4096);
    quorvane::PgnGame game;
    game.read(parser);
    return diagnostics.str();
}

// The ranges one after the other; the reader folds line ends itself, so the bytes are taken
// as they stand, with the line feed that a last line without one gets in the copy.
std::string joined(std::string_view bytes, const std::vector<GameSpan>& ranges) {
    std::string text;
    for (const GameSpan& range : ranges) {
        if (range.isEmpty()) continue;
        const std::uint64_t end = std::min<std::uint64_t>(range.end, bytes.size());
        text.append(bytes.substr(range.begin, end - range.begin));
        if (range.end > bytes.size()) text += '\n';
    }
    return text;
}

std::vector<TagMap> gamesOf(std::string_view bytes, std::string& diagnostics) {
    quorvane::MemorySource source(bytes);
    std::ostringstream out;
    quorvane::PgnParser parser(source, kName, out, quorvane::ReadPosition{}, 4096);
    quorvane::PgnGame game;
    std::vector<TagMap> games;
    while (game.read(parser))
        games.push_back(game.tags);
    diagnostics = out.str();
    return games;
}

bool sameRefusals(const std::vector<RefusedGame>& a, const std::vector<RefusedGame>& b) {
    return std::equal(
        a.begin(), a.end(), b.begin(), b.end(), [](const RefusedGame& x, const RefusedGame& y) {
            return x.number == y.number && x.startOffset == y.startOffset && x.facts == y.facts &&
                   diagnosticLine(x.diagnostic) == diagnosticLine(y.diagnostic);
        });
}

// The quick check (the sampler's load first, the plain check only after a diagnostic) against
// the plain check: the same counts, refusals and accepted ranges.
void expectQuickCheckAgrees(std::string_view bytes, const Check& plain) {
    quorvane::MemorySource source(bytes);
    std::vector<RefusedGame> refused;
    const Recorder listener(refused, nullptr, nullptr);
    quorvane::EcoGroups groups;
    const quorvane::CheckSummary quick =
        quorvane::checkCollectionQuickly(source, kName, listener, groups);
    std::vector<GameSpan> accepted;
    for (const auto& group : groups)
        accepted.insert(accepted.end(), group.begin(), group.end());
    std::sort(accepted.begin(), accepted.end(),
              [](const GameSpan& a, const GameSpan& b) { return a.begin < b.begin; });
    if (quick.gamesRead != plain.summary.gamesRead || quick.accepted != plain.summary.accepted ||
        quick.refused != plain.summary.refused || quick.leftOut != plain.summary.leftOut) {
        fail("the quick check counts otherwise than the plain one", 0);
    }
    if (!sameRefusals(refused, plain.refused)) fail("the quick check refuses otherwise", 0);
    if (accepted != plain.accepted) fail("the quick check accepts other ranges", 0);
}

// A report line stays one line whatever bytes the input's values and diagnostics hold.
void expectOneLine(const std::string& line) {
    if (line.find_first_of("\r\n") != std::string::npos) fail("a report line is cut in two", 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const Check reference = check(bytes, quorvane::kChunkSize);

    quorvane::MemorySource source(bytes);
    quorvane::EcoGroups groups;
    std::ostringstream diagnostics;
    const bool loads = quorvane::indexGames(source, kName, diagnostics, groups).complete();
    std::size_t indexed = 0;
    for (const auto& group : groups)
        indexed += group.size();
    if (loads != reference.refused.empty()) fail("the load and the check disagree", 0);
    if (!loads && (diagnosticLine(reference.refused.front().diagnostic) != diagnostics.str() ||
                   reference.refused.front().number != indexed + 1)) {
        fail("the first refusal is not the load's diagnostic", 0);
    }
    std::vector<std::uint64_t> lineFeeds;
    for (std::size_t i = 0; i < size; ++i) {
        if (bytes[i] == '\n') lineFeeds.push_back(i);
    }
    for (const RefusedGame& refused : reference.refused) {
        if (diagnosticFromOffset(bytes, lineFeeds, refused.startOffset) !=
            diagnosticLine(refused.diagnostic)) {
            fail("a refusal is not what the reader prints from where its game began", 0);
        }
    }
    std::string copyDiagnostics;
    if (gamesOf(joined(bytes, reference.accepted), copyDiagnostics) != reference.keptTags ||
        !copyDiagnostics.empty()) {
        fail("the accepted ranges do not read as the accepted games", 0);
    }

    expectQuickCheckAgrees(bytes, reference);
    for (const RefusedGame& refused : reference.refused)
        expectOneLine(quorvane::refusalLine(refused));
    expectOneLine(quorvane::summaryLine(reference.summary));

    for (const std::size_t chunkSize : {1, 2, 7, 64}) {
        const Check other = check(bytes, chunkSize);
        if (!sameRefusals(other.refused, reference.refused)) {
            fail("the refusals depend on the chunk size", chunkSize);
        }
        if (other.accepted != reference.accepted || other.keptTags != reference.keptTags) {
            fail("the accepted games depend on the chunk size", chunkSize);
        }
    }
    return 0;
}
