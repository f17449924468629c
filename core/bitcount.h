// Kernels that count bits with std::popcount, run with the processor's own
// population count where it has one: with_popcount<kernel>(arguments) calls
// a copy of the kernel compiled for the instruction when the processor
// reports it, a portable copy otherwise, so that one binary serves both. The
// kernel and everything it calls are inlined into each copy.
#pragma once

#if defined(__x86_64__) && !defined(__POPCNT__) && (defined(__GNUC__) || defined(__clang__))
#define VS_POPCOUNT_DISPATCH 1
#endif

namespace bitcount_detail {

#ifdef VS_POPCOUNT_DISPATCH
template <auto Kernel, class... Args>
[[gnu::noinline, gnu::flatten]] auto portable(Args... a) {
  return Kernel(a...);
}

template <auto Kernel, class... Args>
[[gnu::noinline, gnu::flatten, gnu::target("popcnt")]] auto instruction(Args... a) {
  return Kernel(a...);
}

inline bool has_instruction() {
  static const bool found = __builtin_cpu_supports("popcnt");
  return found;
}
#endif

}  // namespace bitcount_detail

template <auto Kernel, class... Args>
auto with_popcount(Args... a) {
#ifdef VS_POPCOUNT_DISPATCH
  return bitcount_detail::has_instruction() ? bitcount_detail::instruction<Kernel>(a...)
                                            : bitcount_detail::portable<Kernel>(a...);
#else
  return Kernel(a...);
#endif
}
