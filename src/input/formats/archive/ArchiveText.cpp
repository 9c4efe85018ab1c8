// Reads 7z, rar, tar (and, for comparison, zip) archives with libarchive, member by member.
#include "input/formats/archive/ArchiveText.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <utility>

#include "core/NameEnding.h"
#include "input/formats/archive/LibArchive.h"
#include "input/formats/zip/ZipArchive.h"

namespace quorvane {

namespace {

// How many stored bytes libarchive is handed at a time.
constexpr std::size_t kStoredChunk = std::size_t{1} << 20;
// What a positional pass reads and drops on its way to the byte asked for.
constexpr std::size_t kSkipChunk = std::size_t{1} << 16;

}  // namespace

// One reading of the archive from its start, by its own libarchive handle over the stored
// bytes at its own offset, through the chosen members' text one after the other.
class ArchiveText::Pass {
  public:
    // A pass that reads `frontToBack` takes the stored bytes with their source's own
    // front-to-back reads, which a compressed tar's decoder serves best and its progress
    // counts; the others read at their own offsets.
    Pass(std::shared_ptr<const LibArchive> library, ByteSource& stored, ArchiveLayout layout,
         bool onlyMember, bool frontToBack)
        : lib_(std::move(library)),
          stored_(stored),
          layout_(layout),
          onlyMember_(onlyMember),
          frontToBack_(frontToBack),
          buffer_(std::make_unique<char[]>(kStoredChunk)) {}
    ~Pass() {
        if (handle_ != nullptr) lib_->read_free(handle_);
    }
    Pass(const Pass&) = delete;
    Pass& operator=(const Pass&) = delete;

    // Opens the archive at its first byte: false with `failure` set.
    bool open() {
        handle_ = lib_->read_new();
        if (handle_ == nullptr) return fail(kReadFailure);
        if (layout_ == ArchiveLayout::Seekable) {
            lib_->support_format_7zip(handle_);
            lib_->support_format_rar(handle_);
            lib_->support_format_rar5(handle_);
            lib_->support_format_zip_seekable(handle_);
            lib_->set_seek_callback(handle_, &Pass::seekStored);
        } else {
            lib_->support_format_tar(handle_);
            // Without a skip, libarchive reads what it passes over.
            if (!frontToBack_) lib_->set_skip_callback(handle_, &Pass::skipStored);
        }
        lib_->set_read_callback(handle_, &Pass::readStored);
        lib_->set_callback_data(handle_, this);
        if (lib_->open1(handle_) != ARCHIVE_OK) return failArchive("");
        return true;
    }

    enum class Header { File, End, Failed };

    // Moves to the archive's next regular file, whatever its name: its name and whether it is
    // encrypted are then those of the entry.
    Header nextFile() {
        for (;;) {
            archive_entry* entry = nullptr;
            const int status = lib_->next_header(handle_, &entry);
            if (status == ARCHIVE_EOF) return Header::End;
            if (status < ARCHIVE_WARN) {
                failArchive("");
                return Header::Failed;
            }
            const bool isFile =
                lib_->entry_filetype(entry) == AE_IFREG && lib_->entry_hardlink(entry) == nullptr;
            if (!isFile) continue;
            const char* name = lib_->entry_pathname(entry);
            name_ = name != nullptr ? name : "";
            encrypted_ = lib_->entry_is_encrypted(entry) != 0;
            return Header::File;
        }
    }

    // Makes the entry just found by nextFile the first member this pass reads.
    void startAtThisFile() { atChosenHeader_ = true; }

    // The text of the chosen members, one after the other.
    ReadResult readText(char* buffer, std::size_t capacity, std::size_t& count,
                        std::vector<ArchiveMember>* reached) {
        count = 0;
        for (;;) {
            if (!inMember_) {
                const ReadResult entered = enterNextMember(reached);
                if (entered != ReadResult::Data) return entered;
            }
            const la_ssize_t got = lib_->read_data(handle_, buffer, capacity);
            if (got > 0) {
                count = static_cast<std::size_t>(got);
                position_ += count;
                return ReadResult::Data;
            }
            if (got < 0) {
                failArchive(name_);
                return ReadResult::Error;
            }
            inMember_ = false;
        }
    }

    std::uint64_t position() const { return position_; }
    const std::string& name() const { return name_; }
    bool encrypted() const { return encrypted_; }
    const std::string& failure() const { return failure_; }

  private:
    ReadResult enterNextMember(std::vector<ArchiveMember>* reached) {
        if (!atChosenHeader_) {
            Header header = Header::File;
            do {
                header = nextFile();
            } while (header == Header::File && !onlyMember_ && !endsWithPgn(name_));
            if (header == Header::End) return ReadResult::End;
            if (header == Header::Failed) return ReadResult::Error;
        }
        atChosenHeader_ = false;
        if (encrypted_) {
            fail(std::string(kReadFailure) + ": " + name_ + " is encrypted");
            return ReadResult::Error;
        }
        if (reached != nullptr) reached->push_back({name_, position_});
        inMember_ = true;
        return ReadResult::Data;
    }

    bool fail(std::string failure) {
        failure_ = std::move(failure);
        return false;
    }

    // libarchive's own words, after the member's name when one is being read; the stored
    // source's reason when its read failed.
    bool failArchive(const std::string& member) {
        if (storedFailed_) {
            const std::string reason = stored_.failureMessage();
            return fail(reason.empty() ? kReadFailure : reason);
        }
        const char* said = handle_ != nullptr ? lib_->error_string(handle_) : nullptr;
        std::string failure = kReadFailure;
        if (!member.empty()) failure += ": " + member;
        if (said != nullptr && *said != '\0') failure += std::string(": ") + said;
        return fail(std::move(failure));
    }

    static la_ssize_t readStored(archive* handle, void* data, const void** buffer) {
        Pass& pass = *static_cast<Pass*>(data);
        std::size_t count = 0;
        const ReadResult result =
            pass.frontToBack_
                ? pass.stored_.read(pass.buffer_.get(), kStoredChunk, count)
                : pass.stored_.readAt(pass.offset_, pass.buffer_.get(), kStoredChunk, count);
        if (result == ReadResult::Error) {
            pass.storedFailed_ = true;
            pass.lib_->set_error(handle, EIO, "%s", kReadFailure);
            return -1;
        }
        pass.offset_ += count;
        *buffer = pass.buffer_.get();
        return static_cast<la_ssize_t>(count);
    }

    static la_int64_t skipStored(archive*, void* data, la_int64_t request) {
        Pass& pass = *static_cast<Pass*>(data);
        pass.offset_ += static_cast<std::uint64_t>(request);
        return request;
    }

    static la_int64_t seekStored(archive* handle, void* data, la_int64_t offset, int whence) {
        Pass& pass = *static_cast<Pass*>(data);
        std::int64_t base = 0;
        if (whence == SEEK_CUR) base = static_cast<std::int64_t>(pass.offset_);
        if (whence == SEEK_END) {
            const std::optional<std::uint64_t> size = pass.storedSize();
            if (!size) {
                pass.lib_->set_error(handle, EIO, "%s", kReadFailure);
                return ARCHIVE_FATAL;
            }
            base = static_cast<std::int64_t>(*size);
        }
        const std::int64_t target = base + offset;
        if (target < 0) return ARCHIVE_FATAL;
        pass.offset_ = static_cast<std::uint64_t>(target);
        return target;
    }

    // A regular file's size is its identity's; anything else (a pipe spooled as it comes) is
    // read to its end to learn it.
    std::optional<std::uint64_t> storedSize() {
        if (size_) return size_;
        const std::optional<FileIdentity> file = stored_.identity();
        if (file && file->isRegularFile) return size_ = file->size;
        std::uint64_t end = 0;
        for (;;) {
            std::size_t count = 0;
            const ReadResult result = stored_.readAt(end, buffer_.get(), kStoredChunk, count);
            if (result == ReadResult::Error) {
                storedFailed_ = true;
                return std::nullopt;
            }
            if (result == ReadResult::End) return size_ = end;
            end += count;
        }
    }

    std::shared_ptr<const LibArchive> lib_;
    ByteSource& stored_;
    ArchiveLayout layout_;
    bool onlyMember_;
    bool frontToBack_;
    std::unique_ptr<char[]> buffer_;
    archive* handle_ = nullptr;
    std::uint64_t offset_ = 0;
    std::optional<std::uint64_t> size_;
    std::uint64_t position_ = 0;
    std::string name_;
    bool encrypted_ = false;
    bool atChosenHeader_ = false;
    bool inMember_ = false;
    bool storedFailed_ = false;
    std::string failure_;
};

namespace {

ArchiveText::Opening failedOpening(std::string failure) {
    ArchiveText::Opening opening;
    opening.failure = std::move(failure);
    return opening;
}

ArchiveText::Opening refusedOpening(std::string refusal) {
    ArchiveText::Opening opening;
    opening.refusal = std::move(refusal);
    return opening;
}

std::string encryptedRefusal(const std::string& kind, const std::string& member) {
    return "is a " + kind + " archive whose " + member +
           " is encrypted or compressed in a way not read here: unpack it first";
}

}  // namespace

ArchiveText::ArchiveText(std::shared_ptr<const LibArchive> library,
                         std::unique_ptr<ByteSource> stored, ArchiveLayout layout, std::string kind,
                         bool onlyMember)
    : library_(std::move(library)),
      stored_(std::move(stored)),
      layout_(layout),
      kind_(std::move(kind)),
      onlyMember_(onlyMember) {}

ArchiveText::~ArchiveText() = default;

// The entries are looked at up to the first .pgn member, which the front-to-back reads then
// start from; only an archive without one is looked at to its end.
ArchiveText::Opening ArchiveText::open(std::unique_ptr<ByteSource> stored, ArchiveLayout layout,
                                       std::string kind) {
    std::string unloaded;
    std::shared_ptr<const LibArchive> library = LibArchive::load(unloaded);
    if (!library) return failedOpening(std::string(kReadFailure) + ": " + unloaded);
    auto scan =
        std::make_unique<Pass>(library, *stored, layout, false, layout == ArchiveLayout::Streamed);
    if (!scan->open()) return failedOpening(scan->failure());
    std::vector<ZipEntry> files;
    bool firstEncrypted = false;
    for (;;) {
        const Pass::Header header = scan->nextFile();
        if (header == Pass::Header::Failed) return failedOpening(scan->failure());
        if (header == Pass::Header::End) break;
        if (files.empty()) firstEncrypted = scan->encrypted();
        files.push_back(ZipEntry{scan->name()});
        if (!endsWithPgn(scan->name())) continue;
        if (scan->encrypted()) return refusedOpening(encryptedRefusal(kind, scan->name()));
        scan->startAtThisFile();
        Opening opening;
        opening.text.reset(
            new ArchiveText(library, std::move(stored), layout, std::move(kind), false));
        opening.text->front_ = std::move(scan);
        return opening;
    }
    if (files.size() != 1) {
        return refusedOpening("is a " + kind + " archive with no .pgn file (its files: " +
                              describeEntries(files) + ")");
    }
    if (firstEncrypted) return refusedOpening(encryptedRefusal(kind, files.front().name));
    Opening opening;
    opening.text.reset(new ArchiveText(library, std::move(stored), layout, std::move(kind), true));
    opening.text->front_ =
        std::make_unique<Pass>(library, *opening.text->stored_, layout, true, false);
    if (!opening.text->front_->open()) return failedOpening(opening.text->front_->failure());
    return opening;
}

ReadResult ArchiveText::read(char* buffer, std::size_t capacity, std::size_t& count) {
    const ReadResult result = front_->readText(buffer, capacity, count, &members_);
    if (result == ReadResult::Error) failure_ = front_->failure();
    return result;
}

// A fresh pass for an earlier byte than the last pass reached: libarchive reads forward only.
ReadResult ArchiveText::readAt(std::uint64_t offset, char* buffer, std::size_t capacity,
                               std::size_t& count) {
    count = 0;
    if (!positional_ || offset < positional_->position()) {
        positional_ = std::make_unique<Pass>(library_, *stored_, layout_, onlyMember_, false);
        if (!positional_->open()) {
            failure_ = positional_->failure();
            positional_.reset();
            return ReadResult::Error;
        }
    }
    std::vector<char> dropped;
    while (positional_->position() < offset) {
        dropped.resize(kSkipChunk);
        const std::uint64_t left = offset - positional_->position();
        std::size_t got = 0;
        const ReadResult skipped = positional_->readText(
            dropped.data(), static_cast<std::size_t>(std::min<std::uint64_t>(left, kSkipChunk)),
            got, nullptr);
        if (skipped != ReadResult::Data) {
            if (skipped == ReadResult::Error) failure_ = positional_->failure();
            return skipped;
        }
    }
    const ReadResult result = positional_->readText(buffer, capacity, count, nullptr);
    if (result == ReadResult::Error) failure_ = positional_->failure();
    return result;
}

std::string ArchiveText::failureMessage() const {
    return failure_.empty() ? stored_->failureMessage() : failure_;
}

}  // namespace quorvane
