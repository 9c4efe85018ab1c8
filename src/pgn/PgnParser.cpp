// The exact reader's input handling and diagnostics.
#include "pgn/PgnParser.h"

#include <cstring>
#include <utility>

#include "core/ShownText.h"

namespace quorvane {

PgnParser::PgnParser(ByteSource& source, std::string fileName, std::ostream& diagnostics,
                     ReadPosition start, std::size_t chunkSize)
    : PgnTokenizer(start),
      source_(source),
      fileName_(std::move(fileName)),
      buffer_(chunkSize),
      diagnostics_(diagnostics) {
    buffer_.startAt(start.offset);
    takeBytes(buffer_.begin(), buffer_.begin(), start.offset);
    advance();
}

bool PgnParser::refill() {
    if (streamDone_) return false;
    switch (buffer_.fill(source_)) {
        case ReadResult::Data:
            takeBytes(buffer_.begin(), buffer_.end(), buffer_.offset());
            if (lineEndWanted_) settleLineEndIn(cursor_);
            return true;
        case ReadResult::End:
            if (lineEndWanted_) lineEnd_ = buffer_.offset() + 1;
            lineEndWanted_ = false;
            break;
        case ReadResult::Error:
            // A failed read must not pass for the end of the file: that would silently drop
            // every later game and still report success.
            readFailed_ = true;
            if (!quietReads_) reportReadError();
            if (lineEndWanted_) lineEnd_ = buffer_.offset() + 1;
            lineEndWanted_ = false;
            break;
    }
    streamDone_ = true;
    takeBytes(buffer_.begin(), buffer_.begin(), buffer_.offset());
    return false;
}

void PgnParser::requestLineEnd() {
    lineEnd_.reset();
    lineEndWanted_ = true;
    if (atEnd()) {
        lineEnd_ = buffer_.offset() + 1;
        lineEndWanted_ = false;
        return;
    }
    // `current` is no line feed of the line asked for: one at `current` opens that line.
    settleLineEndIn(cursor_);
    // The input may have ended already while `current` is still its last byte (a carriage
    // return whose successor was looked for): then no later read tells where the line ends.
    if (lineEndWanted_ && streamDone_) {
        lineEnd_ = buffer_.offset() + 1;
        lineEndWanted_ = false;
    }
}

void PgnParser::readOnToLineEnd() {
    quietReads_ = true;
    while (lineEndWanted_ && refill()) {
    }
}

void PgnParser::settleLineEndIn(const char* from) {
    const auto* lineFeed =
        static_cast<const char*>(std::memchr(from, '\n', static_cast<std::size_t>(limit_ - from)));
    if (lineFeed == nullptr) return;
    lineEnd_ = chunkOffsetOf(lineFeed) + 1;
    lineEndWanted_ = false;
}

void PgnParser::reportReadError() {
    const std::string reason = source_.failureMessage();
    if (reason.empty()) {
        report(kReadFailure);
        return;
    }
    // The reason may name a folder taken from the environment: it is shown as outside text.
    report("", reason.c_str());
}

void PgnParser::diagnosed() {
    const Diagnostic& reported = diagnostic();
    writeDiagnostic(diagnostics_, fileName_, reported.line, reported.column,
                    reported.message.c_str(),
                    reported.detail.empty() ? nullptr : reported.detail.c_str());
}

void writeDiagnostic(std::ostream& out, const std::string& fileName, std::int64_t line,
                     std::int64_t column, const char* message, const char* detail) {
    out << "info string PGN-Parser: file " << shown(fileName) << " line " << line << " char "
        << column << ": " << message;
    if (detail != nullptr) out << shown(detail);
    out << '\n';
    out.flush();
}

void reportUnopenedInput(std::ostream& out, const std::string& fileName,
                         const OpenedInput& opened) {
    if (!opened.refusal.empty()) {
        out << "Input file " << shown(fileName) << ' ' << shown(opened.refusal) << '\n';
        out.flush();
        return;
    }
    // The reason may name a folder taken from the environment: it is shown as outside text.
    writeDiagnostic(out, fileName, 1, 0, "", opened.failure.c_str());
}

}  // namespace quorvane
