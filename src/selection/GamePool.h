#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "random/MersenneTwister.h"
#include "selection/GameSpan.h"

namespace quorvane {

// Whole seconds since 1970-01-01 00:00 UTC. Tests fix it; the program uses the real clock.
using Clock = std::function<std::int64_t()>;

inline std::int64_t systemClock() {
    return static_cast<std::int64_t>(std::time(nullptr));
}

// The run's index of the input file: every accepted game as a line span in the group of its
// ECO letter, each group shuffled once, plus the counters with which the samples of one run
// hand out games without handing any out twice.
class GamePool {
  public:
    explicit GamePool(Clock clock = systemClock, std::ostream& out = std::cout,
                      std::ostream& err = std::cerr);
    virtual ~GamePool() = default;

    GamePool(const GamePool&) = delete;
    GamePool& operator=(const GamePool&) = delete;

    // Reads the whole file and indexes, seeds from the clock and shuffles. True when the file
    // was opened and read without a diagnostic.
    bool load(const std::string& fileName);

    // Chooses `count` further games spread over the groups in proportion to their sizes and
    // writes them to `outputFile`. False after a message on the error stream.
    bool select(const std::string& outputFile, std::int32_t count);

    // Copies the input lines of the chosen spans, in input order, to `outputFile`. Reorders
    // the spans.
    bool writeSelection(std::vector<GameSpan>& chosenSpans, const std::string& outputFile);

    const std::string& inputFile() const { return inputFile_; }
    const EcoGroups& groups() const { return groups_; }
    std::uint64_t totalGames() const { return totalGames_; }
    std::uint64_t selectedGames() const { return selectedGames_; }
    const GroupCounts& usedInGroup() const { return usedInGroup_; }

  private:
    void shuffle(std::vector<GameSpan>& group);
    GroupCounts groupSizes() const;
    bool takeChosenGames(const GroupCounts& quota, std::vector<GameSpan>& chosenSpans);

    MersenneTwister randomSource_;
    std::string inputFile_;
    EcoGroups groups_;
    std::uint64_t totalGames_ = 0;
    std::uint64_t selectedGames_ = 0;
    GroupCounts usedInGroup_{};

    Clock clock_;
    std::ostream& out_;
    std::ostream& err_;
};

}  // namespace quorvane
