// Scans the parts of a large file on several threads and joins them as one reader would read them.
#include "load/ParallelIndexer.h"

#include <algorithm>
#include <atomic>
#include <limits>

#include "input/FramedInput.h"
#include "input/RandomAccessInput.h"
#include "load/ArrivingPartStarts.h"
#include "load/ChunkGames.h"
#include "load/CutSearch.h"
#include "load/MarkedPartStarts.h"
#include "load/ParallelLoad.h"
#include "load/PartStarts.h"
#include "os/Threads.h"
#include "os/WorkerPool.h"

namespace quorvane {

namespace {

// The offset of the `[` of the first line at or after `from` that follows an empty line.
std::optional<std::uint64_t> gameStartNear(ByteSource& input, std::uint64_t from) {
    return gameStartIn(bytesToSearch(input, from), from);
}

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

// The full load keeps every game's range: a part's games as 8 bytes each, each game's range
// beginning where the game before it ended, which for a part's first game only the join knows.
class RangeKeeping {
  public:
    using Part = ChunkGames;

    RangeKeeping(EcoGroups& groups, std::atomic<std::uint64_t>* joinedGames)
        : groups_(groups), joinedGames_(joinedGames) {}

    ChunkGames newPart(std::uint64_t /*start*/, bool /*byTheJoin*/) const { return {}; }
    void take(ChunkGames& part, bool dropFirst) {
        const std::size_t first = dropFirst ? 1 : 0;
        if (joinedGames_ != nullptr) joinedGames_->fetch_add(part.size() - first);
        previousEnd_ = part.appendTo(groups_, first, previousEnd_);
    }

  private:
    EcoGroups& groups_;
    std::atomic<std::uint64_t>* joinedGames_;
    std::uint64_t previousEnd_ = 0;
};

LoadEnd loadInParts(ByteSource& input, std::uint64_t size, const std::string& fileName,
                    std::ostream& diagnostics, EcoGroups& groups, PartStarts& starts,
                    const FastPathOptions& options, unsigned threads, std::size_t mostParts,
                    std::atomic<std::uint64_t>* joinedGames = nullptr) {
    RangeKeeping keeping(groups, joinedGames);
    ParallelLoad<RangeKeeping> load(input, size, fileName, diagnostics, keeping, starts, options);
    return load.run(threads, mostParts);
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

LoadEnd indexGamesInParallel(ByteSource& input, std::uint64_t size, const std::string& fileName,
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
    return loadInParts(input, size, fileName, diagnostics, groups, known, options, threads,
                       known.size());
}

LoadEnd indexGamesInFrameParts(ByteSource& input, FramedInput& frames, std::uint64_t size,
                               const std::string& fileName, std::ostream& diagnostics,
                               EcoGroups& groups, unsigned threads,
                               const FastPathOptions& options) {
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
    return loadInParts(input, size, fileName, diagnostics, groups, starts, partOptions, threads,
                       partCount);
}

LoadEnd indexGamesAsTheyArrive(ByteSource& input, const std::string& fileName,
                               std::ostream& diagnostics, EcoGroups& groups, unsigned threads,
                               const FastPathOptions& options, std::uint64_t partSize,
                               std::atomic<std::uint64_t>* joinedGames) {
    ArrivingPartStarts starts(input, partSize);
    // Its size is known only at its end, where its reads end.
    return loadInParts(input, 0, fileName, diagnostics, groups, starts, options, threads, threads,
                       joinedGames);
}

}  // namespace quorvane
