// FedPipe: a pipe a thread of its own fills, as a producer on the other side of `|` does.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>

namespace quorvane::testing {

// A pipe whose write end a thread fills with `bytes` in writes of `piece` bytes, then closes,
// or, for a producer that goes silent, holds open until the pipe goes (or release ends).
class FedPipe {
  public:
    enum class AfterTheBytes { Close, StaySilent };

    FedPipe(std::string bytes, std::size_t piece, AfterTheBytes after = AfterTheBytes::Close);
    ~FedPipe();

    FedPipe(const FedPipe&) = delete;
    FedPipe& operator=(const FedPipe&) = delete;

    // The read end, for a source to take over.
    int release();
    // Closes the write end of a silent pipe: its reader sees the end.
    void endSilence();

  private:
    int readEnd_ = -1;
    std::mutex mutex_;
    std::condition_variable silenceEnded_;
    bool ended_ = false;
    std::thread writer_;
};

}  // namespace quorvane::testing
