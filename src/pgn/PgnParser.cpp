#include "pgn/PgnParser.h"

namespace quorvane {

PgnParser::PgnParser(const char* fileName, std::ostream& diagnostics)
    : stream_(fileName), fileName_(fileName), diagnostics_(diagnostics) {
    if (!stream_.isOpen()) {
        report("Cannot open file");
        return;
    }
    buffer_ = std::make_unique<char[]>(kBufferSize + 1);
    cursor_ = limit_ = buffer_.get() + 1;
    advance();
}

bool PgnParser::refill() {
    if (streamDone_) return false;
    std::size_t count = 0;
    char* const chunk = buffer_.get() + 1;
    // The byte before the chunk keeps the last byte read, so that `current` always stands
    // right before `cursor_`, also across a refill; token texts are copied from there.
    buffer_[0] = cursor_[-1];
    switch (stream_.read(chunk, kBufferSize, count)) {
        case InputFile::ReadResult::Data:
            cursor_ = chunk;
            limit_ = chunk + count;
            return true;
        case InputFile::ReadResult::End:
            break;
        case InputFile::ReadResult::Error:
            // A failed read must not pass for the end of the file: that would silently drop
            // every later game and still report success.
            report("Error reading file");
            break;
    }
    streamDone_ = true;
    cursor_ = limit_ = chunk;
    return false;
}

char PgnParser::foldCarriageReturn() {
    if (cursor_ == limit_) refill();
    if (cursor_ != limit_ && *cursor_ == '\n') {
        ++cursor_;
        return '\n';
    }
    return '\r';
}

void PgnParser::report(const char* message, const char* detail) {
    ok_ = false;
    diagnostics_ << "info string PGN-Parser: file " << fileName_ << " line " << line_ << " char "
                 << column_ << ": " << message;
    if (detail != nullptr) diagnostics_ << detail;
    diagnostics_ << '\n';
    diagnostics_.flush();
}

}  // namespace quorvane
