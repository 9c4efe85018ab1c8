// The bytes of known ranges of an input, read ahead on several threads and served in order.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "core/GameSpan.h"
#include "input/ByteSource.h"
#include "os/WorkerPool.h"

namespace quorvane {

// A source that answers positional reads inside the given ranges, at increasing offsets, as
// `input` answers them: the same bytes, and the same End or Error where the input gives one.
// Threads read the ranges ahead, a batch at a time, each batch the ranges that begin between
// two of the input's independent starts, so that no two threads decode the same frame; a
// few batches are held ready at once. What a read throws is thrown by the read that needs
// its bytes. Reads outside the ranges, or behind one already passed, give Error.
class PrefetchedRanges final : public ByteSource {
  public:
    // `ranges`: increasing, not overlapping. `input` must allow readAt from several threads.
    PrefetchedRanges(ByteSource& input, std::vector<GameSpan> ranges, unsigned threads);
    ~PrefetchedRanges() override;

    PrefetchedRanges(const PrefetchedRanges&) = delete;
    PrefetchedRanges& operator=(const PrefetchedRanges&) = delete;

    ReadResult read(char*, std::size_t, std::size_t& count) override {
        count = 0;
        return ReadResult::Error;
    }
    ReadResult readAt(std::uint64_t offset, char* buffer, std::size_t capacity,
                      std::size_t& count) override;
    std::optional<FileIdentity> identity() const override { return input_.identity(); }
    std::string failureMessage() const override { return input_.failureMessage(); }

  private:
    // The ranges [first, last) of `ranges_`, once read: bytes[begins[i]...] hold range i up
    // to `got[i]` bytes, and `stops[i]` says what the input said after them, when it stopped
    // short.
    struct Batch {
        std::size_t first = 0;
        std::size_t last = 0;
        std::unique_ptr<char[]> bytes;
        std::vector<std::size_t> begins;
        std::vector<std::uint64_t> got;
        std::vector<ReadResult> stops;
        std::exception_ptr thrown;
        bool isRead = false;
    };

    void cutBatches();
    void readAhead();
    void stopWorkers();
    void readBatch(Batch& batch);
    Batch& batchHolding(std::uint64_t offset);

    ByteSource& input_;
    std::vector<GameSpan> ranges_;
    std::deque<Batch> batches_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t nextToRead_ = 0;
    std::size_t current_ = 0;
    std::size_t currentRange_ = 0;
    bool stopping_ = false;
    std::size_t batchesAhead_ = 1;
    // Last, so that it goes first: its threads are waited for while what they read into is
    // still there.
    std::optional<WorkerPool> workers_;
};

}  // namespace quorvane
