// What outputs cost next to the load, on the 1 GiB benchmark input: the load alone, the load
// and one output of 1,000 games, and the load and ten such outputs, each paired in this run
// with a plain line count of the same file. An output should cost the bytes it writes, not
// another pass over the input.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>

#include "BenchInput.h"
#include "selection/GamePool.h"

namespace {

constexpr int kRepeats = 3;
constexpr std::int32_t kGamesPerOutput = 1000;
constexpr std::int64_t kClockSeconds = 1766370000;

double bestSeconds(const std::function<void()>& work) {
    return quorvane::bench::bestSeconds(kRepeats, work);
}

void loadAndWrite(const std::string& input, int outputs) {
    std::ostringstream quiet;
    quorvane::GamePool pool([] { return kClockSeconds; }, quiet, quiet);
    if (!pool.load(input)) std::cerr << "load failed: " << quiet.str();
    for (int i = 0; i < outputs; ++i) {
        const std::string output =
            QUORVANE_BENCH_OUTPUT_DIR "/sample-" + std::to_string(i) + ".pgn";
        if (!pool.select(output, kGamesPerOutput)) std::cerr << "select failed: " << quiet.str();
    }
}

}  // namespace

int main() {
    const std::string& input = quorvane::bench::benchmarkInputPath();
    if (input.empty()) return 0;
    const double gigabytes = static_cast<double>(std::filesystem::file_size(input)) / 1e9;

    const double lineCount = bestSeconds([&] { quorvane::bench::plainLineCount(input); });
    const double load = bestSeconds([&] { loadAndWrite(input, 0); });
    const double one = bestSeconds([&] { loadAndWrite(input, 1); });
    const double ten = bestSeconds([&] { loadAndWrite(input, 10); });

    std::printf("\nOutputs on %s (%.2f GB), best of %d\n", input.c_str(), gigabytes, kRepeats);
    std::printf("%-34s %8s %8s %14s\n", "", "seconds", "GB/s", "x line count");
    const auto row = [&](const char* name, double seconds) {
        std::printf("%-34s %8.3f %8.2f %14.2f\n", name, seconds, gigabytes / seconds,
                    seconds / lineCount);
    };
    row("plain line count (memchr)", lineCount);
    row("load", load);
    row("load + 1 output of 1,000 games", one);
    row("load + 10 outputs of 1,000 games", ten);
    std::printf("one output / load:    %.3f (at most 1.05)\n", one / load);
    std::printf("ten outputs / one:    %.3f (at most 1.10)\n", ten / one);
    return 0;
}
