// Every real PGN file of the corpus, compressed with gzip and with Zstandard, and in each form
// the command-line tools write (zip archives of one and of several entries, stored and
// deflated, bzip2 and pbzip2, xz (also `xz -T0`, in blocks and joined to `xz -T1`), lzip, .lzma,
// gzip padded with zero bytes, pzstd as the server's exports are written, in one frame and in
// several, `zstd --long=31`), and in chains of Zstandard frames with and without their sizes and
// with skippable frames between them, under the same name, gives the plain file's standard output,
// standard error, exit status and outputs, on one fixed clock: loading files and refused ones
// alike. Split in shards that run in parallel.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "sampler/CommandLine.h"
#include "support/Compression.h"
#include "support/CorpusManifest.h"
#include "support/TestFiles.h"
#include "support/ToolForms.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;
using testing::corpusDir;
using testing::corpusFiles;
using testing::FrameLayout;
using testing::gzipCompress;
using testing::readFile;
using testing::TempDir;
using testing::toolForms;
using testing::toolPath;
using testing::zstdCompress;
using testing::zstdFramesAt;

constexpr std::size_t kShards = 8;
constexpr std::int64_t kClock = 1700000000;

struct RunResult {
    int status = -1;
    std::string out;
    std::string err;
    std::optional<std::string> first;
    std::optional<std::string> second;

    bool operator==(const RunResult&) const = default;
};

void PrintTo(const RunResult& run, std::ostream* out) {
    *out << "status " << run.status << ", standard error [" << run.err << "], " << run.out.size()
         << " bytes on standard output, outputs of "
         << (run.first ? std::to_string(run.first->size()) : "no") << " and "
         << (run.second ? std::to_string(run.second->size()) : "no") << " bytes";
}

std::optional<std::string> takeOutput(const std::string& path) {
    if (!fs::exists(path)) return std::nullopt;
    std::string content = readFile(path);
    fs::remove(path);
    return content;
}

// Two pairs, so that the second starts where the first left the groups.
RunResult runOn(const TempDir& dir, std::string_view bytes) {
    const std::string input = dir.write("games.pgn", bytes);
    const std::string first = dir.file("first.pgn");
    const std::string second = dir.file("second.pgn");
    const char* argv[] = {"quorvane", input.c_str(), "7", first.c_str(), "3", second.c_str()};
    std::ostringstream out;
    std::ostringstream err;
    RunResult run;
    run.status = runQuorvane(6, argv, out, err, [] { return kClock; });
    run.out = out.str();
    run.err = err.str();
    run.first = takeOutput(first);
    run.second = takeOutput(second);
    return run;
}

// Cuts into `parts` frames of one size and a shorter last one, as pzstd cuts, or of sizes that
// differ.
std::vector<std::size_t> evenCuts(std::size_t size, std::size_t parts) {
    std::vector<std::size_t> cuts;
    const std::size_t step = size / parts + 1;
    for (std::size_t cut = step; cut < size; cut += step)
        cuts.push_back(cut);
    return cuts;
}

std::vector<std::size_t> unevenCuts(std::size_t size) {
    return {size / 7, size / 7 + 1, size / 3, size / 2 + 5, size - size / 9};
}

struct CompressedForm {
    std::string name;
    std::string bytes;
};

std::vector<CompressedForm> compressedForms(const std::string& text) {
    return {
        {"gzip", gzipCompress(text)},
        {"zstd, two frames", zstdCompress(text, {text.size() / 3})},
        {"pzstd layout, six frames",
         zstdFramesAt(text, evenCuts(text.size(), 6), FrameLayout::Pzstd)},
        {"pzstd layout, uneven frames",
         zstdFramesAt(text, unevenCuts(text.size()), FrameLayout::Pzstd)},
        {"skippable frames between",
         zstdFramesAt(text, unevenCuts(text.size()), FrameLayout::SkippableBetween)},
    };
}

class CorpusCompressed : public ::testing::TestWithParam<std::size_t> {};

TEST_P(CorpusCompressed, EachFileGivesWhatItsPlainTextGives) {
    const fs::path root = corpusDir();
    if (root.empty()) GTEST_SKIP() << "no corpus beside the project";
    const std::vector<std::string> files = corpusFiles(root);
    ASSERT_FALSE(files.empty());
    TempDir dir;
    std::size_t compared = 0;
    for (std::size_t i = GetParam(); i < files.size(); i += kShards) {
        const std::string text = readFile((root / files[i]).string());
        const RunResult plain = runOn(dir, text);
        for (const CompressedForm& form : compressedForms(text)) {
            EXPECT_EQ(runOn(dir, form.bytes), plain) << files[i] << " as " << form.name;
        }
        for (const testing::ToolForm& form : toolForms()) {
            if (!std::all_of(form.tools.begin(), form.tools.end(),
                             [](const std::string& tool) { return toolPath(tool).has_value(); }))
                continue;
            const std::optional<std::string> bytes = form.write(text);
            ASSERT_TRUE(bytes) << form.name << " failed on " << files[i];
            EXPECT_EQ(runOn(dir, *bytes), plain) << files[i] << " as " << form.name;
        }
        ++compared;
    }
    EXPECT_GT(compared, 0u);
}

INSTANTIATE_TEST_SUITE_P(Shards, CorpusCompressed, ::testing::Range(std::size_t{0}, kShards));

}  // namespace
}  // namespace quorvane
