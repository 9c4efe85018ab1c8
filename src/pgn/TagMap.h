// TagMap: the tag pairs of one game.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvane {

// The tag pairs of one game: tag name to tag value, both raw bytes, one value per name,
// ordered by bytewise comparison of the names (so names are case-sensitive).
//
// Not a node-based map: a game has about a dozen tags, and the reader fills one map per game
// for millions of games. Entries are kept in the order they were first inserted; `clear`
// keeps every entry's storage, so the next game's tags are copied in without allocating.
// A small map is searched linearly (names of different lengths differ at once); from
// kIndexedFrom entries on, an open-addressing index of entry numbers finds a name in constant
// time, so that a hostile game with a million distinct names costs time linear in its size.
// Iteration sorts the entries by name first.
class TagMap {
  public:
    using value_type = std::pair<std::string, std::string>;
    using const_iterator = std::vector<value_type>::const_iterator;
    using iterator = const_iterator;

    // Maps smaller than this are searched entry by entry.
    static constexpr std::size_t kIndexedFrom = 32;

    TagMap() = default;
    // A copy holds the entries in use only, not the storage kept for reuse: after a game of a
    // million tags, copying the tags of each later game stays as cheap as the game.
    TagMap(const TagMap& other);
    TagMap& operator=(const TagMap& other);
    TagMap(TagMap&&) noexcept = default;
    TagMap& operator=(TagMap&&) noexcept = default;
    // Later pairs with an earlier pair's name replace its value.
    TagMap(std::initializer_list<value_type> pairs);

    void clear();
    // Inserts the name, or replaces the value it has; the value as stored.
    const std::string& insert_or_assign(std::string_view name, std::string_view value);

    // The value of `name`, or nullptr.
    const std::string* valueOf(std::string_view name) const;
    bool contains(std::string_view name) const { return valueOf(name) != nullptr; }
    // Throws std::out_of_range when the name is missing.
    const std::string& at(std::string_view name) const;

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    // In name order.
    const_iterator begin() const;
    const_iterator end() const { return entries_.begin() + static_cast<std::ptrdiff_t>(size_); }

    friend bool operator==(const TagMap& a, const TagMap& b);

  private:
    static constexpr std::size_t kNoEntry = ~std::size_t{0};

    // The number of the entry named `name`, or kNoEntry.
    std::size_t find(std::string_view name) const;
    std::size_t findIndexed(std::string_view name) const;
    // Builds the index over the entries in use, with room for at least `entries` of them.
    void buildIndex(std::size_t entries) const;
    void addToIndex(std::size_t entry) const;
    void sortByName() const;

    // [0, size_) in use, the rest kept for reuse. Sorting reorders, never changes, the content.
    mutable std::vector<value_type> entries_;
    std::size_t size_ = 0;
    mutable bool sorted_ = true;
    // Entry numbers plus one, 0 for a free slot; a power of two at least twice size_ long, or
    // empty while the map is small or since a sort reordered the entries.
    mutable std::vector<std::size_t> slots_;
};

}  // namespace quorvane
