// The program under the conditions of a real machine: killed while it writes, run several
// times at once on one output, given one output twice, a full disk, a standard output that
// nobody reads, too little memory, and a terminal that must not take input bytes as commands.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "load/ArrivingPartStarts.h"
#include "load/ParallelIndexer.h"
#include "sampler/CommandLine.h"
#include "support/Compression.h"
#include "support/FixedClock.h"
#include "support/SamplerText.h"
#include "support/Subprocess.h"
#include "support/TestFiles.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;
using testing::kBanner;
using testing::makeGame;
using testing::ProcessOptions;
using testing::ProcessResult;
using testing::readFile;
using testing::Subprocess;
using testing::TempDir;
using testing::temporaryFilesIn;

const std::string kOld = "[Event \"the user's old sample\"]\n";

// An input of `count` distinguishable games, the ECO letters taking turns.
class Games {
  public:
    explicit Games(int count) {
        for (int i = 0; i < count; ++i) {
            const std::string eco = std::string(1, static_cast<char>('A' + i % 5)) + "00";
            games_.push_back(makeGame(eco, "1-0", "Player " + std::to_string(i)));
            index_[games_.back()] = i;
            text_ += games_.back();
        }
    }

    const std::string& text() const { return text_; }

    // The number of games in `output` when it is a run of whole, distinct games of this input
    // in input order; -1 otherwise.
    int countIn(const std::string& output) const {
        int count = 0;
        int last = -1;
        std::size_t position = 0;
        while (position < output.size()) {
            const std::size_t next = output.find("[Event ", position + 1);
            const std::size_t end = next == std::string::npos ? output.size() : next;
            const auto found = index_.find(output.substr(position, end - position));
            if (found == index_.end() || found->second <= last) return -1;
            last = found->second;
            ++count;
            position = end;
        }
        return count;
    }

  private:
    std::vector<std::string> games_;
    std::map<std::string, int> index_;
    std::string text_;
};

std::uintmax_t sizeOf(const fs::path& path) {
    std::error_code error;
    const std::uintmax_t size = fs::file_size(path, error);
    return error ? 0 : size;
}

ProcessOptions in(const TempDir& dir) {
    ProcessOptions options;
    options.workingDir = dir.path().string();
    return options;
}

ProcessResult runIn(const TempDir& dir, const std::vector<std::string>& arguments,
                    ProcessOptions options) {
    options.workingDir = dir.path().string();
    return Subprocess(QUORVANE_BINARY, arguments, std::move(options)).finish();
}

void removeTemporaryFiles(const TempDir& dir) {
    for (const std::string& stale : temporaryFilesIn(dir.path()))
        fs::remove(dir.path() / stale);
}

// Sends `signal` to the run as soon as `ready` holds (looked at every `poll`), unless the run
// has ended by then, and waits for its end.
ProcessResult signalWhen(Subprocess& run, int signal, const std::function<bool()>& ready,
                         std::chrono::microseconds poll) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!ready() && !run.hasEnded() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(poll);
    if (!run.hasEnded()) ::kill(run.pid(), signal);
    return run.finish();
}

// A run that asks for every game writes the input itself, so a complete new output is known.
// Each signal is sent as soon as the run has started to write; what the name then shows must
// be the old file or the whole new one. A caught signal also takes the temporary file along.
TEST(HarshConditions, AKilledRunLeavesTheOldOutputOrTheCompleteNewOne) {
    TempDir dir;
    const int gameCount = 200000;
    const Games games(gameCount);
    dir.write("in.pgn", games.text());
    const std::string output = dir.file("out.pgn");
    int oldKept = 0;
    for (const int signal : {SIGKILL, SIGTERM, SIGINT, SIGHUP, SIGKILL, SIGTERM}) {
        SCOPED_TRACE(signal);
        removeTemporaryFiles(dir);
        testing::writeFile(output, kOld);
        Subprocess run(QUORVANE_BINARY, {"in.pgn", std::to_string(gameCount), "out.pgn"}, in(dir));
        const auto writing = [&] {
            for (const std::string& name : temporaryFilesIn(dir.path())) {
                if (sizeOf(dir.path() / name) > 0) return true;
            }
            return sizeOf(output) != kOld.size();
        };
        const ProcessResult result =
            signalWhen(run, signal, writing, std::chrono::microseconds(200));
        const std::string after = readFile(output);
        EXPECT_TRUE(after == kOld || after == games.text())
            << "a mix of " << after.size() << " bytes";
        if (after == kOld) {
            ++oldKept;
            EXPECT_EQ(result.signal, signal) << result.err;
        }
        if (signal != SIGKILL) {
            EXPECT_TRUE(temporaryFilesIn(dir.path()).empty()) << "a temporary file was left";
        }
    }
    // Otherwise every signal came too late and the test proved nothing.
    EXPECT_GT(oldKept, 0);
}

TEST(HarshConditions, ConcurrentRunsOnOneOutputLeaveOneCompleteSample) {
    TempDir dir;
    const Games games(40000);
    dir.write("in.pgn", games.text());
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        std::set<int> counts;
        std::vector<std::unique_ptr<Subprocess>> runs;
        for (int i = 0; i < 8; ++i) {
            const int count = 20000 + 1000 * i;
            counts.insert(count);
            runs.push_back(std::make_unique<Subprocess>(
                QUORVANE_BINARY,
                std::vector<std::string>{"in.pgn", std::to_string(count), "out.pgn"}, in(dir)));
        }
        for (auto& run : runs) {
            const ProcessResult result = run->finish();
            EXPECT_EQ(result.exitStatus, 0) << result.err;
        }
        const int written = games.countIn(readFile(dir.file("out.pgn")));
        EXPECT_TRUE(counts.contains(written)) << "the output is no sample of one run";
        EXPECT_TRUE(temporaryFilesIn(dir.path()).empty());
    }
}

TEST(HarshConditions, AnOutputNamedTwiceIsRefusedAndTheFirstStaysAsWritten) {
    TempDir dir;
    const Games games(40);
    dir.write("in.pgn", games.text());
    for (const std::string again : {"a.pgn", "./a.pgn", "link.pgn"}) {
        SCOPED_TRACE(again);
        fs::remove(dir.file("a.pgn"));
        fs::remove(dir.file("link.pgn"));
        fs::create_symlink("a.pgn", dir.file("link.pgn"));
        const ProcessResult result =
            runIn(dir, {"in.pgn", "10", "a.pgn", "5", again, "5", "c.pgn"}, {});
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_EQ(result.err, "Output file " + again + " is already an output of this run\n");
        EXPECT_NE(result.out.find("Selecting 5 games from " + again + "\n"), std::string::npos);
        EXPECT_EQ(result.out.find("c.pgn"), std::string::npos) << result.out;
        EXPECT_EQ(games.countIn(readFile(dir.file("a.pgn"))), 10);
        EXPECT_FALSE(fs::exists(dir.file("c.pgn")));
    }
}

// A file size limit makes the writes fail as a full disk does (the program ignores the
// signal that the limit sends).
constexpr rlim_t kFileSizeLimit = 64 * 1024;

ProcessOptions withFileSizeLimit(rlim_t bytes) {
    ProcessOptions options;
    options.beforeExec = [bytes] {
        const rlimit limit{bytes, bytes};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    };
    return options;
}

TEST(HarshConditions, AFullDiskKeepsTheOldOutput) {
    TempDir dir;
    const Games games(2000);
    dir.write("in.pgn", games.text());
    dir.write("out.pgn", kOld);
    const ProcessResult result =
        runIn(dir, {"in.pgn", "2000", "out.pgn"}, withFileSizeLimit(kFileSizeLimit));
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.err, "Error writing file out.pgn\n");
    EXPECT_EQ(readFile(dir.file("out.pgn")), kOld);
    EXPECT_TRUE(temporaryFilesIn(dir.path()).empty());
}

// Few descriptors left: the one pass over a compressed input holds no more scratch files than
// leave descriptors for the outputs, and the pairs without one decode the input again.
TEST(HarshConditions, FewDescriptorsStillServeEveryOutputOfACompressedInput) {
    TempDir dir;
    const Games games(200);
    dir.write("in.pgn.zst", testing::zstdCompress(games.text()));
    std::vector<std::string> arguments{"in.pgn.zst"};
    for (int i = 0; i < 10; ++i) {
        arguments.push_back("3");
        arguments.push_back("o" + std::to_string(i) + ".pgn");
    }
    ProcessOptions options;
    // As `ulimit -n 8` in a shell: only the standard streams open.
    options.beforeExec = [] {
        ::close_range(3, ~0U, 0);
        const rlimit limit{8, 8};
        ::setrlimit(RLIMIT_NOFILE, &limit);
    };
    const ProcessResult result = runIn(dir, arguments, options);
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.err, "");
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(games.countIn(readFile(dir.file("o" + std::to_string(i) + ".pgn"))), 3) << i;
}

// A pipe taken in on a thread of its own, at the fewest descriptors that serve a pipe: the
// standard streams, its spool, and the output with its temporary file. What the load made to
// wake that thread is closed before the outputs are opened.
TEST(HarshConditions, APipeAtTheFewestDescriptorsGetsItsOutput) {
    if (testing::builtWithAddressSanitizer()) {
        GTEST_SKIP() << "the sanitizers' runtime holds descriptors of its own";
    }
    if (loadThreadCount() < 2) GTEST_SKIP() << "a pipe is taken in on two processors or more";
    TempDir dir;
    const Games games(200);
    const struct {
        const char* name;
        const char* program;
        std::vector<std::string> arguments;
        const char* output;
    } runs[] = {{"quorvane", QUORVANE_BINARY, {"-", "5", "o.pgn"}, "o.pgn"},
                {"quorvane-check", QUORVANE_CHECK_BINARY, {"-", "c.pgn"}, "c.pgn"}};
    for (const auto& r : runs) {
        for (const rlim_t descriptors : {7, 8}) {
            SCOPED_TRACE(std::string(r.name) + " with " + std::to_string(descriptors));
            ProcessOptions options = in(dir);
            options.input = games.text();
            options.beforeExec = [descriptors] {
                ::close_range(3, ~0U, 0);
                const rlimit limit{descriptors, descriptors};
                ::setrlimit(RLIMIT_NOFILE, &limit);
            };
            const ProcessResult result =
                Subprocess(r.program, r.arguments, std::move(options)).finish();
            EXPECT_EQ(result.exitStatus, 0) << result.err;
            EXPECT_EQ(result.err, "");
            EXPECT_GT(games.countIn(readFile(dir.file(r.output))), 0);
        }
    }
}

// An output that is the file standard error is appended to is written in place, keeping its
// old bytes when the run fails; a file size limit fails the write as a full disk does.
TEST(HarshConditions, AFullDiskKeepsTheOldBytesOfAnOutputWrittenInPlace) {
    TempDir dir;
    const Games games(2000);
    dir.write("in.pgn", games.text());
    const std::string output = dir.write("e.pgn", kOld);
    ProcessOptions options = withFileSizeLimit(kFileSizeLimit);
    const int appended = ::open(output.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(appended, 0);
    options.standardError = appended;
    const ProcessResult result = runIn(dir, {"in.pgn", "2000", "e.pgn"}, options);
    ::close(appended);
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(readFile(output), kOld + "Error writing file e.pgn\n");
}

// In a folder with no free inode no temporary file can be made beside an existing output: it
// is written in place (its copy held in $TMPDIR until complete). The folder is a small file
// system mounted in a mount namespace of the child's own, where the system allows that; a
// shell in it runs the program and shows the output.
TEST(HarshConditions, AFolderWithNoFreeInodeGetsAnExistingOutputInPlace) {
    TempDir dir;
    const Games games(50);
    dir.write("in.pgn", games.text());
    const std::string full = dir.file("full");
    fs::create_directory(full);
    ProcessOptions options;
    options.workingDir = dir.path().string();
    options.beforeExec = [full] {
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", full.c_str(), "tmpfs", 0, "nr_inodes=2,size=1m") != 0) {
            ::_exit(77);
        }
        // The folder itself takes one inode, the old output the other.
        const int old = ::open((full + "/out.pgn").c_str(), O_WRONLY | O_CREAT, 0644);
        if (old < 0 || ::write(old, "old\n", 4) != 4 || ::close(old) != 0) ::_exit(78);
    };
    const std::string script = std::string("'") + QUORVANE_BINARY +
                               "' in.pgn 7 full/out.pgn >/dev/null && cat full/out.pgn";
    const ProcessResult result = Subprocess("/bin/sh", {"-c", script}, std::move(options)).finish();
    if (result.exitStatus == 77) GTEST_SKIP() << "no mount namespace can be made here";
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(games.countIn(result.out), 7);
}

// The outputs after the one that does not fit were already written ahead: none of them may
// take its name, and none may be left behind.
TEST(HarshConditions, AFullDiskStopsTheRunAtTheOutputThatDoesNotFit) {
    TempDir dir;
    const Games games(2000);
    dir.write("in.pgn", games.text());
    dir.write("c.pgn", kOld);
    const ProcessResult result =
        runIn(dir, {"in.pgn", "10", "a.pgn", "1500", "b.pgn", "10", "c.pgn", "10", "d.pgn"},
              withFileSizeLimit(kFileSizeLimit));
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.err, "Error writing file b.pgn\n");
    EXPECT_EQ(games.countIn(readFile(dir.file("a.pgn"))), 10);
    EXPECT_FALSE(fs::exists(dir.file("b.pgn")));
    EXPECT_EQ(readFile(dir.file("c.pgn")), kOld);
    EXPECT_FALSE(fs::exists(dir.file("d.pgn")));
    EXPECT_TRUE(temporaryFilesIn(dir.path()).empty());
}

// A run of many outputs, several of them being written at any time, stopped by a signal once
// one of them has taken its name: the outputs take their names in order, so those that are
// new come before those that are old, each new one whole; a caught signal leaves no temporary
// file.
TEST(HarshConditions, AKilledRunOfManyOutputsReplacesThemInOrder) {
    TempDir dir;
    const int outputs = 16;
    const int perOutput = 10000;
    const Games games(outputs * perOutput);
    dir.write("in.pgn", games.text());
    std::vector<std::string> arguments = {"in.pgn"};
    const auto outputName = [](int i) { return "out" + std::to_string(i) + ".pgn"; };
    for (int i = 0; i < outputs; ++i) {
        arguments.push_back(std::to_string(perOutput));
        arguments.push_back(outputName(i));
    }
    int stoppedMidway = 0;
    const struct {
        int signal;
        int replacedFirst;  // the output whose new content the signal waits for
    } stops[] = {{SIGTERM, 0}, {SIGINT, 2}, {SIGHUP, 5}, {SIGKILL, 1}, {SIGTERM, 9}, {SIGINT, 4}};
    for (const auto& stop : stops) {
        SCOPED_TRACE(stop.signal);
        removeTemporaryFiles(dir);
        for (int i = 0; i < outputs; ++i)
            testing::writeFile(dir.file(outputName(i)), kOld);
        Subprocess run(QUORVANE_BINARY, arguments, in(dir));
        const fs::path awaited = dir.path() / outputName(stop.replacedFirst);
        const ProcessResult result = signalWhen(
            run, stop.signal, [&] { return sizeOf(awaited) != kOld.size(); },
            std::chrono::microseconds(50));
        int replaced = 0;
        bool oldSeen = false;
        for (int i = 0; i < outputs; ++i) {
            const std::string after = readFile(dir.file(outputName(i)));
            if (after == kOld) {
                oldSeen = true;
                continue;
            }
            EXPECT_FALSE(oldSeen) << "output " << i << " is new after an old one";
            EXPECT_EQ(games.countIn(after), perOutput) << "output " << i;
            ++replaced;
        }
        if (oldSeen) {
            EXPECT_EQ(result.signal, stop.signal) << result.err;
        }
        if (replaced > 0 && oldSeen) ++stoppedMidway;
        if (stop.signal != SIGKILL) {
            EXPECT_TRUE(temporaryFilesIn(dir.path()).empty()) << "a temporary file was left";
        }
    }
    // Otherwise every signal came too early or too late and the test proved nothing.
    EXPECT_GT(stoppedMidway, 0);
}

// Standard output is a pipe whose reader is gone before the first byte: every write to it
// fails, and the run still writes every output and ends with status 0.
TEST(HarshConditions, AStandardOutputThatNobodyReadsDoesNotStopTheRun) {
    TempDir dir;
    const Games games(40);
    dir.write("in.pgn", games.text());
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    ::close(pipeEnds[0]);
    ProcessOptions options;
    options.standardOutput = pipeEnds[1];
    const ProcessResult result = runIn(dir, {"in.pgn", "3", "a.pgn", "4", "b.pgn"}, options);
    ::close(pipeEnds[1]);
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(games.countIn(readFile(dir.file("a.pgn"))), 3);
    EXPECT_EQ(games.countIn(readFile(dir.file("b.pgn"))), 4);
}

// With the standard streams closed, the files the program opens would take their numbers;
// no banner, progress line or message may land in an output.
TEST(HarshConditions, ClosedStandardStreamsSendNothingIntoTheOutputs) {
    TempDir dir;
    const Games games(40);
    dir.write("in.pgn", games.text());
    fs::create_directory(dir.file("folder"));
    ProcessOptions options;
    options.beforeExec = [] {
        for (const int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
            ::close(stream);
    };
    const ProcessResult result =
        runIn(dir, {"in.pgn", "3", "a.pgn", "4", "b.pgn", "1", "folder"}, options);
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(games.countIn(readFile(dir.file("a.pgn"))), 3);
    EXPECT_EQ(games.countIn(readFile(dir.file("b.pgn"))), 4);
    EXPECT_EQ(readFile(dir.file("in.pgn")), games.text());
}

// The same in the process: a standard output stream in a failed state changes nothing else.
TEST(HarshConditions, AFailedOutputStreamChangesNothingElse) {
    TempDir dir;
    const Games games(40);
    dir.write("in.pgn", games.text());
    const std::string a = dir.file("a.pgn");
    const std::string folder = dir.file("folder");
    fs::create_directory(folder);
    std::ostringstream out;
    out.setstate(std::ios::badbit);
    std::ostringstream err;
    const std::string input = dir.file("in.pgn");
    const char* argv[] = {"quorvane", input.c_str(), "3", a.c_str(), "4", folder.c_str()};
    EXPECT_EQ(runQuorvane(6, argv, out, err, testing::fixedClock), 1);
    EXPECT_EQ(err.str(), "Error opening file " + folder + "\n");
    EXPECT_EQ(games.countIn(readFile(a)), 3);
}

// Allocation failure anywhere in the run: the clock is called at the end of the load.
TEST(HarshConditions, RunningOutOfMemoryGivesAMessage) {
    TempDir dir;
    dir.write("in.pgn", Games(10).text());
    const std::string input = dir.file("in.pgn");
    const std::string output = dir.write("out.pgn", kOld);
    const char* argv[] = {"quorvane", input.c_str(), "3", output.c_str()};
    std::ostringstream out;
    std::ostringstream err;
    const int status =
        runQuorvane(4, argv, out, err, []() -> std::int64_t { throw std::bad_alloc(); });
    EXPECT_EQ(status, 1);
    EXPECT_EQ(out.str(), kBanner);
    EXPECT_EQ(err.str(), "Out of memory\n");
    EXPECT_EQ(readFile(output), kOld);
}

// The real thing: a tag value longer than the address space allows. The file is sparse,
// so it costs no disk.
TEST(HarshConditions, ALimitedAddressSpaceGivesTheMessageNotACrash) {
    if (testing::builtWithAddressSanitizer()) {
        GTEST_SKIP() << "AddressSanitizer needs more address space than the limit leaves";
    }
    TempDir dir;
    const std::string input = dir.write("in.pgn", "[Event \"");
    fs::resize_file(input, std::uintmax_t{1} << 30);
    dir.write("out.pgn", kOld);
    ProcessOptions options;
    options.beforeExec = [] {
        const rlimit limit{256 << 20, 256 << 20};
        ::setrlimit(RLIMIT_AS, &limit);
    };
    const ProcessResult result = runIn(dir, {"in.pgn", "3", "out.pgn"}, options);
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.out, kBanner);
    EXPECT_EQ(result.err, "Out of memory\n");
    EXPECT_EQ(readFile(dir.file("out.pgn")), kOld);
}

// A pipe or FIFO is taken in by a thread of its own while others load its parts: running out
// of memory on any of them ends the run with the message, whatever the limit where it
// happens (each limit runs out at another allocation, on another thread).
TEST(HarshConditions, APipeOrFifoUnderALimitedAddressSpaceGivesTheMessageNotACrash) {
    if (testing::builtWithAddressSanitizer()) {
        GTEST_SKIP() << "AddressSanitizer needs more address space than the limits leave";
    }
    if (loadThreadCount() < 2) GTEST_SKIP() << "a parallel load needs two processors";
    TempDir dir;
    // Games of a real game's length, in moves that a check plays, over several parts.
    std::string moves;
    for (int move = 1; move <= 50; move += 2)
        moves += std::to_string(move) + ". Nf3 Nf6 " + std::to_string(move + 1) + ". Ng1 Ng8 ";
    std::string text;
    for (int i = 0; text.size() < 2 * kArrivingPartSize; ++i) {
        const std::string eco = std::string(1, static_cast<char>('A' + i % 5)) + "10";
        text += "[Event \"Long\"]\n[White \"Player " + std::to_string(i) +
                "\"]\n[Black \"b\"]\n[Result \"1-0\"]\n[ECO \"" + eco + "\"]\n\n" + moves +
                "1-0\n\n";
    }
    dir.write("in.pgn", text);
    ASSERT_EQ(::mkfifo(dir.file("in.fifo").c_str(), 0600), 0);
    const struct {
        const char* name;
        const char* program;
        std::vector<std::string> arguments;
        int outOfMemoryStatus;
    } runs[] = {{"quorvane", QUORVANE_BINARY, {"50", "a.pgn"}, 1},
                {"quorvane-check --moves", QUORVANE_CHECK_BINARY, {"--moves"}, 3}};
    for (const auto& r : runs) {
        // The sweep reaches the failures it is about: some limit is too small.
        int outOfMemory = 0;
        for (const bool fifo : {false, true}) {
            for (rlim_t mebibytes = 20; mebibytes <= 64; mebibytes += fifo ? 4 : 2) {
                SCOPED_TRACE(std::string(r.name) + (fifo ? " on a FIFO" : " on a pipe") + " at " +
                             std::to_string(mebibytes) + " MiB");
                ProcessOptions options = in(dir);
                options.beforeExec = [mebibytes] {
                    const rlimit limit{mebibytes << 20, mebibytes << 20};
                    ::setrlimit(RLIMIT_AS, &limit);
                };
                std::vector<std::string> arguments = r.arguments;
                const auto input =
                    r.program == std::string(QUORVANE_BINARY) ? arguments.begin() : arguments.end();
                arguments.insert(input, fifo ? "in.fifo" : "-");
                std::optional<Subprocess> feeder;
                if (fifo) {
                    feeder.emplace("/bin/sh",
                                   std::vector<std::string>{"-c", "exec cat in.pgn >in.fifo"},
                                   in(dir));
                } else {
                    options.input = text;
                }
                const ProcessResult result =
                    Subprocess(r.program, arguments, std::move(options)).finish();
                EXPECT_EQ(result.signal, 0) << result.err;
                if (result.exitStatus != 0) {
                    EXPECT_EQ(result.exitStatus, r.outOfMemoryStatus);
                    EXPECT_EQ(result.err, "Out of memory\n");
                    ++outOfMemory;
                }
            }
        }
        EXPECT_GT(outOfMemory, 0) << r.name;
    }
}

// Work done once that runs short of memory (the opening table that --eco builds for the first
// game it names) says Out of memory at every limit, and never ends the process otherwise.
TEST(HarshConditions, TheOpeningTableUnderALimitedAddressSpaceGivesTheMessageNotACrash) {
    if (testing::builtWithAddressSanitizer()) {
        GTEST_SKIP() << "AddressSanitizer needs more address space than the limits leave";
    }
    TempDir dir;
    std::string text;
    for (int i = 0; i < 200; ++i) {
        text += "[White \"Player " + std::to_string(i) +
                "\"]\n[Black \"b\"]\n[Result \"1-0\"]\n\n1. e4 e5 2. Nf3 Nc6 1-0\n\n";
    }
    dir.write("in.pgn", text);
    int outOfMemory = 0;
    for (rlim_t mebibytes = 16; mebibytes <= 64; mebibytes += 2) {
        SCOPED_TRACE(std::to_string(mebibytes) + " MiB");
        ProcessOptions options = in(dir);
        options.beforeExec = [mebibytes] {
            const rlimit limit{mebibytes << 20, mebibytes << 20};
            ::setrlimit(RLIMIT_AS, &limit);
        };
        const ProcessResult result =
            Subprocess(QUORVANE_CHECK_BINARY, {"--moves", "--eco", "in.pgn", "clean.pgn"},
                       std::move(options))
                .finish();
        EXPECT_EQ(result.signal, 0) << result.err;
        if (result.exitStatus != 0) {
            EXPECT_EQ(result.exitStatus, 3);
            EXPECT_EQ(result.err, "Out of memory\n");
            ++outOfMemory;
        }
    }
    EXPECT_GT(outOfMemory, 0) << "no limit of the sweep was too small";
}

// ---- Terminals ----

// A pseudo-terminal in raw mode, so that the bytes read are the bytes the program wrote.
class PseudoTerminal {
  public:
    PseudoTerminal() {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
        slave_ = ::open(::ptsname(master_), O_RDWR | O_NOCTTY);
        termios settings{};
        if (slave_ >= 0 && ::tcgetattr(slave_, &settings) == 0) {
            ::cfmakeraw(&settings);
            ::tcsetattr(slave_, TCSANOW, &settings);
        }
    }
    ~PseudoTerminal() {
        closeSlave();
        if (master_ >= 0) ::close(master_);
    }

    bool isOpen() const { return slave_ >= 0; }
    int slave() const { return slave_; }
    void closeSlave() {
        if (slave_ >= 0) ::close(slave_);
        slave_ = -1;
    }
    // Everything written to the terminal, once no process has it open any more.
    std::string drain() {
        std::string text;
        char chunk[4096];
        for (ssize_t got; (got = ::read(master_, chunk, sizeof chunk)) > 0;)
            text.append(chunk, static_cast<std::size_t>(got));
        return text;
    }

  private:
    int master_ = -1;
    int slave_ = -1;
};

struct Shown {
    std::string raw;      // what a file receives
    std::string escaped;  // what a terminal receives
};

struct TerminalCase {
    const char* name;
    std::vector<std::string> arguments;
    Shown out;
    Shown err;
};

TEST(HarshConditions, ControlBytesReachATerminalEscapedAndAFileUnchanged) {
    TempDir dir;
    dir.write("in.pgn", Games(10).text());
    dir.write("stray.pgn", makeGame("A00") + "\"\x1b[2J\x1b[31mred\ttab\x7f\"\n");
    const std::string missing = "in\x1b[31m\n.pgn";
    const std::string output = "out\x07\x1b]0;title\x07.pgn";
    const std::string folder = "fold\rer";
    fs::create_directory(dir.file(folder));
    const std::string diagnostic = "info string PGN-Parser: file ";
    const std::vector<TerminalCase> cases = {
        {"a missing input",
         {missing, "1", "x.pgn"},
         {kBanner, kBanner},
         {diagnostic + missing + " line 1 char 0: Cannot open file\n",
          diagnostic + "in\\x1b[31m\\n.pgn line 1 char 0: Cannot open file\n"}},
        {"a stray string",
         {"stray.pgn", "1", "x.pgn"},
         {kBanner, kBanner},
         {diagnostic + "stray.pgn line 10 char 0: unexpected string \x1b[2J\x1b[31mred\ttab\x7f\n",
          diagnostic + "stray.pgn line 10 char 0: unexpected string "
                       "\\x1b[2J\\x1b[31mred\\ttab\\x7f\n"}},
        {"an output name",
         {"in.pgn", "1", output, "1", folder},
         {"\nSelecting 1 games from " + output + "\n",
          "\nSelecting 1 games from out\\x07\\x1b]0;title\\x07.pgn\n"},
         {"Error opening file " + folder + "\n", "Error opening file fold\\rer\n"}},
    };
    for (const TerminalCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ProcessResult toFiles = runIn(dir, c.arguments, {});
        EXPECT_EQ(toFiles.exitStatus, 1);
        EXPECT_NE(toFiles.out.find(c.out.raw), std::string::npos) << toFiles.out;
        EXPECT_EQ(toFiles.err, c.err.raw);

        PseudoTerminal terminal;
        if (!terminal.isOpen()) GTEST_SKIP() << "no pseudo-terminal here";
        ProcessOptions options;
        options.standardOutput = terminal.slave();
        options.standardError = terminal.slave();
        Subprocess run(QUORVANE_BINARY, c.arguments, [&] {
            options.workingDir = dir.path().string();
            return options;
        }());
        terminal.closeSlave();
        EXPECT_EQ(run.finish().exitStatus, 1);
        const std::string shown = terminal.drain();
        EXPECT_NE(shown.find(c.out.escaped), std::string::npos) << shown;
        EXPECT_NE(shown.find(c.err.escaped), std::string::npos) << shown;
        EXPECT_TRUE(std::all_of(shown.begin(), shown.end(), [](char byte) {
            return byte == '\n' || static_cast<unsigned char>(byte) >= 0x20;
        })) << "a control byte reached the terminal";
    }
    EXPECT_TRUE(fs::exists(dir.file(output)));
}

}  // namespace
}  // namespace quorvane
