// Test support: the definitions behind alloc_hook.h, including the
// replacement of the global operator new. Include this file in exactly one
// source of a test program.
#pragma once

#include "support/alloc_hook.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<bool> g_failNext{false};
std::atomic<long> g_allocations{0};
}  // namespace

namespace vs_test {
void fail_next_allocation() { g_failNext = true; }
long allocations() { return g_allocations.load(); }
}  // namespace vs_test

void* operator new(std::size_t n) {
  ++g_allocations;
  if (g_failNext.exchange(false)) throw std::bad_alloc();
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}

void* operator new[](std::size_t n) { return ::operator new(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

// The no-throw forms too, so that every form of new pairs with the free()
// above (temporary buffers of the standard algorithms use them).
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  ++g_allocations;
  if (g_failNext.exchange(false)) return nullptr;
  return std::malloc(n ? n : 1);
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return ::operator new(n, t); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
