// The copies into a temporary folder and their bytes read back.
#include "support/CopiedRanges.h"

#include <gtest/gtest.h>

#include <functional>

#include "copy/GameCopy.h"
#include "input/MemorySource.h"
#include "output/OutputFile.h"
#include "support/TestFiles.h"

namespace quorvane::testing {
namespace {

// Runs `copy` on an output file in a temporary folder. The file is read back while `dir` is still
// in scope, so the returned bytes don't depend on the folder.
Copied copyThrough(const std::function<CopyResult(OutputFile&)>& copy) {
    TempDir dir;
    const std::string path = dir.file("out.pgn");
    OutputFile output(path);
    const CopyResult result = copy(output);
    // The commit comes before the read of `path` and is made whatever `result` says. EXPECT_TRUE
    // only records a failure, so the read still follows.
    EXPECT_TRUE(output.commit());
    return {result, readFile(path)};
}

// The spans point into `runs` and own nothing, so `runs` must outlive them and keep its vectors
// unchanged.
std::vector<std::span<const GameSpan>> viewsOf(const Runs& runs) {
    return {runs.begin(), runs.end()};
}

}  // namespace

// GoogleTest calls this when a comparison fails; it gives the size because the bytes may be long.
void PrintTo(const Copied& copied, std::ostream* out) {
    *out << "result " << static_cast<int>(copied.result) << ", " << copied.bytes.size() << " bytes";
}

Copied copyRuns(ByteSource& input, const std::vector<std::span<const GameSpan>>& runs,
                std::size_t chunkSize) {
    return copyThrough(
        [&](OutputFile& output) { return copyGameRanges(input, runs, output, chunkSize); });
}

Copied copyOf(ByteSource& input, const Runs& runs, std::size_t chunkSize) {
    return copyRuns(input, viewsOf(runs), chunkSize);
}

Copied copyInParallel(ByteSource& input, const Runs& runs, std::size_t threads,
                      std::size_t batchBytes) {
    const auto views = viewsOf(runs);
    return copyThrough([&](OutputFile& output) {
        return copyGameRangesInParallel(input, views, output, threads, batchBytes);
    });
}

std::string copyRuns(std::string_view bytes, const std::vector<std::span<const GameSpan>>& runs,
                     std::size_t chunkSize) {
    MemorySource source(bytes);
    const Copied copied = copyRuns(source, runs, chunkSize);
    // Bytes written before a failure are dropped here, so a partial copy can't pass for a full
    // one.
    return copied.result == CopyResult::Copied ? copied.bytes : "<copy failed>";
}

std::string copyOf(std::string_view bytes, const std::vector<GameSpan>& spans,
                   std::size_t chunkSize) {
    // All of `spans` forms a single run.
    return copyRuns(bytes, {std::span<const GameSpan>(spans)}, chunkSize);
}

}  // namespace quorvane::testing
