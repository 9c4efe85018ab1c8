#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "support/TestFiles.h"

namespace quorvane::testing {

struct SubprocessOptions {
    std::string workingDir = ".";
    // Descriptors the child gets as its standard output and error; -1: a file that
    // `finish` reads back.
    int standardOutput = -1;
    int standardError = -1;
    // Runs in the child just before the program starts (limits, signals, user).
    std::function<void()> beforeExec;
};

struct SubprocessResult {
    int exitStatus = -1;  // -1 when a signal ended the process
    int signal = 0;       // the signal that ended it, or 0
    std::string out;
    std::string err;
};

// A program started in a child process with no standard input, for tests that act on it
// while it runs (kill it, run several at once) or that need a particular environment.
class Subprocess {
  public:
    Subprocess(const std::string& program, const std::vector<std::string>& arguments,
               SubprocessOptions options = {});
    // A child still running is killed.
    ~Subprocess();
    Subprocess(const Subprocess&) = delete;
    Subprocess& operator=(const Subprocess&) = delete;

    pid_t pid() const { return pid_; }
    // True once the child has ended (it is then reaped).
    bool hasEnded();
    // Waits for the end and collects what the child wrote to the captured streams.
    SubprocessResult finish();

  private:
    void reap(int status);

    TempDir capture_;
    pid_t pid_ = -1;
    bool ended_ = false;
    SubprocessResult result_;
};

// True when this test binary (and so the program under test) is built with AddressSanitizer,
// under which address-space limits cannot be used.
bool builtWithAddressSanitizer();

// The user that a test running as root switches to where it needs permissions to bite.
inline constexpr uid_t kUnprivilegedUser = 65534;

}  // namespace quorvane::testing
