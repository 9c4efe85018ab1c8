// Counts the games of an input, and finds chosen games again by their rank in their group.
#include "load/SparseLoad.h"

#include <atomic>
#include <optional>

#include "input/ArrivingInput.h"
#include "input/FramedInput.h"
#include "input/OffsetSource.h"
#include "input/RandomAccessInput.h"
#include "load/GameIndexer.h"
#include "load/ParallelIndexer.h"
#include "load/SparseParallelLoad.h"
#include "pgn/fast/FastGameScanner.h"

namespace quorvane {

namespace {

using GroupRanks = std::array<std::vector<std::uint64_t>, kEcoGroupCount>;
using GroupSpans = std::array<std::vector<GameSpan>, kEcoGroupCount>;

// The ranks one scan looks for in a group: ranks [next, end) of the group's list, the scan
// meeting the group's games from rank `counted` on.
struct Sought {
    std::size_t next = 0;
    std::size_t end = 0;
    std::uint64_t counted = 0;
    bool tracked = false;
};

// Takes the ranges of the sought games as a scan accepts them, each beginning where the game
// before it ended as the load's ranges do, and stops the scan once the last one's line ended.
class RankedGameSink final : public GameSink {
  public:
    RankedGameSink(const GroupRanks& ranks, GroupSpans& spans, std::uint64_t previousEnd,
                   std::array<Sought, kEcoGroupCount> sought)
        : ranks_(ranks), spans_(spans), sought_(sought), previousEnd_(previousEnd) {}

    void gameAccepted(std::size_t ecoGroup, std::uint64_t /*markerEnd*/) override {
        Sought& s = sought_[ecoGroup];
        if (s.tracked && s.next < s.end && ranks_[ecoGroup][s.next] == s.counted) {
            // A game accepted while another waits for its line end begins at that end too.
            waiting_.push_back(Waiting{ecoGroup, s.next, lineEndPending_});
            ++s.next;
        }
        ++s.counted;
        lineEndPending_ = true;
    }

    void linesEnded(std::uint64_t lineEnd) override {
        for (const Waiting& w : waiting_)
            spans_[w.group][w.index] =
                GameSpan{w.beginsAtLineEnd ? lineEnd : previousEnd_, lineEnd};
        waiting_.clear();
        previousEnd_ = lineEnd;
        lineEndPending_ = false;
        if (allFound()) done_ = true;
    }

    const std::atomic<bool>& done() const { return done_; }

  private:
    struct Waiting {
        std::size_t group;
        std::size_t index;
        bool beginsAtLineEnd;
    };
    bool allFound() const {
        for (const Sought& s : sought_) {
            if (s.tracked && s.next < s.end) return false;
        }
        return true;
    }

    const GroupRanks& ranks_;
    GroupSpans& spans_;
    std::array<Sought, kEcoGroupCount> sought_;
    std::uint64_t previousEnd_;
    bool lineEndPending_ = false;
    std::vector<Waiting> waiting_;
    std::atomic<bool> done_{false};
};

// A scan from `point` that prints nothing: the load has reported whatever the input holds,
// and a scan that meets a diagnostic now reads an input that has changed, which the copy
// reports.
void scanFrom(ByteSource& input, RestartPoint point, RankedGameSink& sink) {
    const std::uint64_t sourceOffset = point.markerEnd == 0 ? 0 : point.markerEnd - 1;
    OffsetSource source(input, sourceOffset);
    std::ostream quiet(nullptr);
    FastGameScanner scanner(source, sourceOffset, ScanStart{point.markerEnd, 1, point.markerEnd},
                            std::string(), quiet, sink,
                            FastPathOptions{bestSimdLevel(), kRankedScanWindow});
    if (sink.done()) return;
    scanner.run(std::numeric_limits<std::uint64_t>::max(), &sink.done());
}

// One scan for each run of a group's ranks in which no rank has a restart point past the
// rank before it: going on costs no more than starting again.
void findByJumps(ByteSource& input, const SparseGameIndex& index, const GroupRanks& ranks,
                 GroupSpans& spans) {
    for (std::size_t g = 0; g < kEcoGroupCount; ++g) {
        const std::vector<std::uint64_t>& wanted = ranks[g];
        for (std::size_t first = 0; first < wanted.size();) {
            std::size_t end = first + 1;
            while (end < wanted.size() && index.restartFor(g, wanted[end]).rank <= wanted[end - 1])
                ++end;
            const RankedPoint start = index.restartFor(g, wanted[first]);
            std::array<Sought, kEcoGroupCount> sought{};
            sought[g] = Sought{first, end, start.rank, true};
            RankedGameSink sink(ranks, spans, start.point.previousEnd, sought);
            scanFrom(input, start.point, sink);
            first = end;
        }
    }
}

void findInOneScan(ByteSource& input, const GroupRanks& ranks, GroupSpans& spans) {
    std::array<Sought, kEcoGroupCount> sought{};
    for (std::size_t g = 0; g < kEcoGroupCount; ++g)
        sought[g] = Sought{0, ranks[g].size(), 0, true};
    RankedGameSink sink(ranks, spans, 0, sought);
    scanFrom(input, RestartPoint{}, sink);
}

// A plain regular file large enough to be worth parts: one whose bytes are its text, read at
// any offset by several threads at once. Its size as it was opened: a change while it is
// read is found at the end.
std::optional<std::uint64_t> plainFileSize(ByteSource& input) {
    const FramedInput* frames = input.framed();
    if (!readsAtInParallel(input) || !readsAgainCheaply(input) ||
        (frames != nullptr && (!frames->independentStarts().empty() || frames->sizeIsGuessed())) ||
        input.arriving() != nullptr) {
        return std::nullopt;
    }
    const std::optional<FileIdentity> identity = input.openedIdentity();
    if (!identity || !identity->isRegularFile || identity->size < kParallelLoadMinimumSize) {
        return std::nullopt;
    }
    return identity->size;
}

}  // namespace

bool loadsSparselyInParallel(ByteSource& input) {
    return (input.arriving() != nullptr || plainFileSize(input).has_value()) &&
           loadThreadCount() > 1;
}

LoadEnd indexGamesSparsely(ByteSource& input, const std::string& fileName,
                           std::ostream& diagnostics, SparseGameIndex& index, std::size_t chunkSize,
                           std::atomic<std::uint64_t>* joinedGames) {
    const FastPathOptions options{bestSimdLevel(), chunkSize};
    const unsigned threads = loadThreadCount();
    std::optional<LoadEnd> loaded;
    ArrivingInput* arriving = input.arriving();
    if (threads > 1 && arriving != nullptr && arriving->startTakingIn()) {
        loaded = indexGamesSparselyAsTheyArrive(input, fileName, diagnostics, index, threads,
                                                options, kArrivingPartSize, joinedGames);
    } else if (const std::optional<std::uint64_t> size = plainFileSize(input);
               size && threads > 1) {
        loaded =
            indexGamesSparselyInParts(input, *size, fileName, diagnostics, index, threads, options);
    }
    if (loaded) return *loaded;
    if (joinedGames != nullptr) *joinedGames = kGamesNotCounted;
    FastGameScanner scanner(input, 0, ScanStart{}, fileName, diagnostics, index, options);
    return loadEndOf(scanner.run());
}

GroupSpans findRankedGames(ByteSource& input, const SparseGameIndex& index, const GroupRanks& ranks,
                           bool jumps) {
    GroupSpans spans;
    for (std::size_t g = 0; g < kEcoGroupCount; ++g)
        spans[g].assign(ranks[g].size(), GameSpan{});
    if (jumps) {
        findByJumps(input, index, ranks, spans);
    } else {
        findInOneScan(input, ranks, spans);
    }
    return spans;
}

}  // namespace quorvane
