/*
 * Ignores SIGPIPE and SIGXFSZ before the check starts, so failed writes return errors.
 */
#include "app/CheckCommandLine.h"
#include "app/ProcessSetup.h"

int main(int argc, char** argv) {
    quorvane::setUpProcess();
    return quorvane::runQuorvaneCheck(argc, argv);
}
