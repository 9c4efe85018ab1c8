// Subprocess, the one way the tests start a program: its standard streams, limits and
// environment, and what it printed and how it ended.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/TestFiles.h"

namespace quorvane::testing {

struct ProcessOptions {
    std::string workingDir = ".";
    // Bytes fed to standard input through a pipe; none: `standardInput`, or /dev/null.
    std::optional<std::string> input;
    // Descriptors the child gets as its standard streams; -1: /dev/null for input, and for
    // output and error a file that `finish` reads back. The caller keeps and closes its own.
    int standardInput = -1;
    int standardOutput = -1;
    int standardError = -1;
    // "NAME=value" entries set in the child's environment.
    std::vector<std::string> environment;
    // When above 0, the child's largest file size (RLIMIT_FSIZE), with SIGXFSZ ignored so that
    // writes past it fail with EFBIG.
    std::uint64_t fileSizeLimit = 0;
    // Runs in the child just before the program starts (limits, signals, user).
    std::function<void()> beforeExec;
};

struct ProcessResult {
    int exitStatus = -1;  // -1 when a signal ended the process
    int signal = 0;       // the signal that ended it, or 0
    std::string out;
    std::string err;
    // The most memory the process held at once (its maximum resident set), in KiB.
    long peakResidentKiB = 0;
};

// The names these had when Subprocess and runProcess had options and results of their own.
using SubprocessOptions = ProcessOptions;
using SubprocessResult = ProcessResult;

// A program started in a child process, for tests that act on it while it runs (kill it, run
// several at once) or that need a particular environment.
class Subprocess {
  public:
    Subprocess(const std::string& program, const std::vector<std::string>& arguments,
               ProcessOptions options = {});
    // A child still running is killed.
    ~Subprocess();
    Subprocess(const Subprocess&) = delete;
    Subprocess& operator=(const Subprocess&) = delete;

    pid_t pid() const { return pid_; }
    // True once the child has ended (it is then reaped).
    bool hasEnded();
    // Waits for the end and collects what the child wrote to the captured streams.
    ProcessResult finish();

  private:
    void reap(int status, const rusage& usage);

    TempDir capture_;
    pid_t pid_ = -1;
    bool ended_ = false;
    std::thread feeder_;
    ProcessResult result_;
};

// Runs `program` with `arguments` (argv[0] is `program`) to its end and collects both output
// streams.
ProcessResult runProcess(const std::string& program, const std::vector<std::string>& arguments,
                         const ProcessOptions& options);
ProcessResult runProcess(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& workingDir = ".");

// The argv of execv for `strings`, ending in a null pointer; it points into `strings`.
std::vector<char*> argvOf(std::vector<std::string>& strings);

// True when this test binary (and so the program under test) is built with AddressSanitizer,
// under which address-space limits cannot be used.
bool builtWithAddressSanitizer();

// The user that a test running as root switches to where it needs permissions to bite.
inline constexpr uid_t kUnprivilegedUser = 65534;

}  // namespace quorvane::testing
