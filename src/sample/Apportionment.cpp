// Apportions a sample over the groups, with the draws that break ties.
#include "sample/Apportionment.h"

#include <array>

namespace quorvane {

namespace {

using Weights = std::array<WideUnsigned, kEcoGroupCount>;

struct Shares {
    const GroupCounts& sizes;
    WideUnsigned total;
    WideUnsigned target;

    // T times the amount by which the group's exact share of the target exceeds its quota,
    // or 0 when the group is not behind.
    WideUnsigned lag(std::size_t group, std::uint64_t quota) const {
        const WideUnsigned share = WideUnsigned{sizes[group]} * target;
        const WideUnsigned given = total * quota;
        return given < share ? share - given : 0;
    }

    WideUnsigned weigh(const GroupCounts& quota, Weights& weights) const {
        WideUnsigned sum = 0;
        for (std::size_t g = 0; g < kEcoGroupCount; ++g) {
            weights[g] = lag(g, quota[g]);
            sum += weights[g];
        }
        return sum;
    }
};

std::size_t groupAt(const Weights& weights, WideUnsigned r) {
    WideUnsigned runningTotal = 0;
    for (std::size_t g = 0; g < kEcoGroupCount; ++g) {
        runningTotal += weights[g];
        if (r < runningTotal) return g;
    }
    return kEcoGroupCount - 1;  // unreachable while r < the sum of the weights
}

}  // namespace

GroupCounts apportion(const GroupCounts& sizes, const GroupCounts& usedInGroup,
                      std::uint64_t selectedBefore, std::uint64_t count, const WeightDraw& draw) {
    WideUnsigned total = 0;
    for (const std::uint64_t size : sizes)
        total += size;
    const std::uint64_t target = selectedBefore + count;
    const Shares shares{sizes, total, target};

    GroupCounts quota{};
    std::uint64_t selected = 0;
    for (std::size_t g = 0; g < kEcoGroupCount; ++g) {
        quota[g] =
            static_cast<std::uint64_t>(WideUnsigned{count} * sizes[g] / total) + usedInGroup[g];
        selected += quota[g];
    }
    Weights weights{};
    WideUnsigned weightSum = shares.weigh(quota, weights);

    while (selected < target) {
        // Once every group with a lag has had its extra game, a group can still be more than
        // one game behind (after a run of small samples): weigh the lags afresh. Their sum is
        // T * (target - selected) plus the cut negatives, so positive while games are missing.
        if (weightSum == 0) weightSum = shares.weigh(quota, weights);
        const std::size_t drawn = groupAt(weights, draw(weightSum));
        weightSum -= weights[drawn];
        weights[drawn] = 0;
        ++quota[drawn];
        ++selected;
    }
    return quota;
}

}  // namespace quorvane
