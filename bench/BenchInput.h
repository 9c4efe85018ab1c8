#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace quorvane::bench {

// The 1 GiB benchmark input: the shared file of real games repeated in 98 rounds, each round
// the same games in an order shuffled from a fixed seed, so that every run measures the same
// bytes. Written once into the build folder and reused; empty when the shared file is missing.
const std::string& benchmarkInputPath();

struct LineCount {
    double seconds;
    std::size_t lineFeeds;
};

// The shortest of `repeats` timings of `work`, in seconds: the figure least disturbed by
// the rest of the machine.
double bestSeconds(int repeats, const std::function<void()>& work);
// The same, with `prepare` run untimed before each timing.
double bestSeconds(int repeats, const std::function<void()>& prepare,
                   const std::function<void()>& work);

// Runs `arguments` (found on the PATH) with standard input from `input` and standard output
// to `output`; true when it exits with status 0.
bool runTool(const std::vector<std::string>& arguments, const std::string& input,
             const std::string& output);

// `input` compressed by `tool` (its arguments; "-c" is added), made once beside it with
// `extension`; empty when the tool cannot be run.
std::string compressedCopy(const std::string& input, const std::vector<std::string>& tool,
                           const std::string& extension);

// Lines counted with memchr over 1 MiB reads: the floor every other figure is compared to.
LineCount plainLineCount(const std::string& path);

}  // namespace quorvane::bench
