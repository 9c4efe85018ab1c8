/*
 * Hands out a file's lines as views into a one-mebibyte buffer, copying only a line that the
 * buffer's end cuts. readLine() searches for the next line feed and calls refill() once cursor_
 * meets limit_. As refill() overwrites the buffer, the piece of an unfinished line must already be
 * in longLine_. Check isOpen() first: without an open file no buffer is allocated.
 */
#include "selection/LineReader.h"

#include <cstring>

namespace quorvane {

namespace {

std::string_view withoutCarriageReturn(std::string_view text) {
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    return text;
}

}  // namespace

LineReader::LineReader(const std::string& fileName) : file_(fileName) {
    if (!file_.isOpen()) return;
    buffer_ = std::make_unique<char[]>(kBufferSize);
    cursor_ = limit_ = buffer_.get();
}

bool LineReader::refill() {
    if (atEnd_) return false;
    std::size_t count = 0;
    const InputFile::ReadResult result = file_.read(buffer_.get(), kBufferSize, count);
    if (result == InputFile::ReadResult::Data) {
        cursor_ = buffer_.get();
        limit_ = cursor_ + count;
        return true;
    }
    // An error sets atEnd_ too, so a loop that tests only atEnd() still stops.
    failed_ = result == InputFile::ReadResult::Error;
    atEnd_ = true;
    return false;
}

std::string_view LineReader::readLine() {
    longLine_.clear();
    bool crossesBuffer = false;
    for (;;) {
        if (cursor_ == limit_ && !refill()) {
            // The last line of a file without a final line feed keeps a lone carriage return.
            return crossesBuffer ? std::string_view(longLine_) : std::string_view();
        }
        const auto available = static_cast<std::size_t>(limit_ - cursor_);
        const auto* lineFeed = static_cast<const char*>(std::memchr(cursor_, '\n', available));
        if (lineFeed != nullptr) {
            const std::string_view piece(cursor_, static_cast<std::size_t>(lineFeed - cursor_));
            cursor_ = lineFeed + 1;
            if (!crossesBuffer) return withoutCarriageReturn(piece);
            longLine_.append(piece);
            // Stripping waits for the joined line, since the carriage return may have been the
            // last byte of the previous buffer.
            return withoutCarriageReturn(longLine_);
        }
        longLine_.append(cursor_, available);
        cursor_ = limit_;
        crossesBuffer = true;
    }
}

}  // namespace quorvane
