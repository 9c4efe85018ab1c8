// quorvane-check and quorvane run as programs in a test folder, and the sampler's load of a
// checked output compared with the games it should hold.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/Subprocess.h"
#include "support/TestFiles.h"

namespace quorvane::testing {

// quorvane-check's usage line, byte for byte as it goes to standard error.
inline const std::string kCheckUsage =
    "usage: quorvane-check [--moves] [--eco] <input pgn file> [<output pgn file>]\n";

inline ProcessResult check(const TempDir& dir, const std::vector<std::string>& arguments) {
    return runProcess(QUORVANE_CHECK_BINARY, arguments, dir.path().string());
}

inline ProcessResult sample(const TempDir& dir, const std::vector<std::string>& arguments) {
    return runProcess(QUORVANE_BINARY, arguments, dir.path().string());
}

// The games quorvane writes when asked for all of a file's games: the file's own games. It
// writes them in input order; its last span may take in one more empty line.
inline void expectSamplerTakesExactlyTheGamesOf(const TempDir& dir, const std::string& clean,
                                                std::uint64_t games) {
    const std::string allName = "all-" + std::filesystem::path(clean).filename().string();
    const ProcessResult all = sample(dir, {clean, std::to_string(games), allName});
    ASSERT_EQ(all.exitStatus, 0) << all.err;
    const std::string copied = readFile(dir.file(allName));
    const std::string original = readFile(dir.file(clean));
    EXPECT_TRUE(copied == original || copied == original + "\n");
    const ProcessResult more = sample(dir, {clean, std::to_string(games + 1), "more.pgn"});
    EXPECT_EQ(more.exitStatus, 1);
    EXPECT_NE(more.err.find("Not enough games with ECO "), std::string::npos) << more.err;
}

}  // namespace quorvane::testing
