// Throughput of the loader against the speed of merely reading the same file.
//
// Two generated inputs of about 128 MiB each: the bundled event file repeated (short lines,
// few comments), and online-server style games with a clock comment after every move (long
// lines, mostly brace comments). Each is measured five ways: a plain read of the file in
// large chunks (the floor), the tokenizer alone, the whole load, the check of quorvane-check,
// and the copy of a sample.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "checker/CollectionCheck.h"
#include "input/FileSource.h"
#include "pgn/PgnParser.h"
#include "sampler/GamePool.h"

namespace {

constexpr std::size_t kTargetBytes = std::size_t{128} << 20;

std::string readWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

std::string onlineGame(int number) {
    static const char* const kMoves[] = {"e4",  "e5",  "Nf3", "Nc6", "Bb5", "a6", "Ba4", "Nf6",
                                         "O-O", "Be7", "Re1", "b5",  "Bb3", "d6", "c3",  "O-O"};
    std::string game =
        "[Event \"Rated Blitz game\"]\n[Site \"https://example.org/g" + std::to_string(number) +
        "\"]\n[Date \"2026.11.30\"]\n[White \"player" + std::to_string(number) +
        "\"]\n[Black \"opponent\"]\n[Result \"1-0\"]\n[WhiteElo \"1873\"]\n"
        "[BlackElo \"1790\"]\n[TimeControl \"180+2\"]\n[ECO \"" +
        std::string(1, static_cast<char>('A' + number % 5)) + "42\"]\n[Termination \"Normal\"]\n\n";
    for (int ply = 0; ply < 80; ++ply) {
        if (ply % 2 == 0)
            game += std::to_string(ply / 2 + 1) + ". ";
        else
            game += std::to_string(ply / 2 + 1) + "... ";
        game += kMoves[ply % 16];
        game += " { [%clk 0:02:" + std::to_string(10 + ply % 50) + ".4] } ";
    }
    game += "1-0\n\n";
    return game;
}

// Writes the generated input once per process and returns its path.
const std::string& inputFile(bool online) {
    static std::string paths[2];
    std::string& path = paths[online ? 1 : 0];
    if (!path.empty()) return path;
    path = (std::filesystem::temp_directory_path() /
            (online ? "quorvane-bench-online.pgn" : "quorvane-bench-events.pgn"))
               .string();
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    const std::string events =
        online ? std::string() : readWhole(QUORVANE_EXAMPLES_DIR "/final-masters-2011.pgn");
    std::size_t written = 0;
    for (int number = 0; written < kTargetBytes; ++number) {
        const std::string chunk = online ? onlineGame(number) : events;
        out << chunk;
        written += chunk.size();
    }
    return path;
}

std::int64_t fileSize(const std::string& path) {
    return static_cast<std::int64_t>(std::filesystem::file_size(path));
}

void BM_PlainRead(benchmark::State& state) {
    const std::string& path = inputFile(state.range(0) != 0);
    std::vector<char> buffer(std::size_t{1} << 20);
    for (auto _ : state) {
        const int descriptor = ::open(path.c_str(), O_RDONLY);
        std::size_t lineFeeds = 0;
        for (ssize_t got; (got = ::read(descriptor, buffer.data(), buffer.size())) > 0;) {
            for (ssize_t i = 0; i < got; ++i)
                lineFeeds += buffer[static_cast<std::size_t>(i)] == '\n';
        }
        ::close(descriptor);
        benchmark::DoNotOptimize(lineFeeds);
    }
    state.SetBytesProcessed(state.iterations() * fileSize(path));
}

void BM_Tokenize(benchmark::State& state) {
    const std::string& path = inputFile(state.range(0) != 0);
    for (auto _ : state) {
        quorvane::FileSource source(path);
        quorvane::PgnParser parser(source, path);
        std::size_t tokens = 0;
        while (parser.nextToken() != quorvane::TokenKind::EndOfFile)
            ++tokens;
        benchmark::DoNotOptimize(tokens);
    }
    state.SetBytesProcessed(state.iterations() * fileSize(path));
}

void BM_Load(benchmark::State& state) {
    const std::string& path = inputFile(state.range(0) != 0);
    for (auto _ : state) {
        quorvane::GamePool pool;
        if (!pool.load(path)) state.SkipWithError("load failed");
        benchmark::DoNotOptimize(pool.totalGames());
    }
    state.SetBytesProcessed(state.iterations() * fileSize(path));
}

// quorvane-check's reading of the same file, in which every game is accepted.
void BM_Check(benchmark::State& state) {
    const std::string& path = inputFile(state.range(0) != 0);
    for (auto _ : state) {
        quorvane::FileSource source(path);
        quorvane::EcoGroups accepted;
        const quorvane::CheckSummary summary =
            quorvane::checkCollectionQuickly(source, path, quorvane::CheckListener{}, accepted);
        if (summary.refused != 0) state.SkipWithError("games refused");
        benchmark::DoNotOptimize(summary.accepted);
    }
    state.SetBytesProcessed(state.iterations() * fileSize(path));
}

// Copies a sample of a tenth of the games spread over the whole file.
void BM_WriteSample(benchmark::State& state) {
    const std::string& path = inputFile(state.range(0) != 0);
    std::ostringstream quiet;
    quorvane::GamePool pool(quorvane::systemClock, quiet, quiet);
    pool.load(path);
    const std::string output =
        (std::filesystem::temp_directory_path() / "quorvane-bench-sample.pgn").string();
    const auto count = static_cast<std::int32_t>(pool.totalGames() / 10);
    for (auto _ : state) {
        state.PauseTiming();
        quorvane::GamePool fresh(quorvane::systemClock, quiet, quiet);
        fresh.load(path);
        state.ResumeTiming();
        if (!fresh.select(output, count)) state.SkipWithError("select failed");
    }
    state.SetBytesProcessed(state.iterations() * fileSize(path));
    std::remove(output.c_str());
}

BENCHMARK(BM_PlainRead)->ArgName("online")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Tokenize)->ArgName("online")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Load)->ArgName("online")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Check)->ArgName("online")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteSample)->ArgName("online")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
