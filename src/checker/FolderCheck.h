// FolderCheck: quorvane-check on a folder, file by file, and its output folder.
#pragma once

#include <optional>
#include <ostream>
#include <string>

#include "checker/GameVerdict.h"

namespace quorvane {

// Checks every file of `folder` that quorvane reads as its collection (see listCollection),
// in the same order, each as quorvane-check checks one input, its report lines after the
// file's name (`<folder>/<file>: `). With `outputFolder` (made when missing), each file that
// needs a change gets its clean copy there, plain PGN named after the file's stem with
// ".pgn"; each that needs none gets a symbolic link to it under its own name, so that the
// output folder loads in quorvane as the clean collection. The exit status is the worst of
// the files' (0, then 1 for refused games, then 3 for a file that could not be read or
// written).
int checkFolder(const std::string& folder, const std::optional<std::string>& outputFolder,
                std::ostream& out, std::ostream& err, const CheckOptions& options);

}  // namespace quorvane
