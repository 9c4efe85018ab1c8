// Compressed inputs, on the 1 GiB benchmark input compressed with `zstd -3` and `gzip -6`,
// each figure paired in this run with the command-line tool decompressing the same file to
// /dev/null: the load of the .zst against `zstd -dc`, the load of the .gz against `gzip -dc`,
// and ten outputs from the .zst against one, which shows that the outputs of a run share one
// decoding of the input.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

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

extern char** environ;

namespace {

constexpr int kRepeats = 3;
constexpr std::int32_t kGamesPerOutput = 1000;
constexpr std::int64_t kClockSeconds = 1766370000;

double bestSeconds(const std::function<void()>& work) {
    return quorvane::bench::bestSeconds(kRepeats, work);
}

// Runs `arguments` with standard input from `input` (or /dev/null) and standard output to
// `output`; true when it exits with status 0.
bool runTool(const std::vector<std::string>& arguments, const std::string& input,
             const std::string& output) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::string> copies = arguments;
    std::vector<char*> argv;
    for (std::string& argument : copies)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return false;
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// `input` compressed by `tool` at `level`, made once beside it.
std::string compressedCopy(const std::string& input, const std::string& tool,
                           const std::string& level, const std::string& extension) {
    const std::string path = input + extension;
    std::error_code error;
    if (std::filesystem::exists(path, error)) return path;
    std::cerr << "writing " << path << " (" << tool << " " << level << ")\n";
    const std::string partial = path + ".partial";
    if (!runTool({tool, level, "-c"}, input, partial)) {
        std::cerr << "cannot run " << tool << "; install it (apt-get install " << tool << ")\n";
        std::filesystem::remove(partial, error);
        return "";
    }
    std::filesystem::rename(partial, path);
    return path;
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

}  // namespace

int main() {
    const std::string& input = quorvane::bench::benchmarkInputPath();
    if (input.empty()) return 0;
    const std::string zstd = compressedCopy(input, "zstd", "-3", ".zst");
    const std::string gzip = compressedCopy(input, "gzip", "-6", ".gz");
    if (zstd.empty() || gzip.empty()) return 0;
    const double gigabytes = static_cast<double>(std::filesystem::file_size(input)) / 1e9;

    const double zstdTool = bestSeconds([&] { runTool({"zstd", "-dc"}, zstd, "/dev/null"); });
    const double zstdLoad = bestSeconds([&] { loadAndWrite(zstd, 0); });
    const double gzipTool = bestSeconds([&] { runTool({"gzip", "-dc"}, gzip, "/dev/null"); });
    const double gzipLoad = bestSeconds([&] { loadAndWrite(gzip, 0); });
    const double oneOutput = bestSeconds([&] { loadAndWrite(zstd, 1); });
    const double tenOutputs = bestSeconds([&] { loadAndWrite(zstd, 10); });

    std::printf("\nCompressed inputs of %s (%.2f GB of text), best of %d\n", input.c_str(),
                gigabytes, kRepeats);
    std::printf("%-40s %8s %8s\n", "", "seconds", "GB/s");
    row("zstd -dc > /dev/null", zstdTool, gigabytes);
    row("load of the .zst", zstdLoad, gigabytes);
    row("gzip -dc > /dev/null", gzipTool, gigabytes);
    row("load of the .gz", gzipLoad, gigabytes);
    row(".zst: load + 1 output of 1,000 games", oneOutput, gigabytes);
    row(".zst: load + 10 outputs of 1,000 games", tenOutputs, gigabytes);
    std::printf("load .zst / zstd -dc:  %.3f (at most 1.15)\n", zstdLoad / zstdTool);
    std::printf("load .gz / gzip -dc:   %.3f (at most 1.15)\n", gzipLoad / gzipTool);
    std::printf("ten outputs / one:     %.3f (at most 1.20)\n", tenOutputs / oneOutput);
    return 0;
}
