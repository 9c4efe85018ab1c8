// Scans the parts of a large file on several threads and joins them as one reader would read them.
#include "load/ParallelIndexer.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>

#include "input/ArrivingInput.h"
#include "input/FramedInput.h"
#include "input/OffsetSource.h"
#include "input/RandomAccessInput.h"
#include "load/ArrivingPartStarts.h"
#include "load/ChunkGames.h"
#include "load/CutSearch.h"
#include "load/MarkedPartStarts.h"
#include "load/PartStarts.h"
#include "os/Threads.h"
#include "os/WorkerPool.h"

namespace quorvane {

namespace {

// The offset of the `[` of the first line at or after `from` that follows an empty line.
std::optional<std::uint64_t> gameStartNear(ByteSource& input, std::uint64_t from) {
    return gameStartIn(bytesToSearch(input, from), from);
}

bool isLineStart(ByteSource& input, std::uint64_t offset) {
    if (offset == 0) return true;
    char byte = 0;
    std::size_t count = 0;
    return input.readAt(offset - 1, &byte, 1, count) == ReadResult::Data && byte == '\n';
}

// Reads the byte before the start as well, so that the scan sees the real one.
std::uint64_t sourceOffsetFor(const ScanStart& start) {
    return start.offset == 0 ? 0 : start.offset - 1;
}

ScanStart shifted(ScanStart position, std::int64_t lines) {
    position.line += lines;
    return position;
}

struct PartScan {
    ChunkGames games;
    ScanOutcome outcome;
    bool scanned = false;
};

// The starts of a file's parts, all known before the load.
class KnownPartStarts final : public PartStarts {
  public:
    explicit KnownPartStarts(std::vector<std::uint64_t> starts) : starts_(std::move(starts)) {}

    std::optional<std::uint64_t> start(std::size_t part) override {
        if (part < starts_.size()) return starts_[part];
        return std::nullopt;
    }
    std::uint64_t nextStartAtLeast(std::size_t part) override {
        return start(part + 1).value_or(std::numeric_limits<std::uint64_t>::max());
    }
    std::size_t size() const { return starts_.size(); }

  private:
    std::vector<std::uint64_t> starts_;
};

// The parts' scans, handed from the threads that made them to the join, in any order.
class PartResults {
  public:
    void put(std::size_t part, std::unique_ptr<PartScan> scan, std::exception_ptr thrown) {
        {
            const std::lock_guard lock(mutex_);
            if (slots_.size() <= part) slots_.resize(part + 1);
            slots_[part] = Slot{true, std::move(scan), std::move(thrown)};
        }
        ready_.notify_all();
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
        ready_.notify_all();
    }
    // Waits for the scan of `part`; what its thread threw is thrown here.
    std::unique_ptr<PartScan> take(std::size_t part) {
        std::unique_lock lock(mutex_);
        const auto isReady = [&] { return part < slots_.size() && slots_[part].ready; };
        const auto isUnrecorded = [&] { return unrecorded_ && part >= unrecordedFrom_; };
        ready_.wait(lock, [&] { return isReady() || isUnrecorded(); });
        if (!isReady()) std::rethrow_exception(unrecorded_);
        Slot slot = std::move(slots_[part]);
        if (slot.thrown) std::rethrow_exception(slot.thrown);
        return std::move(slot.scan);
    }

  private:
    struct Slot {
        bool ready = false;
        std::unique_ptr<PartScan> scan;
        std::exception_ptr thrown;
    };
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Slot> slots_;
    std::exception_ptr unrecorded_;
    std::size_t unrecordedFrom_ = 0;
};

class ParallelLoad {
  public:
    ParallelLoad(ByteSource& input, std::uint64_t size, const std::string& fileName,
                 std::ostream& diagnostics, EcoGroups& groups, PartStarts& starts,
                 const FastPathOptions& options, std::atomic<std::uint64_t>* joinedGames = nullptr)
        : input_(input),
          size_(size),
          fileName_(fileName),
          diagnostics_(diagnostics),
          groups_(groups),
          starts_(starts),
          options_(options),
          joinedGames_(joinedGames) {}

    // On up to `threads` threads, no more than `mostParts` of them.
    bool run(unsigned threads, std::size_t mostParts);

  private:
    // After the first game that ends past the next part's start, asked for only once the
    // scan has come as far as it may lie.
    ScanStop stopFor(std::size_t part) const {
        return ScanStop{
            starts_.nextStartAtLeast(part), [this, part] {
                return starts_.start(part + 1).value_or(std::numeric_limits<std::uint64_t>::max());
            }};
    }
    ScanOutcome scan(ScanStart start, std::size_t part, std::ostream& diagnostics, GameSink& games,
                     const std::atomic<bool>* cancel) const;
    std::unique_ptr<PartScan> scanPart(std::size_t part, std::uint64_t start) const;
    void scanParts(std::atomic<std::size_t>& nextPart);
    bool join();

    ByteSource& input_;
    std::uint64_t size_;
    const std::string& fileName_;
    std::ostream& diagnostics_;
    EcoGroups& groups_;
    PartStarts& starts_;
    FastPathOptions options_;
    std::atomic<bool> cancel_{false};
    std::atomic<std::uint64_t>* joinedGames_;
    PartResults results_;
};

ScanOutcome ParallelLoad::scan(ScanStart start, std::size_t part, std::ostream& diagnostics,
                               GameSink& games, const std::atomic<bool>* cancel) const {
    OffsetSource source(input_, sourceOffsetFor(start), size_);
    FastGameScanner scanner(source, sourceOffsetFor(start), start, fileName_, diagnostics, games,
                            options_);
    return scanner.run(stopFor(part), cancel);
}

// A part's own scan counts lines from its start and prints nothing: only the join knows
// which of its findings hold and where their lines are.
std::unique_ptr<PartScan> ParallelLoad::scanPart(std::size_t part, std::uint64_t start) const {
    auto result = std::make_unique<PartScan>();
    if (cancel_.load(std::memory_order_relaxed) || !isLineStart(input_, start)) return result;
    std::ostream quiet(nullptr);
    result->outcome = scan(ScanStart{start, 1, start}, part, quiet, result->games, &cancel_);
    result->scanned = result->outcome.end != ScanOutcome::End::Cancelled;
    return result;
}

// Takes parts in file order until there are no more, or until one throws: the join stops at
// that part, so the later ones are not needed (and the parts' starts may never end once
// reads throw).
void ParallelLoad::scanParts(std::atomic<std::size_t>& nextPart) {
    for (;;) {
        const std::size_t part = nextPart.fetch_add(1);
        try {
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

bool ParallelLoad::run(unsigned threads, std::size_t mostParts) {
    std::atomic<std::size_t> nextPart{0};
    WorkerPool workers(static_cast<unsigned>(std::clamp<std::size_t>(threads, 1, mostParts)));
    // Whatever way the join ends, the workers stop early (those waiting for an arriving
    // input's bytes too) and are waited for.
    struct StopWorkers {
        std::atomic<bool>& cancel;
        ArrivingInput* input;
        WorkerPool& workers;
        ~StopWorkers() {
            cancel = true;
            if (input != nullptr) input->interruptWaits(true);
            // scanParts throws nothing: what a part throws is that part's result.
            try {
                workers.wait();
            } catch (...) {
            }
            if (input != nullptr) input->interruptWaits(false);
        }
    } stopWorkers{cancel_, input_.arriving(), workers};
    // With no thread to be had, this one scans every part before joining them.
    for (unsigned t = 0; t < std::max(workers.threadCount(), 1U); ++t)
        workers.submit([&] { scanParts(nextPart); });
    return join();
}

// Follows the parts in file order. `resume` is where the games taken so far end, a place
// where the exact reader stands between two games, with its true line.
bool ParallelLoad::join() {
    ScanStart resume;
    std::uint64_t previousEnd = 0;
    std::size_t part = 0;
    std::unique_ptr<PartScan> found = results_.take(0);
    for (;;) {
        std::size_t firstGame = 0;
        std::int64_t lineShift = 0;
        bool printed = false;
        const ScanOutcome* const own = found && found->scanned ? &found->outcome : nullptr;
        if (own != nullptr && resume.offset == 0 && part == 0) {
            // The first part starts where the input does: all of it holds as it is.
        } else if (own != nullptr && own->firstGameEnd &&
                   own->firstGameEnd->offset == resume.offset) {
            firstGame = 1;  // the run before has that game already
            lineShift = resume.line - own->firstGameEnd->line;
        } else {
            found = std::make_unique<PartScan>();
            found->outcome = scan(resume, part, diagnostics_, found->games, nullptr);
            found->scanned = true;
            printed = true;
        }
        if (joinedGames_ != nullptr) joinedGames_->fetch_add(found->games.size() - firstGame);
        previousEnd = found->games.appendTo(groups_, firstGame, previousEnd);
        const ScanOutcome outcome = found->outcome;
        found.reset();

        switch (outcome.end) {
            case ScanOutcome::End::EndOfInput:
                return true;
            case ScanOutcome::End::Stopped:
                resume = shifted(outcome.stop, lineShift);
                found = results_.take(++part);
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

// Near each 1/parts mark: the mark itself, or in a file of independent frames the start of the
// frame nearest to it, so that a cut falls just after a frame's start, where the part before
// it needs only the first bytes of that frame (the source keeps them around).
std::vector<std::uint64_t> placeMarks(const std::vector<std::uint64_t>& frameStarts,
                                      std::uint64_t size, unsigned parts) {
    std::vector<std::uint64_t> marks;
    for (unsigned k = 1; k < parts; ++k) {
        const std::uint64_t mark = size / parts * k;
        if (frameStarts.empty()) {
            marks.push_back(mark);
            continue;
        }
        const auto after = std::lower_bound(frameStarts.begin(), frameStarts.end(), mark);
        std::uint64_t nearest = after == frameStarts.end() ? frameStarts.back() : *after;
        if (after != frameStarts.begin() && mark - *(after - 1) < nearest - mark) {
            nearest = *(after - 1);
        }
        marks.push_back(nearest);
    }
    return marks;
}

}  // namespace

unsigned loadThreadCount() {
    return threadsFor(kMaximumLoadThreads);
}

// The marks are looked at on threads of their own: where reading at an offset means decoding
// the frame that holds it, one after the other they would hold up the start of every part.
std::vector<std::uint64_t> chooseCuts(ByteSource& input, std::uint64_t size, unsigned parts) {
    const FramedInput* frames = input.framed();
    const std::vector<std::uint64_t> markAt =
        placeMarks(frames != nullptr ? frames->independentStarts() : std::vector<std::uint64_t>{},
                   size, parts);
    const std::size_t marks = markAt.size();
    std::vector<std::optional<std::uint64_t>> found(marks);
    // What a look throws (out of memory) is thrown by wait, once every look is done: that of
    // the first mark whose look threw.
    WorkerPool lookers(readsAtInParallel(input) ? static_cast<unsigned>(marks) : 0);
    for (std::size_t k = 0; k < marks; ++k)
        lookers.submit([&, k] { found[k] = gameStartNear(input, markAt[k]); });
    lookers.wait();
    std::vector<std::uint64_t> cuts;
    for (const std::optional<std::uint64_t>& cut : found) {
        if (cut && *cut < size && (cuts.empty() || *cut > cuts.back())) cuts.push_back(*cut);
    }
    return cuts;
}

bool indexGamesInParallel(ByteSource& input, std::uint64_t size, const std::string& fileName,
                          std::ostream& diagnostics, EcoGroups& groups,
                          std::span<const std::uint64_t> cuts, unsigned threads,
                          const FastPathOptions& options) {
    std::vector<std::uint64_t> starts{0};
    for (const std::uint64_t cut : cuts) {
        if (cut > 0 && cut < size) starts.push_back(cut);
    }
    std::sort(starts.begin(), starts.end());
    starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
    // The parts before and after each cut both read across it.
    FramedInput* frames = input.framed();
    if (frames != nullptr) frames->keepAround({starts.begin() + 1, starts.end()});
    struct LetGo {
        FramedInput* frames;
        ~LetGo() {
            if (frames != nullptr) frames->keepAround({});
        }
    } letGo{frames};
    KnownPartStarts known(std::move(starts));
    ParallelLoad load(input, size, fileName, diagnostics, groups, known, options);
    return load.run(threads, known.size());
}

bool indexGamesInFrameParts(ByteSource& input, FramedInput& frames, std::uint64_t size,
                            const std::string& fileName, std::ostream& diagnostics,
                            EcoGroups& groups, unsigned threads, const FastPathOptions& options) {
    const std::vector<std::uint64_t> frameStarts = frames.independentStarts();
    const auto parts = static_cast<unsigned>(std::clamp<std::size_t>(
        frameStarts.size(), 1, std::size_t{threads} * kFramePartsPerThread));
    std::vector<std::uint64_t> marks;
    for (const std::uint64_t mark : placeMarks(frameStarts, size, parts)) {
        if (mark > 0 && mark < size && (marks.empty() || mark > marks.back()))
            marks.push_back(mark);
    }
    // The part before each mark reads the first bytes of the frame there, after the part that
    // starts there has decoded it.
    frames.keepAround(marks);
    struct LetGo {
        FramedInput& frames;
        ~LetGo() { frames.keepAround({}); }
    } letGo{frames};
    const std::size_t partCount = marks.size() + 1;
    MarkedPartStarts starts(input, std::move(marks), size);
    FastPathOptions partOptions = options;
    partOptions.windowSize = std::min(options.windowSize, kFramePartWindow);
    ParallelLoad load(input, size, fileName, diagnostics, groups, starts, partOptions);
    return load.run(threads, partCount);
}

bool indexGamesAsTheyArrive(ByteSource& input, const std::string& fileName,
                            std::ostream& diagnostics, EcoGroups& groups, unsigned threads,
                            const FastPathOptions& options, std::uint64_t partSize,
                            std::atomic<std::uint64_t>* joinedGames) {
    ArrivingPartStarts starts(input, partSize);
    // Its size is known only at its end, where its reads end.
    ParallelLoad load(input, 0, fileName, diagnostics, groups, starts, options, joinedGames);
    return load.run(threads, threads);
}

}  // namespace quorvane
