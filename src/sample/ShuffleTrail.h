// ShuffleTrail: a group's shuffle kept as generator states, followed backwards without a list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "sample/MersenneTwister.h"
#include "sample/WideDraw.h"

namespace quorvane {

// How a replay of a shuffle's draws holds them: at most `keptStates` generator states for
// each level of replay, and the draws themselves `leafDraws` at a time. Memory is about
// keptStates * 2.5 KiB a level plus leafDraws * 8 bytes, with log(size / leafDraws) /
// log(keptStates) levels; each output is drawn again once a level.
struct ReplayShape {
    std::size_t keptStates = 64;
    std::size_t leafDraws = std::size_t{1} << 16;
};

// The shuffle of one group (shuffleGroup) without the group: the generator is moved past its
// draws as the shuffle would move it, while the states from which its draws can be drawn
// again are kept. From them the places the shuffle's first places took are followed from
// its last exchange back to its first, giving the rank in load order of the game that the
// shuffle leaves in each.
class ShuffleTrail {
  public:
    ShuffleTrail() = default;

    // Moves `random` past the draws of a group of `size` games. `outputs` is what one draw
    // takes, 0 for outputsPerDraw(size); tests choose 2 to follow two-output draws on groups
    // small enough to shuffle.
    static ShuffleTrail skip(MersenneTwister& random, std::uint64_t size, ReplayShape shape = {},
                             unsigned outputs = 0);

    std::uint64_t size() const { return size_; }
    std::size_t keptStates() const { return kept_.size(); }
    unsigned outputsPerDraw() const { return outputs_; }

    // For each place p in [0, places), the rank of the game the shuffle leaves there.
    // `places` is at most size().
    std::vector<std::uint64_t> ranksAt(std::uint64_t places) const;

  private:
    class PlaceMap;

    ShuffleTrail(std::uint64_t size, ReplayShape shape, unsigned outputs);
    void replay(MersenneTwisterState state, std::uint64_t first, std::uint64_t end,
                PlaceMap& places, std::vector<std::uint64_t>& draws) const;
    void replayLeaf(MersenneTwisterState state, std::uint64_t first, std::uint64_t end,
                    PlaceMap& places, std::vector<std::uint64_t>& draws) const;
    std::uint64_t draw(MersenneTwisterState& state) const;

    std::uint64_t size_ = 0;
    ReplayShape shape_;
    unsigned outputs_ = 1;
    std::uint64_t interval_ = 1;  // draws between two kept states
    std::vector<MersenneTwisterState> kept_;
};

}  // namespace quorvane
