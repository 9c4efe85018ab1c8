// The fast path and the parallel load against the exact reader on every real file of the
// corpus, as it is and with CRLF line ends, one test per corpus folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "input/MemorySource.h"
#include "load/ParallelIndexer.h"
#include "support/CorpusManifest.h"
#include "support/LoadComparison.h"
#include "support/TestFiles.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;
using quorvane::testing::corpusDir;
using quorvane::testing::corpusFiles;
using quorvane::testing::differenceBetween;
using quorvane::testing::lineStarts;
using quorvane::testing::loadExactly;
using quorvane::testing::loadFast;
using quorvane::testing::loadInParallel;
using quorvane::testing::LoadResult;
using quorvane::testing::readFile;
using quorvane::testing::withCrLf;

// A window that is no power of two, so that its ends fall everywhere in the lines.
constexpr std::size_t kOddWindow = 4093;

// Empty when every path agrees with the exact reader on `text`, else the first difference.
std::string firstDisagreement(const std::string& text) {
    const LoadResult expected = loadExactly(text);
    // The program's own window on the best instruction set, an odd one on the others.
    for (const SimdLevel level : supportedSimdLevels()) {
        const std::size_t window = level == bestSimdLevel() ? kChunkSize : kOddWindow;
        const std::string difference = differenceBetween(expected, loadFast(text, {level, window}));
        if (!difference.empty()) {
            return std::string(nameOf(level)) + ", window " + std::to_string(window) + ": " +
                   difference;
        }
    }
    MemorySource source(text);
    std::vector<std::uint64_t> everyHundredthLine;
    const std::vector<std::uint64_t> starts = lineStarts(text);
    for (std::size_t i = 50; i < starts.size(); i += 100)
        everyHundredthLine.push_back(starts[i]);
    const std::vector<std::pair<std::vector<std::uint64_t>, unsigned>> parallel = {
        {chooseCuts(source, text.size(), kMaximumLoadThreads), 4},
        {everyHundredthLine, 2},
    };
    for (const auto& [cuts, threads] : parallel) {
        const std::string difference =
            differenceBetween(expected, loadInParallel(text, cuts, threads, {}));
        if (!difference.empty()) {
            return std::to_string(threads) + " threads, " + std::to_string(cuts.size()) +
                   " cuts: " + difference;
        }
    }
    return "";
}

class CorpusFastPath : public ::testing::TestWithParam<std::string> {};

TEST_P(CorpusFastPath, EveryPathAgreesWithTheExactReaderWithLfAndCrLf) {
    const fs::path corpus = corpusDir();
    if (corpus.empty()) GTEST_SKIP() << "the corpus folder is missing";
    int files = 0;
    for (const std::string& name : corpusFiles(corpus)) {
        if (name.rfind(GetParam() + "/", 0) != 0) continue;
        ++files;
        const std::string text = readFile((corpus / name).string());
        EXPECT_EQ(firstDisagreement(text), "") << name;
        EXPECT_EQ(firstDisagreement(withCrLf(text)), "") << name << " with CRLF";
    }
    EXPECT_GT(files, 0) << "no files in " << GetParam();
}

INSTANTIATE_TEST_SUITE_P(Folders, CorpusFastPath,
                         ::testing::Values("1-events", "2-online", "3-annotated", "4-formats",
                                           "5-incomplete", "6-parser-tests"),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             std::string name = info.param;
                             name.erase(0, name.find('-') + 1);
                             name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
                             return name;
                         });

}  // namespace
}  // namespace quorvane
