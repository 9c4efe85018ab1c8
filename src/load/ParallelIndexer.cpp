// Scans the parts of a large file on several threads and joins them as one reader would read them.
#include "load/ParallelIndexer.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <future>
#include <limits>
#include <memory>
#include <thread>

#include "input/OffsetSource.h"
#include "load/ChunkGames.h"
#include "os/Threads.h"

namespace quorvane {

namespace {

// How far past each mark a cut is looked for.
constexpr std::size_t kCutSearchSize = std::size_t{64} << 10;

// The offset of the `[` of the first line at or after `from` that follows an empty line.
std::optional<std::uint64_t> gameStartNear(ByteSource& input, std::uint64_t from) {
    std::vector<char> bytes(kCutSearchSize);
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        std::size_t count = 0;
        if (input.readAt(from + filled, bytes.data() + filled, bytes.size() - filled, count) !=
            ReadResult::Data) {
            break;
        }
        filled += count;
    }
    for (std::size_t i = 0; i + 2 < filled; ++i) {
        if (bytes[i] != '\n') continue;
        std::size_t next = i + 1;
        if (bytes[next] == '\r') ++next;
        if (next + 1 < filled && bytes[next] == '\n' && bytes[next + 1] == '[') {
            return from + next + 1;
        }
    }
    return std::nullopt;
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

class ParallelLoad {
  public:
    ParallelLoad(ByteSource& input, std::uint64_t size, const std::string& fileName,
                 std::ostream& diagnostics, EcoGroups& groups, std::vector<std::uint64_t> starts,
                 const FastPathOptions& options)
        : input_(input),
          size_(size),
          fileName_(fileName),
          diagnostics_(diagnostics),
          groups_(groups),
          starts_(std::move(starts)),
          options_(options) {}

    bool run(unsigned threads);

  private:
    std::uint64_t stopAfter(std::size_t part) const {
        return part + 1 < starts_.size() ? starts_[part + 1]
                                         : std::numeric_limits<std::uint64_t>::max();
    }
    ScanOutcome scan(ScanStart start, std::size_t part, std::ostream& diagnostics, GameSink& games,
                     const std::atomic<bool>* cancel) const;
    std::unique_ptr<PartScan> scanPart(std::size_t part) const;
    bool join(std::vector<std::future<std::unique_ptr<PartScan>>>& parts);

    ByteSource& input_;
    std::uint64_t size_;
    const std::string& fileName_;
    std::ostream& diagnostics_;
    EcoGroups& groups_;
    std::vector<std::uint64_t> starts_;
    FastPathOptions options_;
    std::atomic<bool> cancel_{false};
};

ScanOutcome ParallelLoad::scan(ScanStart start, std::size_t part, std::ostream& diagnostics,
                               GameSink& games, const std::atomic<bool>* cancel) const {
    OffsetSource source(input_, sourceOffsetFor(start), size_);
    FastGameScanner scanner(source, sourceOffsetFor(start), start, fileName_, diagnostics, games,
                            options_);
    return scanner.run(stopAfter(part), cancel);
}

// A part's own scan counts lines from its start and prints nothing: only the join knows
// which of its findings hold and where their lines are.
std::unique_ptr<PartScan> ParallelLoad::scanPart(std::size_t part) const {
    auto result = std::make_unique<PartScan>();
    const std::uint64_t start = starts_[part];
    if (cancel_.load(std::memory_order_relaxed) || !isLineStart(input_, start)) return result;
    std::ostream quiet(nullptr);
    result->outcome = scan(ScanStart{start, 1, start}, part, quiet, result->games, &cancel_);
    result->scanned = result->outcome.end != ScanOutcome::End::Cancelled;
    return result;
}

bool ParallelLoad::run(unsigned threads) {
    std::vector<std::promise<std::unique_ptr<PartScan>>> promises(starts_.size());
    std::vector<std::future<std::unique_ptr<PartScan>>> parts;
    for (auto& promise : promises)
        parts.push_back(promise.get_future());

    std::atomic<std::size_t> nextPart{0};
    const auto work = [&] {
        for (std::size_t part; (part = nextPart.fetch_add(1)) < promises.size();) {
            try {
                promises[part].set_value(scanPart(part));
            } catch (...) {
                promises[part].set_exception(std::current_exception());
            }
        }
    };
    std::vector<std::thread> workers;
    // Whatever way the join ends, the workers stop early and are waited for.
    struct StopWorkers {
        std::atomic<bool>& cancel;
        std::vector<std::thread>& workers;
        ~StopWorkers() {
            cancel = true;
            for (std::thread& worker : workers)
                worker.join();
        }
    } stopWorkers{cancel_, workers};
    const auto count = std::clamp<std::size_t>(threads, 1, starts_.size());
    for (std::size_t t = 0; t < count; ++t) {
        std::optional<std::thread> worker = startThread(work);
        if (!worker) break;
        workers.push_back(std::move(*worker));
    }
    // With no thread to be had, this one scans every part before joining them.
    if (workers.empty()) work();
    return join(parts);
}

// Follows the parts in file order. `resume` is where the games taken so far end, a place
// where the exact reader stands between two games, with its true line.
bool ParallelLoad::join(std::vector<std::future<std::unique_ptr<PartScan>>>& parts) {
    ScanStart resume;
    std::uint64_t previousEnd = 0;
    std::size_t part = 0;
    std::unique_ptr<PartScan> found = parts[0].get();
    for (;;) {
        std::size_t firstGame = 0;
        std::int64_t lineShift = 0;
        bool printed = false;
        const ScanOutcome* const own = found && found->scanned ? &found->outcome : nullptr;
        if (own != nullptr && resume.offset == 0 && starts_[part] == 0) {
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
        previousEnd = found->games.appendTo(groups_, firstGame, previousEnd);
        const ScanOutcome outcome = found->outcome;
        found.reset();

        switch (outcome.end) {
            case ScanOutcome::End::EndOfInput:
                return true;
            case ScanOutcome::End::Stopped:
                resume = shifted(outcome.stop, lineShift);
                found = parts[++part].get();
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
std::vector<std::uint64_t> placeMarks(ByteSource& input, std::uint64_t size, unsigned parts) {
    const std::vector<std::uint64_t> frameStarts = input.independentStarts();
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
    const std::vector<std::uint64_t> markAt = placeMarks(input, size, parts);
    const std::size_t marks = markAt.size();
    std::vector<std::optional<std::uint64_t>> found(marks);
    // What a look throws (out of memory) is thrown here, once every thread is back.
    std::vector<std::exception_ptr> thrown(marks);
    const auto look = [&](std::size_t k) {
        try {
            found[k] = gameStartNear(input, markAt[k]);
        } catch (...) {
            thrown[k] = std::current_exception();
        }
    };
    std::vector<std::thread> lookers;
    std::vector<bool> looked(marks, false);
    for (std::size_t k = 0; k < marks && input.readsAtInParallel(); ++k) {
        std::optional<std::thread> looker = startThread([&look, k] { look(k); });
        if (!looker) break;
        lookers.push_back(std::move(*looker));
        looked[k] = true;
    }
    for (std::size_t k = 0; k < marks; ++k) {
        if (!looked[k]) look(k);
    }
    for (std::thread& looker : lookers)
        looker.join();
    for (const std::exception_ptr& failure : thrown) {
        if (failure) std::rethrow_exception(failure);
    }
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
    input.keepAround({starts.begin() + 1, starts.end()});
    struct LetGo {
        ByteSource& input;
        ~LetGo() { input.keepAround({}); }
    } letGo{input};
    ParallelLoad load(input, size, fileName, diagnostics, groups, std::move(starts), options);
    return load.run(threads);
}

}  // namespace quorvane
