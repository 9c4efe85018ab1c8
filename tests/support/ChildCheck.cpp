// runInChild: fork, the check, and the child's end read back through waitpid.
#include "support/ChildCheck.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace quorvane::testing {

ChildEnd runInChild(const std::function<int()>& check) {
    const pid_t child = ::fork();
    if (child < 0) return {};
    if (child == 0) ::_exit(check());
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    ChildEnd end;
    if (WIFEXITED(status)) end.exitStatus = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) end.signal = WTERMSIG(status);
    return end;
}

bool holdsInChild(const std::function<bool()>& check) {
    return runInChild([&] { return check() ? 0 : 1; }).exitStatus == 0;
}

}  // namespace quorvane::testing
