// Batches of games played by worker threads, their findings joined in input order.
#include "checker/ParallelPlay.h"

#include <new>
#include <utility>

#include "checker/GamePlay.h"
#include "os/Threads.h"
#include "pgn/PgnGame.h"

namespace quorvane {

ParallelPlay::ParallelPlay(const CheckOptions& options, const chess::OpeningTable& table,
                           unsigned threads)
    : options_(options), table_(table), filling_(std::make_unique<Batch>()) {
    for (unsigned i = 0; i < threads; ++i) {
        std::optional<std::thread> worker = startThread([this] { work(); });
        if (!worker) break;
        workers_.push_back(std::move(*worker));
    }
    mostInFlight_ = 2 * workers_.size() + 1;
}

ParallelPlay::~ParallelPlay() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    workArrived_.notify_all();
    for (std::thread& worker : workers_)
        worker.join();
}

void ParallelPlay::add(const GameText& game) {
    filling_->texts.emplace_back(filling_->bytes.size(), game.bytes.size());
    filling_->bytes.append(game.bytes);
    filling_->games.push_back(game);
    if (filling_->bytes.size() >= kBatchBytes || filling_->games.size() >= kBatchGames) submit();
}

void ParallelPlay::addPlayed(std::optional<GameVerdict> verdict, std::uint64_t movesPlayed) {
    submit();
    if (verdict) filling_->verdicts.push_back(std::move(*verdict));
    filling_->movesPlayed = movesPlayed;
    filling_->played = true;
    submit();
}

void ParallelPlay::addRange(std::string bytes, std::uint64_t offset) {
    submit();
    filling_->bytes = std::move(bytes);
    filling_->rangeOffset = offset;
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
    if (workers_.empty() || batch->played) {
        play(*batch);
        batch->done = true;
        if (workers_.empty()) {
            take(*batch);
            return;
        }
    }
    std::unique_lock lock(mutex_);
    bytesInFlight_ += batch->bytes.size();
    if (!batch->done) {
        waiting_.push_back(batch.get());
        workArrived_.notify_one();
    }
    inFlight_.push_back(std::move(batch));
    collectFinished(lock);
    batchDone_.wait(lock, [&] {
        collectFinished(lock);
        return inFlight_.size() < mostInFlight_ &&
               (bytesInFlight_ <= kMostBytesInFlight || inFlight_.size() <= 1);
    });
}

void ParallelPlay::collectFinished(std::unique_lock<std::mutex>&) {
    while (!inFlight_.empty() && inFlight_.front()->done) {
        bytesInFlight_ -= inFlight_.front()->bytes.size();
        take(*inFlight_.front());
        inFlight_.pop_front();
    }
}

// The numbers and lines of a range's findings count from its start: they are moved past the
// ranges before it.
void ParallelPlay::take(Batch& batch) {
    if (batch.outOfMemory) throw std::bad_alloc();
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
    gamesInRanges_ += batch.rangeGames;
    lineFeedsInRanges_ += batch.rangeLineFeeds;
    rangesClean_ = rangesClean_ && batch.rangeClean;
}

std::vector<GameVerdict> ParallelPlay::finish() {
    submit();
    std::unique_lock lock(mutex_);
    batchDone_.wait(lock, [&] {
        collectFinished(lock);
        return inFlight_.empty();
    });
    return std::move(verdicts_);
}

void ParallelPlay::work() {
    for (;;) {
        Batch* batch = nullptr;
        {
            std::unique_lock lock(mutex_);
            workArrived_.wait(lock, [&] { return stopping_ || !waiting_.empty(); });
            if (waiting_.empty()) return;
            batch = waiting_.front();
            waiting_.pop_front();
        }
        bool outOfMemory = false;
        try {
            play(*batch);
        } catch (const std::bad_alloc&) {
            outOfMemory = true;
        }
        {
            const std::lock_guard lock(mutex_);
            batch->outOfMemory = outOfMemory;
            batch->done = true;
        }
        batchDone_.notify_one();
    }
}

}  // namespace quorvane
