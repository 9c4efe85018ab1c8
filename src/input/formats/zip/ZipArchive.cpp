// Reading a zip archive's central directory and local headers, and choosing its text.
#include "input/formats/zip/ZipArchive.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>

#include "core/NameEnding.h"

namespace quorvane {

namespace {

constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kZip64EndSignature = 0x06064b50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr std::uint32_t kDirectorySignature = 0x02014b50;
constexpr std::uint32_t kLocalSignature = 0x04034b50;
constexpr std::size_t kEndSize = 22;
constexpr std::size_t kLongestComment = 0xffff;
constexpr std::size_t kZip64LocatorSize = 20;
constexpr std::size_t kZip64EndSize = 56;
constexpr std::size_t kDirectoryHeaderSize = 46;
constexpr std::size_t kLocalHeaderSize = 30;
constexpr std::uint16_t kZip64Extra = 0x0001;
constexpr std::uint16_t kEncrypted = 0x0001;
constexpr std::uint32_t kSizeInZip64 = 0xffffffff;
constexpr std::uint16_t kCountInZip64 = 0xffff;
// A central directory larger than this is taken as damage rather than read into memory.
constexpr std::uint64_t kLargestDirectory = std::uint64_t{1} << 30;
// How many file names the description of an archive shows.
constexpr std::size_t kNamesShown = 8;

// Little-endian fields of a record held in memory; a field past its end reads as zero and
// marks the record as short.
class Record {
  public:
    explicit Record(std::string_view bytes) : bytes_(bytes) {}

    std::uint64_t field(std::size_t at, std::size_t width) {
        if (at + width > bytes_.size()) {
            isShort_ = true;
            return 0;
        }
        std::uint64_t value = 0;
        for (std::size_t i = width; i-- > 0;)
            value = value << 8 | static_cast<unsigned char>(bytes_[at + i]);
        return value;
    }
    std::uint16_t u16(std::size_t at) { return static_cast<std::uint16_t>(field(at, 2)); }
    std::uint32_t u32(std::size_t at) { return static_cast<std::uint32_t>(field(at, 4)); }
    std::uint64_t u64(std::size_t at) { return field(at, 8); }
    std::string_view text(std::size_t at, std::size_t size) {
        if (at + size > bytes_.size()) {
            isShort_ = true;
            return {};
        }
        return bytes_.substr(at, size);
    }
    bool isShort() const { return isShort_; }

  private:
    std::string_view bytes_;
    bool isShort_ = false;
};

class DirectoryReader {
  public:
    explicit DirectoryReader(ByteSource& file) : file_(file) {}

    // The archive's entries in directory order, or nothing with `failure` set.
    std::optional<std::vector<ZipEntry>> entries();
    // Fills in where each entry's stored bytes begin.
    bool locateData(std::vector<ZipEntry>& entries);
    const std::string& failure() const { return failure_; }

  private:
    struct Directory {
        std::uint64_t offset = 0;
        std::uint64_t size = 0;
        std::uint64_t count = 0;
    };

    std::optional<std::uint64_t> fileSize();
    bool hasByteAt(std::uint64_t offset, bool& failed);
    bool readExactly(std::uint64_t offset, std::size_t size, std::string& bytes);
    std::optional<Directory> findDirectory(std::uint64_t size);
    bool readZip64End(std::uint64_t endOffset, Directory& directory);
    std::optional<std::vector<ZipEntry>> parse(const std::string& bytes, std::uint64_t count);
    bool fail();

    ByteSource& file_;
    std::string failure_;
};

bool DirectoryReader::fail() {
    const std::string reason = file_.failureMessage();
    failure_ = reason.empty() ? kReadFailure : reason;
    return false;
}

bool DirectoryReader::hasByteAt(std::uint64_t offset, bool& failed) {
    char byte = 0;
    std::size_t got = 0;
    const ReadResult result = file_.readAt(offset, &byte, 1, got);
    failed = result == ReadResult::Error;
    return result == ReadResult::Data;
}

// Found by reads at growing offsets, then by halving: a source need not know its size (a
// spooled pipe learns it by reading to the end).
std::optional<std::uint64_t> DirectoryReader::fileSize() {
    bool failed = false;
    std::uint64_t beyond = 1;
    while (hasByteAt(beyond - 1, failed))
        beyond *= 2;
    if (failed) return std::nullopt;
    std::uint64_t within = beyond / 2;  // the number of bytes known to be there
    while (beyond - within > 1) {
        const std::uint64_t middle = within + (beyond - within) / 2;
        if (hasByteAt(middle - 1, failed))
            within = middle;
        else if (failed)
            return std::nullopt;
        else
            beyond = middle;
    }
    return within;
}

bool DirectoryReader::readExactly(std::uint64_t offset, std::size_t size, std::string& bytes) {
    bytes.resize(size);
    std::size_t done = 0;
    while (done < size) {
        std::size_t got = 0;
        if (file_.readAt(offset + done, bytes.data() + done, size - done, got) != ReadResult::Data)
            return fail();
        done += got;
    }
    return true;
}

std::optional<DirectoryReader::Directory> DirectoryReader::findDirectory(std::uint64_t size) {
    const std::size_t tail =
        static_cast<std::size_t>(std::min<std::uint64_t>(size, kEndSize + kLongestComment));
    std::string bytes;
    if (!readExactly(size - tail, tail, bytes)) return std::nullopt;
    // The last end record whose comment fits before the end of the file.
    for (std::size_t at = tail >= kEndSize ? tail - kEndSize + 1 : 0; at-- > 0;) {
        Record end(std::string_view(bytes).substr(at));
        if (end.u32(0) != kEndSignature || at + kEndSize + end.u16(20) > tail) continue;
        Directory directory{end.u32(16), end.u32(12), end.u16(10)};
        const std::uint64_t endOffset = size - tail + at;
        if ((directory.count == kCountInZip64 || directory.size == kSizeInZip64 ||
             directory.offset == kSizeInZip64) &&
            !readZip64End(endOffset, directory))
            return std::nullopt;
        return directory;
    }
    fail();
    return std::nullopt;
}

bool DirectoryReader::readZip64End(std::uint64_t endOffset, Directory& directory) {
    std::string bytes;
    if (endOffset < kZip64LocatorSize ||
        !readExactly(endOffset - kZip64LocatorSize, kZip64LocatorSize, bytes))
        return fail();
    Record locator(bytes);
    if (locator.u32(0) != kZip64LocatorSignature) return fail();
    if (!readExactly(locator.u64(8), kZip64EndSize, bytes)) return false;
    Record end(bytes);
    if (end.u32(0) != kZip64EndSignature) return fail();
    directory = Directory{end.u64(48), end.u64(40), end.u64(32)};
    return true;
}

// Sizes and the header offset that do not fit 32 bits stand in the zip64 extra field, in
// this order, each only when its 32-bit field says so.
void readZip64Extra(std::string_view extra, ZipEntry& entry, bool sizeIn, bool compressedIn,
                    bool offsetIn) {
    Record fields(extra);
    for (std::size_t at = 0; at + 4 <= extra.size(); at += 4 + fields.u16(at + 2)) {
        if (fields.u16(at) != kZip64Extra) continue;
        std::size_t field = at + 4;
        const auto next = [&] {
            field += 8;
            return fields.u64(field - 8);
        };
        if (sizeIn) entry.size = next();
        if (compressedIn) entry.compressedSize = next();
        if (offsetIn) entry.headerOffset = next();
        return;
    }
}

std::optional<std::vector<ZipEntry>> DirectoryReader::parse(const std::string& bytes,
                                                            std::uint64_t count) {
    std::vector<ZipEntry> entries;
    std::size_t at = 0;
    for (std::uint64_t i = 0; i < count; ++i) {
        Record header(std::string_view(bytes).substr(std::min(at, bytes.size())));
        if (header.u32(0) != kDirectorySignature) break;
        ZipEntry entry;
        entry.flags = header.u16(8);
        entry.method = header.u16(10);
        entry.crc = header.u32(16);
        entry.compressedSize = header.u32(20);
        entry.size = header.u32(24);
        const std::uint16_t nameSize = header.u16(28);
        const std::uint16_t extraSize = header.u16(30);
        const std::uint16_t commentSize = header.u16(32);
        entry.headerOffset = header.u32(42);
        entry.name = header.text(kDirectoryHeaderSize, nameSize);
        const std::string_view extra = header.text(kDirectoryHeaderSize + nameSize, extraSize);
        if (header.isShort()) break;
        readZip64Extra(extra, entry, entry.size == kSizeInZip64,
                       entry.compressedSize == kSizeInZip64, entry.headerOffset == kSizeInZip64);
        entries.push_back(std::move(entry));
        at += kDirectoryHeaderSize + nameSize + extraSize + commentSize;
    }
    if (entries.size() != count) {
        failure_ = kReadFailure;
        return std::nullopt;
    }
    return entries;
}

std::optional<std::vector<ZipEntry>> DirectoryReader::entries() {
    const std::optional<std::uint64_t> size = fileSize();
    if (!size) {
        fail();
        return std::nullopt;
    }
    const std::optional<Directory> directory = findDirectory(*size);
    if (!directory) return std::nullopt;
    if (directory->size > kLargestDirectory || directory->offset + directory->size > *size) {
        failure_ = kReadFailure;
        return std::nullopt;
    }
    std::string bytes;
    if (!readExactly(directory->offset, static_cast<std::size_t>(directory->size), bytes))
        return std::nullopt;
    return parse(bytes, directory->count);
}

bool DirectoryReader::locateData(std::vector<ZipEntry>& entries) {
    std::string bytes;
    for (ZipEntry& entry : entries) {
        if (!readExactly(entry.headerOffset, kLocalHeaderSize, bytes)) return false;
        Record header(bytes);
        if (header.u32(0) != kLocalSignature) {
            failure_ = kReadFailure;
            return false;
        }
        entry.dataOffset = entry.headerOffset + kLocalHeaderSize + header.u16(26) + header.u16(28);
    }
    return true;
}

bool isFolder(const ZipEntry& entry) {
    return !entry.name.empty() && entry.name.back() == '/';
}

std::vector<ZipEntry> filesOf(std::vector<ZipEntry> entries) {
    std::erase_if(entries, isFolder);
    return entries;
}

std::vector<ZipEntry> textEntries(const std::vector<ZipEntry>& files) {
    std::vector<ZipEntry> chosen;
    std::copy_if(files.begin(), files.end(), std::back_inserter(chosen),
                 [](const ZipEntry& entry) { return endsWithPgn(entry.name); });
    if (chosen.empty() && files.size() == 1) chosen = files;
    return chosen;
}

const ZipEntry* unreadableEntry(const std::vector<ZipEntry>& chosen) {
    for (const ZipEntry& entry : chosen) {
        const bool known = entry.method == kZipStored || entry.method == kZipDeflated;
        if (!known || (entry.flags & kEncrypted) != 0) return &entry;
    }
    return nullptr;
}

ZipArchive::Opening refused(std::string refusal) {
    ZipArchive::Opening opening;
    opening.refusal = std::move(refusal);
    return opening;
}

ZipArchive::Opening failed(std::string failure) {
    ZipArchive::Opening opening;
    opening.failure = std::move(failure);
    return opening;
}

}  // namespace

std::string describeEntries(const std::vector<ZipEntry>& files) {
    if (files.empty()) return "none";
    std::string names;
    const std::size_t shown = std::min(files.size(), kNamesShown);
    for (std::size_t i = 0; i < shown; ++i)
        names += (i == 0 ? "" : ", ") + files[i].name;
    if (files.size() > shown) names += " and " + std::to_string(files.size() - shown) + " more";
    return names;
}

ZipArchive::Opening ZipArchive::open(std::unique_ptr<ByteSource> file) {
    DirectoryReader reader(*file);
    std::optional<std::vector<ZipEntry>> entries = reader.entries();
    if (!entries) return failed(reader.failure());
    const std::vector<ZipEntry> files = filesOf(std::move(*entries));
    std::vector<ZipEntry> chosen = textEntries(files);
    if (chosen.empty()) {
        return refused("is a zip archive with no .pgn file (its files: " + describeEntries(files) +
                       ")");
    }
    if (const ZipEntry* entry = unreadableEntry(chosen)) {
        return refused("is a zip archive whose " + entry->name +
                       " is encrypted or compressed in a way not read here: unpack it first");
    }
    if (!reader.locateData(chosen)) return failed(reader.failure());
    Opening opening;
    opening.archive =
        std::unique_ptr<ZipArchive>(new ZipArchive(std::move(file), std::move(chosen)));
    return opening;
}

ZipArchive::ZipArchive(std::unique_ptr<ByteSource> file, std::vector<ZipEntry> entries)
    : file_(std::move(file)), entries_(std::move(entries)) {
    std::uint64_t start = 0;
    for (const ZipEntry& entry : entries_) {
        starts_.push_back(start);
        start += entry.compressedSize;
    }
    starts_.push_back(start);
}

ReadResult ZipArchive::read(char* buffer, std::size_t capacity, std::size_t& count) {
    return readAtAndMoveOn(position_, buffer, capacity, count);
}

// An entry whose stored bytes end early is a truncated archive: an error, not the end.
ReadResult ZipArchive::readAt(std::uint64_t offset, char* buffer, std::size_t capacity,
                              std::size_t& count) {
    count = 0;
    if (offset >= starts_.back()) return ReadResult::End;
    const auto next = std::upper_bound(starts_.begin(), starts_.end(), offset);
    const auto index = static_cast<std::size_t>(next - starts_.begin()) - 1;
    const std::uint64_t within = offset - starts_[index];
    const std::uint64_t left = entries_[index].compressedSize - within;
    const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(capacity, left));
    const ReadResult result =
        file_->readAt(entries_[index].dataOffset + within, buffer, wanted, count);
    return result == ReadResult::End ? ReadResult::Error : result;
}

}  // namespace quorvane
