// GamePool: one run of the sampler, from the load of its input to its last output.
#pragma once

#include <cstdint>
#include <ctime>
#include <deque>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "copy/OutputPlan.h"
#include "core/GameSpan.h"
#include "input/ByteSource.h"
#include "input/ProgressSource.h"
#include "load/LoadObserver.h"
#include "output/OutputGate.h"
#include "sample/SampleChooser.h"
#include "sample/SampleRequest.h"
#include "sampler/FollowedPool.h"
#include "sampler/LoadWay.h"

namespace quorvane {

class CollectionSource;

// Whole seconds since 1970-01-01 00:00 UTC. Tests fix it; the program uses the real clock.
using Clock = std::function<std::int64_t()>;

inline std::int64_t systemClock() {
    return static_cast<std::int64_t>(std::time(nullptr));
}

// One run of the sampler, tying its stages together: the input is opened and loaded
// (load/), its groups shuffled and the samples chosen (sample/), and the outputs written
// (copy/, through the output gate of output/). The input stays open from the load to the
// last copy, so every copy reads the file that was loaded.
class GamePool {
  public:
    explicit GamePool(Clock clock = systemClock, std::ostream& out = std::cout,
                      std::ostream& err = std::cerr, LoadWay way = LoadWay::BySize);
    virtual ~GamePool() = default;

    GamePool(const GamePool&) = delete;
    GamePool& operator=(const GamePool&) = delete;

    // Opens the input (see openInput: "-", pipes and compressed files too; a folder is the
    // collection of its files, see loadCollection), reads it whole and indexes, seeds from
    // the clock and shuffles. True when the input was opened and
    // read without a diagnostic.
    bool load(const std::string& fileName);
    // The same for an input already opened; `fileName` is the name the messages print.
    bool load(std::unique_ptr<ByteSource> input, const std::string& fileName);

    // How many games the run means to choose in all, for the choice of the way the loads
    // that follow keep their games (see loadsSparsely); 0 until told.
    void planToChoose(std::uint64_t games) { plannedGames_ = games; }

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
    const EcoGroups& groups() const { return chooser_.groups(); }
    std::uint64_t totalGames() const { return chooser_.totalGames(); }
    std::uint64_t selectedGames() const { return chooser_.selectedGames(); }
    const GroupCounts& usedInGroup() const { return chooser_.usedInGroup(); }
    // Whether the last load kept counts and restart points instead of every game's range.
    bool loadedSparsely() const { return followed_ != nullptr; }

  private:
    void startAfresh(const std::string& fileName, std::unique_ptr<ByteSource> input,
                     const CollectionSource* folder = nullptr);
    bool loadFolder(const std::string& folder);
    // The end of a load that read its input whole or stopped (`ok` false): `reportStop` tells
    // why it stopped, unless the input changed meanwhile.
    bool finishLoad(bool ok, const std::function<void()>& reportStop);
    bool loadFrom(std::unique_ptr<ByteSource> input, const std::string& fileName,
                  const ProgressSource* inputBytes, std::optional<std::uint64_t> inputSize);
    OutputPlan plan(std::span<const SampleRequest> requests);

    SampleChooser chooser_;
    std::unique_ptr<FollowedPool> followed_;
    LoadWay way_;
    std::uint64_t plannedGames_ = 0;
    std::string inputFile_;
    std::unique_ptr<ByteSource> input_;
    LoadObserver* observer_ = nullptr;

    Clock clock_;
    std::ostream& out_;
    std::ostream& err_;
    OutputGate gate_{err_};
};

}  // namespace quorvane
