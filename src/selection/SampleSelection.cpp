// GamePool::select: how many games each ECO group gives to one output, and which ones.
#include "selection/Apportionment.h"
#include "selection/GamePool.h"

namespace quorvane {

bool GamePool::select(const std::string& outputFile, std::int32_t count) {
    if (count <= 0) {
        err_ << "No files to select\n" << std::flush;
        return false;
    }
    out_ << '\n' << "Selecting " << count << " games from " << outputFile << '\n' << std::flush;
    // Refused before any random draw and before selectedGames_ grows, so the counters stay as they
    // were.
    if (totalGames_ == 0) {
        err_ << "No games to choose from in " << inputFile_ << '\n' << std::flush;
        return false;
    }

    // Each quota[g] is a running total over the samples of the run, not this sample's share;
    // selectedGames_ goes in before count is added to it.
    const GroupCounts quota =
        apportion(groupSizes(), usedInGroup_, selectedGames_, static_cast<std::uint64_t>(count),
                  [this](WideUnsigned weightSum) { return drawBelow(randomSource_, weightSum); });
    selectedGames_ += static_cast<std::uint64_t>(count);

    std::vector<GameSpan> chosenSpans;
    if (!takeChosenGames(quota, chosenSpans)) return false;
    // writeSelection() sorts the spans, so their order group by group does not reach the output.
    return writeSelection(chosenSpans, outputFile);
}

// Takes each group's next games after those handed out before, in shuffled order.
bool GamePool::takeChosenGames(const GroupCounts& quota, std::vector<GameSpan>& chosenSpans) {
    for (std::size_t g = 0; g < kEcoGroupCount; ++g) {
        out_ << quota[g] - usedInGroup_[g] << " games ECO " << ecoLetter(g) << '\n' << std::flush;
        const std::vector<GameSpan>& group = groups_[g];
        // Tested before the insert, which would otherwise read past the end of the group.
        if (quota[g] > group.size()) {
            err_ << "Not enough games with ECO " << ecoLetter(g) << " to chose from\n"
                 << std::flush;
            return false;
        }
        // With 3 games used and a quota of 5, the games at indices 3 and 4 are taken, and the next
        // sample starts at index 5.
        chosenSpans.insert(chosenSpans.end(),
                           group.begin() + static_cast<std::ptrdiff_t>(usedInGroup_[g]),
                           group.begin() + static_cast<std::ptrdiff_t>(quota[g]));
        usedInGroup_[g] = quota[g];
    }
    return true;
}

}  // namespace quorvane
