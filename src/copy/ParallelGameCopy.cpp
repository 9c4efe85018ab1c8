// Reads the batches of a copy on several threads while the caller writes them in order.
#include "copy/ParallelGameCopy.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <vector>

#include "copy/LineEndWriter.h"
#include "copy/RangeMerge.h"
#include "os/WorkerPool.h"

namespace quorvane {

namespace {

// A piece of a range, at most a batch long; `endsRange` marks the range's last piece, where
// the input's last line may lack its line feed.
struct Piece {
    GameSpan range;
    bool endsRange = false;
};

// Pieces that follow each other in input order, read by one thread into `bytes`.
struct Batch {
    std::vector<Piece> pieces;
    // Left uninitialised: the reads fill what is used of it.
    std::unique_ptr<char[]> bytes;
    std::size_t capacity = 0;
    std::size_t size = 0;
    CopyResult result = CopyResult::Copied;
    // Where, among the bytes, the copy adds the line feed that the input's last line lacks:
    // at the end of the last range, or, in an input cut short since it was loaded, wherever
    // a range ends one past the input's end.
    std::vector<std::size_t> lineFeedsAt;
    bool isRead = false;
    std::exception_ptr failure;
};

std::uint64_t bytesOf(const Batch& batch) {
    std::uint64_t bytes = 0;
    for (const Piece& piece : batch.pieces)
        bytes += piece.range.end - piece.range.begin;
    return bytes;
}

// Reads the pieces in order and stops at the first that fails, keeping the bytes before it.
void readBatch(ByteSource& input, Batch& batch) {
    const auto needed = static_cast<std::size_t>(bytesOf(batch));
    if (batch.capacity < needed) {
        batch.bytes.reset(new char[needed]);
        batch.capacity = needed;
    }
    std::size_t filled = 0;
    const auto stop = [&](CopyResult result) {
        batch.result = result;
        batch.size = filled;
    };
    for (const Piece& piece : batch.pieces) {
        for (std::uint64_t at = piece.range.begin; at < piece.range.end;) {
            std::size_t count = 0;
            const ReadResult result =
                input.readAt(at, batch.bytes.get() + filled,
                             static_cast<std::size_t>(piece.range.end - at), count);
            if (result == ReadResult::Error) return stop(CopyResult::ReadError);
            if (result == ReadResult::End) {
                if (!piece.endsRange || !endsWithMissingLineFeed(at, piece.range.end)) {
                    return stop(CopyResult::InputEnded);
                }
                batch.lineFeedsAt.push_back(filled);
                break;
            }
            filled += count;
            at += count;
        }
    }
    batch.size = filled;
}

// Cuts the merged ranges into batches of about `batchBytes`, a range longer than that into
// pieces of at most that size.
class BatchCutter {
  public:
    BatchCutter(std::span<const std::span<const GameSpan>> sortedRuns, std::size_t batchBytes)
        : merge_(sortedRuns), batchBytes_(batchBytes) {
        hasRange_ = merge_.next(range_);
    }

    bool isDone() const { return !hasRange_; }

    // Fills `batch`, a new one or one whose bytes have been written, keeping its memory.
    std::unique_ptr<Batch> next(std::unique_ptr<Batch> batch) {
        if (!batch) batch = std::make_unique<Batch>();
        batch->pieces.clear();
        batch->size = 0;
        batch->result = CopyResult::Copied;
        batch->lineFeedsAt.clear();
        batch->isRead = false;
        std::uint64_t bytes = 0;
        while (hasRange_ && bytes < batchBytes_) {
            const std::uint64_t piece =
                std::min<std::uint64_t>(range_.end - range_.begin, batchBytes_ - bytes);
            const bool endsRange = range_.begin + piece == range_.end;
            batch->pieces.push_back({{range_.begin, range_.begin + piece}, endsRange});
            bytes += piece;
            range_.begin += piece;
            if (endsRange) hasRange_ = merge_.next(range_);
        }
        return batch;
    }

  private:
    RangeMerge merge_;
    std::size_t batchBytes_;
    GameSpan range_{};
    bool hasRange_ = false;
};

// The batches on their way from the cutter through the reading threads to the writer, at
// most `window` of them at once, so that memory stays bounded whatever the copy's size.
class BatchPipeline {
  public:
    BatchPipeline(ByteSource& input, std::size_t window) : input_(input), window_(window) {}

    ~BatchPipeline() { stopReaders(); }

    BatchPipeline(const BatchPipeline&) = delete;
    BatchPipeline& operator=(const BatchPipeline&) = delete;

    // As many readers as can be started, up to `count`, each reading batches until the
    // pipeline stops.
    std::size_t startReaders(std::size_t count) {
        readers_.emplace(static_cast<unsigned>(count));
        for (unsigned i = 0; i < readers_->threadCount(); ++i)
            readers_->submit([this] { readBatches(); });
        return readers_->threadCount();
    }

    void stopReaders() {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        workReady_.notify_all();
        readers_.reset();
    }

    // A batch to fill, when fewer than `window` are in flight: one written before, whose
    // memory is already the process's, or a new one.
    std::optional<std::unique_ptr<Batch>> room() {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (inFlight_.size() >= window_) return std::nullopt;
        if (written_.empty()) return std::unique_ptr<Batch>();
        std::unique_ptr<Batch> batch = std::move(written_.back());
        written_.pop_back();
        return batch;
    }

    void giveBack(std::unique_ptr<Batch> batch) {
        const std::lock_guard<std::mutex> lock(mutex_);
        written_.push_back(std::move(batch));
    }

    void add(std::unique_ptr<Batch> batch) {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            unread_.push_back(batch.get());
            inFlight_.push_back(std::move(batch));
        }
        workReady_.notify_one();
    }

    bool isEmpty() {
        const std::lock_guard<std::mutex> lock(mutex_);
        return inFlight_.empty();
    }

    // The oldest batch, once it has been read.
    std::unique_ptr<Batch> takeOldest() {
        std::unique_lock<std::mutex> lock(mutex_);
        batchRead_.wait(lock, [this] { return inFlight_.front()->isRead; });
        std::unique_ptr<Batch> oldest = std::move(inFlight_.front());
        inFlight_.pop_front();
        return oldest;
    }

  private:
    void readBatches() {
        for (;;) {
            Batch* batch = nullptr;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                workReady_.wait(lock, [this] { return stopping_ || !unread_.empty(); });
                if (stopping_) return;
                batch = unread_.front();
                unread_.pop_front();
            }
            try {
                readBatch(input_, *batch);
            } catch (...) {
                batch->failure = std::current_exception();
            }
            {
                const std::lock_guard<std::mutex> lock(mutex_);
                batch->isRead = true;
            }
            batchRead_.notify_one();
        }
    }

    ByteSource& input_;
    const std::size_t window_;
    std::mutex mutex_;
    std::condition_variable workReady_;
    std::condition_variable batchRead_;
    std::deque<std::unique_ptr<Batch>> inFlight_;
    std::deque<Batch*> unread_;
    std::vector<std::unique_ptr<Batch>> written_;
    bool stopping_ = false;
    std::optional<WorkerPool> readers_;
};

// Enough batches in flight that no reader waits for the writer to make room.
constexpr std::size_t kBatchesPerReader = 2;

}  // namespace

CopyResult copyGameRangesInParallel(ByteSource& input,
                                    std::span<const std::span<const GameSpan>> sortedRuns,
                                    OutputFile& output, std::size_t threads,
                                    std::size_t batchBytes) {
    batchBytes = std::max<std::size_t>(batchBytes, 1);
    const std::uint64_t batches = (bytesOfRanges(sortedRuns) + batchBytes - 1) / batchBytes;
    const std::size_t readers = static_cast<std::size_t>(std::min<std::uint64_t>(threads, batches));
    if (readers < 2) return copyGameRanges(input, sortedRuns, output);

    BatchPipeline pipeline(input, readers * kBatchesPerReader);
    if (pipeline.startReaders(readers) == 0) return copyGameRanges(input, sortedRuns, output);

    BatchCutter cutter(sortedRuns, batchBytes);
    LineEndWriter writer(output);
    for (;;) {
        while (!cutter.isDone()) {
            std::optional<std::unique_ptr<Batch>> batch = pipeline.room();
            if (!batch) break;
            pipeline.add(cutter.next(std::move(*batch)));
        }
        if (pipeline.isEmpty()) break;
        std::unique_ptr<Batch> batch = pipeline.takeOldest();
        if (batch->failure) {
            pipeline.stopReaders();
            std::rethrow_exception(batch->failure);
        }
        std::size_t written = 0;
        for (const std::size_t lineFeed : batch->lineFeedsAt) {
            writer.write(batch->bytes.get() + written, lineFeed - written);
            writer.finish();
            writer.write("\n", 1);
            written = lineFeed;
        }
        writer.write(batch->bytes.get() + written, batch->size - written);
        if (batch->result != CopyResult::Copied) return batch->result;
        pipeline.giveBack(std::move(batch));
    }
    writer.finish();
    return CopyResult::Copied;
}

}  // namespace quorvane
