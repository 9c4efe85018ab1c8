// Both programs on an input large enough to load in parallel, where no thread can be started.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "load/ParallelIndexer.h"
#include "support/Compression.h"
#include "support/Subprocess.h"
#include "support/TestFiles.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;
using testing::ProcessOptions;
using testing::ProcessResult;
using testing::readFile;
using testing::Subprocess;
using testing::TempDir;

// Games of every group and of a real game's length, in all more bytes than a load takes in
// one part.
struct LargeInput {
    std::string text;
    int games = 0;
};

const LargeInput& largeInput() {
    static const LargeInput input = [] {
        std::string moves;
        for (int move = 1; move <= 100; ++move)
            moves += std::to_string(move) + ". Nf3 Nf6 ";
        LargeInput made;
        while (made.text.size() < kParallelLoadMinimumSize + (1U << 20)) {
            const std::string eco = std::string(1, static_cast<char>('A' + made.games % 5)) + "10";
            made.text += "[Event \"Large\"]\n[White \"Player " + std::to_string(made.games) +
                         "\"]\n[Black \"b\"]\n[Result \"1-0\"]\n[ECO \"" + eco + "\"]\n\n" + moves +
                         "1-0\n\n";
            ++made.games;
        }
        return made;
    }();
    return input;
}

// The limits under which a process can start no thread of its own.
struct ThreadLimit {
    const char* name;
    std::function<bool()> canApply;
    std::function<void()> apply;  // in the child, before the program starts
    bool changesUser = false;
    // Whether the checker can spool a pipe within the limit: its reading of a pipe holds more
    // buffers than the sampler's, beyond the small address space (where it says Out of memory).
    bool checkerSpoolsAPipe = true;
};

bool isRoot() {
    return ::geteuid() == 0;
}

void limitProcessesAsUnprivilegedUser() {
    // The process count limit does not hold for root: the child becomes an ordinary user,
    // who then has this one process and may start no other.
    const rlimit one{1, 1};
    // The leak check at exit needs a thread of its own, which this process cannot have.
    if (testing::builtWithAddressSanitizer()) ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    if (::setgid(testing::kUnprivilegedUser) != 0 || ::setuid(testing::kUnprivilegedUser) != 0 ||
        ::setrlimit(RLIMIT_NPROC, &one) != 0) {
        std::_Exit(125);
    }
}

void limitAddressSpace() {
    // Enough for the program and its libraries to load on one thread, too little for the
    // stacks of its threads (8 MiB each).
    const rlimit small{14 << 20, 14 << 20};
    if (::setrlimit(RLIMIT_AS, &small) != 0) std::_Exit(125);
}

const ThreadLimit kLimits[] = {
    {"ProcessLimitAsUnprivilegedUser", isRoot, limitProcessesAsUnprivilegedUser, true},
    {"SmallAddressSpace", [] { return !testing::builtWithAddressSanitizer(); }, limitAddressSpace,
     false, false},
};

void PrintTo(const ThreadLimit& limit, std::ostream* out) {
    *out << limit.name;
}

class ThreadLimitTest : public ::testing::TestWithParam<ThreadLimit> {};

// A folder every user may read and write, with the large input in it.
struct SharedFolder {
    TempDir dir;
    std::string input;
    SharedFolder() {
        fs::permissions(dir.path(), fs::perms::all);
        input = dir.write("in.pgn", largeInput().text);
        fs::permissions(input, fs::perms::owner_read | fs::perms::owner_write |
                                   fs::perms::group_read | fs::perms::others_read);
    }
};

// What the child exits with when the user it became cannot run the program.
constexpr int kProgramUnreachable = 126;
constexpr const char* kUnreachableNote =
    "skipped: the unprivileged user cannot reach the temporary folder to run the program there";

// Another user may not reach the build folder (a checkout in a home folder of mode 0700): it
// runs a copy of the program in the shared folder, and the test is skipped where even that
// folder is out of its reach.
ProcessResult runUnder(const ThreadLimit& limit, const std::string& program, const TempDir& dir,
                       const std::vector<std::string>& arguments, ProcessOptions options = {}) {
    std::string run = program;
    if (limit.changesUser) {
        run = dir.file(fs::path(program).filename().string());
        fs::copy_file(program, run, fs::copy_options::overwrite_existing);
        fs::permissions(run, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec);
    }
    options.workingDir = dir.path().string();
    options.beforeExec = [apply = limit.apply, run] {
        apply();
        if (::access(run.c_str(), X_OK) != 0) std::_Exit(kProgramUnreachable);
    };
    return Subprocess(run, arguments, std::move(options)).finish();
}

ProcessResult runUnder(const ThreadLimit& limit, const std::string& program,
                       const SharedFolder& folder, const std::vector<std::string>& arguments) {
    return runUnder(limit, program, folder.dir, arguments);
}

// Every game asked for: the output is the input itself, whatever the seed.
TEST_P(ThreadLimitTest, TheSamplerLoadsOnOneThreadAndWritesItsOutput) {
    const ThreadLimit& limit = GetParam();
    if (!limit.canApply()) GTEST_SKIP() << limit.name << " cannot be set up here";
    const SharedFolder folder;
    const std::string all = std::to_string(largeInput().games);
    const ProcessResult result =
        runUnder(limit, QUORVANE_BINARY, folder, {"in.pgn", all, "all.pgn", "0", "none.pgn"});
    if (result.exitStatus == kProgramUnreachable) GTEST_SKIP() << kUnreachableNote;
    EXPECT_EQ(result.signal, 0) << result.err;
    EXPECT_EQ(result.exitStatus, 1) << result.err;
    EXPECT_EQ(result.err, "No files to select\n");
    EXPECT_EQ(readFile(folder.dir.file("all.pgn")), largeInput().text);
}

TEST_P(ThreadLimitTest, TheCheckerLoadsOnOneThreadAndWritesTheAcceptedGames) {
    const ThreadLimit& limit = GetParam();
    if (!limit.canApply()) GTEST_SKIP() << limit.name << " cannot be set up here";
    const SharedFolder folder;
    const ProcessResult result =
        runUnder(limit, QUORVANE_CHECK_BINARY, folder, {"in.pgn", "clean.pgn"});
    if (result.exitStatus == kProgramUnreachable) GTEST_SKIP() << kUnreachableNote;
    EXPECT_EQ(result.signal, 0) << result.err;
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(readFile(folder.dir.file("clean.pgn")), largeInput().text);
}

// The xz decoder that would decode the blocks on several threads cannot start one: the file is
// decoded again on one thread, and no game is lost.
TEST_P(ThreadLimitTest, TheSamplerDecodesAnXzFileOfBlocksOnOneThread) {
    const ThreadLimit& limit = GetParam();
    if (!limit.canApply()) GTEST_SKIP() << limit.name << " cannot be set up here";
    // The small address space leaves no room for the one-thread decoder's own buffers either.
    if (std::string_view(limit.name) == "SmallAddressSpace")
        GTEST_SKIP() << "no room for an xz decoder at all";
    const SharedFolder folder;
    const std::string& text = largeInput().text;
    const std::string xz = folder.dir.write(
        "in.xz", testing::xzBlocksCompress(text, std::vector<std::size_t>(8, text.size() / 9)));
    fs::permissions(xz, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                            fs::perms::others_read);
    const std::string all = std::to_string(largeInput().games);
    const ProcessResult result =
        runUnder(limit, QUORVANE_BINARY, folder, {"in.xz", all, "all.pgn", "0", "none.pgn"});
    if (result.exitStatus == kProgramUnreachable) GTEST_SKIP() << kUnreachableNote;
    EXPECT_EQ(result.signal, 0) << result.err;
    EXPECT_EQ(result.exitStatus, 1) << result.err;
    EXPECT_EQ(result.err, "No files to select\n");
    EXPECT_EQ(readFile(folder.dir.file("all.pgn")), text);
}

// A pipe on standard input, spooled by the reading thread itself: the spool counts what it
// wrote, so the look at the first bytes, the load and the copies all find their bytes there.
TEST_P(ThreadLimitTest, BothProgramsSpoolAPipeOnOneThread) {
    const ThreadLimit& limit = GetParam();
    if (!limit.canApply()) GTEST_SKIP() << limit.name << " cannot be set up here";
    std::string text;
    for (int game = 0; game < 25; ++game) {
        const std::string eco = std::string(1, static_cast<char>('A' + game % 5)) + "10";
        text += testing::makeGame(eco, "1-0", "Player " + std::to_string(game));
    }
    TempDir dir;
    fs::permissions(dir.path(), fs::perms::all);
    ProcessOptions options;
    options.input = text;
    const ProcessResult sampled =
        runUnder(limit, QUORVANE_BINARY, dir, {"-", "25", "all.pgn"}, options);
    if (sampled.exitStatus == kProgramUnreachable) GTEST_SKIP() << kUnreachableNote;
    EXPECT_EQ(sampled.signal, 0) << sampled.err;
    EXPECT_EQ(sampled.exitStatus, 0) << sampled.err;
    EXPECT_EQ(sampled.err, "");
    EXPECT_EQ(readFile(dir.file("all.pgn")), text);
    if (!limit.checkerSpoolsAPipe) return;
    const ProcessResult checked =
        runUnder(limit, QUORVANE_CHECK_BINARY, dir, {"-", "clean.pgn"}, options);
    EXPECT_EQ(checked.signal, 0) << checked.err;
    EXPECT_EQ(checked.exitStatus, 0) << checked.err;
    EXPECT_EQ(checked.err, "");
    EXPECT_EQ(readFile(dir.file("clean.pgn")), text);
}

INSTANTIATE_TEST_SUITE_P(Limits, ThreadLimitTest, ::testing::ValuesIn(kLimits),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorvane
