// Loads an input into game ranges by the exact reader, the fast path or parallel parts.
#include "load/GameIndexer.h"

#include <cstdint>
#include <new>
#include <optional>
#include <sstream>

#include "core/ShownText.h"
#include "input/ArrivingInput.h"
#include "input/FileSource.h"
#include "input/FramedInput.h"
#include "input/RandomAccessInput.h"
#include "load/ParallelIndexer.h"
#include "load/SpanRecorder.h"
#include "pgn/PgnGame.h"
#include "pgn/PgnParser.h"

namespace quorvane {

namespace {

// Only a file can be read at several offsets at once; other sources (and small files) are
// read by one thread.
std::optional<std::uint64_t> parallelLoadSize(ByteSource& input) {
    if (!readsAtInParallel(input)) return std::nullopt;
    const FramedInput* frames = input.framed();
    if (const std::optional<std::uint64_t> size =
            frames != nullptr ? frames->parallelReadSize() : std::nullopt) {
        if (*size < kParallelLoadMinimumSize) return std::nullopt;
        return size;
    }
    // Asking for the size may have shown that the source can only be read front to back (a
    // compressed file whose frames do not all decode).
    if (!readsAtInParallel(input)) return std::nullopt;
    // The size the file had when it was opened: a change while it is read is found at the end.
    const std::optional<FileIdentity> identity = input.openedIdentity();
    if (!identity || !identity->isRegularFile || identity->size < kParallelLoadMinimumSize) {
        return std::nullopt;
    }
    return identity->size;
}

void forgetGames(EcoGroups& groups) {
    for (auto& group : groups)
        group.clear();
}

// The parts of a parallel load hold more at once than one reader does. Where memory runs
// short (a small address space) the games found so far are forgotten and nothing is
// returned, so that the input is read again by this thread alone. Nothing has been printed
// yet: a part's diagnostic is printed only once the parts before it are joined.
template <typename Load>
std::optional<LoadEnd> unlessMemoryRunsShort(EcoGroups& groups, Load load) {
    try {
        return load();
    } catch (const std::bad_alloc&) {
        forgetGames(groups);
        return std::nullopt;
    }
}

}  // namespace

bool loadsInParallel(ByteSource& input) {
    return (input.arriving() != nullptr || parallelLoadSize(input).has_value()) &&
           loadThreadCount() > 1;
}

LoadEnd indexGames(ByteSource& input, const std::string& fileName, std::ostream& diagnostics,
                   EcoGroups& groups, std::size_t chunkSize,
                   std::atomic<std::uint64_t>* joinedGames) {
    const FastPathOptions options{bestSimdLevel(), chunkSize};
    const unsigned threads = loadThreadCount();
    std::optional<LoadEnd> loaded;
    ArrivingInput* arriving = input.arriving();
    if (threads > 1 && arriving != nullptr && arriving->startTakingIn()) {
        // The input, spooled as it arrives, can be read again from its start.
        loaded = unlessMemoryRunsShort(groups, [&] {
            return indexGamesAsTheyArrive(input, fileName, diagnostics, groups, threads, options,
                                          kArrivingPartSize, joinedGames);
        });
    } else if (const std::optional<std::uint64_t> size = parallelLoadSize(input);
               size && threads > 1) {
        // The parts never moved the input's front-to-back position.
        loaded = unlessMemoryRunsShort(groups, [&] {
            return indexGamesInParts(input, *size, fileName, diagnostics, groups, threads, options);
        });
    }
    if (loaded) return *loaded;
    if (joinedGames != nullptr) *joinedGames = kGamesNotCounted;
    return indexGamesFast(input, fileName, diagnostics, groups, options);
}

LoadEnd indexGamesInParts(ByteSource& input, std::uint64_t size, const std::string& fileName,
                          std::ostream& diagnostics, EcoGroups& groups, unsigned threads,
                          const FastPathOptions& options) {
    FramedInput* frames = input.framed();
    const auto load = [&](std::ostream& out) {
        if (frames != nullptr && !frames->independentStarts().empty()) {
            return indexGamesInFrameParts(input, *frames, size, fileName, out, groups, threads,
                                          options);
        }
        return indexGamesInParallel(input, size, fileName, out, groups,
                                    chooseCuts(input, size, threads), threads, options);
    };
    if (frames == nullptr || !frames->sizeIsGuessed()) return load(diagnostics);
    // What a load on a guessed layout finds holds only if no read proved the guess wrong.
    std::ostringstream held;
    if (isMarkedAsTerminal(diagnostics)) markAsTerminal(held);
    const LoadEnd end = load(held);
    frames->proveWhatWasRead();
    if (!frames->sizeProvedWrong()) {
        diagnostics << held.str() << std::flush;
        return end;
    }
    forgetGames(groups);
    frames->settleSize();
    return indexGames(input, fileName, diagnostics, groups, options.windowSize);
}

bool indexGamesExactly(ByteSource& input, const std::string& fileName, std::ostream& diagnostics,
                       EcoGroups& groups, std::size_t chunkSize) {
    PgnParser parser(input, fileName, diagnostics, ReadPosition{}, chunkSize);
    SpanRecorder recorder(groups);
    // The line end asked for after a game is known at once when its line feed is buffered,
    // otherwise once the reader has read past it, while reading later games.
    const auto settle = [&] {
        if (parser.lineEnd()) recorder.linesEnded(*parser.lineEnd());
    };
    PgnGame game;
    while (game.read(parser)) {
        settle();
        // read() has checked that the ECO value starts with A to E.
        const std::size_t group = game.ecoGroup();
        recorder.gameAccepted(group, parser.offset());
        parser.requestLineEnd();
        settle();
    }
    // The games accepted on the line where a diagnostic stopped the reading still get the
    // whole line.
    if (recorder.waiting() && !parser.lineEnd()) parser.readOnToLineEnd();
    settle();
    return parser.ok();
}

LoadEnd indexGamesFast(ByteSource& input, const std::string& fileName, std::ostream& diagnostics,
                       EcoGroups& groups, const FastPathOptions& options) {
    SpanRecorder recorder(groups);
    FastGameScanner scanner(input, 0, ScanStart{}, fileName, diagnostics, recorder, options);
    return loadEndOf(scanner.run());
}

}  // namespace quorvane
