// Runs quorvane: banner, usage, load and one sample per pair.
#include "sampler/CommandLine.h"

#include <algorithm>
#include <limits>
#include <new>
#include <utility>
#include <vector>

#include "core/Version.h"
#include "load/LoadProgress.h"

namespace quorvane {

namespace {

constexpr const char* kUsage =
    "usage: Quorvane.exe <input pgn file> {<number of games> <output pgn file>}";

bool isAtoiSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

void printLine(std::ostream& out, std::string_view text) {
    out << text << '\n' << std::flush;
}

}  // namespace

std::int32_t parseCount(const char* text) {
    constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
    constexpr std::int64_t kMin = std::numeric_limits<std::int32_t>::min();
    while (isAtoiSpace(*text))
        ++text;
    const bool negative = *text == '-';
    if (*text == '-' || *text == '+') ++text;
    // Accumulating the magnitude only up to just past the range keeps any digit string exact.
    std::int64_t magnitude = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        if (magnitude <= kMax + 1) magnitude = magnitude * 10 + (*text - '0');
    }
    const std::int64_t value = negative ? -magnitude : magnitude;
    return static_cast<std::int32_t>(value < kMin ? kMin : (value > kMax ? kMax : value));
}

namespace {

// The run itself; runQuorvane adds what ends it when memory runs out.
int runSamples(int argc, const char* const* argv, std::ostream& out, std::ostream& err, Clock clock,
               bool showProgress) {
    printLine(out, kVersionBanner);
    printLine(out, "Random ECO-proportional samples of PGN games");
    if (argc < 4 || argc % 2 != 0) {
        out << "\n\n" << kUsage << "\n\n\n" << std::flush;
        return 1;
    }

    GamePool pool(std::move(clock), out, err);
    LoadProgress progress(err);
    if (showProgress) pool.setLoadObserver(&progress);
    std::vector<SampleRequest> requests;
    std::uint64_t planned = 0;
    for (int i = 2; i + 1 < argc; i += 2) {
        requests.push_back({stripQuotes(argv[i + 1]), parseCount(argv[i])});
        planned += static_cast<std::uint64_t>(std::max(0, requests.back().count));
    }
    pool.planToChoose(planned);
    if (!pool.load(stripQuotes(argv[1]))) return 1;
    return pool.selectAll(requests) ? 0 : 1;
}

}  // namespace

int runQuorvane(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
                Clock clock, bool showProgress) {
    // Unwinding abandons the output being written, so no output is left half-written.
    try {
        return runSamples(argc, argv, out, err, std::move(clock), showProgress);
    } catch (const std::bad_alloc&) {
        err << "Out of memory\n" << std::flush;
        return 1;
    }
}

}  // namespace quorvane
