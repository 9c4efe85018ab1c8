// OnceOnly: a piece of work done once, by whichever thread asks first, that may throw.
#pragma once

#include <atomic>
#include <mutex>

namespace quorvane {

// std::call_once runs its work inside pthread_once, whose frames an exception crosses only
// through glibc's own unwinder, and that loads libgcc_s on first use: where it cannot be mapped
// (under an address-space limit), a std::bad_alloc thrown by the work ends the process with
// "libgcc_s.so.1 must be installed for unwinding to work" instead of reaching the code that
// says Out of memory. Here the work runs under a plain mutex. As with std::call_once, work that
// throws is not done, and the next caller tries it again.
class OnceOnly {
  public:
    template <typename Work>
    void run(Work&& work) {
        if (done_.load(std::memory_order_acquire)) return;
        const std::lock_guard lock(mutex_);
        if (done_.load(std::memory_order_relaxed)) return;
        work();
        done_.store(true, std::memory_order_release);
    }

  private:
    std::mutex mutex_;
    std::atomic<bool> done_ = false;
};

}  // namespace quorvane
