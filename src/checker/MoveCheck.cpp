// Plays the games' moves on worker threads, then checks again with what that found.
#include "checker/MoveCheck.h"

#include <algorithm>

#include "checker/ParallelPlay.h"
#include "chess/OpeningTable.h"
#include "input/OffsetSource.h"
#include "os/Threads.h"

namespace quorvane {

namespace {

std::vector<GameVerdict> playAll(ByteSource& input, const std::string& fileName,
                                 const CheckOptions& options, const chess::OpeningTable& table,
                                 std::size_t chunkSize) {
    ParallelPlay play(options, table, threadsFor(kMostPlayingThreads));
    CheckListener listener;
    listener.readToMarker = [&](const GameText& game) {
        if (game.acceptedByReader ? options.moves : options.eco) play.add(game);
    };
    GameList<GameSpan> unused;
    checkCollection(input, fileName, listener, unused, chunkSize);
    return play.finish();
}

}  // namespace

MoveCheckResult checkCollectionWithMoves(ByteSource& input, const std::string& fileName,
                                         const CheckListener& listener, const CheckOptions& options,
                                         EcoGroups& accepted, std::size_t chunkSize) {
    const chess::OpeningTable table;
    const std::vector<GameVerdict> verdicts = playAll(input, fileName, options, table, chunkSize);
    MoveCheckResult result;
    OffsetSource fromStart(input, 0);
    if (verdicts.empty()) {
        result.summary = checkCollectionQuickly(fromStart, fileName, listener, accepted, chunkSize);
        return result;
    }
    for (auto& run : accepted)
        run = GameList<GameSpan>{};
    CheckListener withVerdicts = listener;
    withVerdicts.readToMarker = nullptr;
    withVerdicts.verdictFor = [&](std::uint64_t number) -> const GameVerdict* {
        const auto found = std::lower_bound(
            verdicts.begin(), verdicts.end(), number,
            [](const GameVerdict& verdict, std::uint64_t n) { return verdict.number < n; });
        return found != verdicts.end() && found->number == number ? &*found : nullptr;
    };
    withVerdicts.classified = [&](std::int64_t line, const GameVerdict& verdict) {
        result.edits.push_back(RangeEdit{verdict.editBegin, verdict.editEnd, ecoTagEdit(verdict)});
        if (listener.classified) listener.classified(line, verdict);
    };
    result.summary = checkCollection(fromStart, fileName, withVerdicts, accepted[0], chunkSize);
    return result;
}

}  // namespace quorvane
