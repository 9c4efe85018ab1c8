// The whole run on one input under a fixed clock: the load, two selections that together ask
// for every game, and the copies. Each accepted game's lines must reach exactly one of the
// two outputs, once, in input order, with nothing else in either file. Then the same pairs
// served together by selectAll, from the input as a plain file, gzip, zstd, through a pipe,
// and as one of BGZF, bzip2, xz, lzip and zip: each must leave exactly the files of the run from
// memory.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "input/MemorySource.h"
#include "input/open/InputOpener.h"
#include "load/GameIndexer.h"
#include "load/LoadProgress.h"
#include "sampler/GamePool.h"
#include "support/Compression.h"
#include "support/FixedClock.h"
#include "support/InputHash.h"

namespace {

using quorvane::GameSpan;

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "RunFuzz: %s\n", what);
    std::abort();
}

// A folder of the process's own for the two outputs, in memory where the system has one.
class OutputFolder {
  public:
    OutputFolder() {
        std::error_code error;
        const bool shm = std::filesystem::is_directory("/dev/shm", error);
        std::string pattern =
            ((shm ? std::filesystem::path("/dev/shm") : std::filesystem::temp_directory_path()) /
             "quorvane-fuzz-XXXXXX")
                .string();
        if (::mkdtemp(pattern.data()) == nullptr) fail("no folder for the outputs");
        path_ = pattern;
    }
    ~OutputFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    std::string file(const char* name) const { return (path_ / name).string(); }

  private:
    std::filesystem::path path_;
};

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// What the copy of one range writes: its bytes without the carriage returns that directly
// precede a line feed, and a line feed where the range takes in a last line that lacks one.
std::string copyOf(std::string_view input, const GameSpan& span) {
    const std::uint64_t end = std::min<std::uint64_t>(span.end, input.size());
    std::string text;
    for (std::uint64_t i = span.begin; i < end; ++i) {
        if (input[i] == '\r' && i + 1 < end && input[i + 1] == '\n') continue;
        text += input[i];
    }
    if (span.end == input.size() + 1) text += '\n';
    return text;
}

bool byPosition(const GameSpan& a, const GameSpan& b) {
    return a.begin != b.begin ? a.begin < b.begin : a.end < b.end;
}

std::string expectedOutput(std::string_view input, std::vector<GameSpan> spans) {
    std::sort(spans.begin(), spans.end(), byPosition);
    std::string text;
    for (const GameSpan& span : spans)
        text += copyOf(input, span);
    return text;
}

void writeBytes(const std::string& path, std::string_view bytes) {
    std::ofstream(path, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A clock for the progress line that moves a second at every look, so that the line is drawn.
quorvane::LoadProgress::TimePoint aSecondLater() {
    static quorvane::LoadProgress::TimePoint now;
    now += std::chrono::seconds(1);
    return now;
}

// Loads `name` as the programs do, with the progress line drawn on a terminal that is not
// standard error, and serves `requests` together; false when the load or a pair fails, or
// anything is said on standard error.
bool serveTogether(const std::string& name, const std::vector<quorvane::SampleRequest>& requests) {
    std::ostringstream out;
    std::ostringstream err;
    std::ostringstream terminal;
    quorvane::LoadProgress progress(terminal, aSecondLater);
    quorvane::GamePool pool(quorvane::testing::fixedClock, out, err);
    pool.setLoadObserver(&progress);
    return pool.load(name) && pool.selectAll(requests) && err.str().empty();
}

// The input's bytes through a pipe, from a writer of its own, under the name /dev/fd/<n>.
bool serveThroughAPipe(std::string_view input,
                       const std::vector<quorvane::SampleRequest>& requests) {
    int ends[2] = {-1, -1};
    if (::pipe2(ends, O_CLOEXEC) != 0) fail("no pipe");
    std::thread writer([&] {
        std::size_t at = 0;
        while (at < input.size()) {
            const ssize_t written = ::write(ends[1], input.data() + at, input.size() - at);
            if (written <= 0) break;
            at += static_cast<std::size_t>(written);
        }
        ::close(ends[1]);
    });
    const bool served = serveTogether("/dev/fd/" + std::to_string(ends[0]), requests);
    writer.join();
    ::close(ends[0]);
    return served;
}

// Every kind of input gives the files that the run from memory gave; from the second on, each
// replaces the files the one before it left.
void expectEveryInputKindAgrees(const OutputFolder& folder, std::string_view input,
                                const std::vector<quorvane::SampleRequest>& requests,
                                const std::vector<std::string>& expected) {
    // Bytes that open as another kind (a real tar header, a compressed stream) are that kind
    // when read from a file, and so no longer the text loaded from memory.
    if (quorvane::formatOf(input.data(), input.size()) != quorvane::InputFormat::Plain) return;
    const std::string plain = folder.file("in.pgn");
    const std::string gzip = folder.file("in.pgn.gz");
    const std::string zstd = folder.file("in.pgn.zst");
    writeBytes(plain, input);
    writeBytes(gzip, quorvane::testing::gzipCompress(input));
    writeBytes(zstd, quorvane::testing::zstdCompress(input, {input.size() / 2}));
    const auto check = [&](bool served, const char* kind) {
        if (!served) {
            std::fprintf(stderr, "RunFuzz: from %s\n", kind);
            fail("a run failed");
        }
        for (std::size_t i = 0; i < requests.size(); ++i) {
            if (readFile(requests[i].outputFile) != expected[i]) {
                std::fprintf(stderr, "RunFuzz: from %s, output %zu\n", kind, i);
                fail("an output of selectAll differs from the run from memory");
            }
        }
    };
    check(serveTogether(plain, requests), "a plain file");
    check(serveTogether(gzip, requests), "gzip");
    check(serveTogether(zstd, requests), "zstd");
    check(serveThroughAPipe(input, requests), "a pipe");
    // One of the slower formats as well, chosen by the input, so that each run stays quick.
    using Compress = std::string (*)(std::string_view, const std::vector<std::size_t>&);
    const struct {
        const char* name;
        Compress compress;
    } slower[] = {{"BGZF", quorvane::testing::bgzfCompress},
                  {"bzip2", quorvane::testing::bzip2Compress},
                  {"xz", quorvane::testing::xzCompress},
                  {"lzip", quorvane::testing::lzipCompress},
                  {"zip", quorvane::testing::zipCompress}};
    const auto& kind = slower[quorvane::testing::hashOf(input) % std::size(slower)];
    const std::string other = folder.file("in.pgn.other");
    writeBytes(other, kind.compress(input, {input.size() / 3}));
    check(serveTogether(other, requests), kind.name);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const OutputFolder folder;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::ostringstream out;
    std::ostringstream err;
    quorvane::GamePool pool(quorvane::testing::fixedClock, out, err);
    const bool loaded = pool.load(std::make_unique<quorvane::MemorySource>(input), "fuzz.pgn");
    const std::uint64_t total = pool.totalGames();
    if (!loaded || total == 0) return 0;

    // The split between the two outputs follows from the input, so that a crash repeats.
    const std::uint64_t first = total == 1 ? 1 : 1 + (size * 31 + data[0]) % (total - 1);
    const std::string firstFile = folder.file("first.pgn");
    const std::string secondFile = folder.file("second.pgn");
    if (!pool.select(firstFile, static_cast<std::int32_t>(first))) fail("first selection refused");
    const quorvane::GroupCounts usedByFirst = pool.usedInGroup();
    std::vector<GameSpan> firstGames;
    for (std::size_t g = 0; g < quorvane::kEcoGroupCount; ++g) {
        const auto& group = pool.groups()[g];
        firstGames.insert(firstGames.end(), group.begin(), group.begin() + usedByFirst[g]);
    }
    if (firstGames.size() != first) fail("the first output has another number of games");
    if (readFile(firstFile) != expectedOutput(input, firstGames)) fail("first output differs");
    std::vector<quorvane::SampleRequest> requests = {
        {folder.file("together-1.pgn"), static_cast<std::int32_t>(first)}};
    std::vector<std::string> expected = {readFile(firstFile)};
    if (first == total) {
        expectEveryInputKindAgrees(folder, input, requests, expected);
        return 0;
    }

    if (!pool.select(secondFile, static_cast<std::int32_t>(total - first))) {
        fail("second selection refused");
    }
    std::vector<GameSpan> secondGames;
    for (std::size_t g = 0; g < quorvane::kEcoGroupCount; ++g) {
        const auto& group = pool.groups()[g];
        if (pool.usedInGroup()[g] != group.size()) fail("a game was not handed out");
        secondGames.insert(secondGames.end(), group.begin() + usedByFirst[g], group.end());
    }
    if (readFile(secondFile) != expectedOutput(input, secondGames)) fail("second output differs");
    if (!err.str().empty()) fail("a message for a run that succeeded");

    // The two outputs together hold every game the reader accepts, each once.
    quorvane::MemorySource source(input);
    quorvane::EcoGroups indexed;
    std::ostringstream diagnostics;
    quorvane::indexGames(source, "fuzz.pgn", diagnostics, indexed);
    for (std::size_t g = 0; g < quorvane::kEcoGroupCount; ++g) {
        std::vector<GameSpan> handedOut(pool.groups()[g].begin(), pool.groups()[g].end());
        std::vector<GameSpan> accepted(indexed[g].begin(), indexed[g].end());
        std::sort(handedOut.begin(), handedOut.end(), byPosition);
        if (handedOut != accepted) fail("the outputs do not hold the accepted games once each");
    }
    requests.push_back({folder.file("together-2.pgn"), static_cast<std::int32_t>(total - first)});
    expected.push_back(readFile(secondFile));
    expectEveryInputKindAgrees(folder, input, requests, expected);
    return 0;
}
