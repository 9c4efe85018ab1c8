#pragma once

#include <cstdint>
#include <ctime>
#include <deque>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "copy/GameCopy.h"
#include "copy/PreparedOutput.h"
#include "core/GameSpan.h"
#include "input/ByteSource.h"
#include "input/ProgressSource.h"
#include "load/LoadObserver.h"
#include "sample/MersenneTwister.h"

namespace quorvane {

// How many outputs one pass over a compressed input fills at most.
inline constexpr std::size_t kOutputsPerPass = 64;

// One (count, output file) pair of the command line.
struct SampleRequest {
    std::string outputFile;
    std::int32_t count = 0;
};

// Whole seconds since 1970-01-01 00:00 UTC. Tests fix it; the program uses the real clock.
using Clock = std::function<std::int64_t()>;

inline std::int64_t systemClock() {
    return static_cast<std::int64_t>(std::time(nullptr));
}

// The run's index of the input file: every accepted game as a byte range in the group of its
// ECO letter, each group shuffled once, plus the counters with which the samples of one run
// hand out games without handing any out twice. The input stays open from the load to the
// last copy, so every copy reads the file that was loaded.
class GamePool {
  public:
    explicit GamePool(Clock clock = systemClock, std::ostream& out = std::cout,
                      std::ostream& err = std::cerr);
    virtual ~GamePool() = default;

    GamePool(const GamePool&) = delete;
    GamePool& operator=(const GamePool&) = delete;

    // Opens the input (see openInput: "-", pipes and compressed files too), reads it whole
    // and indexes, seeds from the clock and shuffles. True when the input was opened and
    // read without a diagnostic.
    bool load(const std::string& fileName);
    // The same for an input already opened; `fileName` is the name the messages print.
    bool load(std::unique_ptr<ByteSource> input, const std::string& fileName);

    // Shows the loads that follow to `observer` (none: nullptr). The load's diagnostics are
    // then held back until the observer has been told that the load has ended.
    void setLoadObserver(LoadObserver* observer) { observer_ = observer; }

    // Chooses `count` further games spread over the groups in proportion to their sizes and
    // writes them to `outputFile`. False after a message on the error stream.
    bool select(const std::string& outputFile, std::int32_t count);

    // Serves the pairs in order and stops at the first that fails, printing and writing
    // exactly what `select` called for each in turn would. The outputs of the next pairs are
    // written ahead, in temporary files, while the earlier ones are written. A compressed
    // input is decoded once for all the outputs of up to kOutputsPerPass pairs, not once per
    // output.
    bool selectAll(std::span<const SampleRequest> requests);

    // Copies the chosen games to `outputFile`, in input order, once the output is known to be
    // neither the input nor a file written earlier in the run, and the input not to have
    // changed since the load. The output takes its name only when the copy is complete (see
    // OutputFile); after any failure an existing output is as it was. Each run must be sorted
    // by `begin`.
    bool writeSelection(std::span<const std::span<const GameSpan>> sortedRuns,
                        const std::string& outputFile);

    const std::string& inputFile() const { return inputFile_; }
    const EcoGroups& groups() const { return groups_; }
    std::uint64_t totalGames() const { return totalGames_; }
    std::uint64_t selectedGames() const { return selectedGames_; }
    const GroupCounts& usedInGroup() const { return usedInGroup_; }

  private:
    void startAfresh(const std::string& fileName, std::unique_ptr<ByteSource> input);
    bool loadFrom(std::unique_ptr<ByteSource> input, const std::string& fileName,
                  const ProgressSource* inputBytes, std::optional<std::uint64_t> inputSize);
    bool indexWatched(const std::string& fileName, const ProgressSource* inputBytes,
                      std::optional<std::uint64_t> inputSize);
    std::uint64_t gamesIndexed() const;
    void shuffle(GameList<GameSpan>& group);
    GroupCounts groupSizes() const;
    // select() up to the copy: the count checks, the progress lines and the games taken,
    // with its messages on the streams given.
    bool chooseGames(const std::string& outputFile, std::int32_t count, std::ostream& out,
                     std::ostream& err, std::vector<std::span<const GameSpan>>& sortedRuns);
    bool takeChosenGames(const GroupCounts& quota, std::ostream& out, std::ostream& err,
                         std::vector<std::span<const GameSpan>>& sortedRuns);
    struct ChosenSample;
    void chooseAll(std::span<const SampleRequest> requests, std::deque<ChosenSample>& samples);
    bool selectWritingAhead(std::span<const SampleRequest> requests);
    void writeAhead(std::deque<ChosenSample>& samples, std::span<const SampleRequest> requests,
                    std::size_t turn, std::size_t& considered,
                    std::vector<std::unique_ptr<PreparedOutput>>& ahead);
    bool isWorthWritingAhead(const ChosenSample& sample, const std::string& outputFile) const;
    bool takeWrittenAhead(PreparedOutput& prepared, const std::string& outputFile,
                          BackgroundCloser& replacedFiles);
    bool selectInOnePass(std::span<const SampleRequest> requests);
    // The checks before an output is opened, with the message of the first that fails.
    bool mayWriteOutput(const std::string& outputFile);
    // The checks before an output is opened, the opening, `copy`, and the messages of
    // whatever failed.
    bool writeOutput(const std::string& outputFile,
                     const std::function<CopyResult(OutputFile&)>& copy);
    bool inputHasChanged() const;
    bool isEarlierOutput(const std::optional<FileIdentity>& output) const;
    void rememberOutput(const std::string& outputFile);

    MersenneTwister randomSource_;
    std::string inputFile_;
    std::unique_ptr<ByteSource> input_;
    std::optional<FileIdentity> loadedIdentity_;
    EcoGroups groups_;
    std::uint64_t totalGames_ = 0;
    std::uint64_t selectedGames_ = 0;
    GroupCounts usedInGroup_{};
    // The regular files written so far in the run, to refuse writing one of them twice.
    std::vector<FileIdentity> writtenOutputs_;
    LoadObserver* observer_ = nullptr;

    Clock clock_;
    std::ostream& out_;
    std::ostream& err_;
};

}  // namespace quorvane
