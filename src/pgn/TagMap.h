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
// for millions of games. Entries are kept in the order they were first inserted and found by
// a linear search (names of different lengths differ at once); `clear` keeps every entry's
// storage, so the next game's tags are copied in without allocating. Iteration sorts the
// entries by name first.
class TagMap {
  public:
    using value_type = std::pair<std::string, std::string>;
    using const_iterator = std::vector<value_type>::const_iterator;
    using iterator = const_iterator;

    TagMap() = default;
    // Later pairs with an earlier pair's name replace its value.
    TagMap(std::initializer_list<value_type> pairs);

    void clear() { size_ = 0; }
    // Inserts the name, or replaces the value it has.
    void insert_or_assign(std::string_view name, std::string_view value);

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
    void sortByName() const;

    // [0, size_) in use, the rest kept for reuse. Sorting reorders, never changes, the content.
    mutable std::vector<value_type> entries_;
    std::size_t size_ = 0;
    mutable bool sorted_ = true;
};

}  // namespace quorvane
