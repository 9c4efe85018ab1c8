// Stores and looks up a game's tag pairs.
#include "pgn/TagMap.h"

#include <algorithm>
#include <functional>
#include <stdexcept>

namespace quorvane {

TagMap::TagMap(std::initializer_list<value_type> pairs) {
    for (const auto& [name, value] : pairs)
        insert_or_assign(name, value);
}

TagMap::TagMap(const TagMap& other)
    : entries_(other.entries_.begin(),
               other.entries_.begin() + static_cast<std::ptrdiff_t>(other.size_)),
      size_(other.size_),
      sorted_(other.sorted_),
      slots_(other.slots_) {}

TagMap& TagMap::operator=(const TagMap& other) {
    if (this != &other) *this = TagMap(other);
    return *this;
}

// The index goes with the entries it numbered; a map grown large for one game is searched
// linearly again by the next, which is small.
void TagMap::clear() {
    size_ = 0;
    sorted_ = true;
    slots_.clear();
}

const std::string& TagMap::insert_or_assign(std::string_view name, std::string_view value) {
    const std::size_t found = find(name);
    if (found != kNoEntry) return entries_[found].second.assign(value);
    if (size_ == entries_.size()) entries_.emplace_back();
    entries_[size_].first.assign(name);
    entries_[size_].second.assign(value);
    sorted_ = sorted_ && (size_ == 0 || entries_[size_ - 1].first < entries_[size_].first);
    ++size_;
    if (!slots_.empty()) {
        if (2 * size_ > slots_.size()) {
            buildIndex(size_);
        } else {
            addToIndex(size_ - 1);
        }
    }
    return entries_[size_ - 1].second;
}

std::size_t TagMap::find(std::string_view name) const {
    if (size_ >= kIndexedFrom) return findIndexed(name);
    // Names of one length mostly differ in their first byte: that is looked at first.
    for (std::size_t i = 0; i < size_; ++i) {
        const std::string& entry = entries_[i].first;
        if (entry.size() == name.size() && (name.empty() || entry[0] == name[0]) && entry == name)
            return i;
    }
    return kNoEntry;
}

std::size_t TagMap::findIndexed(std::string_view name) const {
    if (slots_.empty()) buildIndex(size_);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t slot = std::hash<std::string_view>{}(name)&mask;; slot = (slot + 1) & mask) {
        const std::size_t entry = slots_[slot];
        if (entry == 0) return kNoEntry;
        if (entries_[entry - 1].first == name) return entry - 1;
    }
}

void TagMap::buildIndex(std::size_t entries) const {
    std::size_t slots = 2 * kIndexedFrom;
    while (slots < 2 * entries)
        slots *= 2;
    slots_.assign(slots, 0);
    for (std::size_t i = 0; i < size_; ++i)
        addToIndex(i);
}

void TagMap::addToIndex(std::size_t entry) const {
    const std::size_t mask = slots_.size() - 1;
    std::size_t slot = std::hash<std::string_view>{}(entries_[entry].first) & mask;
    while (slots_[slot] != 0)
        slot = (slot + 1) & mask;
    slots_[slot] = entry + 1;
}

const std::string* TagMap::valueOf(std::string_view name) const {
    const std::size_t found = find(name);
    return found == kNoEntry ? nullptr : &entries_[found].second;
}

const std::string& TagMap::at(std::string_view name) const {
    const std::string* value = valueOf(name);
    if (value == nullptr) throw std::out_of_range("no tag named " + std::string(name));
    return *value;
}

// std::string compares bytewise as unsigned char, the order the names are kept in. The
// entries move, so the index is built again when it is next needed.
void TagMap::sortByName() const {
    if (sorted_) return;
    std::sort(entries_.begin(), entries_.begin() + static_cast<std::ptrdiff_t>(size_),
              [](const value_type& a, const value_type& b) { return a.first < b.first; });
    sorted_ = true;
    slots_.clear();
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
