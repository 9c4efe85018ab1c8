// Follows a group's shuffle backwards from kept generator states.
#include "sample/ShuffleTrail.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <utility>

namespace quorvane {

// Where each followed place stands at a point of the shuffle: the position it is at then,
// mapped to the place. Open addressing with linear probing, at most half full; in front of
// it, how many followed places stand at positions of each low-bits class, so that the many
// draws that meet no followed place (most of them, when few places are followed through a
// large group) cost two small lookups.
class ShuffleTrail::PlaceMap {
  public:
    explicit PlaceMap(std::uint64_t places)
        : mask_(std::bit_ceil(std::max<std::uint64_t>(16, places * 2)) - 1),
          shift_(64 - std::bit_width(mask_)),
          slots_(mask_ + 1, Slot{kEmpty, 0}),
          classMask_(std::bit_ceil(std::max<std::uint64_t>(std::uint64_t{1} << 16, places * 4)) -
                     1),
          inClass_(classMask_ + 1, 0) {
        for (std::uint64_t place = 0; place < places; ++place)
            insert(place, place);
    }

    // The draw of step `i` exchanged positions i and j: what stands at either after it stood
    // at the other before.
    void exchangeBack(std::uint64_t i, std::uint64_t j) {
        if (i == j || (inClass_[i & classMask_] == 0 && inClass_[j & classMask_] == 0)) return;
        const std::size_t a = find(i);
        const std::size_t b = find(j);
        if (a == kNone && b == kNone) return;
        if (a != kNone && b != kNone) {
            std::swap(slots_[a].place, slots_[b].place);
        } else if (a != kNone) {
            move(a, j);
        } else {
            move(b, i);
        }
    }

    // Each place's position, by place.
    std::vector<std::uint64_t> positions(std::uint64_t places) const {
        std::vector<std::uint64_t> result(places);
        for (const Slot& slot : slots_) {
            if (slot.position != kEmpty) result[slot.place] = slot.position;
        }
        return result;
    }

  private:
    struct Slot {
        std::uint64_t position;
        std::uint64_t place;
    };
    static constexpr std::uint64_t kEmpty = std::numeric_limits<std::uint64_t>::max();
    static constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

    std::size_t home(std::uint64_t position) const {
        return static_cast<std::size_t>((position * 0x9e3779b97f4a7c15ULL) >> shift_);
    }
    std::size_t find(std::uint64_t position) const {
        for (std::size_t s = home(position);; s = (s + 1) & mask_) {
            if (slots_[s].position == position) return s;
            if (slots_[s].position == kEmpty) return kNone;
        }
    }
    void insert(std::uint64_t position, std::uint64_t place) {
        ++inClass_[position & classMask_];
        std::size_t s = home(position);
        while (slots_[s].position != kEmpty)
            s = (s + 1) & mask_;
        slots_[s] = Slot{position, place};
    }
    void move(std::size_t slot, std::uint64_t to) {
        const std::uint64_t place = slots_[slot].place;
        erase(slot);
        insert(to, place);
    }
    // Backward-shift deletion: the slots after the hole that could stand in it move up, so
    // that no probe meets an empty slot before the entry it looks for.
    void erase(std::size_t hole) {
        --inClass_[slots_[hole].position & classMask_];
        for (std::size_t s = (hole + 1) & mask_; slots_[s].position != kEmpty;
             s = (s + 1) & mask_) {
            const std::size_t want = home(slots_[s].position);
            if (((s - want) & mask_) >= ((s - hole) & mask_)) {
                slots_[hole] = slots_[s];
                hole = s;
            }
        }
        slots_[hole].position = kEmpty;
    }

    std::size_t mask_;
    int shift_;
    std::vector<Slot> slots_;
    std::uint64_t classMask_;
    std::vector<std::uint32_t> inClass_;
};

ShuffleTrail::ShuffleTrail(std::uint64_t size, ReplayShape shape, unsigned outputs)
    : size_(size),
      shape_(shape),
      outputs_(outputs != 0 ? outputs : quorvane::outputsPerDraw(size)),
      interval_(std::max<std::uint64_t>(1, (size + shape.keptStates - 1) / shape.keptStates)) {}

ShuffleTrail ShuffleTrail::skip(MersenneTwister& random, std::uint64_t size, ReplayShape shape,
                                unsigned outputs) {
    ShuffleTrail trail(size, shape, outputs);
    for (std::uint64_t step = 0; step < size; step += trail.interval_) {
        trail.kept_.push_back(random.state());
        random.skip(std::min(trail.interval_, size - step) * trail.outputs_);
    }
    return trail;
}

std::uint64_t ShuffleTrail::draw(MersenneTwisterState& state) const {
    // Below 2^32 the remainder of 32 bits is the one drawBelow takes, and far quicker.
    if (outputs_ == 1) return state.nextBelow(static_cast<std::uint32_t>(size_));
    const std::uint64_t high = state.next();
    const std::uint64_t low = state.next();
    return static_cast<std::uint64_t>(joinedRemainder(high, low, size_));
}

std::vector<std::uint64_t> ShuffleTrail::ranksAt(std::uint64_t places) const {
    if (places == 0) return {};
    PlaceMap map(places);
    std::vector<std::uint64_t> draws;
    for (std::size_t k = kept_.size(); k-- > 0;) {
        const std::uint64_t first = k * interval_;
        replay(kept_[k], first, std::min(size_, first + interval_), map, draws);
    }
    return map.positions(places);
}

// The draws [first, end) from `state`, the one before draw `first`, undone from the last.
// A stretch too long to hold is cut into parts, each replayed from a state kept on the way.
void ShuffleTrail::replay(MersenneTwisterState state, std::uint64_t first, std::uint64_t end,
                          PlaceMap& places, std::vector<std::uint64_t>& draws) const {
    if (end - first <= shape_.leafDraws) {
        replayLeaf(state, first, end, places, draws);
        return;
    }
    const std::uint64_t part = (end - first + shape_.keptStates - 1) / shape_.keptStates;
    std::vector<MersenneTwisterState> starts;
    for (std::uint64_t step = first; step < end; step += part) {
        starts.push_back(state);
        state.skip(std::min(part, end - step) * outputs_);
    }
    for (std::size_t k = starts.size(); k-- > 0;) {
        const std::uint64_t partFirst = first + k * part;
        replay(starts[k], partFirst, std::min(end, partFirst + part), places, draws);
    }
}

void ShuffleTrail::replayLeaf(MersenneTwisterState state, std::uint64_t first, std::uint64_t end,
                              PlaceMap& places, std::vector<std::uint64_t>& draws) const {
    draws.resize(end - first);
    for (std::uint64_t& j : draws)
        j = draw(state);
    for (std::uint64_t i = end; i-- > first;)
        places.exchangeBack(i, draws[i - first]);
}

}  // namespace quorvane
