// The load of the 1 GiB benchmark input, each way paired in this run with a plain line count
// of the same file: the exact reader, the fast path on one thread, and the parallel load the
// program uses. Then the peak anonymous memory of the program's load, measured in a child
// process, against its budget of 16 MiB plus 16 bytes a game.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "BenchInput.h"
#include "io/FileSource.h"
#include "pgn/FastGameScanner.h"
#include "selection/GameIndexer.h"
#include "selection/GamePool.h"
#include "selection/ParallelIndexer.h"
#include "selection/SpanRecorder.h"

namespace {

constexpr int kRepeats = 3;

double bestSeconds(int repeats, const std::function<void()>& work) {
    double best = 1e300;
    for (int i = 0; i < repeats; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        best = std::min(
            best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

std::uint64_t gamesIn(const quorvane::EcoGroups& groups) {
    std::uint64_t games = 0;
    for (const auto& group : groups)
        games += group.size();
    return games;
}

struct OneThreadLoad {
    std::uint64_t games = 0;
    std::uint64_t takenOver = 0;
};

OneThreadLoad loadOnOneThread(const std::string& path) {
    quorvane::FileSource source(path);
    quorvane::EcoGroups groups;
    quorvane::SpanRecorder recorder(groups);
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
    quorvane::GamePool pool([] { return 0; }, quiet, quiet);
    pool.load(path);
    return pool.totalGames();
}

// A field of /proc/self/status in KiB.
long statusKilobytes(const char* field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::string(field).size()));
    }
    return -1;
}

struct PeakMemory {
    long rssAnonKilobytes = -1;  // sampled every millisecond
    long highWaterKilobytes = -1;
    std::uint64_t games = 0;
};

// In a child process, so that nothing this benchmark did before counts.
PeakMemory peakMemoryOfTheLoad(const std::string& path) {
    int fds[2];
    if (::pipe(fds) != 0) return {};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        std::atomic<bool> done{false};
        std::atomic<long> peak{0};
        std::thread sampler([&] {
            while (!done) {
                peak = std::max(peak.load(), statusKilobytes("RssAnon:"));
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        PeakMemory result;
        result.games = loadAsTheProgramDoes(path);
        done = true;
        sampler.join();
        result.rssAnonKilobytes = std::max(peak.load(), statusKilobytes("RssAnon:"));
        result.highWaterKilobytes = statusKilobytes("VmHWM:");
        const ssize_t written = ::write(fds[1], &result, sizeof result);
        ::_exit(written == sizeof result ? 0 : 1);
    }
    ::close(fds[1]);
    PeakMemory result;
    if (child < 0 || ::read(fds[0], &result, sizeof result) != sizeof result) result = {};
    ::close(fds[0]);
    if (child > 0) ::waitpid(child, nullptr, 0);
    return result;
}

}  // namespace

int main() {
    const std::string& input = quorvane::bench::benchmarkInputPath();
    if (input.empty()) return 0;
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

    std::printf("\nLoads of %s (%.2f GB), best of %d (the exact reader: one run)\n", input.c_str(),
                gigabytes, kRepeats);
    std::printf("%u cores; the fast path classifies with %s; the parallel load uses %u threads\n",
                std::thread::hardware_concurrency(), nameOf(quorvane::bestSimdLevel()),
                quorvane::loadThreadCount());
    std::printf("%-34s %8s %8s %14s %10s\n", "", "seconds", "GB/s", "x line count", "games");
    const auto row = [&](const char* name, double seconds, std::uint64_t games) {
        std::printf("%-34s %8.3f %8.2f %14.2f %10llu\n", name, seconds, gigabytes / seconds,
                    seconds / lineCount, static_cast<unsigned long long>(games));
    };
    row("plain line count (memchr)", lineCount, 0);
    row("exact reader", exact, exactGames);
    row("fast path, one thread", fast, oneThread.games);
    row("parallel load (the program's)", parallel, programGames);
    std::printf("games the fast path left to the exact reader: %llu\n",
                static_cast<unsigned long long>(oneThread.takenOver));
    std::printf("fast path / line count:     %.2f (at most 4)\n", fast / lineCount);
    std::printf("parallel load / line count: %.2f (at most 1.5 on 8 threads)\n",
                parallel / lineCount);

    const PeakMemory memory = peakMemoryOfTheLoad(input);
    const double budget = 16.0 + 16.0 * static_cast<double>(memory.games) / (1 << 20);
    std::printf(
        "peak RssAnon of the program's load: %.1f MiB (budget 16 MiB + 16 B x %llu games "
        "= %.1f MiB); VmHWM %.1f MiB\n",
        static_cast<double>(memory.rssAnonKilobytes) / 1024,
        static_cast<unsigned long long>(memory.games), budget,
        static_cast<double>(memory.highWaterKilobytes) / 1024);
    return 0;
}
