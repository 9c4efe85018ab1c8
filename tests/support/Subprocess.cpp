// Subprocess: fork, the child's streams and limits, exec, and the reaping.
#include "support/Subprocess.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <stdexcept>

namespace quorvane::testing {
namespace {

// Writes `bytes` to `descriptor` and closes it. A child that stops reading early costs this
// thread a failed write, not the process a SIGPIPE.
void feed(int descriptor, const std::string& bytes) {
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    // Writing to a pipe without a reader raises SIGPIPE in the writing thread. With the signal
    // blocked in this thread alone, the write fails with EPIPE and ends the loop below.
    pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(descriptor, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) break;
        done += static_cast<std::size_t>(written);
    }
    ::close(descriptor);
}

int openOr(int given, const std::string& path) {
    return given >= 0 ? given : ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
}

// In the child: never returns.
[[noreturn]] void startProgram(const std::string& program, std::vector<char*>& argv,
                               ProcessOptions& options, int inputPipe, const std::string& outPath,
                               const std::string& errPath) {
    const int in = inputPipe >= 0               ? inputPipe
                   : options.standardInput >= 0 ? options.standardInput
                                                : ::open("/dev/null", O_RDONLY);
    // Both capture files are opened before the chdir below, so the working folder of the child has
    // no say in where they go.
    const int out = openOr(options.standardOutput, outPath);
    const int err = openOr(options.standardError, errPath);
    // The exit status tells the stage that failed: 126 for streams or folder, 125 for the size
    // limit, 127 for exec. `_exit` leaves the exit handlers and unflushed buffers copied from the
    // parent alone.
    if (in < 0 || out < 0 || err < 0 || ::chdir(options.workingDir.c_str()) != 0) ::_exit(126);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    // putenv keeps the pointer instead of copying the text, so the entries must stay in place
    // until exec; `options` outlives that call.
    for (std::string& entry : options.environment)
        ::putenv(entry.data());
    if (options.fileSizeLimit > 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        // Soft and hard limit are equal, so an unprivileged program cannot raise it again. It also
        // bounds the capture files. The ignored SIGXFSZ stays ignored across exec.
        const rlimit limit{options.fileSizeLimit, options.fileSizeLimit};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(125);
    }
    // Runs last, with the streams already open, so a switch to another user here does not affect
    // opening the capture files.
    if (options.beforeExec) options.beforeExec();
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
}

}  // namespace

Subprocess::Subprocess(const std::string& program, const std::vector<std::string>& arguments,
                       ProcessOptions options) {
    std::vector<std::string> argvStrings{program};
    argvStrings.insert(argvStrings.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv = argvOf(argvStrings);
    int inputPipe[2] = {-1, -1};
    // Close-on-exec matters for the write end: a copy left open in the child would keep its
    // standard input from ever reaching the end. The dup2 onto descriptor 0 gives a copy without
    // the flag.
    if (options.input && ::pipe2(inputPipe, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        startProgram(program, argv, options, inputPipe[0], capture_.file("stdout"),
                     capture_.file("stderr"));
    }
    if (options.input) {
        ::close(inputPipe[0]);
        // Input larger than the pipe holds blocks the writer until the child reads, so a thread
        // does the writing and the constructor returns at once.
        feeder_ = std::thread(feed, inputPipe[1], *options.input);
    }
}

Subprocess::~Subprocess() {
    if (!ended_ && pid_ > 0) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
    }
    // Joined only after the child is gone: with no reader left, a blocked write fails and the
    // thread ends.
    if (feeder_.joinable()) feeder_.join();
}

void Subprocess::reap(int status, const rusage& usage) {
    ended_ = true;
    result_.peakResidentKiB = usage.ru_maxrss;
    if (WIFEXITED(status)) result_.exitStatus = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result_.signal = WTERMSIG(status);
}

bool Subprocess::hasEnded() {
    if (ended_) return true;
    int status = 0;
    rusage usage{};
    if (::wait4(pid_, &status, WNOHANG, &usage) == pid_) reap(status, usage);
    return ended_;
}

ProcessResult Subprocess::finish() {
    if (!ended_) {
        int status = 0;
        rusage usage{};
        pid_t got;
        while ((got = ::wait4(pid_, &status, 0, &usage)) < 0 && errno == EINTR) {
        }
        if (got == pid_) reap(status, usage);
    }
    if (feeder_.joinable()) feeder_.join();
    std::error_code ignored;
    if (std::filesystem::exists(capture_.file("stdout"), ignored)) {
        result_.out = readFile(capture_.file("stdout"));
    }
    if (std::filesystem::exists(capture_.file("stderr"), ignored)) {
        result_.err = readFile(capture_.file("stderr"));
    }
    return result_;
}

ProcessResult runProcess(const std::string& program, const std::vector<std::string>& arguments,
                         const ProcessOptions& options) {
    return Subprocess(program, arguments, options).finish();
}

ProcessResult runProcess(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& workingDir) {
    ProcessOptions options;
    options.workingDir = workingDir;
    return runProcess(program, arguments, options);
}

std::vector<char*> argvOf(std::vector<std::string>& strings) {
    std::vector<char*> argv;
    for (std::string& argument : strings)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    return argv;
}

bool builtWithAddressSanitizer() {
#if defined(__SANITIZE_ADDRESS__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return true;
#else
    return false;
#endif
#else
    return false;
#endif
}

}  // namespace quorvane::testing
