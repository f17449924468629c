// Records of one size handed out from large slabs and recycled through a
// free list. The allele database makes and drops a locus record and a few
// allele records for every site of the data: through the general allocator
// each costs more than the work done with it, and a header besides. The
// program is single-threaded; the slabs live until the process ends.
#pragma once

#include <cstddef>
#include <new>

// Under AddressSanitizer every record comes from the general allocator, so
// that a record used after it was dropped is still caught.
#if defined(__SANITIZE_ADDRESS__)
#define VS_POOL_PASSTHROUGH 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VS_POOL_PASSTHROUGH 1
#endif
#endif
#ifndef VS_POOL_PASSTHROUGH
#define VS_POOL_PASSTHROUGH 0
#endif

template <std::size_t Size>
class BlockPool {
public:
  static void* take() {
    if constexpr (VS_POOL_PASSTHROUGH) return ::operator new(kBlock);
    Free*& head = free_list();
    if (!head) return carve();
    Free* p = head;
    head = p->next;
    return p;
  }

  static void give(void* p) noexcept {
    if (!p) return;
    if constexpr (VS_POOL_PASSTHROUGH) {
      ::operator delete(p);
      return;
    }
    Free*& head = free_list();
    Free* f = static_cast<Free*>(p);
    f->next = head;
    head = f;
  }

private:
  struct Free {
    Free* next;
  };
  static constexpr std::size_t kAlign = alignof(std::max_align_t);
  static constexpr std::size_t kBlock = ((Size < sizeof(Free) ? sizeof(Free) : Size) + kAlign - 1) / kAlign * kAlign;
  // Slabs grow geometrically, so that a small project takes little and a
  // large one few slabs.
  static constexpr std::size_t kFirstBlocks = 32;
  static constexpr std::size_t kMaxBlocks = 4096;

  static Free*& free_list() {
    static Free* head = nullptr;
    return head;
  }

  // The next unused block of the current slab, a new slab when it is used
  // up: a slab is handed out in address order as needed, never threaded
  // through the free list whole.
  static void* carve() {
    static char* next = nullptr;
    static char* end = nullptr;
    static std::size_t blocks = kFirstBlocks;
    if (next == end) {
      // Never released: records may be dropped during static destruction.
      next = static_cast<char*>(::operator new(blocks * kBlock));
      end = next + blocks * kBlock;
      if (blocks < kMaxBlocks) blocks *= 2;
    }
    void* p = next;
    next += kBlock;
    return p;
  }
};

// Class-level allocation from the pool of the class's size: derive a class
// T from PooledRecord<T>. Objects of another size (a derived class) go to
// the general allocator.
template <class T>
struct PooledRecord {
  static void* operator new(std::size_t n) {
    return n == sizeof(T) ? BlockPool<sizeof(T)>::take() : ::operator new(n);
  }
  static void operator delete(void* p, std::size_t n) noexcept {
    if (n == sizeof(T))
      BlockPool<sizeof(T)>::give(p);
    else
      ::operator delete(p);
  }
};

// An allocator taking arrays of up to 64 bytes from pools of 16, 32 and 64
// bytes and larger ones from the general allocator: for the many short
// arrays of the allele database (a locus's alleles, an allele's per-sample
// frequencies).
template <class T>
struct SmallBlockAllocator {
  using value_type = T;
  SmallBlockAllocator() = default;
  template <class U>
  SmallBlockAllocator(const SmallBlockAllocator<U>&) noexcept {}  // NOLINT: rebinding

  T* allocate(std::size_t n) {
    static_assert(alignof(T) <= alignof(std::max_align_t));
    const std::size_t bytes = n * sizeof(T);
    if (bytes <= 16) return static_cast<T*>(BlockPool<16>::take());
    if (bytes <= 32) return static_cast<T*>(BlockPool<32>::take());
    if (bytes <= 64) return static_cast<T*>(BlockPool<64>::take());
    return static_cast<T*>(::operator new(bytes));
  }
  void deallocate(T* p, std::size_t n) noexcept {
    const std::size_t bytes = n * sizeof(T);
    if (bytes <= 16)
      BlockPool<16>::give(p);
    else if (bytes <= 32)
      BlockPool<32>::give(p);
    else if (bytes <= 64)
      BlockPool<64>::give(p);
    else
      ::operator delete(p);
  }
  friend bool operator==(const SmallBlockAllocator&, const SmallBlockAllocator&) { return true; }
};
