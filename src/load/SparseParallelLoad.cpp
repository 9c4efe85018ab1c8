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
#include <thread>
#include <vector>

#include "input/OffsetSource.h"
#include "load/CutSearch.h"
#include "os/Threads.h"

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
            put(part, nullptr, std::current_exception());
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

std::unique_ptr<PartScan> SparseParts::take(std::uint64_t part) {
    std::unique_lock lock(mutex_);
    joining_ = part;
    changed_.notify_all();
    changed_.wait(lock, [&] { return done_.count(part) != 0; });
    auto [scan, thrown] = std::move(done_[part]);
    done_.erase(part);
    if (thrown) std::rethrow_exception(thrown);
    return std::move(scan);
}

bool SparseParts::run() {
    std::vector<std::thread> workers;
    struct StopWorkers {
        SparseParts& load;
        std::vector<std::thread>& workers;
        ~StopWorkers() {
            {
                const std::lock_guard lock(load.mutex_);
                load.cancel_ = true;
            }
            load.changed_.notify_all();
            for (std::thread& worker : workers)
                worker.join();
        }
    } stopWorkers{*this, workers};
    const auto count = std::clamp<std::uint64_t>(threads_, 1, parts_);
    for (std::uint64_t t = 0; t < count; ++t) {
        std::optional<std::thread> worker = startThread([this] { scanParts(); });
        if (!worker) break;
        workers.push_back(std::move(*worker));
    }
    // With no thread to be had, the caller reads the input on its own.
    if (workers.empty()) throw std::bad_alloc();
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
