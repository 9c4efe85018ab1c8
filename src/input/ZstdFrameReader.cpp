// ZstdFrameReader: one Zstandard frame of a file of several, decoded front to back.
#include "input/ZstdFrameReader.h"

#include <algorithm>

namespace quorvane {

void ZstdFrameReader::start(ByteSource& compressed, std::size_t frame) {
    if (!piece_) piece_ = std::make_unique_for_overwrite<char[]>(kZstdFramePiece);
    context_.restart();
    compressed_ = &compressed;
    frame_ = &frames_[frame];
    input_ = {piece_.get(), 0, 0};
    taken_ = 0;
    ended_ = false;
    failed_ = false;
}

// False when the frame's compressed bytes are all taken, or cannot be read.
bool ZstdFrameReader::takeNextPiece() {
    if (taken_ == frame_->size) return false;
    const auto wanted =
        static_cast<std::size_t>(std::min<std::uint64_t>(kZstdFramePiece, frame_->size - taken_));
    if (!readExactlyAt(*compressed_, frame_->offset + taken_, piece_.get(), wanted)) return false;
    taken_ += wanted;
    input_ = {piece_.get(), wanted, 0};
    return true;
}

// As decodeFrameAt, the frame is whole only when it ends where its compressed bytes end.
ReadResult ZstdFrameReader::next(char* out, std::size_t capacity, std::size_t& count) {
    count = 0;
    if (failed_) return ReadResult::Error;
    if (ended_) return ReadResult::End;
    if (capacity == 0) return ReadResult::Data;
    ZSTD_outBuffer output{out, capacity, 0};
    const auto fail = [this] {
        failed_ = true;
        return ReadResult::Error;
    };
    while (output.pos < output.size && !ended_) {
        if (input_.pos == input_.size && !takeNextPiece()) return fail();
        const std::size_t inputBefore = input_.pos;
        const std::size_t outputBefore = output.pos;
        if (!context_.decode(input_, output, ended_)) return fail();
        // A call that neither takes input nor gives output would repeat forever from the same
        // state, so it counts as a failure.
        if (!ended_ && input_.pos == inputBefore && output.pos == outputBefore) return fail();
    }
    // count is still 0 here, so text decoded by this last call is not reported when the ends
    // differ.
    if (ended_ && (taken_ != frame_->size || input_.pos != input_.size)) return fail();
    count = output.pos;
    return count == 0 ? ReadResult::End : ReadResult::Data;
}

}  // namespace quorvane
