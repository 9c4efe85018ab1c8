// The load of an input while an observer follows it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "core/GameSpan.h"
#include "input/ByteSource.h"
#include "input/ProgressSource.h"
#include "load/LoadEnd.h"
#include "load/LoadObserver.h"

namespace quorvane {

// indexGames on `input`, told to `observer` as it goes: after every chunk from the loading
// thread, or a few times a second from a watching thread for a load in parallel parts. The
// diagnostics wait until the observer has heard that the load ended, so that it can clear
// what it shows before they are printed. `input` is wrapped in the counting source it was
// read through. `inputBytes` counts the input's bytes as stored, when they differ from the
// bytes read (a compressed input); `inputSize` is their total, when known.
LoadEnd indexWatched(std::unique_ptr<ByteSource>& input, const std::string& fileName,
                     LoadObserver& observer, const ProgressSource* inputBytes,
                     std::optional<std::uint64_t> inputSize, std::ostream& err, EcoGroups& groups);

// A load that an observer can follow, whatever it keeps of the games.
struct WatchableLoad {
    // Whether it reads `input` on several threads, each with positional reads.
    std::function<bool(ByteSource& input)> inParallel;
    // Reads the whole input, printing to `diagnostics`; `joinedGames` as indexGames's.
    std::function<LoadEnd(ByteSource& input, std::ostream& diagnostics,
                          std::atomic<std::uint64_t>* joinedGames)>
        run;
    // The games accepted so far, asked on the loading thread between its reads.
    std::function<std::uint64_t()> gamesSoFar;
};

// The same for any such load.
LoadEnd indexWatched(std::unique_ptr<ByteSource>& input, LoadObserver& observer,
                     const ProgressSource* inputBytes, std::optional<std::uint64_t> inputSize,
                     std::ostream& err, const WatchableLoad& load);

}  // namespace quorvane
