// Lists the files of a folder that make one collection.
#include "input/collection/CollectionListing.h"

#include <dirent.h>

#include <algorithm>
#include <array>
#include <memory>

#include "core/NameEnding.h"
#include "core/ShownText.h"
#include "input/formats/zip/ZipArchive.h"
#include "os/FileIdentity.h"

namespace quorvane {

namespace {

// ".pgn" and the archives' own endings; ".pgn" and ".tar" may also be followed by a
// compressor's.
constexpr std::array<std::string_view, 10> kPlainEndings = {
    ".pgn", ".zip", ".7z", ".rar", ".tar", ".tgz", ".tbz", ".tbz2", ".txz", ".tzst"};
constexpr std::array<std::string_view, 2> kCompressedStems = {".pgn", ".tar"};
constexpr std::array<std::string_view, 6> kCompressedEndings = {".gz", ".zst", ".bz2",
                                                                ".xz", ".lz",  ".lzma"};

bool endsWithAnyOf(std::string_view name, auto const& endings) {
    return std::any_of(endings.begin(), endings.end(),
                       [&](std::string_view ending) { return endsWithInAnyCase(name, ending); });
}

// A regular file, links followed: what can be read as a file of the collection.
bool isRegularFileIn(const std::string& folder, const char* name) {
    const std::optional<FileIdentity> file = identityOf(folder + '/' + name);
    return file && file->isRegularFile;
}

}  // namespace

bool isCollectionName(std::string_view name) {
    if (name.empty() || name.front() == '.') return false;
    if (endsWithAnyOf(name, kPlainEndings)) return true;
    for (std::string_view compressed : kCompressedEndings) {
        if (!endsWithInAnyCase(name, compressed)) continue;
        if (endsWithAnyOf(name.substr(0, name.size() - compressed.size()), kCompressedStems))
            return true;
    }
    return false;
}

std::string collectionStem(std::string_view name) {
    for (std::string_view compressed : kCompressedEndings) {
        if (!endsWithInAnyCase(name, compressed)) continue;
        const std::string_view stem = name.substr(0, name.size() - compressed.size());
        for (std::string_view kind : kCompressedStems)
            if (endsWithInAnyCase(stem, kind))
                return std::string(stem.substr(0, stem.size() - kind.size()));
    }
    for (std::string_view ending : kPlainEndings)
        if (endsWithInAnyCase(name, ending))
            return std::string(name.substr(0, name.size() - ending.size()));
    return std::string(name);
}

bool isFolder(const std::string& name) {
    const std::optional<FileIdentity> file = identityOf(name);
    return file && file->isFolder;
}

std::optional<CollectionListing> listCollection(const std::string& folder) {
    const std::unique_ptr<DIR, int (*)(DIR*)> entries(::opendir(folder.c_str()), ::closedir);
    if (!entries) return std::nullopt;
    CollectionListing listing;
    while (const dirent* entry = ::readdir(entries.get())) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        if (isCollectionName(name) && isRegularFileIn(folder, entry->d_name))
            listing.names.emplace_back(name);
        else
            listing.leftOut.emplace_back(name);
    }
    // std::string compares as unsigned bytes, the order of LC_ALL=C.
    std::sort(listing.names.begin(), listing.names.end());
    std::sort(listing.leftOut.begin(), listing.leftOut.end());
    return listing;
}

bool tellWhatIsRead(const std::string& folder, const CollectionListing& listing,
                    std::ostream& err) {
    if (!listing.leftOut.empty()) {
        std::vector<ZipEntry> files;
        for (const std::string& name : listing.leftOut)
            files.push_back(ZipEntry{name});
        err << "Folder " << shown(folder) << ": left out " << listing.leftOut.size()
            << " of its entries, which are not .pgn files or archives: "
            << shown(describeEntries(files)) << '\n'
            << std::flush;
    }
    if (listing.names.empty()) {
        err << "Folder " << shown(folder) << " holds no .pgn file or archive to read\n"
            << std::flush;
        return false;
    }
    return true;
}

std::string collectionFileName(const std::string& folder, const std::string& name) {
    std::string shown = folder;
    while (shown.size() > 1 && shown.back() == '/')
        shown.pop_back();
    if (shown != "/") shown += '/';
    return shown + name;
}

}  // namespace quorvane
