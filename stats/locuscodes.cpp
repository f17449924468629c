#include "stats/locuscodes.h"

namespace {

constexpr std::uint64_t kLow15 = 0x7FFF7FFF7FFF7FFFull;
constexpr std::uint64_t kHigh = 0x8000800080008000ull;

// The high bit of each 16-bit lane of v that is not 0.
std::uint64_t lanes_set(std::uint64_t v) { return (((v & kLow15) + kLow15) | v) & kHigh; }

// The number of lanes flagged by lanes_set.
int lanes_counted(std::uint64_t flags) { return static_cast<int>(((flags >> 15) * 0x0001000100010001ull) >> 48); }

}  // namespace

int LocusCodes::differences(std::size_t i, std::size_t j) const {
  const std::uint64_t* a = codes_.data() + i * words_;
  const std::uint64_t* b = codes_.data() + j * words_;
  int differ = 0;
  for (std::size_t w = 0; w < words_; ++w) differ += lanes_counted(lanes_set(a[w]) & lanes_set(b[w]) & lanes_set(a[w] ^ b[w]));
  return differ;
}
