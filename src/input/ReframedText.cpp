// Compresses a stream's text into independent frames as it is read, for later reads.
#include "input/ReframedText.h"

#include <unistd.h>
#include <zstd.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "input/FileSource.h"
#include "input/FrameSource.h"
#include "input/ZstdFrameCodec.h"
#include "os/SystemCalls.h"
#include "os/Threads.h"
#include "os/UnlinkedFile.h"

namespace quorvane {

namespace {

// Pieces handed over and not yet written, besides those being compressed: what the reader
// may run ahead of the compressors before it waits for them.
constexpr std::size_t kPiecesWaiting = 2;

struct CompressionContextFree {
    void operator()(ZSTD_CCtx* context) const { ZSTD_freeCCtx(context); }
};
using CompressionContext = std::unique_ptr<ZSTD_CCtx, CompressionContextFree>;

CompressionContext newCompressionContext() {
    CompressionContext context(ZSTD_createCCtx());
    if (!context) return nullptr;
    // The frames say their size and carry a checksum, so that a frame read back is proved.
    if (ZSTD_isError(
            ZSTD_CCtx_setParameter(context.get(), ZSTD_c_compressionLevel, kReframingLevel)) ||
        ZSTD_isError(ZSTD_CCtx_setParameter(context.get(), ZSTD_c_checksumFlag, 1)) ||
        ZSTD_isError(ZSTD_CCtx_setParameter(context.get(), ZSTD_c_contentSizeFlag, 1))) {
        return nullptr;
    }
    return context;
}

}  // namespace

ReframedText::ReframedText(std::unique_ptr<ByteSource> text, const std::string& temporaryFolder,
                           std::size_t frameSize)
    : ForwardingSource(*text),
      owned_(std::move(text)),
      frameSize_(std::max<std::size_t>(frameSize, 1)) {
    file_ = openUnlinkedFile(temporaryFolder);
    if (file_ >= 0) startCompressors();
    if (compressors_.empty()) giveUp();
}

ReframedText::~ReframedText() {
    framed_.reset();
    stopCompressors();
    if (file_ >= 0) ::close(file_);
}

void ReframedText::startCompressors() {
    const unsigned wanted = threadsFor(kReframingThreads);
    for (unsigned t = 0; t < wanted; ++t) {
        std::optional<std::thread> compressor = startThread([this] { compressPieces(); });
        if (!compressor) break;
        compressors_.push_back(std::move(*compressor));
    }
}

ReadResult ReframedText::read(char* buffer, std::size_t capacity, std::size_t& count) {
    const ReadResult result = inner().read(buffer, capacity, count);
    if (file_ < 0 || ended_) return result;
    if (failed_.load()) {
        giveUp();
        return result;
    }
    if (result == ReadResult::Data) {
        textRead_ += count;
        try {
            for (std::size_t taken = 0; taken < count;) {
                if (gathering_.capacity() < frameSize_) gathering_.reserve(frameSize_);
                const std::size_t room = frameSize_ - gathering_.size();
                const std::size_t part = std::min(room, count - taken);
                gathering_.insert(gathering_.end(), buffer + taken, buffer + taken + part);
                taken += part;
                if (gathering_.size() == frameSize_) hand(std::exchange(gathering_, {}));
            }
        } catch (const std::bad_alloc&) {
            giveUp();
        }
    } else {
        ended_ = true;
        if (result == ReadResult::End) {
            finish();
        } else {
            giveUp();
        }
    }
    return result;
}

// Hands a piece of text to the compressors, waiting while enough are waiting already.
void ReframedText::hand(std::vector<char> text) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return failed_ || waiting_.size() < kPiecesWaiting; });
    if (failed_) return;
    waiting_.push_back(Piece{handed_++, std::move(text)});
    if (!spareTexts_.empty()) {
        gathering_ = std::move(spareTexts_.back());
        spareTexts_.pop_back();
        gathering_.clear();
    }
    lock.unlock();
    changed_.notify_all();
}

void ReframedText::compressPieces() {
    CompressionContext context = newCompressionContext();
    std::vector<char> compressed;
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return stopping_ || failed_ || !waiting_.empty(); });
        if (stopping_ || failed_) return;
        Piece piece = std::move(waiting_.front());
        waiting_.pop_front();
        lock.unlock();
        changed_.notify_all();
        std::size_t size = 0;
        bool made = false;
        try {
            compressed.resize(ZSTD_compressBound(piece.text.size()));
            if (context) {
                size = ZSTD_compress2(context.get(), compressed.data(), compressed.size(),
                                      piece.text.data(), piece.text.size());
                made = !ZSTD_isError(size);
            }
        } catch (const std::bad_alloc&) {
            made = false;
        }
        const bool wrote =
            made && writeInTurn(piece.sequence, compressed.data(), size, piece.text.size());
        lock.lock();
        if (!wrote) failed_ = true;
        spareTexts_.push_back(std::move(piece.text));
        changed_.notify_all();
    }
}

// Writes a piece's frame once every piece before it is written, so that the frames follow
// each other in the order of their text.
bool ReframedText::writeInTurn(std::uint64_t sequence, const char* bytes, std::size_t size,
                               std::size_t textSize) {
    std::unique_lock lock(mutex_);
    // A source that goes before its pieces are all written writes no more of them.
    changed_.wait(lock, [&] { return failed_ || stopping_ || written_ == sequence; });
    if (failed_ || written_ != sequence) return false;
    const std::uint64_t at = fileSize_;
    lock.unlock();
    // Only the piece whose turn it is writes, so the file grows in order.
    const bool wrote = writeAllAt(file_, at, bytes, size);
    lock.lock();
    if (!wrote) return false;
    frames_.push_back(ZstdFrame{at, size, textSize});
    fileSize_ = at + size;
    ++written_;
    changed_.notify_all();
    return true;
}

// The end of the text: the last piece is handed over, every frame written, and from here on
// positional reads are served by the frames, once they are found to hold the whole text.
void ReframedText::finish() {
    if (!gathering_.empty()) hand(std::exchange(gathering_, {}));
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return failed_ || written_ == handed_; });
    }
    stopCompressors();
    if (failed_ || frames_.empty()) return giveUp();
    std::uint64_t covered = 0;
    for (const ZstdFrame& frame : frames_)
        covered += frame.contentSize.value_or(0);
    if (covered != textRead_) return giveUp();
    try {
        // The frames' reader takes the file over: a descriptor is one an output may need.
        auto file = std::make_unique<FileSource>(file_);
        file_ = -1;
        auto codec = std::make_unique<ZstdFrameCodec>(std::move(frames_));
        FrameSizes sizes;
        for (const ZstdFrame& frame : codec->frames())
            sizes.sizes.push_back(*frame.contentSize);
        framed_ = std::make_unique<FrameSource>(std::move(file), std::move(codec), sizes,
                                                threadsFor(kMaximumLoadThreads));
    } catch (const std::bad_alloc&) {
        framed_.reset();
        giveUp();
    }
}

void ReframedText::stopCompressors() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    for (std::thread& compressor : compressors_)
        compressor.join();
    compressors_.clear();
}

// The frames are given up: every read goes to the stream from here on.
void ReframedText::giveUp() {
    {
        const std::lock_guard lock(mutex_);
        failed_ = true;
        waiting_.clear();
    }
    changed_.notify_all();
    stopCompressors();
    gathering_ = {};
    if (file_ >= 0 && !framed_) {
        ::close(file_);
        file_ = -1;
    }
}

ReadResult ReframedText::readAt(std::uint64_t offset, char* buffer, std::size_t capacity,
                                std::size_t& count) {
    if (framed_) return framed_->readAt(offset, buffer, capacity, count);
    return inner().readAt(offset, buffer, capacity, count);
}

bool ReframedText::readsAgainCheaply() const {
    return framed_ ? framed_->readsAgainCheaply() : inner().readsAgainCheaply();
}

bool ReframedText::readsAtInParallel() const {
    return framed_ ? framed_->readsAtInParallel() : inner().readsAtInParallel();
}

std::optional<std::uint64_t> ReframedText::parallelReadSize() const {
    return framed_ ? framed_->parallelReadSize() : inner().parallelReadSize();
}

std::vector<std::uint64_t> ReframedText::independentStarts() const {
    return framed_ ? framed_->independentStarts() : inner().independentStarts();
}

void ReframedText::keepAround(const std::vector<std::uint64_t>& offsets) {
    if (framed_) return framed_->keepAround(offsets);
    inner().keepAround(offsets);
}

}  // namespace quorvane
