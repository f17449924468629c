// A hash map with open addressing in flat arrays: no heap node per entry,
// for the millions of haplotypes and phasings of an estimation on many loci.
#pragma once

#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

template <class Key, class Value, class Hash>
class FlatMap {
public:
  // Room for n entries without growing.
  void reserve(std::size_t n) {
    if (n > limit()) rehash(capacity_for(n));
  }

  // The value stored under key; value is stored first when the key is
  // absent. second: whether it was absent.
  std::pair<Value*, bool> emplace(const Key& key, const Value& value) {
    if (size_ + 1 > limit()) rehash(capacity_for(size_ + 1));
    const std::size_t i = slot_of(key);
    if (used_[i] == mark_) return {&values_[i], false};
    keys_[i] = key;
    values_[i] = value;
    used_[i] = mark_;
    ++size_;
    return {&values_[i], true};
  }

  // Null when the key is absent.
  const Value* find(const Key& key) const {
    if (used_.empty()) return nullptr;
    const std::size_t i = slot_of(key);
    return used_[i] == mark_ ? &values_[i] : nullptr;
  }

  std::size_t size() const { return size_; }

  // Empties the map and keeps its room, at a cost independent of the room:
  // a slot is used when its mark is the current one, and clearing moves to
  // the next mark (the marks are reset only when they wrap).
  void clear() {
    size_ = 0;
    if (++mark_ == 0) {
      std::fill(used_.begin(), used_.end(), 0);
      mark_ = 1;
    }
  }

private:
  // At most three quarters of the slots are used.
  std::size_t limit() const { return used_.size() / 4 * 3; }
  static std::size_t capacity_for(std::size_t n) {
    std::size_t c = 16;
    while (c / 4 * 3 < n) c *= 2;
    return c;
  }

  // The slot holding key, or the free slot where it belongs.
  std::size_t slot_of(const Key& key) const {
    const std::size_t mask = used_.size() - 1;
    // Mixed so that keys differing only in high bits (aligned addresses)
    // spread over the slots.
    std::uint64_t x = static_cast<std::uint64_t>(Hash()(key));
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    std::size_t i = static_cast<std::size_t>(x) & mask;
    while (used_[i] == mark_ && !(keys_[i] == key)) i = (i + 1) & mask;
    return i;
  }

  void rehash(std::size_t capacity) {
    std::vector<Key> keys(capacity);
    std::vector<Value> values(capacity);
    std::vector<unsigned char> used(capacity, 0);
    keys.swap(keys_);
    values.swap(values_);
    used.swap(used_);
    const unsigned char old = mark_;
    mark_ = 1;
    for (std::size_t i = 0; i < used.size(); ++i)
      if (used[i] == old) {
        const std::size_t j = slot_of(keys[i]);
        keys_[j] = keys[i];
        values_[j] = values[i];
        used_[j] = mark_;
      }
  }

  std::vector<Key> keys_;
  std::vector<Value> values_;
  std::vector<unsigned char> used_;
  unsigned char mark_ = 1;
  std::size_t size_ = 0;
};
