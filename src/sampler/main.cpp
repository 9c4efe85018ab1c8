// The quorvane program.
#include <iostream>

#include "core/ShownText.h"
#include "os/ProcessSetup.h"
#include "sampler/CommandLine.h"

int main(int argc, char** argv) {
    quorvane::setUpProcess();
    // setUpProcess has marked the streams that reach a terminal.
    const bool errorsGoToATerminal = quorvane::isMarkedAsTerminal(std::cerr);
    return quorvane::runQuorvane(argc, argv, std::cout, std::cerr, quorvane::systemClock,
                                 errorsGoToATerminal);
}
