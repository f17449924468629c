// Four doubles side by side, and whether the processor runs them in one
// instruction: the screens' sums and their basin scan take a four-wide
// path there, chosen once at run time, and a two-wide one elsewhere.
#pragma once

typedef double Quad __attribute__((vector_size(4 * sizeof(double))));

#if defined(__x86_64__) && defined(__GNUC__)
#define VELSUMSTAT_WIDE_LANES 1
inline bool wide_lanes() {
  static const bool wide = __builtin_cpu_supports("avx");
  return wide;
}
#endif
