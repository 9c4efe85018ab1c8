#pragma once

#include <iostream>
#include <string>

#include "io/ByteSource.h"
#include "io/ChunkBuffer.h"
#include "selection/GameSpan.h"

namespace quorvane {

// Reads the whole input with the PGN reader and appends every accepted game, in file order,
// to the group of its ECO letter as the byte range of its lines. Stops at the first
// diagnostic, which goes to `diagnostics`; the games before it stay indexed. True when the
// input was read to its end without a diagnostic.
bool indexGames(ByteSource& input, const std::string& fileName, std::ostream& diagnostics,
                EcoGroups& groups, std::size_t chunkSize = kChunkSize);

}  // namespace quorvane
