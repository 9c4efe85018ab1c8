// Wires a load's progress to its observer.
#include "load/WatchedLoad.h"

#include <sstream>

#include "core/ShownText.h"
#include "input/FramedInput.h"
#include "load/GameIndexer.h"
#include "load/ParallelLoadWatch.h"

namespace quorvane {

LoadEnd indexWatched(std::unique_ptr<ByteSource>& input, const std::string& fileName,
                     LoadObserver& observer, const ProgressSource* inputBytes,
                     std::optional<std::uint64_t> inputSize, std::ostream& err, EcoGroups& groups) {
    const WatchableLoad load{
        [](ByteSource& reader) { return loadsInParallel(reader); },
        [&](ByteSource& reader, std::ostream& diagnostics, std::atomic<std::uint64_t>* joined) {
            return indexGames(reader, fileName, diagnostics, groups, kChunkSize, joined);
        },
        [&] { return gamesIn(groups); }};
    return indexWatched(input, observer, inputBytes, inputSize, err, load);
}

LoadEnd indexWatched(std::unique_ptr<ByteSource>& input, LoadObserver& observer,
                     const ProgressSource* inputBytes, std::optional<std::uint64_t> inputSize,
                     std::ostream& err, const WatchableLoad& load) {
    auto watched = std::make_unique<ProgressSource>(std::move(input));
    ProgressSource& reader = *watched;
    input = std::move(watched);
    const ProgressSource& counter = inputBytes != nullptr ? *inputBytes : reader;
    reader.setListener([&](std::uint64_t) {
        observer.loading(LoadStatus{counter.bytesRead(), inputSize, load.gamesSoFar()});
    });
    // Also when the load ends in an exception (out of memory), whose message follows.
    struct Ended {
        LoadObserver& observer;
        ProgressSource& reader;
        ~Ended() {
            reader.setListener({});
            observer.loaded();
        }
    };
    std::ostringstream diagnostics;
    if (isMarkedAsTerminal(err)) markAsTerminal(diagnostics);
    LoadEnd end;
    {
        const Ended ended{observer, reader};
        observer.loading(LoadStatus{0, inputSize, 0});
        // A source that decodes the whole input to learn its size is watched from before that.
        const FramedInput* frames = reader.framed();
        if ((frames != nullptr && frames->decodesBeforeItsSize()) || load.inParallel(reader)) {
            reader.setListener({});
            // An input that takes itself in counts the bytes it took, once each, and its
            // parts are joined as it arrives.
            const bool arrives = reader.arriving() != nullptr;
            reader.countPositionalReads(!arrives);
            {
                std::atomic<std::uint64_t> joined = 0;
                const ParallelLoadWatch watch(observer, counter, inputSize,
                                              arrives ? &joined : nullptr);
                end = load.run(reader, diagnostics, &joined);
            }
            reader.countPositionalReads(false);
        } else {
            end = load.run(reader, diagnostics, nullptr);
        }
    }
    err << diagnostics.str() << std::flush;
    return end;
}

}  // namespace quorvane
