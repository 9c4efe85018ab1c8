#include "support/Subprocess.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <stdexcept>

namespace quorvane::testing {

Subprocess::Subprocess(const std::string& program, const std::vector<std::string>& arguments,
                       SubprocessOptions options) {
    const std::string outPath = capture_.file("stdout");
    const std::string errPath = capture_.file("stderr");
    std::vector<std::string> argvStrings{program};
    argvStrings.insert(argvStrings.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv = argvOf(argvStrings);

    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ != 0) return;
    const int in = ::open("/dev/null", O_RDONLY);
    const int out = options.standardOutput >= 0
                        ? options.standardOutput
                        : ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = options.standardError >= 0
                        ? options.standardError
                        : ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || err < 0 || ::chdir(options.workingDir.c_str()) != 0) ::_exit(126);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    if (options.beforeExec) options.beforeExec();
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
}

Subprocess::~Subprocess() {
    if (ended_ || pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
}

void Subprocess::reap(int status) {
    ended_ = true;
    if (WIFEXITED(status)) result_.exitStatus = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result_.signal = WTERMSIG(status);
}

bool Subprocess::hasEnded() {
    if (ended_) return true;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) reap(status);
    return ended_;
}

SubprocessResult Subprocess::finish() {
    if (!ended_) {
        int status = 0;
        pid_t got;
        while ((got = ::waitpid(pid_, &status, 0)) < 0 && errno == EINTR) {
        }
        if (got == pid_) reap(status);
    }
    std::error_code ignored;
    if (std::filesystem::exists(capture_.file("stdout"), ignored)) {
        result_.out = readFile(capture_.file("stdout"));
    }
    if (std::filesystem::exists(capture_.file("stderr"), ignored)) {
        result_.err = readFile(capture_.file("stderr"));
    }
    return result_;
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
