// Subnormal numbers flushed to 0 while an object of this class lives: the
// tails of the expansion curves (far classes, long after an expansion,
// Poisson weights of small τ) fall below the smallest normal double,
// where every operation takes the processor's slow path, though they add
// nothing a sum of squares can show.
#pragma once

#if defined(__x86_64__) || defined(__SSE2__)
#include <xmmintrin.h>

class SubnormalFlush {
public:
  SubnormalFlush() : saved_(_mm_getcsr()) { _mm_setcsr(saved_ | kFlushToZero | kDenormalsAreZero); }
  ~SubnormalFlush() { _mm_setcsr(saved_); }
  SubnormalFlush(const SubnormalFlush&) = delete;
  SubnormalFlush& operator=(const SubnormalFlush&) = delete;

private:
  static constexpr unsigned kFlushToZero = 0x8000, kDenormalsAreZero = 0x0040;
  unsigned saved_;
};
#else
class SubnormalFlush {};
#endif
