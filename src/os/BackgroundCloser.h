// BackgroundCloser: closes replaced files off the main thread, so that freeing them costs no wait.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace quorvane {

// Closes descriptors on threads of its own. Closing the last descriptor of a file that has
// lost its name frees the file's blocks, which for a replaced output of a few megabytes takes
// about as long as writing it: the outputs after it need not wait for that. The file system
// frees several files at once a little faster than one after the other, so a few threads are
// started as descriptors come faster than they are closed.
class BackgroundCloser {
  public:
    static constexpr std::size_t kMostThreads = 4;

    BackgroundCloser() = default;
    // Closes what is left, and waits for it.
    ~BackgroundCloser();

    BackgroundCloser(const BackgroundCloser&) = delete;
    BackgroundCloser& operator=(const BackgroundCloser&) = delete;

    // Closes `descriptor` soon; right away when no thread could be started.
    void close(int descriptor);
    // Returns once every descriptor given has been closed.
    void waitUntilIdle();

  private:
    bool addCloser();
    void closeAll();

    std::mutex mutex_;
    std::condition_variable given_;
    std::condition_variable idle_;
    std::deque<int> open_;
    std::size_t idleThreads_ = 0;
    std::size_t closing_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace quorvane
