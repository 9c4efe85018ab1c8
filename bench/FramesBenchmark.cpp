// Zstandard files as the server ships them, and pipes: the whole job of the program, run as
// users run it, as ratios to the plain tool on the same file in the same run. On the 1 GiB
// benchmark input written by `pzstd -3 -p 8` (frames decoded on every core): ten outputs of
// 1,000 games and ten of 200 against `zstd -dc`, beside `pzstd -dc -p 8` alone; written by
// `zstd -3` (one frame): ten outputs of 1,000 against `zstd -dc`; and
// `cat FILE | quorvane - 1000 o.pgn` against `cat FILE | cat > /dev/null`. Each tool and the
// jobs held to it run in turns, and a job's ratio is the median of the rounds' ratios, so that
// a change of the machine's speed between rounds moves no ratio. Then the program's peak
// memory on the pzstd file.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// ZSTD_getFrameHeader and ZSTD_estimateDStreamSize.
#define ZSTD_STATIC_LINKING_ONLY
#include <zstd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "BenchInput.h"
#include "load/ParallelIndexer.h"
#include "os/Threads.h"

namespace {

constexpr int kRounds = 5;
constexpr std::uint64_t kBytesPerGame = 16;
constexpr double kMiB = 1024.0 * 1024.0;

// The window of the file's first data frame (skippable frames stepped over), 0 when unknown.
unsigned long long firstWindowSize(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::string head(1 << 16, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<std::size_t>(in.gcount()));
    for (std::size_t at = 0; at < head.size();) {
        ZSTD_frameHeader header{};
        if (ZSTD_getFrameHeader(&header, head.data() + at, head.size() - at) != 0) return 0;
        if (header.frameType == ZSTD_frame) return header.windowSize;
        at += 8 + header.frameContentSize;  // a skippable frame: magic, size, content
    }
    return 0;
}

std::string quoted(const std::string& text) {
    std::string quoted(1, '\'');
    quoted += text;
    quoted += '\'';
    return quoted;
}

// `command` run by the shell with standard output to /dev/null; the peak RSS of its children
// in KiB through `peakKilobytes`.
bool runShell(const std::string& command, long* peakKilobytes = nullptr) {
    const pid_t child = ::fork();
    if (child == 0) {
        ::execl("/bin/sh", "sh", "-c", (command + " > /dev/null").c_str(), nullptr);
        ::_exit(127);
    }
    if (child < 0) return false;
    int status = 0;
    struct rusage usage {};
    while (::wait4(child, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    if (peakKilobytes != nullptr) *peakKilobytes = usage.ru_maxrss;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void run(const std::string& command) {
    if (!runShell(command)) std::fprintf(stderr, "failed: %s\n", command.c_str());
}

// `tool` and each of `jobs` run by the shell, in turns.
quorvane::bench::TurnTimes inTurns(const std::string& tool, const std::vector<std::string>& jobs) {
    std::vector<std::function<void()>> runs;
    for (const std::string& job : jobs)
        runs.emplace_back([&job] { run(job); });
    return quorvane::bench::timeInTurns(
        kRounds, [&] { run(tool); }, runs);
}

std::string samples(int outputs, int games) {
    std::string arguments;
    for (int i = 0; i < outputs; ++i) {
        arguments += ' ';
        arguments += std::to_string(games);
        arguments += ' ';
        arguments +=
            quoted(QUORVANE_BENCH_OUTPUT_DIR "/frames-sample-" + std::to_string(i) + ".pgn");
    }
    return arguments;
}

std::string program(const std::string& input, const std::string& outputs) {
    return quoted(QUORVANE_PROGRAM) + " " + input + outputs;
}

void ratio(const char* what, const quorvane::bench::TurnTimes& times, std::size_t job,
           double most) {
    std::printf("%-52s %7.3f s  %6.3f (at most %.2f)\n", what, times.jobBest[job],
                times.jobRatio[job], most);
}

}  // namespace

int main() {
    const std::string& input = quorvane::bench::benchmarkInputPath();
    if (input.empty()) return 0;
    const std::string pzstd =
        quorvane::bench::compressedCopy(input, {"pzstd", "-q", "-3", "-p", "8"}, ".pz.zst");
    const std::string zstd = quorvane::bench::compressedCopy(input, {"zstd", "-3"}, ".zst");
    if (pzstd.empty() || zstd.empty()) return 0;

    // pzstd decoding the file on 8 threads, alone, shows how well this machine runs 8 decoders
    // at this moment: a whole job decodes the frames twice on them, once to load and once for
    // the chosen games.
    const auto pzstdTimes =
        inTurns("zstd -dc " + quoted(pzstd),
                {program(quoted(pzstd), samples(10, 1000)),
                 program(quoted(pzstd), samples(10, 200)), "pzstd -q -dc -p 8 " + quoted(pzstd)});
    const auto zstdTimes =
        inTurns("zstd -dc " + quoted(zstd), {program(quoted(zstd), samples(10, 1000))});
    const auto pipeTimes =
        inTurns("cat " + quoted(input) + " | cat",
                {"cat " + quoted(input) + " | " + program("-", samples(1, 1000))});

    std::printf("\nZstandard frames and pipes on %s, %u usable processors, %d rounds in turns\n",
                input.c_str(), quorvane::usableProcessors(), kRounds);
    std::printf("%-52s %9s  %s\n", "", "best", "median of the rounds' ratios to the tool");
    std::printf("%-52s %7.3f s\n", "zstd -dc of the pzstd -3 -p 8 file", pzstdTimes.toolBest);
    ratio("pzstd file: 10 outputs of 1,000 games / zstd -dc", pzstdTimes, 0, 0.4);
    ratio("pzstd file: 10 outputs of 200 games / zstd -dc", pzstdTimes, 1, 0.4);
    std::printf("%-52s %7.3f s  %6.3f\n", "pzstd -dc -p 8 alone / zstd -dc", pzstdTimes.jobBest[2],
                pzstdTimes.jobRatio[2]);
    std::printf("%-52s %17.3f (two decodes on 8 threads: 2)\n",
                "  10 outputs of 1,000 / pzstd -dc -p 8 (medians)",
                pzstdTimes.jobRatio[0] / pzstdTimes.jobRatio[2]);
    std::printf("%-52s %7.3f s\n", "zstd -dc of the zstd -3 file (one frame)", zstdTimes.toolBest);
    ratio("zstd file: 10 outputs of 1,000 games / zstd -dc", zstdTimes, 0, 1.6);
    std::printf("%-52s %7.3f s\n", "cat FILE | cat > /dev/null", pipeTimes.toolBest);
    ratio("cat FILE | quorvane - 1000 o.pgn / cat | cat", pipeTimes, 0, 0.6);

    long peakKilobytes = -1;
    runShell(program(quoted(pzstd), samples(10, 1000)), &peakKilobytes);
    const std::uint64_t games = std::filesystem::file_size(input) / 1385;
    const double base = 16.0 + static_cast<double>(games * kBytesPerGame) / kMiB;
    const unsigned decoders = quorvane::loadThreadCount();
    const unsigned long long window = firstWindowSize(pzstd);
    const double windows = decoders * static_cast<double>(window) / kMiB;
    const double decoderMemory =
        decoders * static_cast<double>(ZSTD_estimateDStreamSize(window)) / kMiB;
    std::printf("peak RSS, pzstd file, 10 outputs: %.1f MiB\n",
                static_cast<double>(peakKilobytes) / 1024.0);
    std::printf(
        "  budget: 16 MiB + 16 B x ~%llu games (%.1f MiB) + %u decoders' windows of %.1f MiB "
        "(%.1f MiB) = %.1f MiB;\n  with the decoders' own buffers (ZSTD_estimateDStreamSize) "
        "%.1f MiB\n",
        static_cast<unsigned long long>(games), base, decoders, static_cast<double>(window) / kMiB,
        windows, base + windows, base + decoderMemory);
    for (int i = 0; i < 10; ++i) {
        std::filesystem::remove(QUORVANE_BENCH_OUTPUT_DIR "/frames-sample-" + std::to_string(i) +
                                ".pgn");
    }
    return 0;
}
