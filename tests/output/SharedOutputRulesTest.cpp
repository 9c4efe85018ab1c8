// The output rules quorvane and quorvane-check share, run against both programs: the input is
// never the output in any spelling, and an output that cannot be opened or written is named;
// each with its message and status, and with the input and its folder left as they were.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "support/SamplerText.h"
#include "support/Subprocess.h"
#include "support/TestFiles.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;
using testing::ProcessResult;
using testing::readFile;
using testing::TempDir;

struct Program {
    const char* name;
    const char* binary;
    // The command line that writes `output` from "in.pgn".
    std::vector<std::string> (*commandLine)(const std::string& output);
    // What the program prints on standard output before it refuses the output `shown` (the
    // input not read yet) or fails on it (the input read).
    std::string (*outBefore)(const std::string& shown, bool inputRead);
    // The exit status of a run whose output is refused or fails.
    int failedStatus;
};

const Program kPrograms[] = {
    {"quorvane", QUORVANE_BINARY,
     [](const std::string& output) {
         return std::vector<std::string>{"in.pgn", "2", output};
     },
     [](const std::string& shown, bool) {
         return testing::kBanner + testing::selectionLines(2, shown, {1, 1, 0, 0, 0});
     },
     1},
    {"quorvane_check", QUORVANE_CHECK_BINARY,
     [](const std::string& output) {
         return std::vector<std::string>{"in.pgn", output};
     },
     [](const std::string&, bool inputRead) {
         return std::string(inputRead ? "summary: games read 2, accepted 2, refused 0\n" : "");
     },
     3},
};

struct OutputCase {
    const char* name;
    std::string output;  // as typed, relative to the input's folder unless `absolute`
    bool absolute;
    std::string shown;  // the name in the message
    const char* message;
    bool inputRead;
};

const char* const kIsTheInput = " is the input file\n";

const OutputCase kCases[] = {
    {"TheInputsName", "in.pgn", false, "in.pgn", kIsTheInput, false},
    {"TheInputFromTheCurrentFolder", "./in.pgn", false, "./in.pgn", kIsTheInput, false},
    {"TheInputThroughAnotherFolder", "sub/../in.pgn", false, "sub/../in.pgn", kIsTheInput, false},
    {"TheInputsAbsolutePath", "in.pgn", true, "in.pgn", kIsTheInput, false},
    {"AHardLinkToTheInput", "hard.pgn", false, "hard.pgn", kIsTheInput, false},
    {"ASymbolicLinkToTheInput", "link.pgn", false, "link.pgn", kIsTheInput, false},
    {"TheInputsNameQuoted", "\"in.pgn\"", false, "in.pgn", kIsTheInput, false},
    {"AMissingFolder", "missing/out.pgn", false, "missing/out.pgn", "Error opening file ", true},
    {"AFolder", "sub", false, "sub", "Error opening file ", true},
    {"AFullDevice", testing::kDevFull, false, testing::kDevFull, "Error writing file ", true},
};

std::string expectedErr(const OutputCase& c, const std::string& shown) {
    return c.message == kIsTheInput ? "Output file " + shown + kIsTheInput
                                    : c.message + shown + "\n";
}

std::vector<std::string> entriesOf(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class SharedOutputRules : public ::testing::TestWithParam<std::tuple<Program, OutputCase>> {};

TEST_P(SharedOutputRules, RefuseOrNameTheOutputAndLeaveTheInput) {
    const auto& [program, c] = GetParam();
    if (c.output == testing::kDevFull && !testing::devFullIsWritable()) {
        GTEST_SKIP() << "/dev/full is not available";
    }
    TempDir dir;
    const std::string input = testing::makeGame("A00") + testing::makeGame("B00");
    dir.write("in.pgn", input);
    fs::create_directory(dir.path() / "sub");
    fs::create_hard_link(dir.path() / "in.pgn", dir.path() / "hard.pgn");
    fs::create_symlink("in.pgn", dir.path() / "link.pgn");
    const std::vector<std::string> entries = entriesOf(dir.path());
    const std::string output = c.absolute ? dir.file(c.output) : c.output;
    const std::string shown = c.absolute ? dir.file(c.shown) : c.shown;

    const ProcessResult result =
        testing::runProcess(program.binary, program.commandLine(output), dir.path().string());
    EXPECT_EQ(result.exitStatus, program.failedStatus);
    EXPECT_EQ(result.err, expectedErr(c, shown));
    EXPECT_EQ(result.out, program.outBefore(shown, c.inputRead));
    EXPECT_EQ(readFile(dir.file("in.pgn")), input);
    EXPECT_EQ(entriesOf(dir.path()), entries) << "a file was left or removed";
    EXPECT_TRUE(fs::is_empty(dir.path() / "sub"));
}

INSTANTIATE_TEST_SUITE_P(BothPrograms, SharedOutputRules,
                         ::testing::Combine(::testing::ValuesIn(kPrograms),
                                            ::testing::ValuesIn(kCases)),
                         [](const ::testing::TestParamInfo<SharedOutputRules::ParamType>& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::get<1>(info.param).name;
                         });

}  // namespace
}  // namespace quorvane
