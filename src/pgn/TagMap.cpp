// Stores and looks up a game's tag pairs.
#include "pgn/TagMap.h"

#include <algorithm>
#include <stdexcept>

namespace quorvane {

TagMap::TagMap(std::initializer_list<value_type> pairs) {
    for (const auto& [name, value] : pairs)
        insert_or_assign(name, value);
}

void TagMap::insert_or_assign(std::string_view name, std::string_view value) {
    for (std::size_t i = 0; i < size_; ++i) {
        if (entries_[i].first == name) {
            entries_[i].second.assign(value);
            return;
        }
    }
    // Entries left over from before a clear are overwritten in place; the vector grows only when
    // none is left.
    if (size_ == entries_.size()) entries_.emplace_back();
    entries_[size_].first.assign(name);
    entries_[size_].second.assign(value);
    // Comparing with the last entry is enough while the flag holds: White after Event keeps it
    // true, Black after White makes it false until the next sort.
    sorted_ = sorted_ && (size_ == 0 || entries_[size_ - 1].first < entries_[size_].first);
    ++size_;
}

// The pointer leads into entries_: a later insert or a sorting begin() can invalidate it or put
// another pair's value there.
const std::string* TagMap::valueOf(std::string_view name) const {
    for (std::size_t i = 0; i < size_; ++i) {
        if (entries_[i].first == name) return &entries_[i].second;
    }
    return nullptr;
}

const std::string& TagMap::at(std::string_view name) const {
    const std::string* value = valueOf(name);
    if (value == nullptr) throw std::out_of_range("no tag named " + std::string(name));
    return *value;
}

// std::string compares bytewise as unsigned char, the order the names are kept in.
void TagMap::sortByName() const {
    if (sorted_) return;
    // Stops at size_, since the entries beyond it are leftovers and not tags of this map.
    std::sort(entries_.begin(), entries_.begin() + static_cast<std::ptrdiff_t>(size_),
              [](const value_type& a, const value_type& b) { return a.first < b.first; });
    sorted_ = true;
}

TagMap::const_iterator TagMap::begin() const {
    sortByName();
    return entries_.begin();
}

// Both begin() calls sort, so the order of insertion does not matter.
bool operator==(const TagMap& a, const TagMap& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

}  // namespace quorvane
