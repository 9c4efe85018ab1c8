// Serves a run's outputs in turn, written ahead of their turn, or from one pass over the input.
#include "copy/OutputPlan.h"

#include "copy/GameCopy.h"
#include "copy/ParallelGameCopy.h"
#include "copy/RangeMerge.h"
#include "core/ShownText.h"
#include "input/RandomAccessInput.h"
#include "os/DescriptorReserve.h"
#include "os/Threads.h"
#include "os/UnlinkedFile.h"
#include "output/ScratchFile.h"

namespace quorvane {

// The games of one pair, chosen before its turn, with what choosing them printed held back.
struct OutputPlan::ChosenSample {
    HeldMessages messages;
    bool chosen = false;
    std::vector<std::span<const GameSpan>> sortedRuns;
};

bool OutputPlan::select(const std::string& outputFile, std::int32_t count) {
    std::vector<std::span<const GameSpan>> sortedRuns;
    if (!chooser_.choose(outputFile, count, inputFile_, out_, err_, sortedRuns)) return false;
    return writeSelection(sortedRuns, outputFile);
}

bool OutputPlan::selectAll(std::span<const SampleRequest> requests) {
    // An input that decodes what it reads again (frames on several threads) takes one pass.
    if (input_ != nullptr && readsAtInParallel(*input_) && readsAgainCheaply(*input_)) {
        return selectWritingAhead(requests);
    }
    if (input_ == nullptr || readsAgainCheaply(*input_)) {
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

bool OutputPlan::writeSelection(std::span<const std::span<const GameSpan>> sortedRuns,
                                const std::string& outputFile) {
    return gate_.write(outputFile, [&](OutputFile& file) {
        // A failed copy into a temporary file is thrown away, whatever part of it was written.
        if (!file.writesInPlace() && readsAtInParallel(*input_)) {
            return copyGameRangesInParallel(*input_, sortedRuns, file);
        }
        return copyGameRanges(*input_, sortedRuns, file);
    });
}

// Choosing draws nothing that writing an output would, so the pairs' games can all be chosen
// first: they are the games select() would choose for each in turn. Stops at the first pair
// whose games cannot be chosen.
void OutputPlan::chooseAll(std::span<const SampleRequest> requests,
                           std::deque<ChosenSample>& samples) {
    for (const SampleRequest& request : requests) {
        ChosenSample& sample = samples.emplace_back();
        if (isMarkedAsTerminal(out_)) markAsTerminal(sample.messages.out());
        if (isMarkedAsTerminal(err_)) markAsTerminal(sample.messages.err());
        sample.chosen =
            chooser_.choose(request.outputFile, request.count, inputFile_, sample.messages.out(),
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
bool OutputPlan::selectWritingAhead(std::span<const SampleRequest> requests) {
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
        if (!sample.chosen || !gate_.mayWrite(outputFile)) return false;
        if (ahead[i] && ahead[i]->waitUntilWritten() &&
            gate_.commitWritten(ahead[i]->file(), outputFile, replacedFiles)) {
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
void OutputPlan::writeAhead(std::deque<ChosenSample>& samples,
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

bool OutputPlan::isWorthWritingAhead(const ChosenSample& sample,
                                     const std::string& outputFile) const {
    if (!sample.chosen || bytesOfRanges(sample.sortedRuns) > kOutputAheadBytes) return false;
    // Refused in its turn: nothing is written beside the input.
    return !gate_.isTheInput(outputFile);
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
bool OutputPlan::selectInOnePass(std::span<const SampleRequest> requests) {
    std::deque<ChosenSample> samples;
    chooseAll(requests, samples);

    std::vector<PassCopy> copies(samples.size());
    std::vector<CopyTarget> targets;
    std::vector<PassCopy*> targetCopies;
    const std::string scratchFolder = temporaryFolder();
    {
        // The scratch files may take only descriptors that the outputs are sure not to need;
        // from the first that cannot be made on, the pairs decode the input again.
        const DescriptorReserve forTheOutputs(kDescriptorsPerOutput);
        for (std::size_t i = 0; i < samples.size(); ++i) {
            if (!samples[i].chosen) continue;
            copies[i].copy = std::make_unique<ScratchFile>(scratchFolder);
            if (!copies[i].copy->isSound()) break;
            targets.push_back(CopyTarget{samples[i].sortedRuns, copies[i].copy.get()});
            targetCopies.push_back(&copies[i]);
        }
    }
    if (readsAtInParallel(*input_))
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
        if (!gate_.write(requests[i].outputFile, copy)) return false;
        pass.copy.reset();
    }
    return true;
}

}  // namespace quorvane
