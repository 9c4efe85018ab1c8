// How random Quorvane's samples are, measured rather than argued: the whole selection of a run
// (one load, then one select per count) is repeated through the pool's clock seam with the
// seeds 1, 2, ..., <runs>, exactly as the program would run at those clock seconds, and the
// games each run handed out are tallied.
//
//   quorvane_randomness <pgn file> <runs> <count> [<count> ...]
//
// It prints how often a game is chosen by its position within its ECO group in file order (in
// fifths of the group), each group's mean count per output against its exact share, and how
// far a group falls behind its exact share of the cumulative count. The same arguments always
// print the same figures.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sampler/GamePool.h"

namespace {

using quorvane::ecoLetter;
using quorvane::GameSpan;
using quorvane::GroupCounts;
using quorvane::kEcoGroupCount;

constexpr std::size_t kFifths = 5;

// The one place that knows how a span gives its game's place in the file: spans ordered by
// this key are in file order.
auto fileOrderKey(const GameSpan& span) {
    return std::pair{span.begin, span.end};
}

using FileOrderKey = decltype(fileOrderKey(GameSpan{}));

struct Arguments {
    std::string inputFile;
    std::uint32_t runs = 0;
    std::vector<std::int32_t> counts;
};

template <typename Number>
bool parsePositive(std::string_view text, Number& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && value > 0;
}

bool parseArguments(int argc, char** argv, Arguments& arguments) {
    if (argc < 4) return false;
    arguments.inputFile = argv[1];
    if (!parsePositive(argv[2], arguments.runs)) return false;
    for (int i = 3; i < argc; ++i) {
        std::int32_t count = 0;
        if (!parsePositive(argv[i], count)) return false;
        arguments.counts.push_back(count);
    }
    return true;
}

// A fresh folder for the output files of the runs, removed with them at the end.
class ScratchFolder {
  public:
    ScratchFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "quorvane-randomness-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ~ScratchFolder() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    bool ok() const { return !path_.empty(); }
    std::string file(std::size_t output) const {
        return (path_ / ("output-" + std::to_string(output + 1) + ".pgn")).string();
    }

  private:
    std::filesystem::path path_;
};

// Each group's games in file order, to turn a chosen span into its rank within its group.
class GroupRanks {
  public:
    explicit GroupRanks(const quorvane::EcoGroups& groups) {
        for (std::size_t g = 0; g < kEcoGroupCount; ++g) {
            for (const GameSpan& span : groups[g])
                keys_[g].push_back(fileOrderKey(span));
            std::sort(keys_[g].begin(), keys_[g].end());
        }
    }

    std::size_t size(std::size_t group) const { return keys_[group].size(); }

    // Games that cover no line can share a key; such a game counts at the first of their ranks.
    std::size_t rank(std::size_t group, const GameSpan& span) const {
        const auto& keys = keys_[group];
        return static_cast<std::size_t>(
            std::lower_bound(keys.begin(), keys.end(), fileOrderKey(span)) - keys.begin());
    }

    static std::size_t fifth(std::size_t rank, std::size_t groupSize) {
        return rank * kFifths / groupSize;
    }

  private:
    std::array<std::vector<FileOrderKey>, kEcoGroupCount> keys_;
};

// The largest amount by which a group was behind (or ahead of) its exact cumulative share
// after one output, with the run and group where it happened.
struct Extreme {
    double games = 0;
    std::uint32_t seed = 0;
    std::size_t group = 0;
    std::uint64_t given = 0;
    double share = 0;
};

struct OutputTally {
    std::array<std::uint64_t, kFifths> chosenByFifth{};
    GroupCounts countSum{};
    GroupCounts countMin{};
    GroupCounts countMax{};
    Extreme lag;
    Extreme lead;
    std::uint64_t runsWithLagOfOneGame = 0;

    OutputTally() { countMin.fill(std::numeric_limits<std::uint64_t>::max()); }
};

struct Tally {
    GroupCounts sizes{};
    std::uint64_t total = 0;
    std::array<std::uint64_t, kFifths> gamesInFifth{};
    std::vector<OutputTally> outputs;
};

void describePool(const GroupRanks& ranks, std::size_t outputs, Tally& tally) {
    for (std::size_t g = 0; g < kEcoGroupCount; ++g) {
        tally.sizes[g] = ranks.size(g);
        tally.total += ranks.size(g);
        for (std::size_t r = 0; r < ranks.size(g); ++r)
            ++tally.gamesInFifth[GroupRanks::fifth(r, ranks.size(g))];
    }
    tally.outputs.resize(outputs);
}

// Counts one output's games: `before` holds each group's games handed out by the earlier
// outputs of the run, and the pool's counters those handed out once this output is written.
void tallyOutput(const quorvane::GamePool& pool, const GroupRanks& ranks, const GroupCounts& before,
                 std::uint64_t cumulativeCount, std::uint32_t seed, const Tally& tally,
                 OutputTally& output) {
    bool lagOfOneGame = false;
    for (std::size_t g = 0; g < kEcoGroupCount; ++g) {
        const std::uint64_t given = pool.usedInGroup()[g];
        const std::uint64_t count = given - before[g];
        output.countSum[g] += count;
        output.countMin[g] = std::min(output.countMin[g], count);
        output.countMax[g] = std::max(output.countMax[g], count);
        for (std::uint64_t i = before[g]; i < given; ++i) {
            const std::size_t rank = ranks.rank(g, pool.groups()[g][i]);
            ++output.chosenByFifth[GroupRanks::fifth(rank, ranks.size(g))];
        }

        const double share = static_cast<double>(tally.sizes[g] * cumulativeCount) /
                             static_cast<double>(tally.total);
        const double behind = share - static_cast<double>(given);
        const Extreme here{behind, seed, g, given, share};
        if (behind > output.lag.games) output.lag = here;
        if (-behind > output.lead.games) output.lead = Extreme{-behind, seed, g, given, share};
        if (behind >= 1.0) lagOfOneGame = true;
    }
    if (lagOfOneGame) ++output.runsWithLagOfOneGame;
}

// One run of the program as at clock second `seed`. False after a message on the error stream.
bool runOnce(const Arguments& arguments, const ScratchFolder& scratch, std::uint32_t seed,
             std::unique_ptr<GroupRanks>& ranks, Tally& tally) {
    std::ostringstream out;
    std::ostringstream err;
    quorvane::GamePool pool([seed] { return static_cast<std::int64_t>(seed); }, out, err);
    if (!pool.load(arguments.inputFile)) {
        std::cerr << err.str();
        return false;
    }
    if (!ranks) {
        ranks = std::make_unique<GroupRanks>(pool.groups());
        describePool(*ranks, arguments.counts.size(), tally);
    }

    std::uint64_t cumulativeCount = 0;
    for (std::size_t k = 0; k < arguments.counts.size(); ++k) {
        const GroupCounts before = pool.usedInGroup();
        if (!pool.select(scratch.file(k), arguments.counts[k])) {
            std::cerr << "seed " << seed << ", output " << k + 1 << ": " << err.str();
            return false;
        }
        cumulativeCount += static_cast<std::uint64_t>(arguments.counts[k]);
        tallyOutput(pool, *ranks, before, cumulativeCount, seed, tally, tally.outputs[k]);
    }
    return true;
}

std::string fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

std::string padLeft(std::string text, std::size_t width) {
    if (text.size() < width) text.insert(0, width - text.size(), ' ');
    return text;
}

std::string fifthName(std::size_t fifth) {
    static const char* const kNames[kFifths] = {"first", "second", "third", "fourth", "last"};
    return kNames[fifth];
}

double rate(std::uint64_t chosen, std::uint64_t games, std::uint32_t runs) {
    return games == 0 ? 0.0
                      : static_cast<double>(chosen) /
                            (static_cast<double>(games) * static_cast<double>(runs));
}

void printPool(const Arguments& arguments, const Tally& tally) {
    std::cout << "Input: " << arguments.inputFile << ", " << tally.total << " games (";
    for (std::size_t g = 0; g < kEcoGroupCount; ++g)
        std::cout << (g == 0 ? "" : ", ") << ecoLetter(g) << ' ' << tally.sizes[g];
    std::cout << ")\n";
    std::cout << "Runs: " << arguments.runs << ", clock seeds 1 to " << arguments.runs
              << "; outputs of each run:";
    for (const std::int32_t count : arguments.counts)
        std::cout << ' ' << count;
    std::cout << "\n";
}

void printFifths(const Arguments& arguments, const Tally& tally) {
    const std::size_t outputs = tally.outputs.size();
    const bool withAll = outputs > 1;
    std::cout << "\nChosen per game and run, by position within the ECO group in file order:\n";
    std::cout << "  fifth  games";
    for (std::size_t k = 0; k < outputs; ++k)
        std::cout << padLeft("output " + std::to_string(k + 1), 10);
    if (withAll) std::cout << padLeft("all", 10);
    std::cout << '\n';

    std::array<std::uint64_t, kFifths> allChosen{};
    for (std::size_t f = 0; f < kFifths; ++f) {
        std::cout << padLeft(fifthName(f), 7) << padLeft(std::to_string(tally.gamesInFifth[f]), 7);
        for (const OutputTally& output : tally.outputs) {
            allChosen[f] += output.chosenByFifth[f];
            std::cout << padLeft(
                fixed(rate(output.chosenByFifth[f], tally.gamesInFifth[f], arguments.runs), 4), 10);
        }
        if (withAll)
            std::cout << padLeft(
                fixed(rate(allChosen[f], tally.gamesInFifth[f], arguments.runs), 4), 10);
        std::cout << '\n';
    }

    std::cout << padLeft("uniform", 7) << padLeft(std::to_string(tally.total), 7);
    std::uint64_t allCount = 0;
    for (const std::int32_t count : arguments.counts) {
        allCount += static_cast<std::uint64_t>(count);
        std::cout << padLeft(
            fixed(static_cast<double>(count) / static_cast<double>(tally.total), 4), 10);
    }
    if (withAll)
        std::cout << padLeft(
            fixed(static_cast<double>(allCount) / static_cast<double>(tally.total), 4), 10);
    std::cout << '\n';

    std::cout << padLeft("first/last", 14);
    const auto ratio = [&](const std::array<std::uint64_t, kFifths>& chosen) {
        const double last = rate(chosen[kFifths - 1], tally.gamesInFifth[kFifths - 1], 1);
        return last == 0 ? std::string("-")
                         : fixed(rate(chosen[0], tally.gamesInFifth[0], 1) / last, 2);
    };
    for (const OutputTally& output : tally.outputs)
        std::cout << padLeft(ratio(output.chosenByFifth), 10);
    if (withAll) std::cout << padLeft(ratio(allChosen), 10);
    std::cout << '\n';
}

void printCounts(const Arguments& arguments, const Tally& tally) {
    std::cout << "\nGames per group and output: mean over the runs / exact share"
                 " [smallest-largest count]:\n";
    std::cout << "group   size";
    for (std::size_t k = 0; k < tally.outputs.size(); ++k)
        std::cout << padLeft("output " + std::to_string(k + 1), 23);
    std::cout << '\n';
    for (std::size_t g = 0; g < kEcoGroupCount; ++g) {
        std::cout << padLeft(std::string(1, ecoLetter(g)), 5)
                  << padLeft(std::to_string(tally.sizes[g]), 7);
        for (std::size_t k = 0; k < tally.outputs.size(); ++k) {
            const OutputTally& output = tally.outputs[k];
            const double mean =
                static_cast<double>(output.countSum[g]) / static_cast<double>(arguments.runs);
            const double share = static_cast<double>(tally.sizes[g]) *
                                 static_cast<double>(arguments.counts[k]) /
                                 static_cast<double>(tally.total);
            std::cout << padLeft(fixed(mean, 3) + '/' + fixed(share, 3) + " [" +
                                     std::to_string(output.countMin[g]) + '-' +
                                     std::to_string(output.countMax[g]) + ']',
                                 23);
        }
        std::cout << '\n';
    }
}

std::string games(std::uint64_t count) {
    return std::to_string(count) + (count == 1 ? " game" : " games");
}

void printExtreme(const char* what, const Extreme& extreme) {
    std::cout << "  largest " << what << ": " << fixed(extreme.games, 2);
    if (extreme.games > 0) {
        std::cout << " games (seed " << extreme.seed << ", ECO " << ecoLetter(extreme.group) << ": "
                  << games(extreme.given) << " against " << fixed(extreme.share, 2) << ')';
    }
    std::cout << '\n';
}

void printLags(const Arguments& arguments, const Tally& tally) {
    std::cout << "\nDistance from the exact share of the cumulative count, after each output:\n";
    std::uint64_t cumulativeCount = 0;
    for (std::size_t k = 0; k < tally.outputs.size(); ++k) {
        const OutputTally& output = tally.outputs[k];
        cumulativeCount += static_cast<std::uint64_t>(arguments.counts[k]);
        std::cout << "output " << k + 1 << " (" << cumulativeCount << " games in all):\n";
        printExtreme("lag behind", output.lag);
        printExtreme("lead ahead", output.lead);
        std::cout << "  runs with a group a whole game or more behind: "
                  << output.runsWithLagOfOneGame << " of " << arguments.runs << '\n';
    }
}

}  // namespace

int main(int argc, char** argv) {
    Arguments arguments;
    if (!parseArguments(argc, argv, arguments)) {
        std::cerr << "usage: quorvane_randomness <pgn file> <runs> <count> [<count> ...]\n";
        return 2;
    }
    const ScratchFolder scratch;
    if (!scratch.ok()) {
        std::cerr << "Cannot create a temporary folder: " << std::strerror(errno) << '\n';
        return 1;
    }

    Tally tally;
    std::unique_ptr<GroupRanks> ranks;
    for (std::uint32_t seed = 1; seed <= arguments.runs; ++seed) {
        if (!runOnce(arguments, scratch, seed, ranks, tally)) return 1;
    }

    printPool(arguments, tally);
    printFifths(arguments, tally);
    printCounts(arguments, tally);
    printLags(arguments, tally);
    return 0;
}
