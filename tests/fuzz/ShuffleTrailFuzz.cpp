// libFuzzer target: a group's shuffle followed backwards from kept states must give, for each
// followed place, the rank the shuffle itself leaves there, and leave the generator where the
// shuffle leaves it. The input's first bytes choose the seed, the group size, the places
// followed, the states kept a level, the draws held at once and whether a draw joins two
// outputs (as for groups of 2^32 games and more).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

#include "sample/ShuffleTrail.h"
#include "sample/WideDraw.h"

namespace {

using quorvane::MersenneTwister;

struct Bytes {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t next = 0;
    std::uint32_t take(unsigned count) {
        std::uint32_t value = 0;
        for (unsigned i = 0; i < count; ++i)
            value = value << 8 | (next < size ? data[next++] : 0U);
        return value;
    }
};

std::vector<std::uint64_t> shuffled(std::uint64_t size, unsigned outputs, MersenneTwister& random) {
    std::vector<std::uint64_t> ranks(size);
    for (std::uint64_t i = 0; i < size; ++i)
        ranks[i] = i;
    for (std::uint64_t i = 0; i < size; ++i) {
        std::uint64_t j = 0;
        if (outputs == 1) {
            j = static_cast<std::uint64_t>(quorvane::drawBelow(random, size));
        } else {
            const std::uint64_t high = random.next();
            const std::uint64_t low = random.next();
            j = static_cast<std::uint64_t>(quorvane::joinedRemainder(high, low, size));
        }
        if (j != i) std::swap(ranks[i], ranks[j]);
    }
    return ranks;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Bytes bytes{data, size};
    const std::uint32_t seed = bytes.take(4);
    const std::uint64_t games = bytes.take(2) % 3000;
    const std::uint64_t places = games == 0 ? 0 : bytes.take(2) % (games + 1);
    const quorvane::ReplayShape shape{2 + bytes.take(1) % 15, 1 + bytes.take(1) % 64};
    const unsigned outputs = 1 + bytes.take(1) % 2;

    MersenneTwister random;
    random.seed(seed);
    const std::vector<std::uint64_t> expected = shuffled(games, outputs, random);
    const quorvane::MersenneTwisterState after = random.state();

    random.seed(seed);
    const quorvane::ShuffleTrail trail =
        quorvane::ShuffleTrail::skip(random, games, shape, outputs);
    if (!(random.state() == after)) std::abort();
    const std::vector<std::uint64_t> ranks = trail.ranksAt(places);
    if (ranks.size() != places) std::abort();
    for (std::uint64_t p = 0; p < places; ++p) {
        if (ranks[p] != expected[p]) std::abort();
    }
    return 0;
}
