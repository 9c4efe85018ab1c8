// The load of the 1 GiB benchmark input, each way paired in this run with a plain line count
// of the same file: the exact reader, the fast path on one thread, the parallel load the
// program uses, and quorvane-check's reading of the same file. Then the peak anonymous memory of
// the program itself on that file, in a process of its own, against its budget of 16 MiB plus 16
// bytes a game.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "BenchInput.h"
#include "checker/CollectionCheck.h"
#include "input/FileSource.h"
#include "load/GameIndexer.h"
#include "load/ParallelIndexer.h"
#include "load/SpanRecorder.h"
#include "pgn/fast/FastGameScanner.h"
#include "sampler/GamePool.h"

namespace {

// Times four ways of reading one input file, prints each beside a plain line count, then runs the
// real program in a child process and samples its memory. The loaders return their game counts
// through lambdas that `main` passes to `bestSeconds`, so the table shows the counts of the
// different readers next to their times. The memory part comes last because its budget is computed
// from the game count of the parallel load.
constexpr int kRepeats = 3;

using quorvane::bench::bestSeconds;

struct OneThreadLoad {
    std::uint64_t games = 0;
    std::uint64_t takenOver = 0;
};

OneThreadLoad loadOnOneThread(const std::string& path) {
    quorvane::FileSource source(path);
    quorvane::EcoGroups groups;
    quorvane::SpanRecorder recorder(groups);
    // Diagnostics collect in a string, so the timing includes no writing to a terminal.
    std::ostringstream diagnostics;
    quorvane::FastGameScanner scanner(source, 0, quorvane::ScanStart{}, path, diagnostics,
                                      recorder);
    const quorvane::ScanOutcome outcome = scanner.run();
    return {gamesIn(groups), outcome.takenOver};
}

std::uint64_t loadExactly(const std::string& path) {
    quorvane::FileSource source(path);
    quorvane::EcoGroups groups;
    std::ostringstream diagnostics;
    quorvane::indexGamesExactly(source, path, diagnostics, groups);
    return gamesIn(groups);
}

std::uint64_t loadAsTheProgramDoes(const std::string& path) {
    std::ostringstream quiet;
    // Loading needs a clock argument but selects no sample here, so a constant serves.
    quorvane::GamePool pool([] { return 0; }, quiet, quiet);
    pool.load(path);
    return pool.totalGames();
}

std::uint64_t checkAsTheProgramDoes(const std::string& path) {
    quorvane::FileSource source(path);
    quorvane::EcoGroups accepted;
    return quorvane::checkCollectionQuickly(source, path, quorvane::CheckListener{}, accepted)
        .accepted;
}

// A field of a /proc/<pid>/status file in KiB, or -1.
long statusKilobytes(const std::string& statusFile, const char* field) {
    std::ifstream status(statusFile);
    for (std::string line; std::getline(status, line);) {
        // `rfind` with position 0 tests for a prefix only. `stol` skips the blanks after the field
        // name and stops at the unit: "RssAnon:   5120 kB" gives 5120.
        if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::string(field).size()));
    }
    // Also reached when the file can't be opened, since the first `getline` then fails.
    return -1;
}

struct PeakMemory {
    long rssAnonKilobytes = -1;  // sampled every millisecond
    // From `ru_maxrss`, which Linux gives in KiB. It includes resident file pages, so it can be
    // well above the anonymous figure.
    long maximumRssKilobytes = -1;
    int exitStatus = -1;
};

// The program itself, in a process of its own, loading the input and writing `outputs`
// samples of 1,000 games, the later ones written ahead while the earlier take their names.
PeakMemory peakMemoryOfTheProgram(const std::string& input, int outputs) {
    // The layout is program, input, then a count and a path for each output, so the paths stand at
    // indices 3, 5, 7 and so on. The cleanup at the end relies on this.
    std::vector<std::string> arguments = {QUORVANE_PROGRAM, input};
    for (int i = 0; i < outputs; ++i) {
        arguments.push_back("1000");
        arguments.push_back(QUORVANE_BENCH_OUTPUT_DIR "/memory-sample-" + std::to_string(i) +
                            ".pgn");
    }
    // These pointers reach into the strings of `arguments`, which must therefore stay unchanged
    // until `execv` has run. The closing null pointer is how `execv` finds the end.
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    const pid_t child = ::fork();
    // The child leaves by `_exit` if `execv` fails, because a normal exit would flush its copy of
    // the parent's stdio buffers and could print the table twice. Status 127 then marks the failed
    // start.
    if (child == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDOUT_FILENO);
        ::execv(QUORVANE_PROGRAM, argv.data());
        ::_exit(127);
    }
    PeakMemory peak;
    // Without a child, all three fields keep their -1.
    if (child < 0) return peak;
    const std::string statusFile = "/proc/" + std::to_string(child) + "/status";
    int status = 0;
    struct rusage usage {};
    // With `WNOHANG` the call returns 0 while the child runs, and its pid once it has ended. That
    // last call also reaps the child and fills `status` and `usage`, so both are read only after
    // the loop.
    while (::wait4(child, &status, WNOHANG, &usage) == 0) {
        // A reading of -1, as from a child that has just ended, can't lower the maximum.
        peak.rssAnonKilobytes =
            std::max(peak.rssAnonKilobytes, statusKilobytes(statusFile, "RssAnon:"));
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    peak.maximumRssKilobytes = usage.ru_maxrss;
    // A child ended by a signal has no exit code and is reported as -1.
    peak.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    for (std::size_t i = 3; i < arguments.size(); i += 2)
        std::remove(arguments[i].c_str());
    return peak;
}

}  // namespace

int main() {
    const std::string& input = quorvane::bench::benchmarkInputPath();
    if (input.empty()) return 0;
    // Decimal gigabytes, so 1 GiB shows as 1.07 GB.
    const double gigabytes = static_cast<double>(std::filesystem::file_size(input)) / 1e9;
    quorvane::bench::plainLineCount(input);  // warms the page cache

    std::uint64_t exactGames = 0;
    OneThreadLoad oneThread;
    std::uint64_t programGames = 0;
    const double lineCount = bestSeconds(kRepeats, [&] { quorvane::bench::plainLineCount(input); });
    const double exact = bestSeconds(1, [&] { exactGames = loadExactly(input); });
    const double fast = bestSeconds(kRepeats, [&] { oneThread = loadOnOneThread(input); });
    const double parallel =
        bestSeconds(kRepeats, [&] { programGames = loadAsTheProgramDoes(input); });
    std::uint64_t checkedGames = 0;
    const double checked =
        bestSeconds(kRepeats, [&] { checkedGames = checkAsTheProgramDoes(input); });

    std::printf("\nLoads of %s (%.2f GB), best of %d (the exact reader: one run)\n", input.c_str(),
                gigabytes, kRepeats);
    std::printf("%u cores; the fast path classifies with %s; the parallel load uses %u threads\n",
                std::thread::hardware_concurrency(), nameOf(quorvane::bestSimdLevel()),
                quorvane::loadThreadCount());
    std::printf("%-34s %8s %8s %14s %10s\n", "", "seconds", "GB/s", "x line count", "games");
    // With a line count of 0.1 s, a load of 0.3 s over 1.07 GB prints 3.57 GB/s and a ratio of
    // 3.00.
    const auto row = [&](const char* name, double seconds, std::uint64_t games) {
        std::printf("%-34s %8.3f %8.2f %14.2f %10llu\n", name, seconds, gigabytes / seconds,
                    seconds / lineCount, static_cast<unsigned long long>(games));
    };
    // The line count finds no games, hence the 0.
    row("plain line count (memchr)", lineCount, 0);
    row("exact reader", exact, exactGames);
    row("fast path, one thread", fast, oneThread.games);
    row("parallel load (the program's)", parallel, programGames);
    row("quorvane-check's reading", checked, checkedGames);
    std::printf("games the fast path left to the exact reader: %llu\n",
                static_cast<unsigned long long>(oneThread.takenOver));
    // The limits in these lines are only printed; exceeding one doesn't change the exit status.
    std::printf("fast path / line count:     %.2f (at most 4)\n", fast / lineCount);
    std::printf("parallel load / line count: %.2f (at most 1.5 on 8 threads)\n",
                parallel / lineCount);
    std::printf("quorvane-check / parallel load: %.2f\n", checked / parallel);

    // In MiB: 1,048,576 games give 16 + 16 = 32. The number of outputs has no part in it, so one
    // output and ten are held to the same budget.
    const double budget = 16.0 + 16.0 * static_cast<double>(programGames) / (1 << 20);
    for (const int outputs : {1, 10}) {
        const PeakMemory memory = peakMemoryOfTheProgram(input, outputs);
        std::printf(
            "quorvane with %d output(s) of 1,000 games: exit status %d, peak RssAnon %.1f MiB "
            "(budget 16 MiB + 16 B x %llu games = %.1f MiB), peak RSS with file pages %.1f "
            "MiB\n",
            outputs, memory.exitStatus, static_cast<double>(memory.rssAnonKilobytes) / 1024,
            static_cast<unsigned long long>(programGames), budget,
            static_cast<double>(memory.maximumRssKilobytes) / 1024);
    }
    return 0;
}
