// Compressed inputs, on the 1 GiB benchmark input compressed with `zstd -3`, `gzip -6`,
// `zip -6`, `bzip2 -9`, `xz -6` (in blocks, as `xz -T8` writes them, and in one block, as
// `xz -T1` does) and `lzip -0`, each figure paired in this run with the command-line tool
// decompressing the same file to /dev/null: the load of the .zst against `zstd -dc`, of the
// .gz against `gzip -dc` and `igzip -dc`, of the .zip against `unzip -p`, of the .bz2 against
// `bzip2 -dc`, of the .xz against `xz -dc` on one thread and on as many as the load's (the
// blocks decoded on every thread), of the one-block .xz against `xz -dc` and of the .lz
// against `lzip -dc`; the whole run of ten outputs on the .zip and the .bz2 against the same
// tools; and ten outputs from the .zst against one, which shows that the outputs of a run
// share one decoding of the input. The tool and what is held to it run in turns, and each
// ratio is the median of the rounds' ratios. The lzip copy is made at level 0, the quickest
// to make of 1 GiB.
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
#include "os/Threads.h"
#include "sampler/GamePool.h"

namespace {

constexpr int kRepeats = 3;
constexpr std::int32_t kGamesPerOutput = 1000;
constexpr std::int64_t kClockSeconds = 1766370000;

// `input` as the only entry of a zip archive, deflated as zip does by default.
std::string zippedCopy(const std::string& input) {
    return quorvane::bench::cachedCopy(input + ".zip", "zip", [&](const std::string& partial) {
        return quorvane::bench::runTool({"zip", "-q", "-j", "-6", partial, input}, "/dev/null",
                                        "/dev/null");
    });
}

void loadAndWrite(const std::string& input, int outputs) {
    std::ostringstream quiet;
    quorvane::GamePool pool([] { return kClockSeconds; }, quiet, quiet);
    if (!pool.load(input)) std::cerr << "load failed: " << quiet.str();
    std::vector<quorvane::SampleRequest> requests;
    for (int i = 0; i < outputs; ++i) {
        requests.push_back(
            {QUORVANE_BENCH_OUTPUT_DIR "/compressed-sample-" + std::to_string(i) + ".pgn",
             kGamesPerOutput});
    }
    if (!pool.selectAll(requests)) std::cerr << "select failed: " << quiet.str();
}

void row(const char* name, double seconds, double gigabytes) {
    std::printf("%-40s %8.3f %8.2f\n", name, seconds, gigabytes / seconds);
}

// One run of the program on a compressed file: the load alone, or with outputs.
struct Run {
    const char* name;
    int outputs;
    double most;  // the ratio to the tool's time it is held to
    double seconds = 0;
    double ratio = 0;  // the median of the rounds' ratios to the tool
};

struct Pairing {
    const char* tool;
    double toolSeconds;
    std::vector<Run> runs;
};

}  // namespace

int main() {
    const std::string& input = quorvane::bench::benchmarkInputPath();
    if (input.empty()) return 0;
    const std::string zstd = quorvane::bench::compressedCopy(input, {"zstd", "-3"}, ".zst");
    const std::string gzip = quorvane::bench::compressedCopy(input, {"gzip", "-6"}, ".gz");
    const std::string zip = zippedCopy(input);
    const std::string bzip2 = quorvane::bench::compressedCopy(input, {"bzip2", "-9"}, ".bz2");
    const std::string xz = quorvane::bench::compressedCopy(input, {"xz", "-6", "-T8"}, ".xz");
    // One block without its sizes, as the one-thread xz writes it: decoded front to back.
    const std::string xzOneBlock =
        quorvane::bench::compressedCopy(input, {"xz", "-6", "-T1"}, ".one-block.xz");
    const std::string lzip = quorvane::bench::compressedCopy(input, {"lzip", "-0"}, ".lz");
    if (zstd.empty() || gzip.empty() || zip.empty() || bzip2.empty() || xz.empty() ||
        xzOneBlock.empty())
        return 0;
    // xz decoding the blocks on as many threads as the load gives them.
    const std::string xzThreads =
        "-T" + std::to_string(quorvane::threadsFor(quorvane::kMaximumLoadThreads));
    const std::string xzThreaded = "xz -dc " + xzThreads + " > /dev/null";
    const double gigabytes = static_cast<double>(std::filesystem::file_size(input)) / 1e9;

    // The tool and the runs take turns, so that all see the same load on a shared machine.
    const auto pairing = [](const char* toolName, const std::vector<std::string>& command,
                            const std::string& toolInput, const std::string& file,
                            std::vector<Run> runs) {
        std::vector<std::function<void()>> jobs;
        for (const Run& run : runs)
            jobs.emplace_back([&file, outputs = run.outputs] { loadAndWrite(file, outputs); });
        const quorvane::bench::TurnTimes times = quorvane::bench::timeInTurns(
            kRepeats, [&] { quorvane::bench::runTool(command, toolInput, "/dev/null"); }, jobs);
        Pairing timed{toolName, times.toolBest, std::move(runs)};
        for (std::size_t j = 0; j < timed.runs.size(); ++j) {
            timed.runs[j].seconds = times.jobBest[j];
            timed.runs[j].ratio = times.jobRatio[j];
        }
        return timed;
    };
    std::vector<Pairing> pairings = {
        pairing("zstd -dc > /dev/null", {"zstd", "-dc"}, zstd, zstd,
                {{"load of the .zst", 0, 1.15}}),
        pairing("gzip -dc > /dev/null", {"gzip", "-dc"}, gzip, gzip,
                {{"load of the .gz", 0, 1.15}}),
        // ISA-L's own tool: the load inflates with the same library.
        pairing("igzip -dc > /dev/null", {"igzip", "-dc"}, gzip, gzip,
                {{"load of the .gz", 0, 1.10}}),
        pairing("unzip -p > /dev/null", {"unzip", "-p", zip}, "/dev/null", zip,
                {{"load of the .zip", 0, 1.15}, {".zip: load + 10 outputs of 1,000", 10, 1.15}}),
        pairing("bzip2 -dc > /dev/null", {"bzip2", "-dc"}, bzip2, bzip2,
                {{"load of the .bz2", 0, 1.10}, {".bz2: load + 10 outputs of 1,000", 10, 1.10}}),
        pairing("xz -dc > /dev/null", {"xz", "-dc"}, xz, xz, {{"load of the .xz", 0, 1.15}}),
        pairing(xzThreaded.c_str(), {"xz", "-dc", xzThreads}, xz, xz,
                {{"load of the .xz", 0, 1.20}}),
        pairing("xz -dc (one block) > /dev/null", {"xz", "-dc"}, xzOneBlock, xzOneBlock,
                {{"load of the one-block .xz", 0, 1.15}}),
    };
    // lzip is the newest of these tools here; without it the other rows still stand.
    if (!lzip.empty()) {
        pairings.push_back(pairing("lzip -dc > /dev/null", {"lzip", "-dc"}, lzip, lzip,
                                   {{"load of the .lz", 0, 1.15}}));
    }
    const quorvane::bench::TurnTimes outputs = quorvane::bench::timeInTurns(
        kRepeats, [&] { loadAndWrite(zstd, 1); }, {[&] { loadAndWrite(zstd, 10); }});

    std::printf(
        "\nCompressed inputs of %s (%.2f GB of text), best of %d rounds in turns;\n"
        "each ratio is the median of the rounds' ratios\n",
        input.c_str(), gigabytes, kRepeats);
    std::printf("%-40s %8s %8s\n", "", "seconds", "GB/s");
    for (const Pairing& pairing : pairings) {
        row(pairing.tool, pairing.toolSeconds, gigabytes);
        for (const Run& run : pairing.runs)
            row(run.name, run.seconds, gigabytes);
    }
    row(".zst: load + 1 output of 1,000 games", outputs.toolBest, gigabytes);
    row(".zst: load + 10 outputs of 1,000 games", outputs.jobBest[0], gigabytes);
    for (const Pairing& pairing : pairings) {
        for (const Run& run : pairing.runs) {
            std::printf("%s / %s: %.3f (at most %.2f)\n", run.name, pairing.tool, run.ratio,
                        run.most);
        }
    }
    std::printf("ten outputs / one: %.3f (at most 1.20)\n", outputs.jobRatio[0]);
    return 0;
}
