// Batches of games played by worker threads, their findings joined in input order.
#include "checker/ParallelPlay.h"

#include <exception>
#include <new>
#include <utility>

#include "checker/GamePlay.h"
#include "pgn/PgnGame.h"

namespace quorvane {

ParallelPlay::ParallelPlay(const CheckOptions& options, const chess::OpeningTable& table,
                           unsigned threads)
    : options_(options), table_(table), filling_(std::make_unique<Batch>()), workers_(threads) {
    mostInFlight_ = 2 * workers_.threadCount() + 1;
}

// The pool goes first, finishing the batches submitted.
ParallelPlay::~ParallelPlay() = default;

void ParallelPlay::add(const GameText& game) {
    filling_->texts.emplace_back(filling_->bytes.size(), game.bytes.size());
    filling_->bytes.append(game.bytes);
    filling_->games.push_back(game);
    filling_->lastNumber = game.number;
    if (filling_->bytes.size() >= kBatchBytes || filling_->games.size() >= kBatchGames) submit();
}

void ParallelPlay::addRange(std::string bytes, std::uint64_t offset) {
    // Sends off any games already gathered, so the range gets a batch to itself.
    submit();
    filling_->bytes = std::move(bytes);
    filling_->rangeOffset = offset;
    submit();
}

void ParallelPlay::addPlayed(std::uint64_t number, std::optional<GameVerdict> verdict,
                             std::uint64_t movesPlayed) {
    submit();
    filling_->lastNumber = number;
    if (verdict) filling_->verdicts.push_back(std::move(*verdict));
    filling_->movesPlayed = movesPlayed;
    filling_->played = true;
    submit();
}

void ParallelPlay::play(Batch& batch) const {
    if (batch.played) return;
    if (batch.rangeOffset) {
        RangePlay range = playRange(batch.bytes, *batch.rangeOffset, options_, table_);
        batch.verdicts = std::move(range.verdicts);
        batch.movesPlayed = range.movesPlayed;
        batch.rangeGames = range.games;
        batch.rangeLineFeeds = range.lineFeeds;
        batch.rangeClean = range.clean;
        return;
    }
    PgnGame reader(PgnGame::TagKeeping::RequiredOnly);
    for (std::size_t i = 0; i < batch.games.size(); ++i) {
        GameText& game = batch.games[i];
        game.bytes =
            std::string_view(batch.bytes).substr(batch.texts[i].first, batch.texts[i].second);
        if (std::optional<GameVerdict> verdict =
                playGame(game, options_, table_, batch.movesPlayed, reader))
            batch.verdicts.push_back(std::move(*verdict));
    }
}

void ParallelPlay::submit() {
    if (filling_->games.empty() && !filling_->rangeOffset && !filling_->played) return;
    std::unique_ptr<Batch> batch = std::exchange(filling_, std::make_unique<Batch>());
    const bool noWorkers = workers_.threadCount() == 0;
    if (noWorkers || batch->played) {
        play(*batch);
        batch->done = true;
        if (noWorkers) {
            take(*batch);
            return;
        }
    }
    Batch& submitted = *batch;
    std::unique_lock lock(mutex_);
    bytesInFlight_ += batch->bytes.size();
    const bool toPlay = !batch->done;
    inFlight_.push_back(std::move(batch));
    if (toPlay) {
        lock.unlock();
        workers_.submit([this, &submitted] { playOnWorker(submitted); });
        lock.lock();
    }
    collectFinished(lock);
    batchDone_.wait(lock, [&] {
        collectFinished(lock);
        return inFlight_.size() < mostInFlight_ &&
               (bytesInFlight_ <= kMostBytesInFlight || inFlight_.size() <= 1);
    });
}

void ParallelPlay::collectFinished(std::unique_lock<std::mutex>&) {
    while (!inFlight_.empty() && inFlight_.front()->done) {
        take(*inFlight_.front());
        bytesInFlight_ -= inFlight_.front()->bytes.size();
        inFlight_.pop_front();
    }
}

// The numbers and lines of a range's findings count from its start: they are moved past the
// ranges before it.
void ParallelPlay::take(Batch& batch) {
    if (batch.outOfMemory) throw std::bad_alloc();
    if (batch.thrown) std::rethrow_exception(batch.thrown);
    for (GameVerdict& verdict : batch.verdicts) {
        if (batch.rangeOffset) {
            verdict.number += gamesInRanges_;
            if (verdict.kind == GameVerdict::Kind::Refused) {
                verdict.detail->diagnostic.line += static_cast<std::int64_t>(lineFeedsInRanges_);
            }
        }
        verdicts_.push_back(std::move(verdict));
    }
    movesPlayed_ += batch.movesPlayed;
    if (!batch.rangeOffset) takenThrough_ = batch.lastNumber;
    gamesInRanges_ += batch.rangeGames;
    lineFeedsInRanges_ += batch.rangeLineFeeds;
    rangesClean_ = rangesClean_ && batch.rangeClean;
}

std::vector<GameVerdict> ParallelPlay::finish() {
    flush();
    return std::move(verdicts_);
}

void ParallelPlay::flush() {
    submit();
    std::unique_lock lock(mutex_);
    batchDone_.wait(lock, [&] {
        collectFinished(lock);
        return inFlight_.empty();
    });
}

bool ParallelPlay::collect() {
    std::unique_lock lock(mutex_);
    collectFinished(lock);
    return inFlight_.empty() && filling_->games.empty();
}

void ParallelPlay::playOnWorker(Batch& batch) {
    bool outOfMemory = false;
    std::exception_ptr thrown;
    try {
        play(batch);
    } catch (const std::bad_alloc&) {
        outOfMemory = true;
    } catch (...) {
        thrown = std::current_exception();
    }
    {
        const std::lock_guard lock(mutex_);
        batch.outOfMemory = outOfMemory;
        batch.thrown = thrown;
        batch.done = true;
    }
    batchDone_.notify_one();
}

}  // namespace quorvane
