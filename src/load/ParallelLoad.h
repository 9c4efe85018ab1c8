// ParallelLoad: an input's parts scanned on several threads and joined in file order.
#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <iostream>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>

#include "input/ArrivingInput.h"
#include "input/ByteSource.h"
#include "load/LoadEnd.h"
#include "load/PartStarts.h"
#include "os/WorkerPool.h"
#include "pgn/GameSink.h"
#include "pgn/fast/FastGameScanner.h"

namespace quorvane {

// Whether `offset` starts a line of `input`: a part that starts elsewhere is not scanned.
bool isLineStart(ByteSource& input, std::uint64_t offset);

// The fast path over `input`, of `size` bytes (0: as many as it has), from `start`, which it
// reads with positional reads from the byte before (so that the scan sees the real one).
ScanOutcome scanFrom(ByteSource& input, std::uint64_t size, ScanStart start, ScanStop stop,
                     const std::string& fileName, std::ostream& diagnostics, GameSink& games,
                     const FastPathOptions& options, const std::atomic<bool>* cancel);

// The scan of one part: the games it accepted, kept as the load keeps them, and its end.
template <typename Part>
struct PartScan {
    Part games;
    ScanOutcome outcome;
    bool scanned = false;
};

// The parts' scans, handed from the threads that made them to the join, in any order.
template <typename Scan>
class PartResults {
  public:
    void put(std::size_t part, std::unique_ptr<Scan> scan, std::exception_ptr thrown) {
        {
            const std::lock_guard lock(mutex_);
            if (slots_.size() <= part - firstKept_) slots_.resize(part - firstKept_ + 1);
            slots_[part - firstKept_] = Slot{true, std::move(scan), std::move(thrown)};
        }
        changed_.notify_all();
    }
    // For a thread that had no memory even to put its part's result: the take of that part,
    // or of any later one, throws `thrown` instead, so that the join reports it, rather than
    // the exception leaving the thread and ending the program.
    void failFrom(std::size_t part, std::exception_ptr thrown) noexcept {
        {
            const std::lock_guard lock(mutex_);
            if (!unrecorded_ || part < unrecordedFrom_) {
                unrecorded_ = std::move(thrown);
                unrecordedFrom_ = part;
            }
        }
        changed_.notify_all();
    }
    // Waits for the scan of `part`, which the join needs next, the parts before it taken
    // already; what its thread threw is thrown here.
    std::unique_ptr<Scan> take(std::size_t part) {
        std::unique_lock lock(mutex_);
        joining_ = part;
        changed_.notify_all();
        const auto isReady = [&] {
            return part - firstKept_ < slots_.size() && slots_[part - firstKept_].ready;
        };
        const auto isUnrecorded = [&] { return unrecorded_ && part >= unrecordedFrom_; };
        changed_.wait(lock, [&] { return isReady() || isUnrecorded(); });
        if (!isReady()) std::rethrow_exception(unrecorded_);
        Slot slot = std::move(slots_[part - firstKept_]);
        // The slots of the parts taken go, so that they do not grow with the input.
        for (; firstKept_ <= part; ++firstKept_)
            slots_.pop_front();
        if (slot.thrown) std::rethrow_exception(slot.thrown);
        return std::move(slot.scan);
    }
    // Waits until `part` is fewer than `ahead` parts past the one the join needs, or the
    // waits end; false then.
    bool waitForRoom(std::size_t part, std::size_t ahead) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return ended_ || part < joining_ + ahead; });
        return !ended_;
    }
    void endWaits() {
        {
            const std::lock_guard lock(mutex_);
            ended_ = true;
        }
        changed_.notify_all();
    }

  private:
    struct Slot {
        bool ready = false;
        std::unique_ptr<Scan> scan;
        std::exception_ptr thrown;
    };
    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t firstKept_ = 0;  // the part of the first slot
    std::deque<Slot> slots_;
    std::size_t joining_ = 0;  // the part the join waits for
    bool ended_ = false;
    std::exception_ptr unrecorded_;
    std::size_t unrecordedFrom_ = 0;
};

// Loads an input in parts that start at `starts`, each scanned on a thread of its own as if a
// game began there, past its end up to the first game that ends beyond the next part's start,
// and gives exactly what one reader would: the same games in the same order, the same
// diagnostic (only the first in file order is printed, with its true line) and end.
//
// In file order, a part is taken as it was scanned when the run of the part before it ends
// exactly where the part's own first game ended (from there on both read the same);
// otherwise it is scanned again from where that run ended.
//
// `Keeping` says what is kept of the games: its `Part` holds a part's games as a GameSink,
// `newPart(start, byTheJoin)` gives one for the games a scan from `start` accepts (the join's
// own scan from where the games taken so far end, when `byTheJoin`), and `take(part,
// dropFirst)` adds a part's games, in file order, on the join's thread, leaving out the first
// when the games before already hold it.
template <typename Keeping>
class ParallelLoad {
  public:
    using Part = typename Keeping::Part;

    // `size`: the input's size, 0 where it is known only at its end. `ahead`, when not 0:
    // the most parts a thread scans ahead of the join, so that those waiting for it hold
    // little.
    ParallelLoad(ByteSource& input, std::uint64_t size, const std::string& fileName,
                 std::ostream& diagnostics, Keeping& keeping, PartStarts& starts,
                 const FastPathOptions& options, std::size_t ahead = 0)
        : input_(input),
          size_(size),
          fileName_(fileName),
          diagnostics_(diagnostics),
          keeping_(keeping),
          starts_(starts),
          options_(options),
          ahead_(ahead) {}

    // On up to `threads` threads, no more than `mostParts` of them. A load that keeps few
    // parts ahead (`ahead`) throws std::bad_alloc when no thread can be had, so that the
    // caller reads the input on its own: a pool without threads would scan every part before
    // the join takes one.
    LoadEnd run(unsigned threads, std::size_t mostParts) {
        std::atomic<std::size_t> nextPart{0};
        WorkerPool workers(static_cast<unsigned>(std::clamp<std::size_t>(threads, 1, mostParts)));
        if (ahead_ != 0 && workers.threadCount() == 0) throw std::bad_alloc();
        // Whatever way the join ends, the workers stop early (those waiting for an arriving
        // input's bytes or for the join too) and are waited for.
        struct StopWorkers {
            ParallelLoad& load;
            WorkerPool& workers;
            ~StopWorkers() {
                load.cancel_ = true;
                load.results_.endWaits();
                ArrivingInput* const arriving = load.input_.arriving();
                if (arriving != nullptr) arriving->interruptWaits(true);
                // scanParts throws nothing: what a part throws is that part's result.
                try {
                    workers.wait();
                } catch (...) {
                }
                if (arriving != nullptr) arriving->interruptWaits(false);
            }
        } stopWorkers{*this, workers};
        // With no thread to be had, this one scans every part before joining them.
        for (unsigned t = 0; t < std::max(workers.threadCount(), 1U); ++t)
            workers.submit([&] { scanParts(nextPart, workers.threadCount()); });
        return join();
    }

  private:
    using Scan = PartScan<Part>;

    // After the first game that ends past the next part's start, asked for only once the
    // scan has come as far as it may lie.
    ScanStop stopFor(std::size_t part) const {
        return ScanStop{
            starts_.nextStartAtLeast(part), [this, part] {
                return starts_.start(part + 1).value_or(std::numeric_limits<std::uint64_t>::max());
            }};
    }

    ScanOutcome scan(ScanStart start, std::size_t part, std::ostream& diagnostics, Part& games,
                     const std::atomic<bool>* cancel) const {
        return scanFrom(input_, size_, start, stopFor(part), fileName_, diagnostics, games,
                        options_, cancel);
    }

    // A part's own scan counts lines from its start and prints nothing: only the join knows
    // which of its findings hold and where their lines are.
    std::unique_ptr<Scan> scanPart(std::size_t part, std::uint64_t start) const {
        std::unique_ptr<Scan> result(new Scan{keeping_.newPart(start, false), {}, false});
        if (cancel_.load(std::memory_order_relaxed) || !isLineStart(input_, start)) return result;
        std::ostream quiet(nullptr);
        result->outcome = scan(ScanStart{start, 1, start}, part, quiet, result->games, &cancel_);
        result->scanned = result->outcome.end != ScanOutcome::End::Cancelled;
        return result;
    }

    // Takes parts in file order until there are no more, or until one throws: the join stops
    // at that part, so the later ones are not needed (and the parts' starts may never end
    // once reads throw).
    void scanParts(std::atomic<std::size_t>& nextPart, unsigned threads) {
        for (;;) {
            const std::size_t part = nextPart.fetch_add(1);
            try {
                if (ahead_ != 0 && !results_.waitForRoom(part, ahead_ * threads)) return;
                const std::optional<std::uint64_t> start = starts_.start(part);
                if (!start) return;
                results_.put(part, scanPart(part, *start), nullptr);
            } catch (...) {
                const std::exception_ptr thrown = std::current_exception();
                try {
                    results_.put(part, nullptr, thrown);
                } catch (...) {
                    results_.failFrom(part, thrown);
                }
                return;
            }
        }
    }

    static ScanStart shifted(ScanStart position, std::int64_t lines) {
        position.line += lines;
        return position;
    }

    // Follows the parts in file order. `resume` is where the games taken so far end, a place
    // where the exact reader stands between two games, with its true line.
    LoadEnd join() {
        ScanStart resume;
        std::size_t part = 0;
        std::unique_ptr<Scan> found = results_.take(0);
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
                found.reset(new Scan{keeping_.newPart(resume.offset, true), {}, true});
                found->outcome = scan(resume, part, diagnostics_, found->games, nullptr);
                printed = true;
            }
            keeping_.take(found->games, dropFirst);
            const ScanOutcome outcome = found->outcome;
            found.reset();

            switch (outcome.end) {
                case ScanOutcome::End::EndOfInput:
                    return {};
                case ScanOutcome::End::Stopped:
                    resume = shifted(outcome.stop, lineShift);
                    found = results_.take(++part);
                    starts_.forgetBefore(part);
                    break;
                case ScanOutcome::End::Diagnostic:
                    if (printed) return loadEndOf(outcome);
                    // Scanned again from the game in error, this time with its true line, so
                    // that the diagnostic is printed as the exact reader prints it.
                    resume = shifted(outcome.stop, lineShift);
                    break;
                case ScanOutcome::End::Cancelled:
                    // Not reached: nothing cancels a scan the join waits for.
                    return loadEndOf(outcome);
            }
        }
    }

    ByteSource& input_;
    std::uint64_t size_;
    const std::string& fileName_;
    std::ostream& diagnostics_;
    Keeping& keeping_;
    PartStarts& starts_;
    FastPathOptions options_;
    std::size_t ahead_;
    std::atomic<bool> cancel_{false};
    PartResults<Scan> results_;
};

}  // namespace quorvane
