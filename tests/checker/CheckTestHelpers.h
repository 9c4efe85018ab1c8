// What the tests of quorvane-check compare it with: the sampler's own load, the reader
// started where the check began a game, and the copy of the accepted games.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "checker/CollectionCheck.h"
#include "input/MemorySource.h"
#include "load/GameIndexer.h"
#include "pgn/PgnGame.h"
#include "pgn/PgnParser.h"
#include "support/CopiedRanges.h"
#include "support/Diagnostics.h"
#include "support/TestFiles.h"

namespace quorvane::testing {

inline const std::string kInputName = "in.pgn";

// Keeps what the check tells of refused, accepted and left-out games (accepted games' tags
// only when it wants them, which takes the full check), for a test to look at.
class RecordingListener final : public CheckListener {
  public:
    explicit RecordingListener(bool wantsTags = false) : wantsTags_(wantsTags) {}

    bool wantsAcceptedTags() const override { return wantsTags_; }
    void refused(const RefusedGame& game) const override { refusals.push_back(game); }
    void accepted(std::uint64_t number, const TagMap& tags) const override {
        if (wantsTags_) acceptedGames.emplace_back(number, tags);
    }
    void leftOut(const LeftOutGame& game) const override { leftOutGames.push_back(game); }

    // Told through the listener's const methods, as the check holds it.
    mutable std::vector<RefusedGame> refusals;
    mutable std::vector<std::pair<std::uint64_t, TagMap>> acceptedGames;
    mutable std::vector<LeftOutGame> leftOutGames;

  private:
    bool wantsTags_;
};

struct CheckRun {
    CheckSummary summary;
    std::vector<RefusedGame> refused;
    std::vector<GameSpan> accepted;
    // The tags of the accepted games that are in `accepted`, and the games left out.
    std::vector<TagMap> acceptedTags;
    std::vector<LeftOutGame> leftOut;
};

inline CheckRun runCheck(std::string_view bytes, std::size_t chunkSize = kChunkSize) {
    MemorySource source(bytes);
    GameList<GameSpan> accepted;
    CheckRun run;
    const RecordingListener listener(true);
    run.summary = checkCollection(source, kInputName, listener, accepted, chunkSize);
    run.refused = listener.refusals;
    run.leftOut = listener.leftOutGames;
    run.accepted.assign(accepted.begin(), accepted.end());
    for (const auto& game : listener.acceptedGames) {
        const bool leftOut =
            std::any_of(run.leftOut.begin(), run.leftOut.end(),
                        [&](const LeftOutGame& g) { return g.number == game.first; });
        if (!leftOut) run.acceptedTags.push_back(game.second);
    }
    return run;
}

// The sampler's load: its diagnostics and the spans it indexes, in file order.
struct Load {
    bool ok = false;
    std::string diagnostics;
    std::vector<GameSpan> spans;
};

inline Load loadLikeQuorvane(std::string_view bytes, std::size_t chunkSize = kChunkSize) {
    MemorySource source(bytes);
    EcoGroups groups;
    std::ostringstream diagnostics;
    Load load;
    load.ok = indexGames(source, kInputName, diagnostics, groups, chunkSize).complete();
    load.diagnostics = diagnostics.str();
    for (const auto& group : groups)
        load.spans.insert(load.spans.end(), group.begin(), group.end());
    // An empty span shares its begin with the span after it, so the end breaks the tie.
    std::sort(load.spans.begin(), load.spans.end(), [](const GameSpan& a, const GameSpan& b) {
        return a.begin != b.begin ? a.begin < b.begin : a.end < b.end;
    });
    return load;
}

// The line the sampler prints for this diagnostic.
inline std::string diagnosticLine(const Diagnostic& diagnostic) {
    return testing::diagnosticLine(kInputName, diagnostic);
}

// The input with every byte before `offset` made a blank, line ends kept: the same file
// positions, and nothing for the reader before that byte.
inline std::string blankedBefore(std::string_view bytes, std::uint64_t offset) {
    std::string blanked(bytes);
    for (std::size_t i = 0; i < offset; ++i) {
        if (blanked[i] != '\n' && blanked[i] != '\r') blanked[i] = ' ';
    }
    return blanked;
}

// The reader started at a byte of `bytes` with the line and column counters of the whole
// file, reading one game: its diagnostic line, or nothing when it accepts the game.
class ReaderFromOffset {
  public:
    explicit ReaderFromOffset(std::string_view bytes) : bytes_(bytes) {
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            if (bytes[i] == '\n') lineFeeds_.push_back(i);
        }
    }

    std::string diagnostic(std::uint64_t offset) const {
        const auto before = std::lower_bound(lineFeeds_.begin(), lineFeeds_.end(), offset);
        const auto lineFeedsBefore = static_cast<std::int64_t>(before - lineFeeds_.begin());
        const std::uint64_t lineStart = before == lineFeeds_.begin() ? 0 : *(before - 1) + 1;
        MemorySource source(bytes_.substr(offset));
        std::ostringstream diagnostics;
        // Small chunks: a game is short, and some files have a thousand refused games.
        PgnParser parser(source, kInputName, diagnostics,
                         ReadPosition{offset, 1 + lineFeedsBefore,
                                      static_cast<std::int64_t>(offset - lineStart)},
                         4096);
        PgnGame game;
        game.read(parser);
        return diagnostics.str();
    }

  private:
    std::string_view bytes_;
    std::vector<std::uint64_t> lineFeeds_;
};

// What checkCollectionQuickly finds, and its copy.
struct QuickRun {
    CheckSummary summary;
    std::vector<RefusedGame> refused;
    std::vector<LeftOutGame> leftOut;
    std::string copy;
};

inline QuickRun runQuickCheck(std::string_view bytes, std::size_t chunkSize = kChunkSize) {
    MemorySource source(bytes);
    EcoGroups accepted;
    QuickRun run;
    const RecordingListener listener;
    run.summary = checkCollectionQuickly(source, kInputName, listener, accepted, chunkSize);
    run.refused = listener.refusals;
    run.leftOut = listener.leftOutGames;
    std::vector<std::span<const GameSpan>> runs;
    for (const auto& group : accepted)
        runs.emplace_back(group.begin(), group.end());
    run.copy = copyRuns(bytes, runs);
    return run;
}

// The tags of every game the reader accepts, up to the end or its first diagnostic.
struct GamesRead {
    std::vector<TagMap> tags;
    std::string diagnostics;
};

inline GamesRead readGames(std::string_view bytes) {
    MemorySource source(bytes);
    std::ostringstream diagnostics;
    PgnParser parser(source, kInputName, diagnostics);
    PgnGame game;
    GamesRead read;
    while (game.read(parser))
        read.tags.push_back(game.tags);
    read.diagnostics = diagnostics.str();
    return read;
}

inline std::string withCrlf(std::string_view text) {
    std::string converted;
    for (const char c : text) {
        if (c == '\n') converted += '\r';
        converted += c;
    }
    return converted;
}

inline std::string withoutCr(std::string_view text) {
    std::string converted;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) converted += text[i];
    }
    return converted;
}

}  // namespace quorvane::testing
