/*
 * Sets up the process, then runs the command line on the standard streams.
 */
#include <unistd.h>

#include <iostream>

#include "app/CommandLine.h"
#include "app/ProcessSetup.h"

int main(int argc, char** argv) {
    quorvane::setUpProcess();
    // Standard error is tested by itself, since it may be a terminal while output is redirected.
    const bool errorsGoToATerminal = ::isatty(STDERR_FILENO) == 1;
    return quorvane::runQuorvane(argc, argv, std::cout, std::cerr, quorvane::systemClock,
                                 errorsGoToATerminal);
}
