/*
 * Prepares the large inputs that the benchmarks read and takes their timings. The main input is
 * put together from one shared file: the loader's own indexer cuts it into games, which are then
 * written in shuffled rounds. Compressed copies come from command-line tools run as child
 * processes. Both kinds of file are written under a ".partial" name and renamed afterwards, and a
 * path that already exists is reused without a look at its content. The timing functions use the
 * steady clock and keep shortest times, with median ratios where a tool and jobs take turns.
 */
#include "BenchInput.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <vector>

#include "input/FileSource.h"
#include "load/GameIndexer.h"

extern char** environ;

namespace quorvane::bench {

namespace {

// A change to this or to the seed does not reach a file already built, because build() returns an
// existing path as it is; delete the file first.
constexpr int kRounds = 98;
constexpr std::uint32_t kShuffleSeed = 20261222;

std::string readWhole(const std::string& path) {
    // Binary mode keeps the bytes as they are on disk, so that the indexer's offsets fit this
    // text.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// The games of the shared file, each as the bytes of its lines, found by the loader itself.
std::vector<std::string_view> wholeGames(const std::string& text, const std::string& path) {
    FileSource source(path);
    EcoGroups groups;
    std::ostringstream diagnostics;
    indexGames(source, path, diagnostics, groups);
    std::vector<GameSpan> spans;
    for (const auto& group : groups)
        spans.insert(spans.end(), group.begin(), group.end());
    // The spans arrive group by group; sorting by start offset restores the file's order, so the
    // shuffles start from an order that does not depend on the grouping.
    std::sort(spans.begin(), spans.end(),
              [](const GameSpan& a, const GameSpan& b) { return a.begin < b.begin; });
    std::vector<std::string_view> games;
    for (const GameSpan& span : spans) {
        // A span's end may lie past the text: with 1000 bytes, a span from 900 to 1001 is cut to
        // 1000 and gives 100 bytes.
        const std::uint64_t end = std::min<std::uint64_t>(span.end, text.size());
        // The views point into `text`, which the caller must keep alive and unchanged while it
        // uses them.
        games.emplace_back(text.data() + span.begin, end - span.begin);
    }
    return games;
}

std::string build() {
    const std::string shared = QUORVANE_SHARED_BENCH_DIR "/real-games.pgn";
    const std::string path = QUORVANE_BENCH_OUTPUT_DIR "/real-games-1GiB.pgn";
    std::error_code error;
    // The overload with an error code does not throw; a failed lookup counts as a missing file.
    if (!std::filesystem::exists(shared, error)) {
        std::cerr << "missing " << shared << ": the 1 GiB benchmarks are skipped\n";
        return "";
    }
    if (std::filesystem::exists(path, error)) return path;
    std::cerr << "writing " << path << " (" << kRounds << " shuffled rounds of " << shared << ")\n";
    const std::string text = readWhole(shared);
    std::vector<std::string_view> games = wholeGames(text, shared);
    std::mt19937 engine(kShuffleSeed);
    const std::string partial = path + ".partial";
    {
        // The enclosing block closes the stream, and so flushes it, before the rename below.
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        for (int round = 0; round < kRounds; ++round) {
            // Each round shuffles the order left by the last one with the same running engine, so
            // the rounds differ while the whole sequence still follows from the seed.
            std::shuffle(games.begin(), games.end(), engine);
            for (const std::string_view game : games)
                out.write(game.data(), static_cast<std::streamsize>(game.size()));
        }
    }
    std::filesystem::rename(partial, path);
    return path;
}

}  // namespace

const std::string& benchmarkInputPath() {
    // Built on the first call and kept for the process, including an empty result, so a missing
    // shared file is reported once.
    static const std::string path = build();
    return path;
}

double bestSeconds(int repeats, const std::function<void()>& work) {
    return bestSeconds(
        repeats, [] {}, work);
}

double bestSeconds(int repeats, const std::function<void()>& prepare,
                   const std::function<void()>& work) {
    // Larger than any real timing, so the first run replaces it; with no repeats it is returned as
    // it stands.
    double best = 1e300;
    for (int i = 0; i < repeats; ++i) {
        prepare();
        const auto start = std::chrono::steady_clock::now();
        work();
        best = std::min(
            best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

namespace {

double timed(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Takes a copy, since it sorts, and needs at least one value: 3, 1, 2 give 2, and 4, 1, 2, 3 give
// (2 + 3) / 2 = 2.5.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    if (values.size() % 2 == 1) return values[middle];
    return (values[middle - 1] + values[middle]) / 2;
}

}  // namespace

TurnTimes timeInTurns(int rounds, const std::function<void()>& tool,
                      const std::vector<std::function<void()>>& jobs) {
    TurnTimes times;
    times.toolBest = 1e300;
    times.jobBest.assign(jobs.size(), 1e300);
    std::vector<std::vector<double>> ratios(jobs.size());
    for (int round = 0; round < rounds; ++round) {
        const double toolSeconds = timed(tool);
        times.toolBest = std::min(times.toolBest, toolSeconds);
        for (std::size_t j = 0; j < jobs.size(); ++j) {
            const double seconds = timed(jobs[j]);
            times.jobBest[j] = std::min(times.jobBest[j], seconds);
            // Divided by the tool's time of the same round, so a slowdown that hits both cancels
            // out: 3 s over 2 s and 6 s over 4 s are both 1.5.
            ratios[j].push_back(seconds / toolSeconds);
        }
    }
    for (const std::vector<double>& jobRatios : ratios)
        times.jobRatio.push_back(median(jobRatios));
    return times;
}

LineCount plainLineCount(const std::string& path) {
    const auto start = std::chrono::steady_clock::now();
    std::vector<char> buffer(std::size_t{1} << 20);
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    std::size_t lineFeeds = 0;
    for (ssize_t got; (got = ::read(descriptor, buffer.data(), buffer.size())) > 0;) {
        const char* at = buffer.data();
        const char* const end = at + got;
        // After a hit the search resumes one byte further on; when the line feed was the last
        // byte, the length is 0, memchr returns null and the loop ends.
        while ((at = static_cast<const char*>(
                    std::memchr(at, '\n', static_cast<std::size_t>(end - at)))) != nullptr) {
            ++lineFeeds;
            ++at;
        }
    }
    ::close(descriptor);
    return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
            lineFeeds};
}

// Runs `arguments` with standard input from `input` (or /dev/null) and standard output to
// `output`; true when it exits with status 0.
bool runTool(const std::vector<std::string>& arguments, const std::string& input,
             const std::string& output) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // These opens take place in the child, so the benchmark's own standard streams stay as they
    // are.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // argv needs writable char pointers; they point into these copies, which must neither change
    // nor go away before the spawn.
    std::vector<std::string> copies = arguments;
    std::vector<char*> argv;
    for (std::string& argument : copies)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    // Returns an error number instead of setting errno, and passes on this process's environment.
    const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return false;
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // A child ended by a signal has no exit status and counts as failed.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// `input` written at `path` by `write` (given where to write), made once and kept, since
// compressing 1 GiB takes a while (bzip2 and xz most of all).
std::string cachedCopy(const std::string& path, const std::string& tool,
                       const std::function<bool(const std::string& partial)>& write) {
    std::error_code error;
    if (std::filesystem::exists(path, error)) return path;
    std::cerr << "writing " << path << " (" << tool << ")\n";
    const std::string partial = path + ".partial";
    // Clears what an interrupted run left behind; zip, for one, would try to update an existing
    // archive instead of starting a new one.
    std::filesystem::remove(partial, error);
    if (!write(partial)) {
        std::cerr << "cannot run " << tool << "; install it (scripts/install-test-tools.sh)\n";
        std::filesystem::remove(partial, error);
        return "";
    }
    std::filesystem::rename(partial, path);
    return path;
}

// `input` compressed by `tool` with `options`, from standard input to standard output.
std::string compressedCopy(const std::string& input, const std::vector<std::string>& options,
                           const std::string& extension) {
    // The extension is added to the full name, so x.pgn with .zst becomes x.pgn.zst. `options`
    // must start with the tool's name.
    return cachedCopy(input + extension, options.front(), [&](const std::string& partial) {
        std::vector<std::string> command = options;
        command.push_back("-c");
        return runTool(command, input, partial);
    });
}

}  // namespace quorvane::bench
