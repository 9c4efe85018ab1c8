// LoadProgress: the terminal line that follows a long load.
#pragma once

#include <chrono>
#include <functional>
#include <iostream>
#include <string>

#include "load/LoadObserver.h"

namespace quorvane {

// A load shorter than this shows nothing.
inline constexpr std::chrono::milliseconds kProgressDelay{1000};
// How often the line is written again.
inline constexpr std::chrono::milliseconds kProgressInterval{250};

// One line on a terminal that follows a long load: bytes read (of how many, when known), per
// cent, games so far and speed, written over itself a few times a second and erased when the
// load ends.
class LoadProgress final : public LoadObserver {
  public:
    using TimePoint = std::chrono::steady_clock::time_point;
    using Now = std::function<TimePoint()>;

    explicit LoadProgress(std::ostream& terminal, Now now = std::chrono::steady_clock::now);

    void loading(const LoadStatus& status) override;
    void loaded() override;

  private:
    std::ostream& terminal_;
    Now now_;
    TimePoint start_;
    TimePoint nextLine_;
    bool started_ = false;
    bool shown_ = false;
};

// The line's text, without the carriage return and erasure around it.
std::string progressText(const LoadStatus& status, std::chrono::duration<double> elapsed);

}  // namespace quorvane
