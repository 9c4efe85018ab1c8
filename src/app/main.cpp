#include "app/CommandLine.h"
#include "app/ProcessSetup.h"

int main(int argc, char** argv) {
    quorvane::setUpProcess();
    return quorvane::runQuorvane(argc, argv);
}
