// What the parts of a parallel load share: where a part may start and how it is scanned.
#include "load/ParallelLoad.h"

#include "input/OffsetSource.h"

namespace quorvane {

bool isLineStart(ByteSource& input, std::uint64_t offset) {
    if (offset == 0) return true;
    char byte = 0;
    std::size_t count = 0;
    return input.readAt(offset - 1, &byte, 1, count) == ReadResult::Data && byte == '\n';
}

ScanOutcome scanFrom(ByteSource& input, std::uint64_t size, ScanStart start, ScanStop stop,
                     const std::string& fileName, std::ostream& diagnostics, GameSink& games,
                     const FastPathOptions& options, const std::atomic<bool>* cancel) {
    const std::uint64_t sourceOffset = start.offset == 0 ? 0 : start.offset - 1;
    OffsetSource source(input, sourceOffset, size);
    FastGameScanner scanner(source, sourceOffset, start, fileName, diagnostics, games, options);
    return scanner.run(std::move(stop), cancel);
}

}  // namespace quorvane
