#include "app/ProcessSetup.h"

#include <unistd.h>

#include <csignal>
#include <iostream>

#include "io/ShownText.h"
#include "io/TemporaryFile.h"

namespace quorvane {

void setUpProcess() {
    std::signal(SIGPIPE, SIG_IGN);
    // Past a file size limit a write then fails with EFBIG, which the output reports, instead
    // of the signal ending the run.
    std::signal(SIGXFSZ, SIG_IGN);
    TemporaryFile::removeOnTerminatingSignals();
    if (::isatty(STDOUT_FILENO) == 1) markAsTerminal(std::cout);
    if (::isatty(STDERR_FILENO) == 1) markAsTerminal(std::cerr);
}

}  // namespace quorvane
