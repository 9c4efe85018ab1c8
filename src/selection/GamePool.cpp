#include "selection/GamePool.h"

#include <utility>

#include "pgn/PgnGame.h"
#include "pgn/PgnParser.h"
#include "random/WideDraw.h"

namespace quorvane {

GamePool::GamePool(Clock clock, std::ostream& out, std::ostream& err)
    : clock_(std::move(clock)), out_(out), err_(err) {}

bool GamePool::load(const std::string& fileName) {
    inputFile_ = fileName;
    for (auto& group : groups_)
        group.clear();

    PgnParser parser(fileName.c_str(), err_);
    if (!parser.isOpen()) return false;

    PgnGame game;
    std::int64_t previousLastLine = 0;
    while (game.read(parser)) {
        // read() has checked that the ECO value starts with A to E.
        const auto group = static_cast<std::size_t>(game.tags.at("ECO").front() - 'A');
        groups_[group].push_back(GameSpan{previousLastLine + 1, parser.line()});
        previousLastLine = parser.line();
    }

    // Seeded whether or not the reading stopped at a diagnostic: the shuffle always follows
    // the clock, and no draw comes between the two seedings.
    MersenneTwister{}.seed(static_cast<std::uint32_t>(clock_()));
    totalGames_ = 0;
    selectedGames_ = 0;
    for (std::size_t g = 0; g < kEcoGroupCount; ++g) {
        totalGames_ += groups_[g].size();
        usedInGroup_[g] = 0;
        shuffle(groups_[g]);
    }
    return parser.ok();
}

// Every position takes one draw over the whole list (not Fisher-Yates). The orders are not
// all equally likely, but a given seed and file must keep giving the choices they always gave.
void GamePool::shuffle(std::vector<GameSpan>& group) {
    const std::size_t size = group.size();
    for (std::size_t i = 0; i < size; ++i) {
        const auto j = static_cast<std::size_t>(drawBelow(randomSource_, size));
        if (j != i) std::swap(group[i], group[j]);
    }
}

GroupCounts GamePool::groupSizes() const {
    GroupCounts sizes{};
    for (std::size_t g = 0; g < kEcoGroupCount; ++g)
        sizes[g] = groups_[g].size();
    return sizes;
}

}  // namespace quorvane
