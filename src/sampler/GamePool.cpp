// Ties a run's stages together: open and load the input, shuffle, then serve the outputs.
#include "sampler/GamePool.h"

#include <sstream>
#include <utility>

#include "core/ShownText.h"
#include "input/DecodedInput.h"
#include "input/collection/CollectionListing.h"
#include "input/open/InputOpener.h"
#include "load/GameIndexer.h"
#include "load/WatchedLoad.h"
#include "os/MemoryLimit.h"
#include "pgn/PgnParser.h"
#include "sampler/CollectionLoad.h"

namespace quorvane {

namespace {

// A compressed input's data is checked only at the end of each member, frame or block, so the
// text a load stopped in may have been garbled by damage found only there: a diagnostic of
// that text would name the wrong cause. Damage is told as a read error instead, at the
// position the reader had reached (`place`, where `diagnostic` was printed), as when the
// decoder fails before the reader stops. Written to `out`.
void reportStoppedLoad(std::ostream& out, const std::string& diagnostic, DiagnosticPlace place,
                       const std::string& fileName, ByteSource& input) {
    DecodedInput* decoded = input.decoded();
    if (decoded != nullptr && decoded->findsDamageBefore(kAllTextRead) &&
        input.failureMessage().empty()) {
        writeDiagnostic(out, fileName, place.line, place.column, kReadFailure);
        return;
    }
    out << diagnostic << std::flush;
}

}  // namespace

GamePool::GamePool(Clock clock, std::ostream& out, std::ostream& err, LoadWay way)
    : way_(way), clock_(std::move(clock)), out_(out), err_(err) {}

bool GamePool::load(const std::string& fileName) {
    if (isFolder(fileName)) return loadFolder(fileName);
    OpenedInput opened = openInput(fileName);
    if (!opened.source) {
        startAfresh(fileName, nullptr);
        reportUnopenedInput(err_, fileName, opened);
        return false;
    }
    return loadFrom(std::move(opened.source), fileName, opened.inputBytes, opened.size);
}

bool GamePool::load(std::unique_ptr<ByteSource> input, const std::string& fileName) {
    return loadFrom(std::move(input), fileName, nullptr, std::nullopt);
}

bool GamePool::loadFrom(std::unique_ptr<ByteSource> input, const std::string& fileName,
                        const ProgressSource* inputBytes, std::optional<std::uint64_t> inputSize) {
    startAfresh(fileName, std::move(input));
    if (way_ == LoadWay::Sparse ||
        (way_ == LoadWay::BySize &&
         loadsSparsely(textSizeEstimate(*input_, inputBytes != nullptr, inputSize), usableMemory(),
                       plannedGames_))) {
        followed_ = std::make_unique<FollowedPool>();
    }

    // The diagnostic that stopped the load waits until the input is known not to have
    // changed under it.
    std::ostringstream diagnostics;
    if (isMarkedAsTerminal(err_)) markAsTerminal(diagnostics);
    EcoGroups& groups = chooser_.groups();
    const LoadEnd end =
        followed_ ? followed_->load(input_, fileName, observer_, inputBytes, inputSize, diagnostics)
        : observer_
            ? indexWatched(input_, fileName, *observer_, inputBytes, inputSize, diagnostics, groups)
            : indexGames(*input_, fileName, diagnostics, groups);
    return finishLoad(end.complete(), [&] {
        reportStoppedLoad(err_, diagnostics.str(), *end.stop, fileName, *input_);
    });
}

bool GamePool::finishLoad(bool ok, const std::function<void()>& reportStop) {
    const bool unchanged = gate_.acceptsLoad(!ok, reportStop);

    // Seeded whether or not the reading stopped at a diagnostic: the shuffle always follows
    // the clock, and no draw comes between the two seedings. The sparse load moves the
    // generator as the shuffle would.
    MersenneTwister{}.seed(static_cast<std::uint32_t>(clock_()));
    if (followed_) {
        followed_->skipShuffles(chooser_);
    } else {
        chooser_.shuffleAll();
    }
    return unchanged;
}

// As loadFrom, for the files of a folder: the outputs copy from all of them. The file that
// stops the load is told as it would be alone.
bool GamePool::loadFolder(const std::string& folder) {
    std::unique_ptr<CollectionSource> collection = listedCollection(folder, err_);
    CollectionSource* files = collection.get();
    startAfresh(folder, std::move(collection), files);
    if (files == nullptr) return false;
    std::ostringstream diagnostics;
    if (isMarkedAsTerminal(err_)) markAsTerminal(diagnostics);
    const StopReport report = reportStoppedLoad;
    const bool ok = loadCollection(*files, observer_, diagnostics, chooser_.groups(), report);
    return finishLoad(ok, [&] { err_ << diagnostics.str() << std::flush; });
}

// Nothing of an earlier load is kept, also when this one fails to open its input.
void GamePool::startAfresh(const std::string& fileName, std::unique_ptr<ByteSource> input,
                           const CollectionSource* folder) {
    followed_.reset();
    inputFile_ = fileName;
    input_ = std::move(input);
    gate_.setInput(inputFile_, input_.get(), folder);
    chooser_.clear();
}

// After a sparse load, the games that the requests take are found first.
OutputPlan GamePool::plan(std::span<const SampleRequest> requests) {
    if (followed_) followed_->providePlaces(input_.get(), chooser_, requests);
    return OutputPlan(input_.get(), inputFile_, chooser_, gate_, out_, err_);
}

bool GamePool::select(const std::string& outputFile, std::int32_t count) {
    const SampleRequest request{outputFile, count};
    return plan({&request, 1}).select(outputFile, count);
}

bool GamePool::selectAll(std::span<const SampleRequest> requests) {
    return plan(requests).selectAll(requests);
}

bool GamePool::writeSelection(std::span<const std::span<const GameSpan>> sortedRuns,
                              const std::string& outputFile) {
    return plan({}).writeSelection(sortedRuns, outputFile);
}

}  // namespace quorvane
