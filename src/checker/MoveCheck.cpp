// Plays the games' moves on worker threads and checks with what that finds as it comes back.
#include "checker/MoveCheck.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <deque>
#include <exception>
#include <limits>
#include <optional>
#include <utility>

#include "checker/GamePlay.h"
#include "checker/ParallelPlay.h"
#include "chess/OpeningTable.h"
#include "input/OffsetSource.h"
#include "input/RandomAccessInput.h"
#include "os/Threads.h"
#include "os/WorkerPool.h"

namespace quorvane {

namespace {

using Verdicts = std::vector<GameVerdict>;

void notePlay(const ParallelPlay& play, MoveCheckResult& result) {
    result.movesPlayed = play.movesPlayed();
    result.playingThreads = play.workerCount();
}

// Hands a game read to its marker to the players when the options want its moves played, or
// plays one too long to hold on the reading thread, reading it again from `input`.
void handOver(ParallelPlay& play, ByteSource& input, const CheckOptions& options,
              const chess::OpeningTable& table, const GameText& game) {
    if (!(game.acceptedByReader ? options.moves : options.eco)) return;
    if (game.held) {
        play.add(game);
        return;
    }
    std::uint64_t movesPlayed = 0;
    std::optional<GameVerdict> verdict = playGameAt(input, game, options, table, movesPlayed);
    play.addPlayed(game.number, std::move(verdict), movesPlayed);
}

// Hands each game that the options want played to the players.
class PlayEveryGame final : public CheckListener {
  public:
    PlayEveryGame(ParallelPlay& play, ByteSource& input, const CheckOptions& options,
                  const chess::OpeningTable& table)
        : play_(play), input_(input), options_(options), table_(table) {}

    bool wantsGameTexts() const override { return true; }
    void readToMarker(const GameText& game) const override {
        handOver(play_, input_, options_, table_, game);
    }

  private:
    ParallelPlay& play_;
    ByteSource& input_;
    const CheckOptions& options_;
    const chess::OpeningTable& table_;
};

}  // namespace

Verdicts playGameByGame(ByteSource& input, const std::string& fileName, const CheckOptions& options,
                        const chess::OpeningTable& table, std::size_t chunkSize,
                        MoveCheckResult& result) {
    ParallelPlay play(options, table, threadsFor(kMostPlayingThreads));
    const PlayEveryGame listener(play, input, options, table);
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

namespace {

// Reads up to `bytes` more onto the end of `pending`.
ReadResult readOnto(ByteSource& input, std::string& pending, std::size_t bytes) {
    const std::size_t held = pending.size();
    pending.resize(held + bytes);
    std::size_t count = 0;
    const ReadResult read = input.read(pending.data() + held, bytes, count);
    pending.resize(held + count);
    return read;
}

// The bytes of `pending` from `end` on, in a string of `capacity`; `pending` keeps those before.
std::string restAfter(std::string& pending, std::size_t end, std::size_t capacity) {
    std::string rest;
    rest.reserve(std::max(capacity, pending.size() - end));
    rest.assign(pending, end);
    pending.resize(end);
    return rest;
}

// The findings of the ranges before they are held to the load's count of games.
struct RangeFindings {
    Verdicts verdicts;
    std::uint64_t games = 0;
};

// The ranges tell whether they ended between games, so a cut that falls inside a game or a
// comment is found out; then, or when no cut is found in a long stretch, or once `givenUp`
// (asked before each read), there are no findings.
std::optional<RangeFindings> playRanges(ByteSource& input, const CheckOptions& options,
                                        const chess::OpeningTable& table, MoveCheckResult& result,
                                        std::size_t rangeBytes, const std::atomic<bool>& givenUp) {
    const std::size_t batchBytes = std::max<std::size_t>(rangeBytes, 1);
    const std::size_t mostPending = 64 * batchBytes + kChunkSize;
    ParallelPlay play(options, table, threadsFor(kMostPlayingThreads));
    // A read takes about a range, so that what follows a cut, copied to the next range, is
    // short; the bytes before the cut are handed over as they are.
    const std::size_t readBytes = std::min(batchBytes, kChunkSize);
    const std::size_t rangeCapacity = batchBytes + readBytes;
    std::string pending;
    pending.reserve(rangeCapacity);
    std::uint64_t pendingOffset = 0;
    std::size_t searchedTo = 0;  // no cut in `pending` before this
    for (;;) {
        if (givenUp.load(std::memory_order_relaxed)) return std::nullopt;
        const ReadResult read = readOnto(input, pending, readBytes);
        if (read == ReadResult::Error) return std::nullopt;
        if (read == ReadResult::End) break;
        while (pending.size() > batchBytes) {
            const std::optional<std::size_t> end =
                rangeEnd(pending, std::max(searchedTo, batchBytes - 1));
            if (!end) {
                if (pending.size() > mostPending) return std::nullopt;
                // A "\n[" at the end may lack its letter yet: it is looked at again.
                searchedTo = std::max<std::size_t>(pending.size(), 2) - 2;
                break;
            }
            std::string rest = restAfter(pending, *end, rangeCapacity);
            play.addRange(std::exchange(pending, std::move(rest)), pendingOffset);
            pendingOffset += *end;
            searchedTo = 0;
        }
    }
    if (!pending.empty()) play.addRange(std::move(pending), pendingOffset);
    RangeFindings findings{play.finish(), 0};
    notePlay(play, result);
    if (!play.rangesClean()) return std::nullopt;
    findings.games = play.gamesInRanges();
    return findings;
}

}  // namespace

std::optional<Verdicts> playInRanges(ByteSource& input, const CheckOptions& options,
                                     const chess::OpeningTable& table, std::uint64_t games,
                                     MoveCheckResult& result, std::size_t rangeBytes) {
    const std::atomic<bool> never{false};
    std::optional<RangeFindings> findings =
        playRanges(input, options, table, result, rangeBytes, never);
    if (!findings || findings->games != games) return std::nullopt;
    return std::move(findings->verdicts);
}

namespace {

// The first reading of a file the sampler loads whole: whether it does, and then the
// findings of the moves played in ranges (none to play without --moves), empty when the
// ranges do not count.
struct WholeLoad {
    bool everyGame = false;
    std::optional<Verdicts> verdicts;
};

WholeLoad loadThenPlay(ByteSource& input, const std::string& fileName, const CheckOptions& options,
                       const chess::OpeningTable& table, EcoGroups& accepted, std::size_t chunkSize,
                       MoveCheckResult& result) {
    WholeLoad load;
    load.everyGame = loadsEveryGame(input, fileName, accepted, chunkSize);
    if (!load.everyGame) return load;
    if (options.moves) {
        OffsetSource fromStart(input, 0);
        load.verdicts = playInRanges(fromStart, options, table, gamesIn(accepted), result,
                                     ParallelPlay::kBatchBytes);
    } else {
        load.verdicts.emplace();
    }
    return load;
}

// A file read at any offset from several threads is loaded on a thread of its own while its
// ranges are played, in the hope that the load takes every game. When it does not, the play
// and any failure of it are forgotten, as though the ranges had never been played; a failure
// of the load comes first, as it did when the load came first. A load that does not take every
// game stops the play at its next read.
WholeLoad loadWhilePlaying(ByteSource& input, const std::string& fileName,
                           const CheckOptions& options, const chess::OpeningTable& table,
                           EcoGroups& accepted, std::size_t chunkSize, MoveCheckResult& result) {
    bool everyGame = false;
    std::atomic<bool> playInVain{false};
    WorkerPool loader(1);
    if (loader.threadCount() == 0)
        return loadThenPlay(input, fileName, options, table, accepted, chunkSize, result);
    loader.submit([&] {
        try {
            everyGame = loadsEveryGame(input, fileName, accepted, chunkSize);
        } catch (...) {
            playInVain = true;
            throw;
        }
        playInVain = !everyGame;
    });
    std::optional<RangeFindings> findings;
    std::exception_ptr playFailure;
    try {
        OffsetSource fromStart(input, 0);
        findings =
            playRanges(fromStart, options, table, result, ParallelPlay::kBatchBytes, playInVain);
    } catch (...) {
        playFailure = std::current_exception();
    }
    loader.wait();  // throws what the load threw
    WholeLoad load;
    load.everyGame = everyGame;
    if (!everyGame) return load;
    if (playFailure) std::rethrow_exception(playFailure);
    if (findings && findings->games == gamesIn(accepted))
        load.verdicts = std::move(findings->verdicts);
    return load;
}

// Both readings at once need a source that two threads may read at their own offsets, and
// that reads its bytes again without decoding them again.
bool loadsWhilePlaying(const ByteSource& input, const CheckOptions& options) {
    return options.moves && readsAtInParallel(input) && readsAgainCheaply(input);
}

// The caller's listener, told the findings given to it as the check goes; the edits of the
// games given a code are kept for the output.
class WithVerdicts : public CheckListener {
  public:
    WithVerdicts(const CheckListener& inner, std::vector<RangeEdit>& edits)
        : inner_(inner), edits_(edits) {}

    // Findings in input order, after those given before.
    void give(Verdicts verdicts) const {
        for (GameVerdict& verdict : verdicts) {
            onlySkips_ = onlySkips_ && verdict.kind == GameVerdict::Kind::Skipped;
            verdicts_.push_back(std::move(verdict));
        }
    }
    // Whether every finding given was a game whose moves were not played.
    bool onlySkips() const { return onlySkips_; }

    void refused(const RefusedGame& game) const override { inner_.refused(game); }
    bool wantsAcceptedTags() const override { return inner_.wantsAcceptedTags(); }
    void accepted(std::uint64_t number, const TagMap& tags) const override {
        inner_.accepted(number, tags);
    }
    void leftOut(const LeftOutGame& game) const override { inner_.leftOut(game); }
    void skipped(const SkippedLines& lines) const override { inner_.skipped(lines); }
    void unfinished(const UnfinishedGame& game) const override { inner_.unfinished(game); }
    // Asked in input order: the findings of earlier games are let go.
    const GameVerdict* verdictFor(std::uint64_t number) const override {
        while (!verdicts_.empty() && verdicts_.front().number < number)
            verdicts_.pop_front();
        return !verdicts_.empty() && verdicts_.front().number == number ? &verdicts_.front()
                                                                        : nullptr;
    }
    void classified(std::int64_t line, const GameVerdict& verdict) const override {
        edits_.push_back(RangeEdit{verdict.editBegin, verdict.editEnd, ecoTagEdit(verdict)});
        inner_.classified(line, verdict);
    }
    void movesSkipped(const GameVerdict& verdict) const override { inner_.movesSkipped(verdict); }
    void unnamed(const GameVerdict& verdict) const override { inner_.unnamed(verdict); }

  private:
    const CheckListener& inner_;
    std::vector<RangeEdit>& edits_;
    mutable std::deque<GameVerdict> verdicts_;
    mutable bool onlySkips_ = true;
};

// The findings of the whole input had before the reading, as the ranges give them.
CheckSummary checkWith(Verdicts verdicts, ByteSource& input, const std::string& fileName,
                       const CheckListener& listener, EcoGroups& accepted, std::size_t chunkSize,
                       MoveCheckResult& result) {
    for (auto& run : accepted)
        run = GameList<GameSpan>{};
    const WithVerdicts withVerdicts(listener, result.edits);
    withVerdicts.give(std::move(verdicts));
    OffsetSource fromStart(input, 0);
    return checkCollection(fromStart, fileName, withVerdicts, accepted[0], chunkSize);
}

// The caller's listener in a reading that hands each game to the players and tells it once
// its findings are back: the check holds what it has to tell of the games in flight.
class PlayingWithVerdicts final : public WithVerdicts {
  public:
    PlayingWithVerdicts(const CheckListener& inner, std::vector<RangeEdit>& edits,
                        ParallelPlay& play, ByteSource& input, const CheckOptions& options,
                        const chess::OpeningTable& table)
        : WithVerdicts(inner, edits),
          play_(play),
          input_(input),
          options_(options),
          table_(table) {}

    bool wantsGameTexts() const override { return true; }
    void readToMarker(const GameText& game) const override {
        handOver(play_, input_, options_, table_, game);
    }
    std::uint64_t verdictsKnownThrough(bool waitForAll) const override {
        if (waitForAll) play_.flush();
        const bool everyGame = play_.collect();
        give(play_.takeVerdicts());
        return everyGame ? std::numeric_limits<std::uint64_t>::max() : play_.takenThrough();
    }

  private:
    ParallelPlay& play_;
    ByteSource& input_;
    const CheckOptions& options_;
    const chess::OpeningTable& table_;
};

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
    WholeLoad load =
        loadsWhilePlaying(input, options)
            ? loadWhilePlaying(input, fileName, options, table, accepted, chunkSize, result)
            : loadThenPlay(input, fileName, options, table, accepted, chunkSize, result);
    // Games whose moves were not played stay accepted: a load that takes every game gives the
    // ranges, and the check has nothing else to tell.
    const auto onlySkips = [](const Verdicts& verdicts) {
        return std::all_of(verdicts.begin(), verdicts.end(), [](const GameVerdict& verdict) {
            return verdict.kind == GameVerdict::Kind::Skipped;
        });
    };
    const auto acceptEveryGame = [&](const Verdicts& skips) {
        for (const GameVerdict& verdict : skips)
            listener.movesSkipped(verdict);
        result.summary.accepted = result.summary.gamesRead = gamesIn(accepted);
        return result;
    };
    if (load.everyGame && load.verdicts) {
        if (onlySkips(*load.verdicts)) return acceptEveryGame(*load.verdicts);
        result.summary = checkWith(std::move(*load.verdicts), input, fileName, listener, accepted,
                                   chunkSize, result);
        return result;
    }
    // One reading plays the games' moves and tells each game with what that found. A load
    // that took every game keeps its ranges while it may still give them.
    if (!load.everyGame) {
        for (auto& run : accepted)
            run = GameList<GameSpan>{};
    }
    GameList<GameSpan> ranges;
    OffsetSource fromStart(input, 0);
    ParallelPlay play(options, table, threadsFor(kMostPlayingThreads));
    const PlayingWithVerdicts withVerdicts(listener, result.edits, play, fromStart, options, table);
    const CheckSummary summary =
        checkCollection(fromStart, fileName, withVerdicts, ranges, chunkSize);
    play.finish();
    notePlay(play, result);
    // The games whose moves were not played were told as the reading went.
    if (load.everyGame && withVerdicts.onlySkips()) return acceptEveryGame({});
    for (auto& run : accepted)
        run = GameList<GameSpan>{};
    accepted[0] = std::move(ranges);
    result.summary = summary;
    return result;
}

}  // namespace quorvane
