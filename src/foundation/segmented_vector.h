// SPDX-License-Identifier: MIT
// A sequence that grows at the back in fixed chunks and drops elements from the front, for the
// large tables a registry dump fills: a registry's entries and a parsed dump's entries.
//
// A vector that doubles holds its old and new tables side by side while it copies, and
// std::deque allots 512-byte blocks, so that an element of 200 bytes takes a block of its own
// and leaves 312 unused. Chunks of a fixed count of elements waste neither: a table of n
// elements takes n elements and at most one chunk more. Elements never move once placed, and
// a chunk is handed back as soon as its last element has been dropped from the front.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

namespace tvx {

template <class T, size_t kChunk = 64>
class SegmentedVector {
  template <bool kConst>
  class Iterator;

 public:
  using value_type = T;
  using iterator = Iterator<false>;
  using const_iterator = Iterator<true>;

  SegmentedVector() = default;
  SegmentedVector(std::initializer_list<T> values) {
    for (const T& value : values) emplace_back(value);
  }
  SegmentedVector(SegmentedVector&& other) noexcept
      : chunks_(std::exchange(other.chunks_, {})),
        front_(std::exchange(other.front_, 0)),
        size_(std::exchange(other.size_, 0)) {}
  SegmentedVector& operator=(SegmentedVector&& other) noexcept {
    if (this != &other) {
      release();
      chunks_ = std::exchange(other.chunks_, {});
      front_ = std::exchange(other.front_, 0);
      size_ = std::exchange(other.size_, 0);
    }
    return *this;
  }
  SegmentedVector(const SegmentedVector&) = delete;
  SegmentedVector& operator=(const SegmentedVector&) = delete;
  ~SegmentedVector() { release(); }

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  T& operator[](size_t i) { return *slot(front_ + i); }
  const T& operator[](size_t i) const { return *slot(front_ + i); }
  T& at(size_t i) { return (*this)[checked(i)]; }
  const T& at(size_t i) const { return (*this)[checked(i)]; }
  T& front() { return (*this)[0]; }
  T& back() { return (*this)[size_ - 1]; }

  template <class... Args>
  T& emplace_back(Args&&... args) {
    const size_t place = front_ + size_;
    if (place / kChunk == chunks_.size()) {
      T* chunk = std::allocator<T>().allocate(kChunk);
      try {
        chunks_.push_back(chunk);
      } catch (...) {
        std::allocator<T>().deallocate(chunk, kChunk);
        throw;
      }
    }
    T* at = std::construct_at(slot(place), std::forward<Args>(args)...);
    ++size_;
    return *at;
  }
  void push_back(const T& value) { emplace_back(value); }
  void push_back(T&& value) { emplace_back(std::move(value)); }

  // Drops the first element; its chunk goes back once the chunk holds no element any more.
  void pop_front() {
    std::destroy_at(slot(front_));
    ++front_;
    --size_;
    if (front_ % kChunk == 0) freeChunk(front_ / kChunk - 1);
  }

  iterator begin() { return {this, 0}; }
  iterator end() { return {this, size_}; }
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size_}; }

 private:
  T* slot(size_t place) const { return chunks_[place / kChunk] + place % kChunk; }
  size_t checked(size_t i) const {
    if (i >= size_) throw std::out_of_range("SegmentedVector index out of range");
    return i;
  }
  void freeChunk(size_t chunk) {
    std::allocator<T>().deallocate(chunks_[chunk], kChunk);
    chunks_[chunk] = nullptr;
  }
  void release() {
    for (size_t place = front_; place < front_ + size_; ++place) std::destroy_at(slot(place));
    for (size_t chunk = 0; chunk < chunks_.size(); ++chunk)
      if (chunks_[chunk]) freeChunk(chunk);
    chunks_.clear();
    front_ = size_ = 0;
  }

  template <bool kConst>
  class Iterator {
    using Owner = std::conditional_t<kConst, const SegmentedVector, SegmentedVector>;

   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = std::conditional_t<kConst, const T*, T*>;
    using reference = std::conditional_t<kConst, const T&, T&>;

    Iterator() = default;
    Iterator(Owner* owner, size_t index) : owner_(owner), index_(index) {}
    reference operator*() const { return (*owner_)[index_]; }
    pointer operator->() const { return &(*owner_)[index_]; }
    Iterator& operator++() {
      ++index_;
      return *this;
    }
    Iterator operator++(int) {
      Iterator before = *this;
      ++index_;
      return before;
    }
    bool operator==(const Iterator& other) const { return index_ == other.index_; }

   private:
    Owner* owner_ = nullptr;
    size_t index_ = 0;
  };

  std::vector<T*> chunks_;  // a chunk already handed back is null
  size_t front_ = 0;        // where the first element sits, counted from the first chunk's start
  size_t size_ = 0;
};

}  // namespace tvx
