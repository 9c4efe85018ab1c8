// Decodes a compressed stream in pieces, front to back and again from the start.
#include "input/formats/DecompressingSource.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "input/ChunkBuffer.h"

namespace quorvane {

DecompressingSource::Cursor::Cursor(ByteSource& compressed, std::unique_ptr<StreamDecoder> decoder,
                                    bool positional)
    : compressed_(compressed), decoder_(std::move(decoder)), positional_(positional) {}

void DecompressingSource::Cursor::restart() {
    decoder_->restart();
    next_ = end_ = nullptr;
    compressedOffset_ = 0;
    position_ = 0;
    inputEnded_ = false;
    readFailed_ = false;
    failed_ = false;
}

ReadResult DecompressingSource::Cursor::decode(char* buffer, std::size_t capacity,
                                               std::size_t& count, std::uint64_t checkedTo) {
    char* out = buffer;
    char* const outEnd = buffer + capacity;
    while (!failed_ && out != outEnd) {
        const char* const inBefore = next_;
        char* const outBefore = out;
        if (!decoder_->decode(next_, end_, out, outEnd)) {
            failed_ = true;
            break;
        }
        if (out == outEnd) break;
        if (next_ != end_) {
            // A decoder that neither takes nor gives with room on both sides would spin.
            if (next_ == inBefore && out == outBefore) failed_ = true;
            continue;
        }
        if (inputEnded_) {
            // Compressed data that stops inside a member or frame is truncated, once what the
            // decoder holds of it is out.
            if (!decoder_->atStreamBoundary() && !decoder_->giveRestOfCutMember(out, outEnd))
                failed_ = true;
            break;
        }
        if (readFailed_) {
            // So is data whose next read fails: what the decoder holds of it goes out first.
            if (decoder_->atStreamBoundary() || !decoder_->giveRestOfCutMember(out, outEnd))
                failed_ = true;
            break;
        }
        // No more of the input is waited for than the check needs.
        if (decoder_->checkedTextEnd() >= checkedTo) break;
        takeCompressedBytes();
    }
    count = static_cast<std::size_t>(out - buffer);
    position_ += count;
    // Bytes decoded before a failure are handed out first; the next call reports it.
    if (count > 0) return ReadResult::Data;
    return failed_ ? ReadResult::Error : ReadResult::End;
}

bool DecompressingSource::Cursor::checkTextBefore(std::uint64_t end) {
    std::unique_ptr<char[]> scratch;
    bool sound = true;
    while (decoder_->checkedTextEnd() < end) {
        if (!scratch) scratch = std::make_unique_for_overwrite<char[]>(kChunkSize);
        std::size_t count = 0;
        const ReadResult result = decode(scratch.get(), kChunkSize, count, end);
        if (result == ReadResult::End) break;
        if (result == ReadResult::Error) {
            sound = false;
            break;
        }
    }
    // The text decoded here was not handed out: later reads must not go on as if it had been.
    if (scratch) failed_ = true;
    return sound;
}

void DecompressingSource::Cursor::takeCompressedBytes() {
    if (!input_) input_ = std::make_unique_for_overwrite<char[]>(kChunkSize);
    std::size_t got = 0;
    const ReadResult result =
        positional_ ? compressed_.readAt(compressedOffset_, input_.get(), kChunkSize, got)
                    : compressed_.read(input_.get(), kChunkSize, got);
    switch (result) {
        case ReadResult::Data:
            next_ = input_.get();
            end_ = next_ + got;
            compressedOffset_ += got;
            break;
        case ReadResult::End:
            inputEnded_ = true;
            break;
        case ReadResult::Error:
            readFailed_ = true;
            break;
    }
}

DecompressingSource::DecompressingSource(std::unique_ptr<ByteSource> compressed,
                                         std::unique_ptr<StreamDecoder> frontDecoder,
                                         std::unique_ptr<StreamDecoder> positionalDecoder)
    : compressed_(std::move(compressed)),
      front_(*compressed_, std::move(frontDecoder), false),
      positional_(*compressed_, std::move(positionalDecoder), true) {}

ReadResult DecompressingSource::read(char* buffer, std::size_t capacity, std::size_t& count) {
    return front_.decode(buffer, capacity, count);
}

bool DecompressingSource::findsDamageBefore(std::uint64_t end) {
    return !front_.checkTextBefore(std::min(end, front_.position()));
}

ReadResult DecompressingSource::readAt(std::uint64_t offset, char* buffer, std::size_t capacity,
                                       std::size_t& count) {
    count = 0;
    if (offset < windowStart_) {
        positional_.restart();
        windowStart_ = 0;
        windowSize_ = 0;
    }
    while (offset >= windowStart_ + windowSize_) {
        const ReadResult result = fillWindowAt(positional_.position());
        if (result != ReadResult::Data) return result;
    }
    const auto skip = static_cast<std::size_t>(offset - windowStart_);
    count = std::min(capacity, windowSize_ - skip);
    std::memcpy(buffer, window_.get() + skip, count);
    return ReadResult::Data;
}

std::size_t DecompressingSource::decodeStart(char* buffer, std::size_t size) {
    positional_.restart();
    windowStart_ = 0;
    windowSize_ = 0;
    std::size_t got = 0;
    for (std::size_t count = 0; got < size; got += count) {
        if (positional_.decode(buffer + got, size - got, count) != ReadResult::Data || count == 0)
            break;
    }
    positional_.restart();
    return got;
}

// The window only moves on when there is more to show, so that a range just before the end
// is still served from it after the end has been seen.
ReadResult DecompressingSource::fillWindowAt(std::uint64_t offset) {
    // Zeroed: what a damaged stream is decoded into must not depend on earlier allocations.
    if (!window_) window_ = std::make_unique<char[]>(kChunkSize);
    std::size_t got = 0;
    const ReadResult result = positional_.decode(window_.get(), kChunkSize, got);
    if (result == ReadResult::Data) {
        windowStart_ = offset;
        windowSize_ = got;
    }
    return result;
}

}  // namespace quorvane
