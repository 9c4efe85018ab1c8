#include "selection/GamePool.h"

#include <algorithm>
#include <sstream>
#include <utility>

#include "io/FileSource.h"
#include "io/InputOpener.h"
#include "io/OutputFile.h"
#include "pgn/PgnParser.h"
#include "random/WideDraw.h"
#include "selection/Apportionment.h"
#include "selection/GameCopy.h"
#include "selection/GameIndexer.h"

namespace quorvane {

GamePool::GamePool(Clock clock, std::ostream& out, std::ostream& err)
    : clock_(std::move(clock)), out_(out), err_(err) {}

bool GamePool::load(const std::string& fileName) {
    OpenedInput opened = openInput(fileName);
    if (!opened.source) {
        inputFile_ = fileName;
        input_.reset();
        for (auto& group : groups_)
            group.clear();
        writeDiagnostic(err_, fileName, 1, 0, opened.failure.c_str());
        return false;
    }
    copiesDecodeAgain_ = opened.format != InputFormat::Plain;
    return loadFrom(std::move(opened.source), fileName, opened.inputBytes, opened.size);
}

bool GamePool::load(std::unique_ptr<ByteSource> input, const std::string& fileName) {
    copiesDecodeAgain_ = false;
    return loadFrom(std::move(input), fileName, nullptr, std::nullopt);
}

bool GamePool::loadFrom(std::unique_ptr<ByteSource> input, const std::string& fileName,
                        const ProgressSource* inputBytes, std::optional<std::uint64_t> inputSize) {
    inputFile_ = fileName;
    input_ = std::move(input);
    for (auto& group : groups_)
        group.clear();

    const bool ok = observer_ ? indexWatched(fileName, inputBytes, inputSize)
                              : indexGames(*input_, fileName, err_, groups_);
    loadedIdentity_ = input_->identity();

    // Seeded whether or not the reading stopped at a diagnostic: the shuffle always follows
    // the clock, and no draw comes between the two seedings.
    MersenneTwister{}.seed(static_cast<std::uint32_t>(clock_()));
    totalGames_ = 0;
    selectedGames_ = 0;
    for (std::size_t g = 0; g < kEcoGroupCount; ++g) {
        totalGames_ += groups_[g].size();
        usedInGroup_[g] = 0;
        shuffle(groups_[g]);
    }
    return ok;
}

// The observer hears from the loading thread after every chunk; the diagnostics wait, so
// that the observer can clear what it shows before they are printed.
bool GamePool::indexWatched(const std::string& fileName, const ProgressSource* inputBytes,
                            std::optional<std::uint64_t> inputSize) {
    auto watched = std::make_unique<ProgressSource>(std::move(input_));
    ProgressSource& reader = *watched;
    input_ = std::move(watched);
    const ProgressSource& counter = inputBytes != nullptr ? *inputBytes : reader;
    reader.setListener([&](std::uint64_t) {
        observer_->loading(LoadStatus{counter.bytesRead(), inputSize, gamesIndexed()});
    });
    observer_->loading(LoadStatus{0, inputSize, 0});
    std::ostringstream diagnostics;
    const bool ok = indexGames(reader, fileName, diagnostics, groups_);
    reader.setListener({});
    observer_->loaded();
    err_ << diagnostics.str() << std::flush;
    return ok;
}

std::uint64_t GamePool::gamesIndexed() const {
    std::uint64_t games = 0;
    for (const auto& group : groups_)
        games += group.size();
    return games;
}

// Every position takes one draw over the whole list (not Fisher-Yates). The orders are not
// all equally likely, but a given seed and file must keep giving the choices they always gave.
void GamePool::shuffle(GameList<GameSpan>& group) {
    const std::size_t size = group.size();
    for (std::size_t i = 0; i < size; ++i) {
        const auto j = static_cast<std::size_t>(drawBelow(randomSource_, size));
        if (j != i) std::swap(group[i], group[j]);
    }
}

GroupCounts GamePool::groupSizes() const {
    GroupCounts sizes{};
    for (std::size_t g = 0; g < kEcoGroupCount; ++g)
        sizes[g] = groups_[g].size();
    return sizes;
}

bool GamePool::select(const std::string& outputFile, std::int32_t count) {
    if (count <= 0) {
        err_ << "No files to select\n" << std::flush;
        return false;
    }
    out_ << '\n' << "Selecting " << count << " games from " << outputFile << '\n' << std::flush;
    if (totalGames_ == 0) {
        err_ << "No games to choose from in " << inputFile_ << '\n' << std::flush;
        return false;
    }

    const GroupCounts quota =
        apportion(groupSizes(), usedInGroup_, selectedGames_, static_cast<std::uint64_t>(count),
                  [this](WideUnsigned weightSum) { return drawBelow(randomSource_, weightSum); });
    selectedGames_ += static_cast<std::uint64_t>(count);

    std::vector<std::span<const GameSpan>> sortedRuns;
    if (!takeChosenGames(quota, sortedRuns)) return false;
    return writeSelection(sortedRuns, outputFile);
}

// Takes each group's next games after those handed out before, in shuffled order. Once
// taken, a game's place in the shuffled order is of no more use, so the games taken from a
// group are sorted where they stand, into input order, instead of into a copy.
bool GamePool::takeChosenGames(const GroupCounts& quota,
                               std::vector<std::span<const GameSpan>>& sortedRuns) {
    for (std::size_t g = 0; g < kEcoGroupCount; ++g) {
        out_ << quota[g] - usedInGroup_[g] << " games ECO " << ecoLetter(g) << '\n' << std::flush;
        GameList<GameSpan>& group = groups_[g];
        if (quota[g] > group.size()) {
            err_ << "Not enough games with ECO " << ecoLetter(g) << " to chose from\n"
                 << std::flush;
            return false;
        }
        GameSpan* const first = group.begin() + usedInGroup_[g];
        GameSpan* const last = group.begin() + quota[g];
        std::sort(first, last,
                  [](const GameSpan& a, const GameSpan& b) { return a.begin < b.begin; });
        sortedRuns.emplace_back(first, last);
        usedInGroup_[g] = quota[g];
    }
    return true;
}

bool GamePool::inputHasChanged() const {
    if (!loadedIdentity_) return false;
    const std::optional<FileIdentity> now = input_->identity();
    return !now || !now->isUnchangedFrom(*loadedIdentity_);
}

bool GamePool::writeSelection(std::span<const std::span<const GameSpan>> sortedRuns,
                              const std::string& outputFile) {
    // Opening the output empties it: if it is the input, that would destroy the input.
    const std::optional<FileIdentity> output = identityOf(outputFile);
    if (loadedIdentity_ && output && output->isSameFileAs(*loadedIdentity_)) {
        err_ << "Output file " << outputFile << " is the input file\n" << std::flush;
        return false;
    }
    if (inputHasChanged()) {
        err_ << "Input file " << inputFile_ << " has changed since it was loaded\n" << std::flush;
        return false;
    }
    OutputFile file(outputFile);
    if (!file.isOpen()) {
        err_ << "Error opening file " << outputFile << '\n' << std::flush;
        return false;
    }

    const CopyResult copied = copyGameRanges(*input_, sortedRuns, file);

    if (!file.close()) {
        err_ << "Error writing file " << outputFile << '\n' << std::flush;
        return false;
    }
    if (copied == CopyResult::ReadError) {
        err_ << "Error reading file " << inputFile_ << '\n' << std::flush;
        return false;
    }
    if (copied == CopyResult::InputEnded || inputHasChanged()) {
        err_ << "Input file " << inputFile_ << " has changed since it was loaded\n" << std::flush;
        return false;
    }
    return true;
}

}  // namespace quorvane
