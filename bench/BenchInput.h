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

// A tool and the jobs measured against it, timed in turns: each round runs the tool, then
// every job, so that a round's runs all see the same moment of a shared machine, whose speed
// can change by a factor of two within minutes.
struct TurnTimes {
    double toolBest = 0;           // the tool's shortest round, in seconds
    std::vector<double> jobBest;   // each job's shortest round
    std::vector<double> jobRatio;  // each job's median over the rounds of job / tool
};
TurnTimes timeInTurns(int rounds, const std::function<void()>& tool,
                      const std::vector<std::function<void()>>& jobs);

// Runs `arguments` (found on the PATH) with standard input from `input` and standard output
// to `output`; true when it exits with status 0.
bool runTool(const std::vector<std::string>& arguments, const std::string& input,
             const std::string& output);

// `input` written at `path` by `write` (given where to write), made once and kept, since
// compressing 1 GiB takes a while; empty when `tool` cannot be run.
std::string cachedCopy(const std::string& path, const std::string& tool,
                       const std::function<bool(const std::string& partial)>& write);

// `input` compressed by the tool and options of `options` ("-c" is added), from standard input
// to standard output, made once beside it with `extension`.
std::string compressedCopy(const std::string& input, const std::vector<std::string>& options,
                           const std::string& extension);

// Lines counted with memchr over 1 MiB reads: the floor every other figure is compared to.
LineCount plainLineCount(const std::string& path);

}  // namespace quorvane::bench
