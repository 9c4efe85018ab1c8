// Sets up a program's process: closed standard streams, the cleanup signals, terminal marks.
#include "os/ProcessSetup.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <iostream>

#include "core/ShownText.h"
#include "os/SystemCalls.h"
#include "os/TemporaryFile.h"

namespace quorvane {

namespace {

// A closed standard stream would hand its number to the next file opened, and messages meant
// for it would then land in that file: the input, or an output.
void openClosedStandardStreams() {
    for (const int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (::fcntl(stream, F_GETFD) != -1 || errno != EBADF) continue;
        const int placeholder = openRetrying("/dev/null", O_RDWR);
        if (placeholder >= 0 && placeholder != stream) ::close(placeholder);
    }
}

}  // namespace

void setUpProcess() {
    openClosedStandardStreams();
    std::signal(SIGPIPE, SIG_IGN);
    // Past a file size limit a write then fails with EFBIG, which the output reports, instead
    // of the signal ending the run.
    std::signal(SIGXFSZ, SIG_IGN);
    TemporaryFile::removeOnTerminatingSignals();
    if (::isatty(STDOUT_FILENO) == 1) markAsTerminal(std::cout);
    if (::isatty(STDERR_FILENO) == 1) markAsTerminal(std::cerr);
}

}  // namespace quorvane
