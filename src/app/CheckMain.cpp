#include "app/CheckCommandLine.h"

int main(int argc, char** argv) {
    return quorvane::runQuorvaneCheck(argc, argv);
}
