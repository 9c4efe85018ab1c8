// Peak memory and time of the sparse load against the full one: 1,000 games chosen from the
// 1 GiB benchmark file by each way, and by the sparse way from sixteen copies of the file
// joined as one collection and streamed through a pipe (16 GiB, 12 million games), each run a
// process of its own so that its peak resident memory is its own. Times are ratios to cat
// reading the same bytes in the same rounds. The full load of the sixteen copies is shown for
// its memory.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "BenchInput.h"
#include "sampler/GamePool.h"

extern char** environ;

namespace {

using quorvane::LoadWay;

constexpr int kChosen = 1000;
constexpr int kCopies = 16;
constexpr int kRounds = 2;

// The child's side: one run of the pool, its outputs thrown away.
int runPool(const std::string& way, const std::string& input, const std::string& output) {
    std::ostringstream quiet;
    quorvane::GamePool pool(quorvane::systemClock, quiet, std::cerr,
                            way == "sparse" ? LoadWay::Sparse : LoadWay::Full);
    if (!pool.load(input)) return 1;
    const std::vector<quorvane::SampleRequest> requests = {{output, kChosen}};
    return pool.selectAll(requests) ? 0 : 1;
}

struct Measured {
    double seconds = 0;
    long peakKiB = 0;
    bool ok = false;
};

// Writes `path` `copies` times into `descriptor`, then closes it.
void feed(int descriptor, const std::string& path, int copies) {
    std::vector<char> buffer(std::size_t{1} << 20);
    for (int c = 0; c < copies; ++c) {
        const int file = ::open(path.c_str(), O_RDONLY);
        for (ssize_t got; (got = ::read(file, buffer.data(), buffer.size())) > 0;) {
            for (ssize_t put = 0; put < got;) {
                const ssize_t wrote =
                    ::write(descriptor, buffer.data() + put, static_cast<std::size_t>(got - put));
                if (wrote <= 0) {
                    ::close(file);
                    ::close(descriptor);
                    return;
                }
                put += wrote;
            }
        }
        ::close(file);
    }
    ::close(descriptor);
}

// Runs `arguments` with standard input from `copies` copies of `path` written into a pipe
// (0: none, the file being named among the arguments), timing it and taking its peak memory.
Measured measure(std::vector<std::string> arguments, const std::string& path, int copies) {
    int pipeEnds[2] = {-1, -1};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (copies > 0) {
        if (::pipe(pipeEnds) != 0) return {};
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[0], STDIN_FILENO);
        posix_spawn_file_actions_addclose(&actions, pipeEnds[1]);
    }
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    std::thread feeder;
    if (copies > 0) {
        ::close(pipeEnds[0]);
        feeder = std::thread(feed, pipeEnds[1], path, copies);
    }
    Measured measured;
    if (spawned == 0) {
        int status = 0;
        rusage usage{};
        while (::wait4(child, &status, 0, &usage) < 0 && errno == EINTR) {
        }
        measured.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        measured.peakKiB = usage.ru_maxrss;
    }
    if (feeder.joinable()) feeder.join();
    measured.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return measured;
}

Measured best(const std::vector<Measured>& runs) {
    Measured result = runs.front();
    for (const Measured& run : runs) {
        result.seconds = std::min(result.seconds, run.seconds);
        result.peakKiB = std::max(result.peakKiB, run.peakKiB);
        result.ok = result.ok && run.ok;
    }
    return result;
}

void report(const char* name, const Measured& run, double catSeconds) {
    std::printf("%-34s %8.2f s  %6.2f x cat  peak %7.1f MiB%s\n", name, run.seconds,
                run.seconds / catSeconds, static_cast<double>(run.peakKiB) / 1024.0,
                run.ok ? "" : "  (FAILED)");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::string(argv[1]) == "--run") return runPool(argv[2], argv[3], argv[4]);

    // A run that stops reading early makes the feeding thread's writes fail, not the bench.
    std::signal(SIGPIPE, SIG_IGN);
    const std::string& path = quorvane::bench::benchmarkInputPath();
    if (path.empty()) {
        std::cerr << "no benchmark input (../shared/bench missing): skipped\n";
        return 0;
    }
    const std::string self = "/proc/self/exe";
    char resolved[4096] = {};
    const ssize_t length = ::readlink(self.c_str(), resolved, sizeof resolved - 1);
    const std::string program = length > 0 ? std::string(resolved) : std::string(argv[0]);
    const std::string output = path + ".sparse-bench-out.pgn";

    std::vector<Measured> catOne, catPiped, catMany, full, fullMany, sparse, sparsePiped,
        sparseMany;
    for (int round = 0; round < kRounds; ++round) {
        catOne.push_back(measure({"cat", path}, path, 0));
        full.push_back(measure({program, "--run", "full", path, output}, path, 0));
        sparse.push_back(measure({program, "--run", "sparse", path, output}, path, 0));
        catPiped.push_back(measure({"cat"}, path, 1));
        sparsePiped.push_back(measure({program, "--run", "sparse", "-", output}, path, 1));
        catMany.push_back(measure({"cat"}, path, kCopies));
        sparseMany.push_back(measure({program, "--run", "sparse", "-", output}, path, kCopies));
        fullMany.push_back(measure({program, "--run", "full", "-", output}, path, kCopies));
    }
    std::remove(output.c_str());
    std::printf("%d games chosen; best of %d rounds; peak resident memory of the run\n", kChosen,
                kRounds);
    report("full load, 1 GiB file", best(full), best(catOne).seconds);
    report("sparse load, 1 GiB file", best(sparse), best(catOne).seconds);
    report("sparse load, 1 copy through a pipe", best(sparsePiped), best(catPiped).seconds);
    report("sparse load, 16 copies through a pipe", best(sparseMany), best(catMany).seconds);
    report("full load, 16 copies through a pipe", best(fullMany), best(catMany).seconds);
    std::printf("sparse / full on the 1 GiB file: time %.2f\n",
                best(sparse).seconds / best(full).seconds);
    std::printf("sparse through a pipe, 16 copies / 1 copy: time %.2f, peak memory %.2f\n",
                best(sparseMany).seconds / best(sparsePiped).seconds,
                static_cast<double>(best(sparseMany).peakKiB) /
                    static_cast<double>(best(sparsePiped).peakKiB));
    return 0;
}
