#include "sampler/GamePool.h"

#include <algorithm>
#include <deque>
#include <sstream>
#include <utility>

#include "copy/GameCopy.h"
#include "copy/HeldMessages.h"
#include "copy/ParallelGameCopy.h"
#include "copy/PreparedOutput.h"
#include "copy/RangeMerge.h"
#include "core/ShownText.h"
#include "input/FileSource.h"
#include "input/InputOpener.h"
#include "load/GameIndexer.h"
#include "load/ParallelLoadWatch.h"
#include "output/OutputFile.h"
#include "output/OutputWriting.h"
#include "os/Threads.h"
#include "output/ScratchFile.h"
#include "pgn/PgnParser.h"
#include "sample/Apportionment.h"
#include "sample/WideDraw.h"

namespace quorvane {

GamePool::GamePool(Clock clock, std::ostream& out, std::ostream& err)
    : clock_(std::move(clock)), out_(out), err_(err) {}

bool GamePool::load(const std::string& fileName) {
    OpenedInput opened = openInput(fileName);
    if (!opened.source) {
        startAfresh(fileName, nullptr);
        // The reason may name a folder taken from the environment: it is shown as outside text.
        writeDiagnostic(err_, fileName, 1, 0, "", opened.failure.c_str());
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

    const bool ok = observer_ ? indexWatched(fileName, inputBytes, inputSize)
                              : indexGames(*input_, fileName, err_, groups_);
    loadedIdentity_ = input_->identity();

    // Seeded whether or not the reading stopped at a diagnostic: the shuffle always follows
    // the clock, and no draw comes between the two seedings.
    MersenneTwister{}.seed(static_cast<std::uint32_t>(clock_()));
    totalGames_ = gamesIndexed();
    for (auto& group : groups_)
        shuffle(group);
    return ok;
}

// Nothing of an earlier load is kept, also when this one fails to open its input.
void GamePool::startAfresh(const std::string& fileName, std::unique_ptr<ByteSource> input) {
    inputFile_ = fileName;
    input_ = std::move(input);
    loadedIdentity_.reset();
    for (auto& group : groups_)
        group.clear();
    writtenOutputs_.clear();
    totalGames_ = 0;
    selectedGames_ = 0;
    usedInGroup_ = {};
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
    if (isMarkedAsTerminal(err_)) markAsTerminal(diagnostics);
    bool ok = false;
    {
        const Ended ended{*observer_, reader};
        observer_->loading(LoadStatus{0, inputSize, 0});
        if (loadsInParallel(reader)) {
            reader.setListener({});
            reader.countPositionalReads(true);
            {
                const ParallelLoadWatch watch(*observer_, counter, inputSize);
                ok = indexGames(reader, fileName, diagnostics, groups_);
            }
            reader.countPositionalReads(false);
        } else {
            ok = indexGames(reader, fileName, diagnostics, groups_);
        }
    }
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
    std::vector<std::span<const GameSpan>> sortedRuns;
    if (!chooseGames(outputFile, count, out_, err_, sortedRuns)) return false;
    return writeSelection(sortedRuns, outputFile);
}

bool GamePool::chooseGames(const std::string& outputFile, std::int32_t count, std::ostream& out,
                           std::ostream& err, std::vector<std::span<const GameSpan>>& sortedRuns) {
    if (count <= 0) {
        err << "No files to select\n" << std::flush;
        return false;
    }
    out << '\n'
        << "Selecting " << count << " games from " << shown(outputFile) << '\n'
        << std::flush;
    if (totalGames_ == 0) {
        err << "No games to choose from in " << shown(inputFile_) << '\n' << std::flush;
        return false;
    }

    const GroupCounts quota =
        apportion(groupSizes(), usedInGroup_, selectedGames_, static_cast<std::uint64_t>(count),
                  [this](WideUnsigned weightSum) { return drawBelow(randomSource_, weightSum); });
    selectedGames_ += static_cast<std::uint64_t>(count);
    return takeChosenGames(quota, out, err, sortedRuns);
}

// Takes each group's next games after those handed out before, in shuffled order. Once
// taken, a game's place in the shuffled order is of no more use, so the games taken from a
// group are sorted where they stand, into input order, instead of into a copy.
bool GamePool::takeChosenGames(const GroupCounts& quota, std::ostream& out, std::ostream& err,
                               std::vector<std::span<const GameSpan>>& sortedRuns) {
    for (std::size_t g = 0; g < kEcoGroupCount; ++g) {
        out << quota[g] - usedInGroup_[g] << " games ECO " << ecoLetter(g) << '\n' << std::flush;
        GameList<GameSpan>& group = groups_[g];
        if (quota[g] > group.size()) {
            err << "Not enough games with ECO " << ecoLetter(g) << " to chose from\n" << std::flush;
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

bool GamePool::selectAll(std::span<const SampleRequest> requests) {
    if (input_ && input_->readsAtInParallel() && input_->readsAgainCheaply()) {
        return selectWritingAhead(requests);
    }
    if (!input_ || input_->readsAgainCheaply()) {
        for (const SampleRequest& request : requests) {
            if (!select(request.outputFile, request.count)) return false;
        }
        return true;
    }
    for (std::size_t first = 0; first < requests.size(); first += kOutputsPerPass) {
        const std::size_t size = std::min(kOutputsPerPass, requests.size() - first);
        if (!selectInOnePass(requests.subspan(first, size))) return false;
    }
    return true;
}

// The games of one pair, chosen before its turn, with what choosing them printed held back.
struct GamePool::ChosenSample {
    HeldMessages messages;
    bool chosen = false;
    std::vector<std::span<const GameSpan>> sortedRuns;
};

// Choosing draws nothing that writing an output would, so the pairs' games can all be chosen
// first: they are the games select() would choose for each in turn. Stops at the first pair
// whose games cannot be chosen.
void GamePool::chooseAll(std::span<const SampleRequest> requests,
                         std::deque<ChosenSample>& samples) {
    for (const SampleRequest& request : requests) {
        ChosenSample& sample = samples.emplace_back();
        if (isMarkedAsTerminal(out_)) markAsTerminal(sample.messages.out());
        if (isMarkedAsTerminal(err_)) markAsTerminal(sample.messages.err());
        sample.chosen = chooseGames(request.outputFile, request.count, sample.messages.out(),
                                    sample.messages.err(), sample.sortedRuns);
        if (!sample.chosen) break;
    }
}

// The pairs are served as select() serves them one after the other, and print and leave
// exactly what that would. Meanwhile the outputs of the next few pairs are written ahead, each
// into a temporary file by a thread of its own, so that their reads and writes overlap the
// turns before theirs; in its turn an output written ahead only has to pass select()'s checks
// and take its name. Whatever keeps one from being used as written ahead (it could not be
// written through a temporary file, its name now leads elsewhere, anything failed) makes the
// pair be served exactly as select() serves it, with the outputs already written for the
// pairs after it put away first, so that they take no room on the disk that output might need.
bool GamePool::selectWritingAhead(std::span<const SampleRequest> requests) {
    std::deque<ChosenSample> samples;
    chooseAll(requests, samples);
    BackgroundCloser replacedFiles;
    std::vector<std::unique_ptr<PreparedOutput>> ahead(samples.size());
    std::size_t considered = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        writeAhead(samples, requests, i, considered, ahead);
        ChosenSample& sample = samples[i];
        const std::string& outputFile = requests[i].outputFile;
        sample.messages.replayTo(out_, err_);
        if (!sample.chosen || !mayWriteOutput(outputFile)) return false;
        if (ahead[i] && takeWrittenAhead(*ahead[i], outputFile, replacedFiles)) {
            ahead[i].reset();
            continue;
        }
        for (std::size_t later = i; later < considered; ++later)
            ahead[later].reset();
        considered = i + 1;
        replacedFiles.waitUntilIdle();
        if (!writeSelection(sample.sortedRuns, outputFile)) return false;
    }
    return true;
}

// Starts writing the outputs from `considered` up to kOutputsAhead after the one whose turn
// it is. Their files are all opened before any is written: creating a file beside others
// being written waits on those writes.
void GamePool::writeAhead(std::deque<ChosenSample>& samples,
                          std::span<const SampleRequest> requests, std::size_t turn,
                          std::size_t& considered,
                          std::vector<std::unique_ptr<PreparedOutput>>& ahead) {
    const std::size_t first = considered;
    for (; considered < samples.size() && considered <= turn + kOutputsAhead; ++considered) {
        if (isWorthWritingAhead(samples[considered], requests[considered].outputFile)) {
            ahead[considered] = std::make_unique<PreparedOutput>(requests[considered].outputFile);
        }
    }
    for (std::size_t i = first; i < considered; ++i) {
        // The output whose turn it is gets the readers; those ahead have time enough.
        if (ahead[i]) ahead[i]->start(*input_, samples[i].sortedRuns, i == turn ? kCopyThreads : 1);
    }
}

bool GamePool::isWorthWritingAhead(const ChosenSample& sample,
                                   const std::string& outputFile) const {
    if (!sample.chosen || bytesOfRanges(sample.sortedRuns) > kOutputAheadBytes) return false;
    // Refused in its turn: nothing is written beside the input.
    return !areSameFile(identityOf(outputFile), loadedIdentity_);
}

// What writeOutput does once the output is open, for an output already written: the copy
// must be whole, of the input as it was loaded, and the name must lead where it led when the
// output was opened.
bool GamePool::takeWrittenAhead(PreparedOutput& prepared, const std::string& outputFile,
                                BackgroundCloser& replacedFiles) {
    if (!prepared.waitUntilWritten() || !prepared.file().findsTargetAsItWas() ||
        inputHasChanged() || !prepared.file().commit(&replacedFiles)) {
        return false;
    }
    rememberOutput(outputFile);
    return true;
}

namespace {

// What copying a pass's games left for one of its pairs.
struct PassCopy {
    std::unique_ptr<ScratchFile> copy;
    CopyResult copied = CopyResult::Copied;
};

}  // namespace

// The pairs are served as select() serves them one after the other, and print and leave
// exactly what that would: their games are chosen first, with the messages held back, then
// the chosen games of all of them are taken from the input in one pass, each output's bytes
// put aside in a scratch file; then, pair by pair, the messages are printed and the output is
// written from its scratch file, with every check, open and write at the moment the
// sequential run would make it. A pair whose scratch file failed has its games read from the
// input again.
bool GamePool::selectInOnePass(std::span<const SampleRequest> requests) {
    std::deque<ChosenSample> samples;
    chooseAll(requests, samples);

    std::vector<PassCopy> copies(samples.size());
    std::vector<CopyTarget> targets;
    std::vector<PassCopy*> targetCopies;
    const std::string scratchFolder = temporaryFolder();
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (!samples[i].chosen) continue;
        copies[i].copy = std::make_unique<ScratchFile>(scratchFolder);
        if (!copies[i].copy->isSound()) continue;
        targets.push_back(CopyTarget{samples[i].sortedRuns, copies[i].copy.get()});
        targetCopies.push_back(&copies[i]);
    }
    if (input_->readsAtInParallel())
        copyGameRangesToEachInParallel(*input_, targets, threadsFor(kMaximumLoadThreads));
    else
        copyGameRangesToEach(*input_, targets);
    for (std::size_t t = 0; t < targets.size(); ++t)
        targetCopies[t]->copied = targets[t].result;

    for (std::size_t i = 0; i < samples.size(); ++i) {
        ChosenSample& sample = samples[i];
        PassCopy& pass = copies[i];
        sample.messages.replayTo(out_, err_);
        if (!sample.chosen) return false;
        const auto copy = [&](OutputFile& file) {
            if (pass.copy && pass.copy->finish()) {
                if (pass.copied != CopyResult::Copied) return pass.copied;
                if (pass.copy->copyTo(file)) return CopyResult::Copied;
                return CopyResult::ReadError;
            }
            return copyGameRanges(*input_, sample.sortedRuns, file);
        };
        if (!writeOutput(requests[i].outputFile, copy)) return false;
        pass.copy.reset();
    }
    return true;
}

bool GamePool::inputHasChanged() const {
    return input_ && hasChangedSince(*input_, loadedIdentity_);
}

bool GamePool::isEarlierOutput(const std::optional<FileIdentity>& output) const {
    return output &&
           std::any_of(writtenOutputs_.begin(), writtenOutputs_.end(),
                       [&](const FileIdentity& earlier) { return earlier.isSameFileAs(*output); });
}

bool GamePool::writeSelection(std::span<const std::span<const GameSpan>> sortedRuns,
                              const std::string& outputFile) {
    return writeOutput(outputFile, [&](OutputFile& file) {
        // A failed copy into a temporary file is thrown away, whatever part of it was written.
        if (!file.writesInPlace() && input_->readsAtInParallel()) {
            return copyGameRangesInParallel(*input_, sortedRuns, file);
        }
        return copyGameRanges(*input_, sortedRuns, file);
    });
}

bool GamePool::mayWriteOutput(const std::string& outputFile) {
    // Only after a load that failed to open its input is there nothing to copy from.
    if (!input_) {
        err_ << "Error opening file " << shown(inputFile_) << '\n' << std::flush;
        return false;
    }
    // Checked before anything is created: writing the output must never touch the input.
    const std::optional<FileIdentity> output = identityOf(outputFile);
    if (areSameFile(output, loadedIdentity_)) {
        reportOutputIsInput(err_, outputFile);
        return false;
    }
    // Writing it again would silently replace a sample of this run.
    if (isEarlierOutput(output)) {
        err_ << "Output file " << shown(outputFile) << " is already an output of this run\n"
             << std::flush;
        return false;
    }
    if (inputHasChanged()) {
        reportInputChanged(err_, inputFile_);
        return false;
    }
    return true;
}

bool GamePool::writeOutput(const std::string& outputFile,
                           const std::function<CopyResult(OutputFile&)>& copy) {
    if (!mayWriteOutput(outputFile)) return false;
    const OutputStep step{outputFile, inputFile_, [this] { return inputHasChanged(); }, err_};
    if (!writeCopiedOutput(step, copy)) return false;
    rememberOutput(outputFile);
    return true;
}

void GamePool::rememberOutput(const std::string& outputFile) {
    const std::optional<FileIdentity> written = identityOf(outputFile);
    if (written && written->isRegularFile) writtenOutputs_.push_back(*written);
}

}  // namespace quorvane
