// The progress line of a long load, on a clock the test moves: nothing for a short load, then
// a line written over itself a few times a second, erased at the end.
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>

#include "load/LoadProgress.h"

namespace quorvane {
namespace {

using namespace std::chrono_literals;

// The carriage return goes back to the first column and ESC [ K erases from there to the end of
// the line, so a shorter text leaves no tail of a longer one.
constexpr const char* kClear = "\r\x1b[K";

// The lambda reads `now` through `this`, so the struct must stay where it was made. `progress`
// comes last because members are built in order of declaration and it is given the other two.
struct ProgressOnFakeClock {
    std::ostringstream terminal;
    LoadProgress::TimePoint now{};
    LoadProgress progress{terminal, [this] { return now; }};
};

TEST(LoadProgress, AShortLoadShowsNothing) {
    ProgressOnFakeClock run;
    run.progress.loading({0, 1000, 0});
    // One millisecond short of the delay, even 900 of 1000 bytes read prints nothing. loaded()
    // then has no line to erase and must not write kClear either.
    run.now += kProgressDelay - 1ms;
    run.progress.loading({900, 1000, 5});
    run.progress.loaded();
    EXPECT_EQ(run.terminal.str(), "");
}

TEST(LoadProgress, ALongLoadShowsOneLineAFewTimesASecondAndErasesIt) {
    ProgressOnFakeClock run;
    run.progress.loading({0, 4000000, 0});
    run.now += kProgressDelay;
    run.progress.loading({1000000, 4000000, 10});
    const std::string first =
        std::string(kClear) + "Loading: 1.0 MB of 4.0 MB (25%), 10 games, 1.0 MB/s";
    EXPECT_EQ(run.terminal.str(), first);

    // The interval runs from the last line written, not from the last call: this call is skipped,
    // and one millisecond later the next one is exactly on the limit and writes.
    run.now += kProgressInterval - 1ms;
    run.progress.loading({1500000, 4000000, 15});
    EXPECT_EQ(run.terminal.str(), first) << "not again within the interval";

    run.now += 1ms;
    run.progress.loading({2000000, 4000000, 20});
    // The rate is the average since the first loading() call, not that of the last step: 2.0 MB
    // over a delay of 1 s plus an interval of 0.25 s is 1.6 MB/s.
    const std::string second =
        first + kClear + "Loading: 2.0 MB of 4.0 MB (50%), 20 games, 1.6 MB/s";
    EXPECT_EQ(run.terminal.str(), second);

    run.progress.loaded();
    EXPECT_EQ(run.terminal.str(), second + kClear);
}

TEST(LoadProgress, TheNextLoadStartsItsOwnClock) {
    ProgressOnFakeClock run;
    run.progress.loading({0, std::nullopt, 0});
    run.now += 2 * kProgressDelay;
    run.progress.loading({5, std::nullopt, 0});
    run.progress.loaded();
    const std::string shown = run.terminal.str();
    EXPECT_NE(shown, "");
    // `now` is already far past the first load's delay, so a start time kept from that load would
    // make the next call print. The text must also not grow by a second kClear.
    run.progress.loading({0, std::nullopt, 0});
    run.now += kProgressInterval;
    run.progress.loading({5, std::nullopt, 0});
    run.progress.loaded();
    EXPECT_EQ(run.terminal.str(), shown);
}

TEST(ProgressText, ShowsTheShareOnlyWhenTheSizeIsKnown) {
    const struct {
        // A MB is a million bytes: 123456789 bytes round to 123.5 MB, are 12% of 1000000000, and
        // over 2 s give 61.7 MB/s. A known size of zero drops the share as an unknown one does,
        // and zero seconds give a rate of 0.0, so neither is divided by.
        LoadStatus status;
        double seconds;
        std::string text;
    } cases[] = {
        {{123456789, 1000000000, 4567},
         2.0,
         "Loading: 123.5 MB of 1000.0 MB (12%), 4567 games, 61.7 MB/s"},
        {{123456789, std::nullopt, 4567}, 2.0, "Loading: 123.5 MB, 4567 games, 61.7 MB/s"},
        {{0, 0, 0}, 0.0, "Loading: 0.0 MB, 0 games, 0.0 MB/s"},
        {{7, 7, 1}, 1.0, "Loading: 0.0 MB of 0.0 MB (100%), 1 games, 0.0 MB/s"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(progressText(c.status, std::chrono::duration<double>(c.seconds)), c.text);
}

}  // namespace
}  // namespace quorvane
