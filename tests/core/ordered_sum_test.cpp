// A repeated addend: the same bits as the additions one by one.
#include "core/ordered_sum.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

double loop_sum(double s, double c, long r) {
  for (long j = 0; j < r; ++j) s += c;
  return s;
}

std::uint64_t bits(double x) { return std::bit_cast<std::uint64_t>(x); }

TEST(AddRepeatedly, ExactRunsAndCrossings) {
  EXPECT_EQ(add_repeatedly(0.0, 1.0, 0), 0.0);
  EXPECT_EQ(add_repeatedly(0.0, 1.0, 300), 300.0);
  EXPECT_EQ(add_repeatedly(2.5, 0.25, 6), 4.0);
  // 2^53 + 1 rounds back to 2^53 (a tie, to even): the sum stops there.
  EXPECT_EQ(add_repeatedly(0x1p53, 1.0, 1000), 0x1p53);
  // Just below 2^53 the integers are exact up to it.
  EXPECT_EQ(add_repeatedly(0x1p53 - 4, 1.0, 1000), 0x1p53);
  // Ties at each step of a grid of 2^-52 above 1: 1 + 2^-53 stays 1.
  EXPECT_EQ(add_repeatedly(1.0, 0x1p-53, 1000), 1.0);
  // From an odd multiple of the grid a tie goes up once, to even, then stays.
  EXPECT_EQ(add_repeatedly(1.0 + 0x1p-52, 0x1p-53, 1000), 1.0 + 0x1p-51);
}

// Fractions k/len (the shares of a window) and others with every kind of
// last bit, from starting sums with and without fraction bits, over runs
// that cross several powers of two: equal to the loop to the bit.
TEST(AddRepeatedly, SameBitsAsTheLoop) {
  std::uint64_t state = 0x9E3779B97F4A7C15ULL;
  auto next = [&state]() {
    state ^= state << 13, state ^= state >> 7, state ^= state << 17;
    return state;
  };
  std::vector<double> addends;
  for (int len = 1; len <= 40; ++len)
    for (int k = 1; k <= len; ++k) addends.push_back(static_cast<double>(k) / len);
  addends.insert(addends.end(), {1.0 + 0x1p-52, 3.0 + 0x1p-51, 0x1p-30, 1e-17, 7.0, 1024.5, 0.1, 1e-300});
  int compared = 0;
  for (double c : addends)
    for (int t = 0; t < 12; ++t) {
      double s = 0;
      switch (t % 4) {
        case 0: s = 0; break;
        case 1: s = static_cast<double>(next() % 400); break;
        case 2: s = static_cast<double>(next() % 400) + static_cast<double>(next() % 97) / 97; break;
        default: s = std::bit_cast<double>((next() >> 12) | (std::uint64_t{1023 + next() % 8} << 52)); break;
      }
      const long r = static_cast<long>(next() % (t < 6 ? 40 : 3000));
      ASSERT_EQ(bits(add_repeatedly(s, c, r)), bits(loop_sum(s, c, r))) << s << " + " << r << " x " << c;
      ++compared;
    }
  EXPECT_GT(compared, 9000);
}

// Runs of the full share between other terms, as a count with missing data
// adds them: equal to the additions one by one.
TEST(RepeatedAddend, RunsBetweenOtherTermsAsTheLoop) {
  std::uint64_t state = 0x2545F4914F6CDD1DULL;
  auto next = [&state]() {
    state ^= state << 13, state ^= state >> 7, state ^= state << 17;
    return state;
  };
  for (int trial = 0; trial < 20000; ++trial) {
    const int len = 1 + static_cast<int>(next() % 24);
    const double c = trial % 3 == 0 ? 1.0 : static_cast<double>(1 + next() % len) / len;
    RepeatedAddend full(c);
    double fast = 0, slow = 0;
    for (int event = static_cast<int>(next() % 30); event >= 0; --event) {
      const long r = static_cast<long>(next() % (event % 5 == 0 ? 300 : 12));
      fast = full.add(fast, r);
      slow = loop_sum(slow, c, r);
      if (event == 0) break;
      const double other = static_cast<double>(next() % len) / len;
      fast += other;
      slow += other;
    }
    ASSERT_EQ(bits(fast), bits(slow)) << "trial " << trial << ": runs of " << c;
  }
}

}  // namespace
