// OutputPlan: how the outputs of a run are served: one by one, written ahead, or in one pass.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "copy/HeldMessages.h"
#include "copy/PreparedOutput.h"
#include "core/GameSpan.h"
#include "input/ByteSource.h"
#include "output/OutputGate.h"
#include "sample/SampleChooser.h"
#include "sample/SampleRequest.h"

namespace quorvane {

// How many outputs one pass over a compressed input fills at most.
inline constexpr std::size_t kOutputsPerPass = 64;

// Serves a run's (count, output file) pairs from the loaded input: each pair's games are
// chosen by `chooser` and its output passes `gate`. Whatever way the outputs are written, the
// run prints and leaves exactly what serving the pairs one after the other would.
class OutputPlan {
  public:
    // `input` is null after a load that could not open it.
    OutputPlan(ByteSource* input, const std::string& inputFile, SampleChooser& chooser,
               OutputGate& gate, std::ostream& out, std::ostream& err)
        : input_(input),
          inputFile_(inputFile),
          chooser_(chooser),
          gate_(gate),
          out_(out),
          err_(err) {}

    // One pair in its turn: its games chosen, then copied to `outputFile`.
    bool select(const std::string& outputFile, std::int32_t count);
    // Every pair in order, stopping at the first that fails. The outputs of the next pairs
    // are written ahead where the input reads at any offset cheaply; a compressed input is
    // decoded once for the outputs of up to kOutputsPerPass pairs.
    bool selectAll(std::span<const SampleRequest> requests);
    // Copies the chosen games to `outputFile` through the gate. Each run sorted by `begin`.
    bool writeSelection(std::span<const std::span<const GameSpan>> sortedRuns,
                        const std::string& outputFile);

  private:
    struct ChosenSample;
    void chooseAll(std::span<const SampleRequest> requests, std::deque<ChosenSample>& samples);
    bool selectWritingAhead(std::span<const SampleRequest> requests);
    void writeAhead(std::deque<ChosenSample>& samples, std::span<const SampleRequest> requests,
                    std::size_t turn, std::size_t& considered,
                    std::vector<std::unique_ptr<PreparedOutput>>& ahead);
    bool isWorthWritingAhead(const ChosenSample& sample, const std::string& outputFile) const;
    bool selectInOnePass(std::span<const SampleRequest> requests);

    ByteSource* input_;
    const std::string& inputFile_;
    SampleChooser& chooser_;
    OutputGate& gate_;
    std::ostream& out_;
    std::ostream& err_;
};

}  // namespace quorvane
