// What outputs cost next to the load, on the 1 GiB benchmark input: the load alone, the load
// and one output of 1,000 games, and the load and ten such outputs, each paired in this run
// with a plain line count of the same file. An output should cost the bytes it writes, not
// another pass over the input. The outputs are measured twice: as new files, and replacing
// the files of the run before, whose blocks the file system then has to free as well.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "BenchInput.h"
#include "sampler/GamePool.h"

namespace {

// An output adds a few milliseconds to a load of about 150: more rounds than elsewhere, and
// medians, which one lucky or unlucky round does not move.
constexpr int kRounds = 15;
constexpr std::int32_t kGamesPerOutput = 1000;
constexpr int kMostOutputs = 10;
constexpr std::int64_t kClockSeconds = 1766370000;

std::string samplePath(int i) {
    return QUORVANE_BENCH_OUTPUT_DIR "/sample-" + std::to_string(i) + ".pgn";
}

void loadAndWrite(const std::string& input, int outputs) {
    std::ostringstream quiet;
    quorvane::GamePool pool([] { return kClockSeconds; }, quiet, quiet);
    if (!pool.load(input)) std::cerr << "load failed: " << quiet.str();
    std::vector<quorvane::SampleRequest> requests;
    for (int i = 0; i < outputs; ++i)
        requests.push_back({samplePath(i), kGamesPerOutput});
    // As the program serves its pairs.
    if (!pool.selectAll(requests)) std::cerr << "select failed: " << quiet.str();
}

void removeSamples() {
    for (int i = 0; i < kMostOutputs; ++i)
        std::filesystem::remove(samplePath(i));
}

double medianOf(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// One way of running, timed in every round.
struct Variant {
    int outputs;
    bool replacing;
    std::vector<double> seconds;

    double median() const { return medianOf(seconds); }
    // The median over the rounds of this variant's time over `other`'s in the same round:
    // both ran within a second of each other, on the machine as it then was.
    double medianRatioTo(const Variant& other) const {
        std::vector<double> ratios;
        for (std::size_t round = 0; round < seconds.size(); ++round)
            ratios.push_back(seconds[round] / other.seconds[round]);
        return medianOf(ratios);
    }
};

// The variants take turns within each round, so that a slower stretch of the machine falls on
// all of them alike. A variant that replaces files replaces those of the one before it.
void timeInTurns(const std::string& input, std::vector<Variant>& variants) {
    for (int round = 0; round < kRounds; ++round) {
        for (Variant& variant : variants) {
            if (variant.replacing) {
                loadAndWrite(input, variant.outputs);
                // The files to replace are on the disk, as files from an earlier run are: the
                // timed run is not to wait for the writing of the one before.
                ::sync();
            } else {
                removeSamples();
            }
            variant.seconds.push_back(
                quorvane::bench::bestSeconds(1, [&] { loadAndWrite(input, variant.outputs); }));
        }
    }
    removeSamples();
}

}  // namespace

int main() {
    const std::string& input = quorvane::bench::benchmarkInputPath();
    if (input.empty()) return 0;
    const double gigabytes = static_cast<double>(std::filesystem::file_size(input)) / 1e9;

    const double lineCount =
        quorvane::bench::bestSeconds(3, [&] { quorvane::bench::plainLineCount(input); });
    std::vector<Variant> variants = {{0, false, {}},
                                     {1, false, {}},
                                     {kMostOutputs, false, {}},
                                     {1, true, {}},
                                     {kMostOutputs, true, {}}};
    timeInTurns(input, variants);
    const Variant& load = variants[0];
    const Variant& one = variants[1];
    const Variant& ten = variants[2];
    const Variant& oneReplacing = variants[3];
    const Variant& tenReplacing = variants[4];

    std::printf("\nOutputs on %s (%.2f GB), median of %d rounds (line count: best of 3)\n",
                input.c_str(), gigabytes, kRounds);
    std::printf("%-44s %8s %8s %14s\n", "", "seconds", "GB/s", "x line count");
    const auto row = [&](const char* name, double seconds) {
        std::printf("%-44s %8.3f %8.2f %14.2f\n", name, seconds, gigabytes / seconds,
                    seconds / lineCount);
    };
    row("plain line count (memchr)", lineCount);
    row("load", load.median());
    row("load + 1 new output of 1,000 games", one.median());
    row("load + 10 new outputs of 1,000 games", ten.median());
    row("load + 1 output replacing a file", oneReplacing.median());
    row("load + 10 outputs replacing files", tenReplacing.median());
    std::printf("ratios within each round, their median:\n");
    std::printf("one output / load:              %.3f (at most 1.05)\n", one.medianRatioTo(load));
    std::printf("ten outputs / one:              %.3f (at most 1.10)\n", ten.medianRatioTo(one));
    std::printf("replacing: one output / load:   %.3f\n", oneReplacing.medianRatioTo(load));
    std::printf("replacing: ten outputs / one:   %.3f\n", tenReplacing.medianRatioTo(oneReplacing));
    return 0;
}
