// Plays the games' moves on worker threads, then checks again with what that found.
#include "checker/MoveCheck.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "checker/ParallelPlay.h"
#include "chess/OpeningTable.h"
#include "input/OffsetSource.h"
#include "os/Threads.h"

namespace quorvane {

namespace {

using Verdicts = std::vector<GameVerdict>;

void notePlay(const ParallelPlay& play, MoveCheckResult& result) {
    result.movesPlayed = play.movesPlayed();
    result.playingThreads = play.workerCount();
}

}  // namespace

Verdicts playGameByGame(ByteSource& input, const std::string& fileName, const CheckOptions& options,
                        const chess::OpeningTable& table, std::size_t chunkSize,
                        MoveCheckResult& result) {
    ParallelPlay play(options, table, threadsFor(kMostPlayingThreads));
    CheckListener listener;
    listener.readToMarker = [&](const GameText& game) {
        if (game.acceptedByReader ? options.moves : options.eco) play.add(game);
    };
    GameList<GameSpan> unused;
    checkCollection(input, fileName, listener, unused, chunkSize);
    Verdicts verdicts = play.finish();
    notePlay(play, result);
    return verdicts;
}

namespace {

// Where a range may end: the first line start at or after `from` that opens with '[' and a
// letter, as a tag pair does (a line that a clock comment wraps to opens "[%"), and follows a
// line that does not open with '[' (a blank line, or the movetext of a file with no blank
// lines between games).
std::optional<std::size_t> rangeEnd(std::string_view bytes, std::size_t from) {
    for (std::size_t at = bytes.find("\n[", from); at != std::string_view::npos;
         at = bytes.find("\n[", at + 1)) {
        const std::size_t before = at == 0 ? std::string_view::npos : bytes.rfind('\n', at - 1);
        const std::size_t previousLine = before == std::string_view::npos ? 0 : before + 1;
        const bool letter =
            at + 2 < bytes.size() && std::isalpha(static_cast<unsigned char>(bytes[at + 2]));
        if (letter && bytes[previousLine] != '[') return at + 1;
    }
    return std::nullopt;
}

}  // namespace

// The ranges tell whether they ended between games, so a cut that falls inside a game or a
// comment is found out; then, or when the games found are not `games`, or when no cut is
// found in a long stretch, the findings are empty.
std::optional<Verdicts> playInRanges(ByteSource& input, const CheckOptions& options,
                                     const chess::OpeningTable& table, std::uint64_t games,
                                     MoveCheckResult& result, std::size_t rangeBytes) {
    const std::size_t batchBytes = std::max<std::size_t>(rangeBytes, 1);
    const std::size_t mostPending = 64 * batchBytes + kChunkSize;
    ParallelPlay play(options, table, threadsFor(kMostPlayingThreads));
    std::string pending;
    std::uint64_t pendingOffset = 0;
    std::size_t searchedTo = 0;  // no cut in `pending` before this
    std::vector<char> chunk(kChunkSize);
    for (;;) {
        std::size_t count = 0;
        const ReadResult read = input.read(chunk.data(), chunk.size(), count);
        if (read == ReadResult::Error) return std::nullopt;
        if (read == ReadResult::End) break;
        pending.append(chunk.data(), count);
        while (pending.size() > batchBytes) {
            const std::optional<std::size_t> end =
                rangeEnd(pending, std::max(searchedTo, batchBytes - 1));
            if (!end) {
                if (pending.size() > mostPending) return std::nullopt;
                searchedTo = pending.size() - 1;  // "\n[" may be split between two reads
                break;
            }
            play.addRange(pending.substr(0, *end), pendingOffset);
            pending.erase(0, *end);
            pendingOffset += *end;
            searchedTo = 0;
        }
    }
    if (!pending.empty()) play.addRange(std::move(pending), pendingOffset);
    Verdicts verdicts = play.finish();
    notePlay(play, result);
    if (!play.rangesClean() || play.gamesInRanges() != games) return std::nullopt;
    return verdicts;
}

namespace {

// The second reading: the exact check with the findings.
CheckSummary checkWith(const Verdicts& verdicts, ByteSource& input, const std::string& fileName,
                       const CheckListener& listener, EcoGroups& accepted, std::size_t chunkSize,
                       MoveCheckResult& result) {
    for (auto& run : accepted)
        run = GameList<GameSpan>{};
    CheckListener withVerdicts = listener;
    withVerdicts.readToMarker = nullptr;
    withVerdicts.verdictFor = [&](std::uint64_t number) -> const GameVerdict* {
        const auto found = std::lower_bound(
            verdicts.begin(), verdicts.end(), number,
            [](const GameVerdict& verdict, std::uint64_t n) { return verdict.number < n; });
        return found != verdicts.end() && found->number == number ? &*found : nullptr;
    };
    withVerdicts.classified = [&](std::int64_t line, const GameVerdict& verdict) {
        result.edits.push_back(RangeEdit{verdict.editBegin, verdict.editEnd, ecoTagEdit(verdict)});
        if (listener.classified) listener.classified(line, verdict);
    };
    OffsetSource fromStart(input, 0);
    return checkCollection(fromStart, fileName, withVerdicts, accepted[0], chunkSize);
}

}  // namespace

MoveCheckResult checkCollectionWithMoves(ByteSource& input, const std::string& fileName,
                                         const CheckListener& listener, const CheckOptions& options,
                                         EcoGroups& accepted, std::size_t chunkSize) {
    const chess::OpeningTable table;
    return checkCollectionWithMoves(input, fileName, listener, options, table, accepted, chunkSize);
}

MoveCheckResult checkCollectionWithMoves(ByteSource& input, const std::string& fileName,
                                         const CheckListener& listener, const CheckOptions& options,
                                         const chess::OpeningTable& table, EcoGroups& accepted,
                                         std::size_t chunkSize) {
    MoveCheckResult result;
    // Most files the sampler loads whole: then every game is one the reader accepts, which
    // --eco leaves alone, and with --moves their moves are played in ranges of the input.
    if (loadsEveryGame(input, fileName, accepted, chunkSize)) {
        const std::uint64_t games = gamesIn(accepted);
        std::optional<Verdicts> verdicts;
        if (options.moves) {
            OffsetSource fromStart(input, 0);
            verdicts =
                playInRanges(fromStart, options, table, games, result, ParallelPlay::kBatchBytes);
        } else {
            verdicts.emplace();
        }
        // Games whose moves were not played stay accepted: the ranges are the load's.
        const auto isSkip = [](const GameVerdict& v) {
            return v.kind == GameVerdict::Kind::Skipped;
        };
        if (verdicts && std::all_of(verdicts->begin(), verdicts->end(), isSkip)) {
            if (listener.movesSkipped) {
                for (const GameVerdict& verdict : *verdicts)
                    listener.movesSkipped(verdict);
            }
            result.summary.accepted = result.summary.gamesRead = games;
            return result;
        }
        if (verdicts) {
            result.summary =
                checkWith(*verdicts, input, fileName, listener, accepted, chunkSize, result);
            return result;
        }
    }
    OffsetSource fromStart(input, 0);
    const Verdicts verdicts =
        playGameByGame(fromStart, fileName, options, table, chunkSize, result);
    if (verdicts.empty()) {
        OffsetSource again(input, 0);
        result.summary = checkCollectionQuickly(again, fileName, listener, accepted, chunkSize);
        return result;
    }
    result.summary = checkWith(verdicts, input, fileName, listener, accepted, chunkSize, result);
    return result;
}

}  // namespace quorvane
