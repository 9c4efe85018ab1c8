// Reads the games of a collection's files back by their collection offsets, one file open at a
// time.
#include "input/collection/CollectionSource.h"

#include <algorithm>
#include <utility>

#include "input/FramedInput.h"
#include "input/open/InputOpener.h"

namespace quorvane {

CollectionSource::CollectionSource(std::string folder, CollectionListing listing,
                                   std::string spoolFolder)
    : folder_(std::move(folder)),
      listing_(std::move(listing)),
      spoolFolder_(std::move(spoolFolder)) {
    folderIdentity_ = identityOf(folder_);
    // The folder stands for all its files, whose own states are compared one by one.
    if (folderIdentity_) {
        folderIdentity_->isRegularFile = true;
        folderIdentity_->size = listing_.names.size();
        folderIdentity_->modifiedSeconds = folderIdentity_->modifiedNanoseconds = 0;
        folderIdentity_->changedSeconds = folderIdentity_->changedNanoseconds = 0;
        folderIdentity_->links = 1;
    }
}

CollectionSource::~CollectionSource() = default;

void CollectionSource::addPart(CollectionPart part) {
    parts_.push_back(std::move(part));
}

ReadResult CollectionSource::read(char*, std::size_t, std::size_t& count) {
    count = 0;
    return ReadResult::Error;
}

ReadResult CollectionSource::readAt(std::uint64_t offset, char* buffer, std::size_t capacity,
                                    std::size_t& count) {
    count = 0;
    const std::lock_guard<std::mutex> lock(reading_);
    const auto after = std::upper_bound(
        parts_.begin(), parts_.end(), offset,
        [](std::uint64_t at, const CollectionPart& part) { return at < part.base; });
    if (after == parts_.begin()) return ReadResult::End;
    const std::size_t index = static_cast<std::size_t>(after - parts_.begin()) - 1;
    const CollectionPart& part = parts_[index];
    if (offset >= part.end) return ReadResult::End;
    if (openIndex_ != index && !openPart(index)) return ReadResult::Error;
    const std::size_t wanted =
        static_cast<std::size_t>(std::min<std::uint64_t>(capacity, part.end - offset));
    const ReadResult result = open_->readAt(offset - part.base, buffer, wanted, count);
    // A file of frames opened afresh guesses where its frames' text lies, as at its load; a
    // read that proves the guess wrong is made again once the truth is found (only this
    // thread reads it).
    FramedInput* frames = open_->framed();
    if (result != ReadResult::Error || frames == nullptr || !frames->sizeProvedWrong())
        return result;
    frames->settleSize();
    return open_->readAt(offset - part.base, buffer, wanted, count);
}

// The file is opened as it was for the load; a file that is no longer the one loaded is
// not read.
bool CollectionSource::openPart(std::size_t index) {
    open_.reset();
    openIndex_.reset();
    OpenedInput opened = openInput(parts_[index].path, spoolFolder_);
    const std::optional<FileIdentity>& loaded = parts_[index].opened;
    if (!opened.source) {
        failure_ = opened.failure;
        return false;
    }
    const std::optional<FileIdentity> now = opened.source->openedIdentity();
    if (!loaded || !now || !now->isUnchangedFrom(*loaded)) return false;
    open_ = std::move(opened.source);
    openIndex_ = index;
    return true;
}

bool CollectionSource::isUnchanged() const {
    const std::optional<CollectionListing> now = listCollection(folder_);
    if (!now || now->names != listing_.names) return false;
    return std::all_of(parts_.begin(), parts_.end(), [](const CollectionPart& part) {
        const std::optional<FileIdentity> file = identityOf(part.path);
        return part.opened && file && file->isUnchangedFrom(*part.opened);
    });
}

std::optional<FileIdentity> CollectionSource::identity() const {
    if (!folderIdentity_) return std::nullopt;
    FileIdentity now = *folderIdentity_;
    if (!isUnchanged()) now.changedSeconds = 1;
    return now;
}

std::string CollectionSource::failureMessage() const {
    const std::lock_guard<std::mutex> lock(reading_);
    if (open_) return open_->failureMessage();
    return failure_;
}

bool CollectionSource::holdsFile(const FileIdentity& file) const {
    return std::any_of(parts_.begin(), parts_.end(), [&](const CollectionPart& part) {
        return part.opened && part.opened->isSameFileAs(file);
    });
}

}  // namespace quorvane
