// The pool that follows the shuffle instead of performing it, and finds its games again.
#include "sampler/FollowedPool.h"

#include <algorithm>
#include <vector>

#include "input/RandomAccessInput.h"
#include "load/SparseLoad.h"
#include "load/WatchedLoad.h"

namespace quorvane {

LoadEnd FollowedPool::load(std::unique_ptr<ByteSource>& input, const std::string& fileName,
                           LoadObserver* observer, const ProgressSource* inputBytes,
                           std::optional<std::uint64_t> inputSize, std::ostream& err) {
    index_.clear();
    provided_ = {};
    if (observer == nullptr) return indexGamesSparsely(*input, fileName, err, index_);

    const WatchableLoad load{
        [](ByteSource& reader) { return loadsSparselyInParallel(reader); },
        [&](ByteSource& reader, std::ostream& diagnostics, std::atomic<std::uint64_t>* joined) {
            return indexGamesSparsely(reader, fileName, diagnostics, index_, kChunkSize, joined);
        },
        [this] { return index_.totalGames(); }};
    return indexWatched(input, *observer, inputBytes, inputSize, err, load);
}

void FollowedPool::skipShuffles(SampleChooser& chooser) {
    MersenneTwister random;
    for (std::size_t g = 0; g < kEcoGroupCount; ++g)
        trails_[g] = ShuffleTrail::skip(random, index_.sizes()[g]);
    chooser.takeFollowedSizes(index_.sizes());
    for (auto& group : chooser.groups())
        group.clear();
}

void FollowedPool::providePlaces(ByteSource* input, SampleChooser& chooser,
                                 std::span<const SampleRequest> requests) {
    const GroupCounts needed = chooser.placesFor(requests);
    std::array<std::vector<std::uint64_t>, kEcoGroupCount> placeRanks;
    std::array<std::vector<std::uint64_t>, kEcoGroupCount> sortedRanks;
    bool more = false;
    for (std::size_t g = 0; g < kEcoGroupCount; ++g) {
        if (needed[g] <= provided_[g]) continue;
        placeRanks[g] = trails_[g].ranksAt(needed[g]);
        sortedRanks[g] = placeRanks[g];
        std::sort(sortedRanks[g].begin(), sortedRanks[g].end());
        more = true;
    }
    if (!more || input == nullptr) return;

    const auto spans = findRankedGames(*input, index_, sortedRanks, readsAgainCheaply(*input));
    EcoGroups& groups = chooser.groups();
    for (std::size_t g = 0; g < kEcoGroupCount; ++g) {
        if (placeRanks[g].empty()) continue;
        GameList<GameSpan> places;
        for (const std::uint64_t rank : placeRanks[g]) {
            const auto at = std::lower_bound(sortedRanks[g].begin(), sortedRanks[g].end(), rank);
            places.push_back(spans[g][static_cast<std::size_t>(at - sortedRanks[g].begin())]);
        }
        groups[g] = std::move(places);
        provided_[g] = needed[g];
    }
}

}  // namespace quorvane
