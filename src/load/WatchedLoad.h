// The load of an input while an observer follows it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "core/GameSpan.h"
#include "input/ByteSource.h"
#include "input/ProgressSource.h"
#include "load/LoadObserver.h"

namespace quorvane {

// indexGames on `input`, told to `observer` as it goes: after every chunk from the loading
// thread, or a few times a second from a watching thread for a load in parallel parts. The
// diagnostics wait until the observer has heard that the load ended, so that it can clear
// what it shows before they are printed. `input` is wrapped in the counting source it was
// read through. `inputBytes` counts the input's bytes as stored, when they differ from the
// bytes read (a compressed input); `inputSize` is their total, when known.
bool indexWatched(std::unique_ptr<ByteSource>& input, const std::string& fileName,
                  LoadObserver& observer, const ProgressSource* inputBytes,
                  std::optional<std::uint64_t> inputSize, std::ostream& err, EcoGroups& groups);

}  // namespace quorvane
