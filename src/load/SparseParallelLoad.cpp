// Scans an input's parts into indexes of their own on several threads and joins them in order.
#include "load/SparseParallelLoad.h"

#include <algorithm>
#include <new>

#include "load/ArrivingPartStarts.h"
#include "load/ParallelLoad.h"

namespace quorvane {

namespace {

// A part's own index keeps few points a group: the join keeps as many as a whole load. The
// first game of a part scanned on its own is the one the part before ends with, which the
// join leaves out, so where its range begins does not matter; the join's own scans go on from
// the last game joined.
class CountKeeping {
  public:
    using Part = SparseGameIndex;

    CountKeeping(SparseGameIndex& index, std::atomic<std::uint64_t>* joinedGames)
        : index_(index), joinedGames_(joinedGames) {}

    SparseGameIndex newPart(std::uint64_t start, bool byTheJoin) const {
        return SparseGameIndex(kSparsePartPoints,
                               RestartPoint{start, byTheJoin ? index_.lastEnd() : 0});
    }
    void take(const SparseGameIndex& part, bool dropFirst) {
        index_.append(part, dropFirst);
        if (joinedGames_ != nullptr)
            joinedGames_->fetch_add(part.totalGames() - (dropFirst ? 1 : 0));
    }

  private:
    SparseGameIndex& index_;
    std::atomic<std::uint64_t>* joinedGames_;
};

// Where memory runs short (no thread for the parts included), the index is emptied and
// nothing is returned, before anything is printed: the caller then reads on one thread.
std::optional<LoadEnd> loadInParts(ByteSource& input, std::uint64_t size,
                                   const std::string& fileName, std::ostream& diagnostics,
                                   SparseGameIndex& index, PartStarts& starts, unsigned threads,
                                   std::size_t mostParts, const FastPathOptions& options,
                                   std::atomic<std::uint64_t>* joinedGames) {
    try {
        CountKeeping keeping(index, joinedGames);
        ParallelLoad<CountKeeping> load(input, size, fileName, diagnostics, keeping, starts,
                                        options, kSparsePartsAheadPerThread);
        return load.run(threads, mostParts);
    } catch (const std::bad_alloc&) {
        index.clear();
        return std::nullopt;
    }
}

}  // namespace

std::optional<LoadEnd> indexGamesSparselyInParts(ByteSource& input, std::uint64_t size,
                                                 const std::string& fileName,
                                                 std::ostream& diagnostics, SparseGameIndex& index,
                                                 unsigned threads, const FastPathOptions& options,
                                                 std::uint64_t partSize) {
    partSize = std::max<std::uint64_t>(1, partSize);
    const std::uint64_t parts = (size + partSize - 1) / partSize;
    ArrivingPartStarts starts(input, partSize);
    return loadInParts(input, size, fileName, diagnostics, index, starts, threads,
                       static_cast<std::size_t>(std::max<std::uint64_t>(parts, 1)), options,
                       nullptr);
}

std::optional<LoadEnd> indexGamesSparselyAsTheyArrive(
    ByteSource& input, const std::string& fileName, std::ostream& diagnostics,
    SparseGameIndex& index, unsigned threads, const FastPathOptions& options,
    std::uint64_t partSize, std::atomic<std::uint64_t>* joinedGames) {
    ArrivingPartStarts starts(input, partSize);
    // Its size is known only at its end, where its reads end.
    return loadInParts(input, 0, fileName, diagnostics, index, starts, threads, threads, options,
                       joinedGames);
}

}  // namespace quorvane
