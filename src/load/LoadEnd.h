// LoadEnd: how a load ended, its input read whole or stopped by a diagnostic.
#pragma once

#include <optional>

#include "pgn/PgnTokenizer.h"
#include "pgn/fast/FastGameScanner.h"

namespace quorvane {

// How a load ended: its input read to the end, or stopped by the diagnostic it printed.
struct LoadEnd {
    // Where the diagnostic that stopped the load stands, as it was printed.
    std::optional<DiagnosticPlace> stop;

    bool complete() const { return !stop.has_value(); }
};

// The end of a load that a scan ended: read whole, or stopped where the scan's diagnostic
// stands (for an end of another kind too, which only a cancelled scan has).
inline LoadEnd loadEndOf(const ScanOutcome& outcome) {
    if (outcome.end == ScanOutcome::End::EndOfInput) return {};
    return LoadEnd{outcome.diagnosed};
}

}  // namespace quorvane
