// A hash map with open addressing in flat arrays: no heap node per entry,
// for the millions of haplotypes and phasings of an estimation on many loci.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

template <class Key, class Value, class Hash>
class FlatMap {
public:
  // Room for n entries without growing.
  void reserve(std::size_t n) {
    if (2 * n > slots_.size()) rehash(capacity_for(n));
  }

  // The value stored under key; value is stored first when the key is
  // absent. second: whether it was absent.
  std::pair<Value*, bool> emplace(const Key& key, const Value& value) {
    if (2 * (size_ + 1) > slots_.size()) rehash(capacity_for(size_ + 1));
    std::size_t i = slot_of(key);
    if (slots_[i].used) return {&slots_[i].value, false};
    slots_[i] = Slot{key, value, true};
    ++size_;
    return {&slots_[i].value, true};
  }

  // Null when the key is absent.
  const Value* find(const Key& key) const {
    if (slots_.empty()) return nullptr;
    const Slot& s = slots_[slot_of(key)];
    return s.used ? &s.value : nullptr;
  }

  std::size_t size() const { return size_; }

private:
  struct Slot {
    Key key{};
    Value value{};
    bool used = false;
  };

  static std::size_t capacity_for(std::size_t n) {
    std::size_t c = 16;
    while (c < 2 * n) c *= 2;
    return c;
  }

  // The slot holding key, or the free slot where it belongs.
  std::size_t slot_of(const Key& key) const {
    const std::size_t mask = slots_.size() - 1;
    // Mixed so that keys differing only in high bits (aligned addresses)
    // spread over the slots.
    std::uint64_t x = static_cast<std::uint64_t>(Hash()(key));
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    std::size_t i = static_cast<std::size_t>(x) & mask;
    while (slots_[i].used && !(slots_[i].key == key)) i = (i + 1) & mask;
    return i;
  }

  void rehash(std::size_t capacity) {
    std::vector<Slot> old(capacity);
    old.swap(slots_);
    for (const Slot& s : old)
      if (s.used) slots_[slot_of(s.key)] = s;
  }

  std::vector<Slot> slots_;
  std::size_t size_ = 0;
};
