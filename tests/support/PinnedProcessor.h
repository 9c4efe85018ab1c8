// PinnedToOneProcessor: the calling thread held to one of its processors for a scope.
#pragma once

#include <sched.h>

namespace quorvane::testing {

// As `taskset -c <first>` would, for the thread that constructs it; the mask it had before
// comes back with the end of the scope.
class PinnedToOneProcessor {
  public:
    PinnedToOneProcessor() {
        CPU_ZERO(&original_);
        if (::sched_getaffinity(0, sizeof original_, &original_) != 0) return;
        int first = 0;
        while (!CPU_ISSET(first, &original_))
            ++first;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(first, &one);
        pinned_ = ::sched_setaffinity(0, sizeof one, &one) == 0;
    }
    ~PinnedToOneProcessor() {
        if (pinned_) ::sched_setaffinity(0, sizeof original_, &original_);
    }
    PinnedToOneProcessor(const PinnedToOneProcessor&) = delete;
    PinnedToOneProcessor& operator=(const PinnedToOneProcessor&) = delete;

    bool isPinned() const { return pinned_; }
    int processorsBefore() const { return CPU_COUNT(&original_); }

  private:
    cpu_set_t original_;
    bool pinned_ = false;
};

}  // namespace quorvane::testing
