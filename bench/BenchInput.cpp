#include "BenchInput.h"

#include <fcntl.h>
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

namespace quorvane::bench {

namespace {

constexpr int kRounds = 98;
constexpr std::uint32_t kShuffleSeed = 20261222;

std::string readWhole(const std::string& path) {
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
    std::sort(spans.begin(), spans.end(),
              [](const GameSpan& a, const GameSpan& b) { return a.begin < b.begin; });
    std::vector<std::string_view> games;
    for (const GameSpan& span : spans) {
        const std::uint64_t end = std::min<std::uint64_t>(span.end, text.size());
        games.emplace_back(text.data() + span.begin, end - span.begin);
    }
    return games;
}

std::string build() {
    const std::string shared = QUORVANE_SHARED_BENCH_DIR "/real-games.pgn";
    const std::string path = QUORVANE_BENCH_OUTPUT_DIR "/real-games-1GiB.pgn";
    std::error_code error;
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
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        for (int round = 0; round < kRounds; ++round) {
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
    static const std::string path = build();
    return path;
}

double bestSeconds(int repeats, const std::function<void()>& work) {
    return bestSeconds(
        repeats, [] {}, work);
}

double bestSeconds(int repeats, const std::function<void()>& prepare,
                   const std::function<void()>& work) {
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

LineCount plainLineCount(const std::string& path) {
    const auto start = std::chrono::steady_clock::now();
    std::vector<char> buffer(std::size_t{1} << 20);
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    std::size_t lineFeeds = 0;
    for (ssize_t got; (got = ::read(descriptor, buffer.data(), buffer.size())) > 0;) {
        const char* at = buffer.data();
        const char* const end = at + got;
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

}  // namespace quorvane::bench
