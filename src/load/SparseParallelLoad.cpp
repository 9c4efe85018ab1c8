// Scans a file's parts into indexes of their own on several threads and joins them in order.
#include "load/SparseParallelLoad.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "input/OffsetSource.h"
#include "load/CutSearch.h"
#include "os/WorkerPool.h"

namespace quorvane {

namespace {

constexpr std::uint64_t kNoStop = std::numeric_limits<std::uint64_t>::max();

struct PartScan {
    explicit PartScan(RestartPoint start) : index(kSparsePartPoints, start) {}
    SparseGameIndex index;
    ScanOutcome outcome;
    bool scanned = false;
};

class SparseParts {
  public:
    SparseParts(ByteSource& input, std::uint64_t size, const std::string& fileName,
                std::ostream& diagnostics, SparseGameIndex& index, unsigned threads,
                const FastPathOptions& options, std::uint64_t partSize)
        : input_(input),
          size_(size),
          fileName_(fileName),
          diagnostics_(diagnostics),
          index_(index),
          threads_(threads),
          options_(options),
          partSize_(std::max<std::uint64_t>(1, partSize)),
          parts_(std::max<std::uint64_t>(1, (size + partSize_ - 1) / partSize_)) {}

    bool run();

  private:
    // Part k starts at the game start found near k * partSize, the first at the input's
    // start; a part whose mark has none nearby is no part of its own.
    std::optional<std::uint64_t> startOf(std::uint64_t part) const {
        if (part == 0) return 0;
        const std::uint64_t mark = part * partSize_;
        const std::optional<std::uint64_t> start = gameStartIn(bytesToSearch(input_, mark), mark);
        if (!start || *start >= size_) return std::nullopt;
        return start;
    }
    // A part stops after the first game that ends past the next part's start.
    std::uint64_t stopOf(std::uint64_t part) const {
        for (std::uint64_t next = part + 1; next < parts_; ++next) {
            if (const std::optional<std::uint64_t> start = startOf(next)) return *start;
        }
        return kNoStop;
    }
    ScanOutcome scan(ScanStart start, std::uint64_t stop, std::ostream& diagnostics,
                     SparseGameIndex& games, const std::atomic<bool>* cancel) const;
    std::unique_ptr<PartScan> scanPart(std::uint64_t part) const;
    void scanParts();
    void put(std::uint64_t part, std::unique_ptr<PartScan> scan, std::exception_ptr thrown);
    void failFrom(std::uint64_t part, std::exception_ptr thrown) noexcept;
    std::unique_ptr<PartScan> take(std::uint64_t part);
    bool join();

    ByteSource& input_;
    std::uint64_t size_;
    const std::string& fileName_;
    std::ostream& diagnostics_;
    SparseGameIndex& index_;
    unsigned threads_;
    FastPathOptions options_;
    std::uint64_t partSize_;
    std::uint64_t parts_;

    std::atomic<bool> cancel_{false};
    std::atomic<std::uint64_t> nextPart_{0};
    std::mutex mutex_;
    std::condition_variable changed_;
    std::map<std::uint64_t, std::pair<std::unique_ptr<PartScan>, std::exception_ptr>> done_;
    std::uint64_t joining_ = 0;  // the part the join waits for
    std::exception_ptr unrecorded_;
    std::uint64_t unrecordedFrom_ = 0;
};

ScanOutcome SparseParts::scan(ScanStart start, std::uint64_t stop, std::ostream& diagnostics,
                              SparseGameIndex& games, const std::atomic<bool>* cancel) const {
    const std::uint64_t sourceOffset = start.offset == 0 ? 0 : start.offset - 1;
    OffsetSource source(input_, sourceOffset, size_);
    FastGameScanner scanner(source, sourceOffset, start, fileName_, diagnostics, games, options_);
    return scanner.run(stop, cancel);
}

// A part's own scan counts lines from its start and prints nothing: only the join knows
// which of its findings hold and where their lines are.
std::unique_ptr<PartScan> SparseParts::scanPart(std::uint64_t part) const {
    const std::optional<std::uint64_t> start = startOf(part);
    auto result = std::make_unique<PartScan>(RestartPoint{start.value_or(0), 0});
    if (!start || cancel_.load(std::memory_order_relaxed)) return result;
    std::ostream quiet(nullptr);
    result->outcome =
        scan(ScanStart{*start, 1, *start}, stopOf(part), quiet, result->index, &cancel_);
    result->scanned = result->outcome.end != ScanOutcome::End::Cancelled;
    return result;
}

// Takes parts in file order, no more than two a thread ahead of the join, so that the parts
// waiting for it hold little.
void SparseParts::scanParts() {
    for (;;) {
        const std::uint64_t part = nextPart_.fetch_add(1);
        if (part >= parts_ || cancel_.load()) return;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] {
                return cancel_.load() || part < joining_ + 2 * std::uint64_t{threads_};
            });
        }
        try {
            put(part, scanPart(part), nullptr);
        } catch (...) {
            const std::exception_ptr thrown = std::current_exception();
            try {
                put(part, nullptr, thrown);
            } catch (...) {
                failFrom(part, thrown);
            }
            return;
        }
    }
}

void SparseParts::put(std::uint64_t part, std::unique_ptr<PartScan> scan,
                      std::exception_ptr thrown) {
    {
        const std::lock_guard lock(mutex_);
        done_[part] = {std::move(scan), std::move(thrown)};
    }
    changed_.notify_all();
}

// For a thread that had no memory even to put its part's result: the take of that part, or
// of any later one, throws `thrown` instead.
void SparseParts::failFrom(std::uint64_t part, std::exception_ptr thrown) noexcept {
    {
        const std::lock_guard lock(mutex_);
        if (!unrecorded_ || part < unrecordedFrom_) {
            unrecorded_ = std::move(thrown);
            unrecordedFrom_ = part;
        }
    }
    changed_.notify_all();
}

std::unique_ptr<PartScan> SparseParts::take(std::uint64_t part) {
    std::unique_lock lock(mutex_);
    joining_ = part;
    changed_.notify_all();
    const auto isUnrecorded = [&] { return unrecorded_ && part >= unrecordedFrom_; };
    changed_.wait(lock, [&] { return done_.count(part) != 0 || isUnrecorded(); });
    if (done_.count(part) == 0) std::rethrow_exception(unrecorded_);
    auto [scan, thrown] = std::move(done_[part]);
    done_.erase(part);
    if (thrown) std::rethrow_exception(thrown);
    return std::move(scan);
}

bool SparseParts::run() {
    WorkerPool workers(static_cast<unsigned>(std::clamp<std::uint64_t>(threads_, 1, parts_)));
    // With no thread to be had, the caller reads the input on its own: the parts here wait
    // for the join, which a pool without threads would never reach.
    if (workers.threadCount() == 0) throw std::bad_alloc();
    // Whatever way the join ends, the workers stop early and are waited for.
    struct StopWorkers {
        SparseParts& load;
        WorkerPool& workers;
        ~StopWorkers() {
            {
                const std::lock_guard lock(load.mutex_);
                load.cancel_ = true;
            }
            load.changed_.notify_all();
            // scanParts throws nothing: what a part throws is that part's result.
            try {
                workers.wait();
            } catch (...) {
            }
        }
    } stopWorkers{*this, workers};
    for (unsigned t = 0; t < workers.threadCount(); ++t)
        workers.submit([this] { scanParts(); });
    return join();
}

ScanStart shifted(ScanStart position, std::int64_t lines) {
    position.line += lines;
    return position;
}

// Follows the parts in file order, as the full load's join does. `resume` is where the games
// taken so far end, a place where the exact reader stands between two games, with its true
// line.
bool SparseParts::join() {
    ScanStart resume;
    std::uint64_t part = 0;
    std::unique_ptr<PartScan> found = take(0);
    for (;;) {
        bool dropFirst = false;
        std::int64_t lineShift = 0;
        bool printed = false;
        const ScanOutcome* const own = found && found->scanned ? &found->outcome : nullptr;
        if (own != nullptr && resume.offset == 0 && part == 0) {
            // The first part starts where the input does: all of it holds as it is.
        } else if (own != nullptr && own->firstGameEnd &&
                   own->firstGameEnd->offset == resume.offset) {
            dropFirst = true;  // the run before has that game already
            lineShift = resume.line - own->firstGameEnd->line;
        } else {
            found = std::make_unique<PartScan>(RestartPoint{resume.offset, index_.lastEnd()});
            std::uint64_t next = part + 1;
            while (next < parts_ && !startOf(next))
                ++next;
            found->outcome = scan(resume, next < parts_ ? *startOf(next) : kNoStop, diagnostics_,
                                  found->index, nullptr);
            found->scanned = true;
            printed = true;
        }
        index_.append(found->index, dropFirst);
        const ScanOutcome outcome = found->outcome;
        found.reset();

        switch (outcome.end) {
            case ScanOutcome::End::EndOfInput:
                return true;
            case ScanOutcome::End::Stopped:
                resume = shifted(outcome.stop, lineShift);
                // The parts with no start of their own were read by the run before.
                do {
                    found = take(++part);
                } while (!found->scanned && part + 1 < parts_);
                break;
            case ScanOutcome::End::Diagnostic:
                if (printed) return false;
                // Scanned again from the game in error, this time with its true line, so
                // that the diagnostic is printed as the exact reader prints it.
                resume = shifted(outcome.stop, lineShift);
                break;
            case ScanOutcome::End::Cancelled:
                return false;  // not reached: nothing cancels a scan the join waits for
        }
    }
}

}  // namespace

std::optional<bool> indexGamesSparselyInParts(ByteSource& input, std::uint64_t size,
                                              const std::string& fileName,
                                              std::ostream& diagnostics, SparseGameIndex& index,
                                              unsigned threads, const FastPathOptions& options,
                                              std::uint64_t partSize) {
    try {
        SparseParts parts(input, size, fileName, diagnostics, index, threads, options, partSize);
        return parts.run();
    } catch (const std::bad_alloc&) {
        index.clear();
        return std::nullopt;
    }
}

}  // namespace quorvane
