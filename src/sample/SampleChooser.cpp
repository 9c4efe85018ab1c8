// Chooses each sample's games: the apportionment over the groups, the counters and their messages.
#include "sample/SampleChooser.h"

#include <algorithm>

#include "core/ShownText.h"
#include "sample/Apportionment.h"
#include "sample/Shuffle.h"
#include "sample/WideDraw.h"

namespace quorvane {

void SampleChooser::clear() {
    for (auto& group : groups_)
        group.clear();
    totalGames_ = 0;
    selectedGames_ = 0;
    usedInGroup_ = {};
    followedSizes_.reset();
}

void SampleChooser::shuffleAll() {
    totalGames_ = gamesIn(groups_);
    for (auto& group : groups_)
        shuffleGroup(group, random_);
}

void SampleChooser::takeFollowedSizes(const GroupCounts& sizes) {
    followedSizes_ = sizes;
    totalGames_ = 0;
    for (const std::uint64_t size : sizes)
        totalGames_ += size;
}

GroupCounts SampleChooser::placesFor(std::span<const SampleRequest> requests) const {
    MersenneTwisterState random = random_.state();
    const GroupCounts sizes = groupSizes();
    GroupCounts used = usedInGroup_;
    GroupCounts places = usedInGroup_;
    std::uint64_t selected = selectedGames_;
    for (const SampleRequest& request : requests) {
        if (request.count <= 0 || totalGames_ == 0) break;
        const auto count = static_cast<std::uint64_t>(request.count);
        const GroupCounts quota =
            apportion(sizes, used, selected, count,
                      [&random](WideUnsigned weightSum) { return drawBelow(random, weightSum); });
        selected += count;
        for (std::size_t g = 0; g < kEcoGroupCount; ++g) {
            if (quota[g] > sizes[g]) return places;
            places[g] = std::max(places[g], quota[g]);
            used[g] = quota[g];
        }
    }
    return places;
}

GroupCounts SampleChooser::groupSizes() const {
    if (followedSizes_) return *followedSizes_;
    GroupCounts sizes{};
    for (std::size_t g = 0; g < kEcoGroupCount; ++g)
        sizes[g] = groups_[g].size();
    return sizes;
}

bool SampleChooser::choose(const std::string& outputFile, std::int32_t count,
                           const std::string& inputFile, std::ostream& out, std::ostream& err,
                           std::vector<std::span<const GameSpan>>& sortedRuns) {
    if (count <= 0) {
        err << "No files to select\n" << std::flush;
        return false;
    }
    out << '\n'
        << "Selecting " << count << " games from " << shown(outputFile) << '\n'
        << std::flush;
    if (totalGames_ == 0) {
        err << "No games to choose from in " << shown(inputFile) << '\n' << std::flush;
        return false;
    }

    const GroupCounts quota =
        apportion(groupSizes(), usedInGroup_, selectedGames_, static_cast<std::uint64_t>(count),
                  [this](WideUnsigned weightSum) { return drawBelow(random_, weightSum); });
    selectedGames_ += static_cast<std::uint64_t>(count);
    return takeChosenGames(quota, out, err, sortedRuns);
}

// Takes each group's next games after those handed out before, in shuffled order. Once
// taken, a game's place in the shuffled order is of no more use, so the games taken from a
// group are sorted where they stand, into input order, instead of into a copy.
bool SampleChooser::takeChosenGames(const GroupCounts& quota, std::ostream& out, std::ostream& err,
                                    std::vector<std::span<const GameSpan>>& sortedRuns) {
    const GroupCounts sizes = groupSizes();
    for (std::size_t g = 0; g < kEcoGroupCount; ++g) {
        out << quota[g] - usedInGroup_[g] << " games ECO " << ecoLetter(g) << '\n' << std::flush;
        GameList<GameSpan>& group = groups_[g];
        if (quota[g] > sizes[g]) {
            err << "Not enough games with ECO " << ecoLetter(g) << " to chose from\n" << std::flush;
            return false;
        }
        GameSpan* const first = group.begin() + usedInGroup_[g];
        GameSpan* const last = group.begin() + quota[g];
        std::sort(first, last,
                  [](const GameSpan& a, const GameSpan& b) { return a.begin < b.begin; });
        sortedRuns.emplace_back(first, last);
        usedInGroup_[g] = quota[g];
    }
    return true;
}

}  // namespace quorvane
