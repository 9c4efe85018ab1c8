// The bytes of known ranges of an input, read ahead on several threads and served in order.
#include "copy/PrefetchedRanges.h"

#include <algorithm>
#include <cstring>

#include "os/WorkerPool.h"

namespace quorvane {

namespace {

// A batch is cut here at the latest, also inside one frame, so that a copy of most of a large
// frame does not hold all of it at once.
constexpr std::uint64_t kBatchBytesMost = std::uint64_t{16} << 20;

std::uint64_t lengthOf(const GameSpan& range) {
    return range.end - range.begin;
}

}  // namespace

PrefetchedRanges::PrefetchedRanges(ByteSource& input, std::vector<GameSpan> ranges,
                                   unsigned threads)
    : input_(input), ranges_(std::move(ranges)) {
    cutBatches();
    const std::size_t wanted = std::min<std::size_t>(threads, batches_.size());
    batchesAhead_ = 2 * wanted + 1;
    // Each thread reads ahead until the end or the source goes; with none, readAt reads each
    // batch in its turn.
    workers_.emplace(static_cast<unsigned>(wanted));
    try {
        for (unsigned t = 0; t < workers_->threadCount(); ++t)
            workers_->submit([this] { readAhead(); });
    } catch (...) {
        stopWorkers();
        throw;
    }
}

PrefetchedRanges::~PrefetchedRanges() {
    stopWorkers();
}

void PrefetchedRanges::stopWorkers() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    workers_.reset();
}

void PrefetchedRanges::cutBatches() {
    const std::vector<std::uint64_t> starts = input_.independentStarts();
    const auto startBefore = [&](std::uint64_t offset) {
        // Counts the starts at or before the offset, so equal counts mean the same frame: with
        // starts 0 and 100, offset 50 gives 1 and offset 100 gives 2.
        return std::upper_bound(starts.begin(), starts.end(), offset) - starts.begin();
    };
    std::uint64_t bytes = 0;
    for (std::size_t i = 0; i < ranges_.size(); ++i) {
        const bool sameStart = i > 0 && startBefore(ranges_[i].begin) ==
                                            startBefore(ranges_[batches_.back().first].begin);
        // Ranges of 10 and 7 MiB in one frame go to separate batches, as 17 exceeds 16. A single
        // range above the limit stays whole in its own batch.
        if (i == 0 || !sameStart || bytes + lengthOf(ranges_[i]) > kBatchBytesMost) {
            batches_.emplace_back().first = i;
            bytes = 0;
        }
        batches_.back().last = i + 1;
        bytes += lengthOf(ranges_[i]);
    }
}

// Keeps up to twice as many batches read ahead as there are threads, so that every thread has
// one to read while the copy takes the bytes of the oldest.
void PrefetchedRanges::readAhead() {
    for (;;) {
        std::size_t index = 0;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] {
                return stopping_ || nextToRead_ >= batches_.size() ||
                       nextToRead_ < current_ + batchesAhead_;
            });
            if (stopping_ || nextToRead_ >= batches_.size()) return;
            index = nextToRead_++;
        }
        // The index was claimed under the lock, so no other worker fills this batch and the slow
        // read can run unlocked.
        readBatch(batches_[index]);
        {
            const std::lock_guard lock(mutex_);
            batches_[index].isRead = true;
        }
        changed_.notify_all();
    }
}

void PrefetchedRanges::readBatch(Batch& batch) {
    try {
        std::size_t total = 0;
        for (std::size_t i = batch.first; i < batch.last; ++i) {
            batch.begins.push_back(total);
            total += static_cast<std::size_t>(lengthOf(ranges_[i]));
        }
        batch.bytes = std::make_unique_for_overwrite<char[]>(total);
        for (std::size_t i = batch.first; i < batch.last; ++i) {
            const GameSpan& range = ranges_[i];
            char* const out = batch.bytes.get() + batch.begins[i - batch.first];
            std::uint64_t got = 0;
            ReadResult stop = ReadResult::Data;
            // Short reads are continued until the range is full or the input stops. If a range
            // [90, 101) meets End at 100, got is 10 and a later readAt at 100 answers End.
            while (got < lengthOf(range)) {
                std::size_t count = 0;
                stop = input_.readAt(range.begin + got, out + got,
                                     static_cast<std::size_t>(lengthOf(range) - got), count);
                if (stop != ReadResult::Data) break;
                got += count;
            }
            batch.got.push_back(got);
            batch.stops.push_back(stop);
        }
    } catch (...) {
        batch.thrown = std::current_exception();
    }
}

ReadResult PrefetchedRanges::readAt(std::uint64_t offset, char* buffer, std::size_t capacity,
                                    std::size_t& count) {
    count = 0;
    std::unique_lock lock(mutex_);
    // Batches passed are let go.
    while (current_ < batches_.size() && offset >= ranges_[batches_[current_].last - 1].end) {
        batches_[current_].bytes.reset();
        ++current_;
        changed_.notify_all();
    }
    if (current_ == batches_.size()) return ReadResult::Error;
    Batch& batch = batches_[current_];
    if (workers_->threadCount() == 0 && !batch.isRead) {
        readBatch(batch);
        batch.isRead = true;
    }
    changed_.wait(lock, [&] { return batch.isRead; });
    lock.unlock();
    if (batch.thrown) std::rethrow_exception(batch.thrown);

    currentRange_ = std::max(currentRange_, batch.first);
    while (currentRange_ < batch.last && ranges_[currentRange_].end <= offset)
        ++currentRange_;
    if (currentRange_ == batch.last || offset < ranges_[currentRange_].begin) {
        return ReadResult::Error;
    }
    const std::size_t index = currentRange_ - batch.first;
    const std::uint64_t within = offset - ranges_[currentRange_].begin;
    if (within >= batch.got[index]) return batch.stops[index];
    count = static_cast<std::size_t>(std::min<std::uint64_t>(capacity, batch.got[index] - within));
    std::memcpy(buffer, batch.bytes.get() + batch.begins[index] + within, count);
    return ReadResult::Data;
}

}  // namespace quorvane
