// ParallelPlay: games' moves played on worker threads, the findings kept in input order.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "checker/GameVerdict.h"
#include "chess/OpeningTable.h"
#include "os/WorkerPool.h"

namespace quorvane {

// The reading thread hands over each game's text; the texts go in batches to the workers,
// which play them with playGame. The findings come back in the order the games were added,
// whatever order the batches finish in. With no worker thread the reading thread plays each
// batch itself. A bounded number of batches, and of their bytes, is in flight, so memory does
// not grow with the input. A worker that runs out of memory leaves std::bad_alloc to the reading
// thread, thrown when that batch's turn comes.
class ParallelPlay {
  public:
    ParallelPlay(const CheckOptions& options, const chess::OpeningTable& table, unsigned threads);
    ~ParallelPlay();
    ParallelPlay(const ParallelPlay&) = delete;
    ParallelPlay& operator=(const ParallelPlay&) = delete;

    void add(const GameText& game);
    // A range of the input, from `offset`, read as whole games (see playRange) in a batch of
    // its own. The ranges follow each other from the input's start, none after a text is added.
    void addRange(std::string bytes, std::uint64_t offset);
    // What the calling thread found by playing game `number` itself, in its turn after the
    // games added before it.
    void addPlayed(std::uint64_t number, std::optional<GameVerdict> verdict,
                   std::uint64_t movesPlayed);
    // Waits for every batch; the findings of all games added, in their order.
    std::vector<GameVerdict> finish();

    // For a caller that takes the findings as they come. Takes those of the batches finished
    // at the front of the line, without waiting: true when every game added has its findings
    // taken.
    bool collect();
    // Hands on the games added and waits for every batch.
    void flush();
    // The findings taken so far and not yet given, in input order; those of every game up to
    // takenThrough are among them or were given before.
    std::vector<GameVerdict> takeVerdicts() { return std::exchange(verdicts_, {}); }
    std::uint64_t takenThrough() const { return takenThrough_; }
    // Of the batches finished so far.
    std::uint64_t movesPlayed() const { return movesPlayed_; }
    unsigned workerCount() const { return workers_.threadCount(); }
    // Of the ranges finished so far: the games read, and whether each ended between games.
    std::uint64_t gamesInRanges() const { return gamesInRanges_; }
    bool rangesClean() const { return rangesClean_; }

    static constexpr std::size_t kBatchBytes = std::size_t{1} << 18;
    static constexpr std::size_t kBatchGames = 1024;
    // The most bytes of text in batches not yet taken back, besides one batch: the memory of
    // the play does not grow with the length of a game or of a range.
    static constexpr std::size_t kMostBytesInFlight = std::size_t{16} << 20;

  private:
    struct Batch {
        std::string bytes;
        std::vector<GameText> games;  // their views point into `bytes` once it is complete
        std::vector<std::pair<std::size_t, std::size_t>> texts;  // offset and size in `bytes`
        std::vector<GameVerdict> verdicts;
        std::uint64_t movesPlayed = 0;
        std::optional<std::uint64_t> rangeOffset;  // set for a range
        std::uint64_t rangeGames = 0;
        std::uint64_t rangeLineFeeds = 0;
        bool rangeClean = true;
        bool played = false;           // the calling thread's own finding (addPlayed)
        std::uint64_t lastNumber = 0;  // of the games added or played, the last
        bool outOfMemory = false;      // the worker ran short: the reading thread throws for it
        std::exception_ptr thrown;     // anything else the worker threw, thrown there too
        bool done = false;
    };

    void submit();
    void play(Batch& batch) const;
    void take(Batch& batch);
    void playOnWorker(Batch& batch);
    // Takes the findings of the finished batches at the front of the line.
    void collectFinished(std::unique_lock<std::mutex>& lock);

    CheckOptions options_;
    const chess::OpeningTable& table_;
    std::unique_ptr<Batch> filling_;
    std::deque<std::unique_ptr<Batch>> inFlight_;  // in input order
    std::vector<GameVerdict> verdicts_;
    std::uint64_t movesPlayed_ = 0;
    std::uint64_t takenThrough_ = 0;
    std::uint64_t gamesInRanges_ = 0;
    std::uint64_t lineFeedsInRanges_ = 0;
    bool rangesClean_ = true;
    std::mutex mutex_;
    std::condition_variable batchDone_;
    std::size_t mostInFlight_ = 1;
    std::size_t bytesInFlight_ = 0;
    // Last, so that it goes first: its threads finish the batches they hold while what those
    // refer to is still there.
    WorkerPool workers_;
};

}  // namespace quorvane
