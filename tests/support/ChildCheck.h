// Checks run in a forked child, for what changes the process (its limits, signal handlers,
// standard output, user), so that the test process stays as it is.
#pragma once

#include <functional>

namespace quorvane::testing {

// How the child ended: its exit status, or the signal that ended it.
struct ChildEnd {
    int exitStatus = -1;  // -1 when a signal ended it, or it could not start
    int signal = 0;
};

// Runs `check` in a child that exits with the status `check` returns.
ChildEnd runInChild(const std::function<int()>& check);

// Whether `check` held in a child.
bool holdsInChild(const std::function<bool()>& check);

}  // namespace quorvane::testing
