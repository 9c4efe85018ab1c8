#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace quorvane {

// Closes descriptors on a thread of its own. Closing the last descriptor of a file that has
// lost its name frees the file's blocks, which for a replaced output of a few megabytes takes
// about as long as writing it: the outputs after it need not wait for that.
class BackgroundCloser {
  public:
    BackgroundCloser();
    // Closes what is left, and waits for it.
    ~BackgroundCloser();

    BackgroundCloser(const BackgroundCloser&) = delete;
    BackgroundCloser& operator=(const BackgroundCloser&) = delete;

    // Closes `descriptor` soon; right away when no thread could be started.
    void close(int descriptor);
    // Returns once every descriptor given has been closed.
    void waitUntilIdle();

  private:
    void closeAll();

    std::mutex mutex_;
    std::condition_variable given_;
    std::condition_variable idle_;
    std::deque<int> open_;
    bool closing_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace quorvane
