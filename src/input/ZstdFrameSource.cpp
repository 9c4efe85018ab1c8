#include "input/ZstdFrameSource.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <thread>

#include "input/ZstdContext.h"
#include "os/Threads.h"

namespace quorvane {

namespace {

// The compressed bytes one read takes: a few blocks.
constexpr std::size_t kCompressedReadSize = std::size_t{256} << 10;
// The decoded bytes a decoder keeps ready; the reads of a part of the load take about this much
// at a time, and reads at offsets just behind it are served from it too.
constexpr std::size_t kDecodedPieceSize = std::size_t{512} << 10;

}  // namespace

// A decoder that moves forward from the start of some frame, through the frames after it,
// keeping the last piece it decoded.
class ZstdFrameSource::Decoder {
  public:
    explicit Decoder(ByteSource& compressed)
        : compressed_(compressed),
          input_(std::make_unique_for_overwrite<char[]>(kCompressedReadSize)),
          piece_(std::make_unique<char[]>(kDecodedPieceSize)) {}

    void startAt(std::uint64_t compressedOffset, std::uint64_t decodedOffset) {
        context_.restart();
        compressedAt_ = compressedOffset;
        in_ = ZSTD_inBuffer{input_.get(), 0, 0};
        pieceStart_ = position_ = decodedOffset;
        sound_ = true;
    }

    bool isSound() const { return sound_; }
    bool serves(std::uint64_t offset) const {
        return sound_ && pieceStart_ <= offset && offset < position_;
    }
    bool standsBefore(std::uint64_t offset) const { return sound_ && position_ <= offset; }
    std::uint64_t position() const { return position_; }

    // Replaces the piece by the bytes that follow it. Error when the data is corrupt or the
    // file ends before `end`, the text's size.
    ReadResult advance(std::uint64_t end) {
        ZSTD_outBuffer out{piece_.get(), kDecodedPieceSize, 0};
        while (out.pos < out.size && position_ + out.pos < end) {
            if (in_.pos == in_.size && !takeCompressedBytes()) break;
            bool frameEnded = false;
            if (!context_.decode(in_, out, frameEnded)) {
                sound_ = false;
                return ReadResult::Error;
            }
        }
        if (out.pos == 0) {
            sound_ = false;
            return position_ >= end ? ReadResult::End : ReadResult::Error;
        }
        pieceStart_ = position_;
        position_ += out.pos;
        return ReadResult::Data;
    }

    // Copies what the piece holds from `offset` on.
    std::size_t copy(std::uint64_t offset, char* buffer, std::size_t capacity) const {
        const auto skip = static_cast<std::size_t>(offset - pieceStart_);
        const std::size_t count =
            std::min<std::size_t>(capacity, static_cast<std::size_t>(position_ - offset));
        std::memcpy(buffer, piece_.get() + skip, count);
        return count;
    }

  private:
    bool takeCompressedBytes() {
        std::size_t got = 0;
        if (compressed_.readAt(compressedAt_, input_.get(), kCompressedReadSize, got) !=
            ReadResult::Data) {
            return false;
        }
        compressedAt_ += got;
        in_ = ZSTD_inBuffer{input_.get(), got, 0};
        return true;
    }

    ByteSource& compressed_;
    ZstdContext context_;
    std::unique_ptr<char[]> input_;
    ZSTD_inBuffer in_{nullptr, 0, 0};
    std::uint64_t compressedAt_ = 0;
    // Zeroed: what a damaged frame is decoded into must not depend on earlier allocations.
    std::unique_ptr<char[]> piece_;
    std::uint64_t pieceStart_ = 0;
    std::uint64_t position_ = 0;
    bool sound_ = false;
};

ZstdFrameSource::ZstdFrameSource(std::unique_ptr<ByteSource> compressed,
                                 std::vector<ZstdFrame> frames,
                                 const std::vector<std::uint64_t>& decodedSizes)
    : compressed_(std::move(compressed)), frames_(std::move(frames)) {
    frameStarts_.push_back(0);
    for (const std::uint64_t size : decodedSizes)
        frameStarts_.push_back(frameStarts_.back() + size);
}

ZstdFrameSource::~ZstdFrameSource() = default;

ReadResult ZstdFrameSource::read(char* buffer, std::size_t capacity, std::size_t& count) {
    const ReadResult result = readAt(position_, buffer, capacity, count);
    position_ += count;
    return result;
}

ReadResult ZstdFrameSource::readAt(std::uint64_t offset, char* buffer, std::size_t capacity,
                                   std::size_t& count) {
    count = 0;
    const std::uint64_t end = frameStarts_.back();
    if (offset >= end) return ReadResult::End;
    if (capacity == 0) return ReadResult::Data;
    // A decoder whose read throws (out of memory) is dropped.
    std::unique_ptr<Decoder> decoder = takeDecoderFor(offset);
    while (!decoder->serves(offset)) {
        const ReadResult result = decoder->advance(end);
        if (result != ReadResult::Data) {
            giveBack(std::move(decoder));
            // The text is shorter than its frames said: the file has changed.
            return ReadResult::Error;
        }
    }
    count = decoder->copy(offset, buffer, capacity);
    giveBack(std::move(decoder));
    return ReadResult::Data;
}

std::vector<std::uint64_t> ZstdFrameSource::independentStarts() const {
    return {frameStarts_.begin(), frameStarts_.end() - 1};
}

std::size_t ZstdFrameSource::frameHolding(std::uint64_t offset) const {
    const auto after = std::upper_bound(frameStarts_.begin(), frameStarts_.end() - 1, offset);
    return static_cast<std::size_t>(after - frameStarts_.begin()) - 1;
}

// The decoder that has the offset's bytes, or stands before them in the same frame; else the
// one used longest ago, started again at the frame's start; else a new one.
std::unique_ptr<ZstdFrameSource::Decoder> ZstdFrameSource::takeDecoderFor(std::uint64_t offset) {
    const std::size_t frame = frameHolding(offset);
    std::unique_ptr<Decoder> decoder;
    {
        std::lock_guard lock(decodersMutex_);
        auto chosen = std::find_if(idleDecoders_.begin(), idleDecoders_.end(),
                                   [&](const auto& idle) { return idle->serves(offset); });
        if (chosen == idleDecoders_.end()) {
            chosen = std::find_if(idleDecoders_.begin(), idleDecoders_.end(), [&](const auto& idle) {
                return idle->standsBefore(offset) && frameHolding(idle->position()) == frame;
            });
        }
        if (chosen != idleDecoders_.end()) {
            decoder = std::move(*chosen);
            idleDecoders_.erase(chosen);
            return decoder;
        }
        if (!idleDecoders_.empty()) {
            decoder = std::move(idleDecoders_.front());
            idleDecoders_.erase(idleDecoders_.begin());
        }
    }
    if (!decoder) decoder = std::make_unique<Decoder>(*compressed_);
    decoder->startAt(frames_[frame].offset, frameStarts_[frame]);
    return decoder;
}

void ZstdFrameSource::giveBack(std::unique_ptr<Decoder> decoder) {
    std::lock_guard lock(decodersMutex_);
    idleDecoders_.push_back(std::move(decoder));
}

namespace {

// Decodes one frame to count its bytes; nothing when it is corrupt or does not end exactly
// where its blocks do.
std::optional<std::uint64_t> countDecodedBytes(ByteSource& compressed, const ZstdFrame& frame,
                                               ZstdContext& context, char* input, char* output) {
    context.restart();
    std::uint64_t decoded = 0;
    bool frameEnded = false;
    for (std::uint64_t at = frame.offset; at < frame.offset + frame.size;) {
        std::size_t got = 0;
        const auto wanted =
            static_cast<std::size_t>(std::min<std::uint64_t>(kCompressedReadSize,
                                                             frame.offset + frame.size - at));
        if (compressed.readAt(at, input, wanted, got) != ReadResult::Data) return std::nullopt;
        at += got;
        ZSTD_inBuffer in{input, got, 0};
        while (in.pos < in.size || !frameEnded) {
            ZSTD_outBuffer out{output, kDecodedPieceSize, 0};
            if (frameEnded || !context.decode(in, out, frameEnded)) return std::nullopt;
            decoded += out.pos;
            if (in.pos == in.size && out.pos < out.size) break;
        }
    }
    if (!frameEnded || (frame.contentSize && *frame.contentSize != decoded)) return std::nullopt;
    return decoded;
}

}  // namespace

std::optional<std::vector<std::uint64_t>> decodedFrameSizes(ByteSource& compressed,
                                                            const std::vector<ZstdFrame>& frames,
                                                            unsigned threads) {
    std::vector<std::uint64_t> sizes(frames.size());
    std::vector<std::size_t> unknown;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        if (frames[i].contentSize)
            sizes[i] = *frames[i].contentSize;
        else
            unknown.push_back(i);
    }
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::mutex thrownMutex;
    std::exception_ptr thrown;
    const auto work = [&] {
        try {
            ZstdContext context;
            const auto input = std::make_unique_for_overwrite<char[]>(kCompressedReadSize);
            const auto output = std::make_unique_for_overwrite<char[]>(kDecodedPieceSize);
            for (std::size_t k; !failed && (k = next.fetch_add(1)) < unknown.size();) {
                const std::size_t frame = unknown[k];
                const std::optional<std::uint64_t> size = countDecodedBytes(
                    compressed, frames[frame], context, input.get(), output.get());
                if (!size) failed = true;
                else sizes[frame] = *size;
            }
        } catch (...) {
            failed = true;
            const std::lock_guard lock(thrownMutex);
            thrown = std::current_exception();
        }
    };
    std::vector<std::thread> workers;
    const auto wanted = std::min<std::size_t>(threads, unknown.size());
    for (std::size_t t = 0; t < wanted; ++t) {
        std::optional<std::thread> worker = startThread(work);
        if (!worker) break;
        workers.push_back(std::move(*worker));
    }
    if (workers.empty()) work();
    for (std::thread& worker : workers)
        worker.join();
    if (thrown) std::rethrow_exception(thrown);
    if (failed) return std::nullopt;
    return sizes;
}

}  // namespace quorvane
