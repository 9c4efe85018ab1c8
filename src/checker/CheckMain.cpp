// The quorvane-check program.
#include "checker/CheckCommandLine.h"
#include "os/ProcessSetup.h"

int main(int argc, char** argv) {
    quorvane::setUpProcess();
    // The streams default to std::cout and std::cerr; the result, 0 to 3, becomes the exit status.
    return quorvane::runQuorvaneCheck(argc, argv);
}
