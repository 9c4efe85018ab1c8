// checkCollection over the real corpus: it accepts exactly what the sampler indexes, reports
// each refusal as the sampler would, and the copy of what it accepts loads as those games.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "checker/CheckReport.h"
#include "checker/CheckTestHelpers.h"
#include "support/CorpusManifest.h"
#include "support/TestFiles.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;
using testing::CheckRun;
using testing::corpusDir;
using testing::corpusFiles;
using testing::diagnosticLine;
using testing::readFile;

std::string joined(const std::vector<std::string>& problems) {
    std::string text;
    for (const std::string& problem : problems)
        text += "\n  " + problem;
    return text;
}

std::string spanText(const GameSpan& span) {
    return std::to_string(span.begin) + ".." + std::to_string(span.end);
}

// Empty when the check and the sampler's load agree on the file: the same first refusal,
// none on a file that loads, and the same games before it.
std::string disagreement(const CheckRun& run, const testing::Load& load) {
    if (load.ok != run.refused.empty()) {
        return "load " + std::string(load.ok ? "succeeds" : "fails") + " but " +
               std::to_string(run.refused.size()) + " refused";
    }
    if (load.ok) {
        return run.accepted == load.spans ? "" : "accepted spans differ from the load's";
    }
    const RefusedGame& first = run.refused.front();
    if (diagnosticLine(first.diagnostic) != load.diagnostics) {
        return "first refusal " + diagnosticLine(first.diagnostic) + " but the load printed " +
               load.diagnostics;
    }
    if (first.number != load.spans.size() + 1 || run.accepted.size() < load.spans.size()) {
        return "first refusal is game " + std::to_string(first.number) + " after " +
               std::to_string(load.spans.size()) + " indexed games";
    }
    for (std::size_t i = 0; i < load.spans.size(); ++i) {
        // The last game before the refused one may give it the line after its marker line.
        const bool same = i + 1 < load.spans.size()
                              ? run.accepted[i] == load.spans[i]
                              : run.accepted[i].begin == load.spans[i].begin &&
                                    run.accepted[i].end <= load.spans[i].end;
        if (!same) {
            return "game " + std::to_string(i + 1) + " spans " + spanText(run.accepted[i]) +
                   ", the load's " + spanText(load.spans[i]);
        }
    }
    return "";
}

TEST(CheckCorpus, AcceptsWhatTheSamplerIndexesAndRefusesAsItDoes) {
    const fs::path corpus = corpusDir();
    if (corpus.empty()) GTEST_SKIP() << "the corpus folder is missing";

    std::vector<std::string> problems;
    const auto manifest = testing::readManifest(corpus / "MANIFEST.md", problems);
    int refusedFiles = 0;
    for (const std::string& name : corpusFiles(corpus)) {
        const std::string bytes = readFile((corpus / name).string());
        const CheckRun run = testing::runCheck(bytes);
        const std::string problem = disagreement(run, testing::loadLikeQuorvane(bytes));
        if (!problem.empty()) problems.push_back(name + ": " + problem);

        const auto row = manifest.find(name);
        if (row == manifest.end() || row->second.loads() || run.refused.empty()) continue;
        ++refusedFiles;
        const testing::Refusal& expected = *row->second.refusal;
        const RefusedGame& first = run.refused.front();
        // The survey shows only the start of an unexpected string, recoded.
        const bool sameMessage = expected.message.starts_with("unexpected string ")
                                     ? first.diagnostic.message == "unexpected string "
                                     : first.diagnostic.message == expected.message;
        if (!sameMessage || first.diagnostic.line != expected.line ||
            first.diagnostic.column != expected.column || first.number != expected.game) {
            problems.push_back(
                name + ": first refusal " + diagnosticLine(first.diagnostic) + " in game " +
                std::to_string(first.number) + ", MANIFEST.md: " + expected.message + " at " +
                std::to_string(expected.line) + ":" + std::to_string(expected.column) +
                " in game " + std::to_string(expected.game));
        }
    }
    EXPECT_GT(refusedFiles, 100);
    EXPECT_TRUE(problems.empty()) << problems.size() << " problems:" << joined(problems);
}

// A later refusal is the first of the file as it stands from where that game begins: the
// reader started there, with the file's line and column, prints the same line.
TEST(CheckCorpus, EveryRefusalIsWhatTheReaderPrintsFromWhereItsGameBegins) {
    const fs::path corpus = corpusDir();
    if (corpus.empty()) GTEST_SKIP() << "the corpus folder is missing";

    std::vector<std::string> problems;
    std::size_t refusals = 0;
    for (const std::string& name : corpusFiles(corpus)) {
        const std::string bytes = readFile((corpus / name).string());
        const CheckRun run = testing::runCheck(bytes);
        const testing::ReaderFromOffset reader(bytes);
        for (const RefusedGame& refused : run.refused) {
            ++refusals;
            const std::string expected = reader.diagnostic(refused.startOffset);
            if (expected != diagnosticLine(refused.diagnostic)) {
                problems.push_back(name + ": game " + std::to_string(refused.number) + ": " +
                                   diagnosticLine(refused.diagnostic) + " but from its start " +
                                   expected);
            }
        }
    }
    EXPECT_GT(refusals, 1000U);
    EXPECT_TRUE(problems.empty()) << problems.size() << " problems:" << joined(problems);
}

TEST(CheckCorpus, TheCopyOfTheAcceptedGamesReadsAsExactlyThoseGames) {
    const fs::path corpus = corpusDir();
    if (corpus.empty()) GTEST_SKIP() << "the corpus folder is missing";

    std::vector<std::string> problems;
    for (const std::string& name : corpusFiles(corpus)) {
        const std::string bytes = readFile((corpus / name).string());
        const CheckRun run = testing::runCheck(bytes);
        const std::string copy = testing::copyOf(bytes, run.accepted);
        const testing::GamesRead read = testing::readGames(copy);
        const testing::Load load = testing::loadLikeQuorvane(copy);
        if (!read.diagnostics.empty() || read.tags != run.acceptedTags || !load.ok ||
            load.spans.size() != run.accepted.size()) {
            problems.push_back(name + ": " + std::to_string(run.accepted.size()) +
                               " accepted, the copy reads as " + std::to_string(read.tags.size()) +
                               (read.tags == run.acceptedTags ? " games" : " other games") +
                               (read.diagnostics.empty() ? "" : ", then " + read.diagnostics));
        }
    }
    EXPECT_TRUE(problems.empty()) << problems.size() << " problems:" << joined(problems);
}

// quorvane-check takes the sampler's fast load first and the exact check only after a
// refusal: on every real file both give the same lines and the same output.
TEST(CheckCorpus, TheQuickCheckFindsWhatTheExactCheckFinds) {
    const fs::path corpus = corpusDir();
    if (corpus.empty()) GTEST_SKIP() << "the corpus folder is missing";

    std::vector<std::string> problems;
    for (const std::string& name : corpusFiles(corpus)) {
        const std::string bytes = readFile((corpus / name).string());
        const CheckRun exact = testing::runCheck(bytes);
        const testing::QuickRun quick = testing::runQuickCheck(bytes);
        if (summaryLine(quick.summary) != summaryLine(exact.summary) ||
            quick.refused.size() != exact.refused.size() || quick.leftOut != exact.leftOut ||
            quick.copy != testing::copyOf(bytes, exact.accepted)) {
            problems.push_back(name + ": quick " + summaryLine(quick.summary) + ", exact " +
                               summaryLine(exact.summary));
        }
    }
    EXPECT_TRUE(problems.empty()) << problems.size() << " problems:" << joined(problems);
}

}  // namespace
}  // namespace quorvane
