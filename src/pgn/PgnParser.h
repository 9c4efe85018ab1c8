// PgnParser: the exact PGN reader over a byte source, with its printed diagnostics.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iostream>
#include <optional>
#include <string>

#include "input/ByteSource.h"
#include "input/ChunkBuffer.h"
#include "input/InputOpener.h"
#include "pgn/PgnTokenizer.h"

namespace quorvane {

// The exact reader over a stream: a PgnTokenizer fed from a byte source, chunk by chunk,
// that prints each diagnostic in the reader's one fixed line format as it is reported.
//
// The source is read in chunks into a buffer of its own; `advance` is inline and only leaves
// the fast path when the buffer runs dry or a carriage return needs its successor. `fileName`
// is the name the diagnostics print.
class PgnParser : public PgnTokenizer {
  public:
    PgnParser(ByteSource& source, std::string fileName, std::ostream& diagnostics = std::cerr,
              ReadPosition start = {}, std::size_t chunkSize = kChunkSize);

    const std::string& fileName() const { return fileName_; }
    // True once a read of the source has failed; the reader then stops as at the end.
    bool readFailed() const { return readFailed_; }

    // Looks for the end of the line of `current`: the offset just past the line feed that
    // ends it, or one past the end of the input for a last line with no line feed. The answer
    // is there at once when that line feed is buffered, otherwise once the reader has read
    // past it; `lineEnd` gives it from then on, until the next request.
    void requestLineEnd();
    std::optional<std::uint64_t> lineEnd() const { return lineEnd_; }
    // Reads on, without tokenizing and without reporting, until the line end asked for is
    // known: for games accepted on the line on which a diagnostic then stopped the reading.
    // A failing read counts as the end of the input here. The parser reads nothing else
    // afterwards.
    void readOnToLineEnd();

  private:
    bool refill() override;
    void diagnosed() override;
    void reportReadError();
    void settleLineEndIn(const char* from);
    std::uint64_t chunkOffsetOf(const char* byte) const {
        return buffer_.offset() + static_cast<std::uint64_t>(byte - buffer_.begin());
    }

    ByteSource& source_;
    std::string fileName_;
    bool readFailed_ = false;
    ChunkBuffer buffer_;
    bool streamDone_ = false;  // end of file seen or read failed: never read again
    bool lineEndWanted_ = false;
    bool quietReads_ = false;
    std::optional<std::uint64_t> lineEnd_;
    std::ostream& diagnostics_;
};

// The reader's one line format: "info string PGN-Parser: file <name> line <l> char <c>:
// <message><detail>".
void writeDiagnostic(std::ostream& out, const std::string& fileName, std::int64_t line,
                     std::int64_t column, const char* message, const char* detail = nullptr);

// Why an input could not be opened: a refusal (an archive to unpack first) as the line "Input
// file <name> <refusal>", any other reason as the reader's diagnostic at line 1, char 0.
void reportUnopenedInput(std::ostream& out, const std::string& fileName, const OpenedInput& opened);

}  // namespace quorvane
