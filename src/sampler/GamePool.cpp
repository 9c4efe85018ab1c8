// Ties a run's stages together: open and load the input, shuffle, then serve the outputs.
#include "sampler/GamePool.h"

#include <sstream>
#include <utility>

#include "core/ShownText.h"
#include "input/CollectionListing.h"
#include "input/InputOpener.h"
#include "load/GameIndexer.h"
#include "load/WatchedLoad.h"
#include "pgn/PgnParser.h"
#include "sampler/CollectionLoad.h"

namespace quorvane {

GamePool::GamePool(Clock clock, std::ostream& out, std::ostream& err)
    : clock_(std::move(clock)), out_(out), err_(err) {}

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

    // The diagnostic that stopped the load waits until the input is known not to have
    // changed under it.
    std::ostringstream diagnostics;
    if (isMarkedAsTerminal(err_)) markAsTerminal(diagnostics);
    EcoGroups& groups = chooser_.groups();
    const bool ok = observer_ ? indexWatched(input_, fileName, *observer_, inputBytes, inputSize,
                                             diagnostics, groups)
                              : indexGames(*input_, fileName, diagnostics, groups);
    return finishLoad(ok, diagnostics);
}

bool GamePool::finishLoad(bool ok, const std::ostringstream& diagnostics) {
    const bool unchanged = gate_.acceptsLoad(!ok, [&] { err_ << diagnostics.str() << std::flush; });

    // Seeded whether or not the reading stopped at a diagnostic: the shuffle always follows
    // the clock, and no draw comes between the two seedings.
    MersenneTwister{}.seed(static_cast<std::uint32_t>(clock_()));
    chooser_.shuffleAll();
    return unchanged;
}

// As loadFrom, for the files of a folder: the outputs copy from all of them.
bool GamePool::loadFolder(const std::string& folder) {
    std::unique_ptr<CollectionSource> collection = listedCollection(folder, err_);
    CollectionSource* files = collection.get();
    startAfresh(folder, std::move(collection));
    if (files == nullptr) return false;
    std::ostringstream diagnostics;
    if (isMarkedAsTerminal(err_)) markAsTerminal(diagnostics);
    return finishLoad(loadCollection(*files, observer_, diagnostics, chooser_.groups()),
                      diagnostics);
}

// Nothing of an earlier load is kept, also when this one fails to open its input.
void GamePool::startAfresh(const std::string& fileName, std::unique_ptr<ByteSource> input) {
    inputFile_ = fileName;
    input_ = std::move(input);
    gate_.setInput(inputFile_, input_.get());
    chooser_.clear();
}

bool GamePool::select(const std::string& outputFile, std::int32_t count) {
    return plan().select(outputFile, count);
}

bool GamePool::selectAll(std::span<const SampleRequest> requests) {
    return plan().selectAll(requests);
}

bool GamePool::writeSelection(std::span<const std::span<const GameSpan>> sortedRuns,
                              const std::string& outputFile) {
    return plan().writeSelection(sortedRuns, outputFile);
}

}  // namespace quorvane
