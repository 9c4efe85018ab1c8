// libFuzzer target: the parallel copy of chosen ranges must write what the exact copy writes,
// and give its result, on any input. The first four bytes choose the thread count, the batch
// size, where the ranges are cut, how many runs they are dealt to, which are left out and
// whether the input the copies read is cut short; the rest is the input.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "copy/GameCopy.h"
#include "copy/ParallelGameCopy.h"
#include "input/MemorySource.h"
#include "output/OutputFile.h"

namespace {

using quorvane::GameSpan;

struct Copied {
    quorvane::CopyResult result;
    std::string bytes;
};

// A folder of its own for the copies' files, removed when the fuzzer exits. Its name is kept
// in plain static storage, which the exit handler can still reach.
char scratchFolderName[] = "/tmp/quorvane-copy-fuzz-XXXXXX";

std::string scratchFile() {
    static const bool made = [] {
        if (::mkdtemp(scratchFolderName) == nullptr) std::abort();
        std::atexit([] {
            ::unlink((std::string(scratchFolderName) + "/out.pgn").c_str());
            ::rmdir(scratchFolderName);
        });
        return true;
    }();
    (void)made;
    return std::string(scratchFolderName) + "/out.pgn";
}

Copied copyOf(quorvane::ByteSource& input, const std::vector<std::vector<GameSpan>>& runs,
              std::size_t threads, std::size_t batchBytes) {
    const std::string path = scratchFile();
    const std::vector<std::span<const GameSpan>> views(runs.begin(), runs.end());
    Copied copied{};
    {
        quorvane::OutputFile output(path);
        copied.result = threads == 0 ? quorvane::copyGameRanges(input, views, output)
                                     : quorvane::copyGameRangesInParallel(input, views, output,
                                                                          threads, batchBytes);
        if (!output.commit()) std::abort();
    }
    std::ifstream file(path, std::ios::binary);
    copied.bytes.assign(std::istreambuf_iterator<char>(file), {});
    return copied;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    const std::size_t threads = 2 + data[0] % 4;
    const std::size_t batchBytes = 1 + data[1];
    const std::size_t stride = 1 + data[2] % 32;
    const std::size_t runCount = 1 + (data[2] >> 5) % 5;
    const std::uint8_t choice = data[3];
    const std::string_view text(reinterpret_cast<const char*>(data + 4), size - 4);

    // Cuts every `stride` bytes and after every line feed, up to one past the end when the
    // last line has no line feed.
    std::vector<std::uint64_t> cuts = {0};
    for (std::size_t at = 1; at <= text.size(); ++at) {
        if (at % stride == 0 || text[at - 1] == '\n') cuts.push_back(at);
    }
    if (text.empty() || text.back() != '\n') cuts.push_back(text.size() + 1);
    std::vector<std::vector<GameSpan>> runs(runCount);
    for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
        if ((i + choice) % 5 == 0) continue;
        runs[(i * 7 + choice) % runCount].push_back({cuts[i], cuts[i + 1]});
    }

    // Cut short, the copies meet the input's end before their ranges do.
    const std::string_view read =
        choice & 0x80 ? text.substr(0, text.size() * (choice & 0x7F) / 128) : text;
    quorvane::MemorySource source(read);
    const Copied exact = copyOf(source, runs, 0, batchBytes);
    const Copied parallel = copyOf(source, runs, threads, batchBytes);
    if (parallel.result != exact.result) {
        std::fprintf(stderr, "the parallel copy gives result %d, the exact copy %d\n",
                     static_cast<int>(parallel.result), static_cast<int>(exact.result));
        std::abort();
    }
    // After a failure the parallel copy may have written another part of the bytes before it.
    if (exact.result == quorvane::CopyResult::Copied && parallel.bytes != exact.bytes) {
        std::fprintf(stderr, "the parallel copy writes %zu bytes, the exact copy %zu\n",
                     parallel.bytes.size(), exact.bytes.size());
        std::abort();
    }
    return 0;
}
