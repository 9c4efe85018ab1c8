// The progress line as a user sees it: the program run with its standard error on a
// pseudo-terminal and an input that arrives slowly through a pipe. With standard error on a
// file, the same run writes nothing there.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "load/LoadProgress.h"
#include "support/Subprocess.h"
#include "support/TestFiles.h"

namespace quorvane {
namespace {

using testing::makeGame;
using testing::TempDir;

constexpr const char* kClear = "\r\x1b[K";

struct SlowRun {
    int exitStatus = -1;
    std::string errorStream;  // what reached the terminal, or the file
    std::string out;
};

void writeAll(int descriptor, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(descriptor, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        done += static_cast<std::size_t>(written);
    }
}

// Runs quorvane on standard input ("-"), which gets `first`, then, after longer than the
// progress delay, `second`.
SlowRun runOnSlowInput(const std::string& first, const std::string& second, bool onTerminal,
                       const std::vector<std::string>& pairs) {
    TempDir dir;
    testing::ProcessOptions options;
    options.workingDir = dir.path().string();
    int master = -1;
    if (onTerminal) {
        master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return {};
        options.standardError = ::open(::ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (options.standardError < 0) return {};
        // Raw, so that the bytes arrive as written (no line feed turned into CR LF).
        termios mode{};
        ::tcgetattr(options.standardError, &mode);
        ::cfmakeraw(&mode);
        ::tcsetattr(options.standardError, TCSANOW, &mode);
    }
    int input[2];
    if (::pipe2(input, O_CLOEXEC) != 0) return {};
    options.standardInput = input[0];

    std::vector<std::string> arguments{"-"};
    arguments.insert(arguments.end(), pairs.begin(), pairs.end());
    testing::Subprocess program(QUORVANE_BINARY, arguments, options);
    ::close(input[0]);
    // The child is now the only holder of the terminal.
    if (onTerminal) ::close(options.standardError);
    std::thread feeder([&, writeEnd = input[1]] {
        sigset_t pipeSignal;
        sigemptyset(&pipeSignal);
        sigaddset(&pipeSignal, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
        writeAll(writeEnd, first);
        // The pause counts from the program's first read, however late it starts.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (int unread = 1; unread > 0 && std::chrono::steady_clock::now() < giveUp;) {
            if (::ioctl(writeEnd, FIONREAD, &unread) != 0) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        std::this_thread::sleep_for(kProgressDelay + 2 * kProgressInterval);
        writeAll(writeEnd, second);
        ::close(writeEnd);
    });
    SlowRun run;
    if (onTerminal) {
        char chunk[4096];
        // Ends with EIO once the child, the last holder of the terminal, has exited.
        for (ssize_t got;
             (got = ::read(master, chunk, sizeof chunk)) > 0 || (got < 0 && errno == EINTR);) {
            if (got > 0) run.errorStream.append(chunk, static_cast<std::size_t>(got));
        }
        ::close(master);
    }
    feeder.join();
    const testing::ProcessResult result = program.finish();
    run.exitStatus = result.exitStatus;
    run.out = result.out;
    if (!onTerminal) run.errorStream = result.err;
    return run;
}

std::string games(int count, char eco) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += makeGame(std::string(1, eco) + "00");
    return text;
}

TEST(TerminalProgress, ALongLoadShowsItsLineOnATerminalAndErasesIt) {
    const SlowRun run = runOnSlowInput(games(40, 'A'), games(40, 'B'), true, {"80", "all.pgn"});
    ASSERT_EQ(run.exitStatus, 0) << run.errorStream;
    const std::string& shown = run.errorStream;
    ASSERT_GE(shown.size(), 2 * std::string(kClear).size()) << "no progress line";
    EXPECT_EQ(shown.substr(0, 4), kClear);
    EXPECT_EQ(shown.substr(shown.size() - 4), kClear) << "the line is erased at the end";
    EXPECT_NE(shown.find("Loading: 0.0 MB, "), std::string::npos) << shown;
    EXPECT_NE(shown.find(" games, "), std::string::npos);
    EXPECT_NE(shown.find(" MB/s"), std::string::npos);
    EXPECT_EQ(shown.find('\n'), std::string::npos) << "one line, written over itself";
    EXPECT_NE(run.out.find("40 games ECO A\n40 games ECO B\n"), std::string::npos) << run.out;
}

// The diagnostic of a load that fails after the line was shown stands on a line of its own,
// as it does without a terminal.
TEST(TerminalProgress, ADiagnosticFollowsTheErasedLine) {
    const std::string bad = "[White \"w\"]\n[Black \"b\"]\n[Result \"1-0\"]\n\n1. e4 1-0\n";
    const SlowRun onFile = runOnSlowInput(games(3, 'C'), bad, false, {"1", "one.pgn"});
    EXPECT_EQ(onFile.exitStatus, 1);
    EXPECT_NE(onFile.errorStream.find("'ECO' required"), std::string::npos) << onFile.errorStream;
    const SlowRun onTerminal = runOnSlowInput(games(3, 'C'), bad, true, {"1", "one.pgn"});
    EXPECT_EQ(onTerminal.exitStatus, 1);
    const std::string tail = kClear + onFile.errorStream;
    ASSERT_GT(onTerminal.errorStream.size(), tail.size());
    EXPECT_EQ(onTerminal.errorStream.substr(onTerminal.errorStream.size() - tail.size()), tail)
        << onTerminal.errorStream;
    EXPECT_EQ(onTerminal.out, onFile.out);
}

TEST(TerminalProgress, NothingButTheUsualMessagesWhenStandardErrorIsNoTerminal) {
    const SlowRun run = runOnSlowInput(games(40, 'A'), games(40, 'B'), false, {"80", "all.pgn"});
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.errorStream, "");
}

}  // namespace
}  // namespace quorvane
