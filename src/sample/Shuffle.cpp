// Shuffles a group of games in place.
#include "sample/Shuffle.h"

#include <utility>

#include "sample/WideDraw.h"

namespace quorvane {

void shuffleGroup(GameList<GameSpan>& group, MersenneTwister& random) {
    const std::size_t size = group.size();
    for (std::size_t i = 0; i < size; ++i) {
        const auto j = static_cast<std::size_t>(drawBelow(random, size));
        if (j != i) std::swap(group[i], group[j]);
    }
}

}  // namespace quorvane
