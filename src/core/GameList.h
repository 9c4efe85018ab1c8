// GameList: a growable array of game records that never holds two copies of itself.
#pragma once

#include <cstddef>
#include <cstring>
#include <new>
#include <span>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include "core/GrowableBlock.h"

namespace quorvane {

// A growable array of trivially copyable records, for the one record per game that the pool
// keeps of files with a hundred million games. Unlike std::vector it grows in place: the
// block is remapped, not copied, so a group never holds two copies of itself while it grows,
// and the pages of capacity not yet used cost no memory.
template <typename T>
class GameList {
    static_assert(std::is_trivially_copyable_v<T>);

  public:
    using value_type = T;
    using iterator = T*;
    using const_iterator = const T*;

    GameList() = default;
    GameList(std::initializer_list<T> items) {
        for (const T& item : items)
            push_back(item);
    }
    GameList(const GameList& other) { *this = other; }
    GameList& operator=(const GameList& other) {
        if (this == &other) return *this;
        clear();
        reserveFor(other.size_);
        if (other.size_ > 0) std::memcpy(data(), other.data(), other.size_ * sizeof(T));
        size_ = other.size_;
        return *this;
    }
    GameList(GameList&& other) noexcept
        : block_(std::move(other.block_)), size_(std::exchange(other.size_, 0)) {}
    GameList& operator=(GameList&& other) noexcept {
        block_ = std::move(other.block_);
        size_ = std::exchange(other.size_, 0);
        return *this;
    }

    void push_back(const T& item) {
        if ((size_ + 1) * sizeof(T) > block_.capacity()) reserveFor(size_ + 1);
        data()[size_++] = item;
    }
    void clear() { size_ = 0; }
    // Gives the memory of records [first, last) back once they have been copied elsewhere;
    // they read as zeros afterwards (see GrowableBlock::releasePages).
    void releaseRecords(std::size_t first, std::size_t last) {
        block_.releasePages(first * sizeof(T), last * sizeof(T));
    }

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    T* data() { return static_cast<T*>(block_.data()); }
    const T* data() const { return static_cast<const T*>(block_.data()); }
    T* begin() { return data(); }
    T* end() { return data() + size_; }
    const T* begin() const { return data(); }
    const T* end() const { return data() + size_; }
    T& operator[](std::size_t i) { return data()[i]; }
    const T& operator[](std::size_t i) const { return data()[i]; }
    const T& at(std::size_t i) const {
        if (i >= size_) throw std::out_of_range("GameList index");
        return data()[i];
    }

    friend bool operator==(const GameList& a, const GameList& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }

  private:
    void reserveFor(std::size_t count) {
        if (count * sizeof(T) <= block_.capacity()) return;
        block_.grow(count * sizeof(T));
    }

    GrowableBlock block_;
    std::size_t size_ = 0;
};

}  // namespace quorvane
