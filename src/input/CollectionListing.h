// CollectionListing: which files of a folder make one collection, and in which order.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane {

// The files of a folder read as one collection: those directly in it (links followed) whose
// names end in ".pgn", ".pgn" and a compressed extension (".gz", ".zst", ".bz2", ".xz",
// ".lz", ".lzma") or an archive's extension (".zip", ".7z", ".rar", ".tar" and its
// compressed forms, ".tgz" and the like), in any case, in byte order of their names; the
// other entries (hidden ones, folders, other names) are left out. Each file's kind is still
// told by its first bytes when it is read.
struct CollectionListing {
    std::vector<std::string> names;
    std::vector<std::string> leftOut;
};

// Whether a file of that name is part of a collection.
bool isCollectionName(std::string_view name);

// The name without the ending that made it part of a collection ("twic1600g" for
// "twic1600g.zip", "2024-01" for "2024-01.pgn.zst", "course" for "course.tar.gz"): where a
// file's clean copy gets its name.
std::string collectionStem(std::string_view name);

// Whether `name` leads to a folder (links followed).
bool isFolder(const std::string& name);

// The listing of `folder`, or nothing when it cannot be read.
std::optional<CollectionListing> listCollection(const std::string& folder);

// What both programs tell of a folder's listing on `err`: the entries left out, counted and
// the first named in one line, and a folder with no file to read; false for that one.
bool tellWhatIsRead(const std::string& folder, const CollectionListing& listing, std::ostream& err);

// How a file of a collection is named in messages: `folder`/`name`, the folder without the
// slashes it was given with at its end.
std::string collectionFileName(const std::string& folder, const std::string& name);

}  // namespace quorvane
