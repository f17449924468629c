#include "stats/locuscodes.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// Rows of one character an allele, '-' missing; five loci (two words).
std::optional<LocusCodes> table_of(const std::vector<std::string>& rows) {
  return LocusCodes::of<char>(rows.size(), rows.front().size(), [&](std::size_t r, std::size_t l) -> std::optional<char> {
    const char c = rows[r][l];
    if (c == '-') return std::nullopt;
    return c;
  });
}

TEST(LocusCodes, LociWhereBothHoldDifferentAlleles) {
  const std::optional<LocusCodes> t = table_of({"AB-DE", "ACC-E", "BBCDF", "-----"});
  ASSERT_TRUE(t);
  // By hand: 0-1 differ at locus 2 only (3 and 4 miss in one of them);
  // 0-2 at loci 1 and 5; 1-2 at loci 1, 2 and 5; a row of nothing but
  // missing alleles differs from none.
  const int want[4][4] = {{0, 1, 2, 0}, {1, 0, 3, 0}, {2, 3, 0, 0}, {0, 0, 0, 0}};
  for (std::size_t i = 0; i < 4; ++i)
    for (std::size_t j = 0; j < 4; ++j) EXPECT_EQ(t->differences(i, j), want[i][j]) << i << " - " << j;
}

TEST(LocusCodes, NoneBeyond65535AllelesAtALocus) {
  auto distinct = [](std::size_t n) {
    return LocusCodes::of<std::size_t>(n, 1, [](std::size_t r, std::size_t) -> std::optional<std::size_t> { return r; });
  };
  ASSERT_TRUE(distinct(65535));
  EXPECT_EQ(distinct(65535)->differences(0, 65534), 1);
  EXPECT_FALSE(distinct(65536));
}

}  // namespace
