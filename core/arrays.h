// Growable array templates: values (MY_TArrayAsVector), owning pointers
// (MY_TIArrayAsVector) and owning pointers kept in order on insertion
// (MY_TISArrayAsVector). Each grows by a fixed step given at construction.
// Element order for sorting is T's operator< read as "orders before".
#pragma once

#include <climits>
#include <cstddef>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/block_pool.h"
#include "core/report.h"

class HaploDef;

// One entry of a sample's haplotype list: a shared definition (owned by the
// project's haplotype list) and its number of gene copies in the sample.
struct PHaploDef {
  HaploDef* def = nullptr;
  int count = 0;
};

// Classic in-place heap sort of the one-based array a[1..n] (a[0] untouched).
template <class T, class Less>
void heapsort_one_based(long n, T* a, Less less) {
  if (n < 2) return;
  long l = n / 2 + 1;
  long ir = n;
  for (;;) {
    T rra;
    if (l > 1) {
      rra = std::move(a[--l]);
    } else {
      rra = std::move(a[ir]);
      a[ir] = std::move(a[1]);
      if (--ir == 1) {
        a[1] = std::move(rra);
        return;
      }
    }
    long i = l;
    long j = l + l;
    while (j <= ir) {
      if (j < ir && less(a[j], a[j + 1])) ++j;
      if (less(rra, a[j])) {
        a[i] = std::move(a[j]);
        i = j;
        j <<= 1;
      } else {
        break;
      }
    }
    a[i] = std::move(rra);
  }
}

// A slot of bool in its own byte, so that bool arrays hand out real references.
struct BoolSlot {
  bool v = false;
};

template <class T>
class MY_TArrayAsVector {
  using Slot = std::conditional_t<std::is_same_v<T, bool>, BoolSlot, T>;

public:
  MY_TArrayAsVector(const long& upper, const long& delta)
      : data_(slots(upper + 1)), initialCapacity_(upper + 1), delta_(delta) {}
  MY_TArrayAsVector() : MY_TArrayAsVector(10, 10) {}
  MY_TArrayAsVector(const MY_TArrayAsVector& a) = default;

  // Copies capacity, count, step and elements; the initial capacity stays.
  MY_TArrayAsVector& operator=(const MY_TArrayAsVector& a) {
    if (this == &a) return *this;
    data_ = a.data_;
    count_ = a.count_;
    delta_ = a.delta_;
    return *this;
  }

  // Unchecked, as callers index within the capacity.
  T& operator[](long i) { return at(i); }
  const T& operator[](long i) const { return at(i); }

  long Add(const T& v) {
    if (count_ >= capacity()) grow();
    at(count_) = v;
    return ++count_;
  }
  long Add(T&& v) {
    if (count_ >= capacity()) grow();
    at(count_) = std::move(v);
    return ++count_;
  }

  // New capacity n keeping the first min(capacity, n) elements; 0 when the
  // storage cannot be had (the array is then unchanged).
  long Resize(const long& n) {
    long target = n < 0 ? 0 : n;
    try {
      data_.resize(static_cast<std::size_t>(target));
    } catch (const std::bad_alloc&) {
      return 0;
    } catch (const std::length_error&) {
      return 0;
    }
    if (count_ > target) count_ = target;  // never count elements that are gone
    return target;
  }

  // Discards the contents and provides n fresh slots.
  void Reallocate(const int& n) {
    try {
      std::vector<Slot> fresh(slots(n));
      data_.swap(fresh);
    } catch (const std::bad_alloc&) {
      report_out_of_memory("MY_TArrayAsVector::Reallocate()");
    } catch (const std::length_error&) {
      report_out_of_memory("MY_TArrayAsVector::Reallocate()");
    }
    count_ = 0;
  }

  static void heapsort(int n, T* a) {
    heapsort_one_based(n, a, [](const T& x, const T& y) { return x < y; });
  }

  // Ascending sort of the first count() elements: the smallest to slot 0,
  // then a heap sort of the rest viewed as a one-based array.
  void quickSortArray()
    requires(!std::is_same_v<T, bool>)
  {
    if (count_ < 1) return;
    long smallest = 0;
    for (long i = 1; i < count_; ++i)
      if (at(i) < at(smallest)) smallest = i;
    std::swap(at(0), at(smallest));
    heapsort(static_cast<int>(count_ - 1), data_.data());
  }

  long count() const { return count_; }
  long capacity() const { return static_cast<long>(data_.size()); }
  long initialCapacity() const { return initialCapacity_; }
  long delta() const { return delta_; }
  T* data()
    requires(!std::is_same_v<T, bool>)
  {
    return data_.data();
  }
  const T* data() const
    requires(!std::is_same_v<T, bool>)
  {
    return data_.data();
  }

private:
  static std::size_t slots(long n) { return static_cast<std::size_t>(n < 0 ? 0 : n); }

  T& at(long i) {
    if constexpr (std::is_same_v<T, bool>)
      return data_[static_cast<std::size_t>(i)].v;
    else
      return data_[static_cast<std::size_t>(i)];
  }
  const T& at(long i) const {
    if constexpr (std::is_same_v<T, bool>)
      return data_[static_cast<std::size_t>(i)].v;
    else
      return data_[static_cast<std::size_t>(i)];
  }

  void grow() {
    long step = delta_ > 0 ? delta_ : 1;
    if (Resize(count_ + step) == 0) report_out_of_memory("MY_TArrayAsVector::Add()");
  }

  std::vector<Slot> data_;
  long initialCapacity_ = 0;
  long count_ = 0;
  long delta_ = 10;
};

template <class T>
class MY_TIArrayAsVector {
public:
  MY_TIArrayAsVector(const long& upper, const long& delta)
      : data_(static_cast<std::size_t>(upper + 1 < 0 ? 0 : upper + 1), nullptr),
        initialCapacity_(upper + 1),
        delta_(delta) {}
  // The same with storage for `room` elements set aside at once: growing
  // up to it allocates nothing, and capacity() is as above.
  MY_TIArrayAsVector(const long& upper, const long& delta, long room) : initialCapacity_(upper + 1), delta_(delta) {
    const long slots = upper + 1 < 0 ? 0 : upper + 1;
    data_.reserve(static_cast<std::size_t>(room > slots ? room : slots));
    data_.resize(static_cast<std::size_t>(slots), nullptr);
  }
  MY_TIArrayAsVector() : MY_TIArrayAsVector(10, 10) {}
  MY_TIArrayAsVector(const MY_TIArrayAsVector&) = delete;
  MY_TIArrayAsVector& operator=(const MY_TIArrayAsVector&) = delete;
  ~MY_TIArrayAsVector() { delete_elements(); }

  // Below count(): the element; up to the capacity: extends count(); beyond:
  // a spare slot that is null on every such access.
  T*& operator[](long i) {
    if (i >= 0 && i < count_) return data_[static_cast<std::size_t>(i)];
    if (i >= 0 && i < capacity()) {
      count_ = i + 1;
      return data_[static_cast<std::size_t>(i)];
    }
    spare_ = nullptr;
    return spare_;
  }
  T* operator[](long i) const {
    return (i >= 0 && i < count_) ? data_[static_cast<std::size_t>(i)] : nullptr;
  }

  // Appends p; returns the new count, or 0 when the storage cannot grow.
  long Add(T* p) {
    if (count_ >= capacity()) {
      long step = delta_ > 0 ? delta_ : 1;
      try {
        data_.resize(static_cast<std::size_t>(count_ + step), nullptr);
      } catch (const std::bad_alloc&) {
        return 0;
      }
    }
    data_[static_cast<std::size_t>(count_)] = p;
    return ++count_;
  }

  void Flush() {
    delete_elements();
    count_ = 0;
  }

  // Drops the pointers (deleting nothing) and provides n + 1 slots.
  void Reallocate(const int& n) {
    try {
      std::vector<T*, SmallBlockAllocator<T*>> fresh(static_cast<std::size_t>(n + 1 < 0 ? 0 : n + 1), nullptr);
      data_.swap(fresh);
    } catch (const std::bad_alloc&) {
      report_out_of_memory("MY_TIArrayAsVector::Reallocate()");
    }
    count_ = 0;
  }

  static void heapsort(int n, T** a) {
    heapsort_one_based(n, a, [](T* x, T* y) { return *x < *y; });
  }

  // Takes out every element for which `drop` holds (called once per
  // element, in order), deleting it when the array owns its elements; the
  // others keep their order. Returns the number taken out.
  template <class Drop>
  long remove_if(Drop drop) {
    long kept = 0;
    for (long i = 0; i < count_; ++i) {
      T* p = data_[static_cast<std::size_t>(i)];
      if (drop(p)) {
        if (ownsElements) delete p;
      } else {
        data_[static_cast<std::size_t>(kept++)] = p;
      }
    }
    for (long i = kept; i < count_; ++i) data_[static_cast<std::size_t>(i)] = nullptr;
    const long removed = count_ - kept;
    count_ = kept;
    return removed;
  }

  // Index of the first element equal to *p, INT_MAX when there is none.
  long Find(const T* p) const {
    for (long i = 0; i < count_; ++i) {
      const T* e = data_[static_cast<std::size_t>(i)];
      if (e && p && *e == *p) return i;
    }
    return INT_MAX;
  }

  long count() const { return count_; }
  long capacity() const { return static_cast<long>(data_.size()); }
  long initialCapacity() const { return initialCapacity_; }
  long delta() const { return delta_; }
  T** data() { return data_.data(); }
  // Exchanges the elements (and their ownership) of the two arrays.
  void swap(MY_TIArrayAsVector& o) noexcept {
    data_.swap(o.data_);
    std::swap(count_, o.count_);
    std::swap(initialCapacity_, o.initialCapacity_);
    std::swap(delta_, o.delta_);
    std::swap(spare_, o.spare_);
    std::swap(ownsElements, o.ownsElements);
  }

  // When set, Flush and destruction delete the elements.
  bool ownsElements = true;

protected:
  void delete_elements() {
    if (!ownsElements) return;
    for (long i = 0; i < count_; ++i) {
      delete data_[static_cast<std::size_t>(i)];
      data_[static_cast<std::size_t>(i)] = nullptr;
    }
  }

  std::vector<T*, SmallBlockAllocator<T*>> data_;
  long count_ = 0;
  long initialCapacity_ = 0;
  long delta_ = 10;
  T* spare_ = nullptr;
};

template <class T>
class MY_TISArrayAsVector : public MY_TIArrayAsVector<T> {
  using Base = MY_TIArrayAsVector<T>;

public:
  using Base::Base;

  // Appends p and moves it forward while it orders before its predecessor;
  // equal elements keep their order of insertion. Returns its index.
  long Add(T* p) {
    if (Base::Add(p) == 0) return -1;
    long k = this->count_ - 1;
    while (k > 0 && *p < *this->data_[static_cast<std::size_t>(k - 1)]) {
      std::swap(this->data_[static_cast<std::size_t>(k)], this->data_[static_cast<std::size_t>(k - 1)]);
      --k;
    }
    return k;
  }

  void Flush() {
    Base::Flush();
    std::vector<T*, SmallBlockAllocator<T*>> fresh(static_cast<std::size_t>(this->initialCapacity_ < 0 ? 0 : this->initialCapacity_), nullptr);
    this->data_.swap(fresh);
  }
};
