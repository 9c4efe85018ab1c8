// SampleChooser: the indexed groups of a run and the counters that hand their games out.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "core/GameSpan.h"
#include "sample/MersenneTwister.h"
#include "sample/SampleRequest.h"

namespace quorvane {

// Every accepted game as a byte range in the group of its ECO letter, each group shuffled
// once, plus the counters with which the samples of one run hand out games without handing
// any out twice.
class SampleChooser {
  public:
    EcoGroups& groups() { return groups_; }
    const EcoGroups& groups() const { return groups_; }
    std::uint64_t totalGames() const { return totalGames_; }
    std::uint64_t selectedGames() const { return selectedGames_; }
    const GroupCounts& usedInGroup() const { return usedInGroup_; }

    // Forgets every game and count.
    void clear();
    // Shuffles every group once the load has filled them and the generator has been seeded.
    void shuffleAll();

    // Instead of shuffleAll, for a load that kept only the groups' sizes and moved the
    // generator past the shuffle's draws: groups() then holds each group's first places only,
    // as the shuffle leaves them, and must hold those that the samples take.
    void takeFollowedSizes(const GroupCounts& sizes);
    // The places of each group that choosing `requests` in turn from here would take, as far
    // as choosing them would go, found with the draws choosing makes on a copy of the
    // generator: the generator itself is left as it is.
    GroupCounts placesFor(std::span<const SampleRequest> requests) const;

    // Chooses `count` further games spread over the groups in proportion to their sizes,
    // printing the sample's progress lines on `out` and what stops it on `err`. The games
    // taken from each group are appended to `sortedRuns` in input order. False after a
    // message on `err`.
    bool choose(const std::string& outputFile, std::int32_t count, const std::string& inputFile,
                std::ostream& out, std::ostream& err,
                std::vector<std::span<const GameSpan>>& sortedRuns);

  private:
    GroupCounts groupSizes() const;
    bool takeChosenGames(const GroupCounts& quota, std::ostream& out, std::ostream& err,
                         std::vector<std::span<const GameSpan>>& sortedRuns);

    MersenneTwister random_;
    EcoGroups groups_;
    std::uint64_t totalGames_ = 0;
    std::uint64_t selectedGames_ = 0;
    GroupCounts usedInGroup_{};
    std::optional<GroupCounts> followedSizes_;
};

}  // namespace quorvane
