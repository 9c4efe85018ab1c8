// FollowedPool: a run's games kept as counts and restart points, its shuffle as kept states.
#pragma once

#include <array>
#include <iostream>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "core/GameSpan.h"
#include "input/ByteSource.h"
#include "input/ProgressSource.h"
#include "load/LoadEnd.h"
#include "load/LoadObserver.h"
#include "load/SparseGameIndex.h"
#include "sample/SampleChooser.h"
#include "sample/SampleRequest.h"
#include "sample/ShuffleTrail.h"

namespace quorvane {

// The pool of a run whose memory does not grow with the games. The load counts each group's
// games and keeps where every so many of them start (SparseGameIndex); the shuffle is not
// performed but the generator moved past its draws, keeping the states to replay them
// (ShuffleTrail); before the samples are chosen, the places they take are followed back
// through the shuffle to the ranks of their games, which a second pass over the input finds
// again. The chooser then hands out exactly the games it would have handed out after a full
// load and shuffle.
class FollowedPool {
  public:
    // Reads the whole input as the full load does, with its diagnostics, through a counting
    // source when an observer follows the load (see indexWatched). Ends as the full load does.
    LoadEnd load(std::unique_ptr<ByteSource>& input, const std::string& fileName,
                 LoadObserver* observer, const ProgressSource* inputBytes,
                 std::optional<std::uint64_t> inputSize, std::ostream& err);

    // Once the generator is seeded: moves it past every group's shuffle and gives the
    // chooser the groups' sizes.
    void skipShuffles(SampleChooser& chooser);

    // Gives the chooser's groups the first places that choosing `requests` from here takes,
    // with their games found in `input` (null when it could not be opened).
    void providePlaces(ByteSource* input, SampleChooser& chooser,
                       std::span<const SampleRequest> requests);

  private:
    SparseGameIndex index_;
    std::array<ShuffleTrail, kEcoGroupCount> trails_;
    GroupCounts provided_{};
};

}  // namespace quorvane
