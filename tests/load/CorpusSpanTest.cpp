// GamePool::load over the real corpus: the spans of every loading file tile its lines, and the
// load result and group sizes agree with what MANIFEST.md computed independently.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "sampler/GamePool.h"
#include "support/CorpusManifest.h"
#include "support/FixedClock.h"
#include "support/SpanLines.h"
#include "support/TestFiles.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;
using quorvane::testing::corpusDir;
using quorvane::testing::corpusFiles;
using quorvane::testing::EcoCounts;
using quorvane::testing::readFile;
using quorvane::testing::readManifest;
using quorvane::testing::SpanLines;

// A pool loaded on a fixed clock, with its streams kept out of the test log.
struct CorpusLoad {
    explicit CorpusLoad(const fs::path& file) : pool(testing::fixedClock, out, err) {
        loaded = pool.load(file.string());
    }

    std::ostringstream out;
    std::ostringstream err;
    GamePool pool;
    bool loaded = false;
};

// An empty range shares its begin with the range after it, so the end breaks the tie.
std::vector<std::pair<std::uint64_t, std::uint64_t>> rangesInFileOrder(const EcoGroups& groups) {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;
    for (const auto& group : groups) {
        for (const GameSpan& span : group)
            ranges.emplace_back(span.begin, span.end);
    }
    std::sort(ranges.begin(), ranges.end());
    return ranges;
}

// Empty when the byte ranges start at 0, each begins where the one before ends, and the last
// ends at the end of the file or one past it (for the line feed its last line lacks).
std::string byteTilingProblem(const GamePool& pool, const std::string& bytes) {
    std::uint64_t previousEnd = 0;
    for (const auto& [begin, end] : rangesInFileOrder(pool.groups())) {
        if (begin != previousEnd || end < begin) {
            return "range " + std::to_string(begin) + ".." + std::to_string(end) +
                   " after a range ending at byte " + std::to_string(previousEnd);
        }
        previousEnd = end;
    }
    if (previousEnd > bytes.size() + 1) {
        return "last range ends at byte " + std::to_string(previousEnd) + " past the file's " +
               std::to_string(bytes.size());
    }
    return "";
}

std::string joined(const std::vector<std::string>& problems) {
    std::string text;
    for (const std::string& problem : problems)
        text += "\n  " + problem;
    return text;
}

// The line the parser stands on at the end of `bytes`: one more than its line feeds. A
// lastLine may reach it (when the last marker is followed by the final line feed), never pass.
std::int64_t finalLine(const std::string& bytes) {
    return 1 + static_cast<std::int64_t>(std::count(bytes.begin(), bytes.end(), '\n'));
}

// Empty when the spans start at line 1 and each begins right after the one before.
std::string tilingProblem(const GamePool& pool, const std::string& bytes) {
    const auto spans = SpanLines(bytes).inFileOrder(pool.groups());
    if (pool.totalGames() != spans.size()) {
        return "totalGames " + std::to_string(pool.totalGames()) + " but " +
               std::to_string(spans.size()) + " spans";
    }
    std::int64_t previousLast = 0;
    for (const auto& [first, last] : spans) {
        if (first != previousLast + 1 || last < first - 1) {
            return "span " + std::to_string(first) + ".." + std::to_string(last) +
                   " after a span ending at line " + std::to_string(previousLast);
        }
        previousLast = last;
    }
    if (previousLast > finalLine(bytes)) {
        return "last span ends at line " + std::to_string(previousLast) + " past the file's " +
               std::to_string(finalLine(bytes));
    }
    return "";
}

TEST(CorpusSpans, SpansOfEveryLoadingFileTileItsLines) {
    const fs::path corpus = corpusDir();
    if (corpus.empty()) GTEST_SKIP() << "the corpus folder is missing";

    std::vector<std::string> problems;
    int loadingFiles = 0;
    for (const std::string& name : corpusFiles(corpus)) {
        CorpusLoad load(corpus / name);
        if (!load.loaded) continue;
        ++loadingFiles;
        const std::string bytes = readFile((corpus / name).string());
        const std::string problem =
            tilingProblem(load.pool, bytes) + byteTilingProblem(load.pool, bytes);
        if (!problem.empty()) problems.push_back(name + ": " + problem);
    }
    EXPECT_GT(loadingFiles, 0);
    EXPECT_TRUE(problems.empty()) << problems.size() << " files:" << joined(problems);
}

TEST(CorpusSpans, LoadSucceedsExactlyForTheFilesTheManifestMarksLoads) {
    const fs::path corpus = corpusDir();
    if (corpus.empty()) GTEST_SKIP() << "the corpus folder is missing";

    std::vector<std::string> problems;
    const auto manifest = readManifest(corpus / "MANIFEST.md", problems);
    ASSERT_FALSE(manifest.empty()) << "no file rows found in MANIFEST.md";
    for (const std::string& name : corpusFiles(corpus)) {
        const auto entry = manifest.find(name);
        CorpusLoad load(corpus / name);
        if (entry == manifest.end()) {
            problems.push_back(name + ": not in MANIFEST.md");
        } else if (load.loaded != entry->second.loads()) {
            problems.push_back(name + ": load " + (load.loaded ? "true" : "false") +
                               ", MANIFEST.md says " +
                               (entry->second.loads() ? "loads" : "refused") +
                               (load.err.str().empty() ? "" : "; diagnostic: " + load.err.str()));
        }
    }
    EXPECT_TRUE(problems.empty()) << problems.size() << " files:" << joined(problems);
}

// For refused files too: the games before the first problem are indexed.
TEST(CorpusSpans, GroupSizesAgreeWithTheManifest) {
    const fs::path corpus = corpusDir();
    if (corpus.empty()) GTEST_SKIP() << "the corpus folder is missing";

    std::vector<std::string> problems;
    const auto manifest = readManifest(corpus / "MANIFEST.md", problems);
    for (const auto& [name, entry] : manifest) {
        if (!fs::is_regular_file(corpus / name)) {
            problems.push_back(name + ": listed in MANIFEST.md but missing");
            continue;
        }
        CorpusLoad load(corpus / name);
        EcoCounts sizes{};
        for (std::size_t g = 0; g < kEcoGroupCount; ++g)
            sizes[g] = load.pool.groups()[g].size();
        std::string got;
        for (std::size_t g = 0; g < kEcoGroupCount; ++g) {
            got += (g > 0 ? "/" : "") + std::to_string(sizes[g]);
        }
        if (entry.eco != sizes || load.pool.totalGames() != entry.gamesRead) {
            problems.push_back(name + ": groups " + got + ", totalGames " +
                               std::to_string(load.pool.totalGames()) + ", MANIFEST.md read " +
                               std::to_string(entry.gamesRead));
        }
    }
    EXPECT_TRUE(problems.empty()) << problems.size() << " files:" << joined(problems);
}

}  // namespace
}  // namespace quorvane
