// The load of a folder: its files as one collection of games, in the order of their names.
#pragma once

#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "core/GameSpan.h"
#include "input/collection/CollectionSource.h"
#include "load/LoadObserver.h"
#include "pgn/PgnTokenizer.h"

namespace quorvane {

// Tells, on `out`, the diagnostic that stopped the load of the file `fileName`, printed as
// `diagnostic` at `place`, read from `input` (still open), as the load of that file alone would.
using StopReport =
    std::function<void(std::ostream& out, const std::string& diagnostic, DiagnosticPlace place,
                       const std::string& fileName, ByteSource& input)>;

// The folder's collection, listed, with the line about the files left out printed to `err`;
// nothing, after the message, when the folder cannot be read or holds no file to read.
std::unique_ptr<CollectionSource> listedCollection(const std::string& folder, std::ostream& err);

// Loads every file of `collection` into `groups`, each as it would load alone under the name
// `<folder>/<file>` (its own diagnostics, its own line numbers), its games' ranges moved to
// the collection's offsets, in the listing's order. Several files are loaded at once on the
// worker pool, each open only while it is read, and joined in that order; the join stops at
// the first file that cannot be opened or gives a diagnostic, as a load of one file after the
// other would. `observer`, when given, sees the bytes of all the files and how many are done;
// the diagnostic that stops the load goes to `diagnostics` through `report` once it has been
// told the load ended.
bool loadCollection(CollectionSource& collection, LoadObserver* observer, std::ostream& diagnostics,
                    EcoGroups& groups, const StopReport& report);

}  // namespace quorvane
