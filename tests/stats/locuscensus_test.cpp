#include "stats/locuscensus.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "stats/distlist.h"
#include "support/haplotypes.h"

namespace {

using vs_test::HaplotypeList;

HaplotypeList microsat() {
  HaplotypeList h{{"10 20", 18}, {"11 ?", 1}, {"? 20", 1}};
  h.build_alleles(' ');
  return h;
}

TEST(HaplotypeLocusCensus, MissingShareAndPolymorphism) {
  HaplotypeList h = microsat();
  // One copy in 20 missing at each locus: 5 %, at the allowed level.
  const LocusCensus c = haplotype_locus_census(h.list(), '?', 20, 0.05);
  EXPECT_EQ(c.missingFraction, (std::vector<double>{0.05, 0.05}));
  EXPECT_EQ(c.usable, (std::vector<int>{1, 1}));
  EXPECT_EQ(c.polymorphic, (std::vector<int>{1, 0}));
  EXPECT_EQ(c.numUsable, 2);
  EXPECT_EQ(c.numPolymorphic, 1);
  // Below the share both loci go; the flag stays but is not counted.
  const LocusCensus strict = haplotype_locus_census(h.list(), '?', 20, 0.04);
  EXPECT_EQ(strict.usable, (std::vector<int>{0, 0}));
  EXPECT_EQ(strict.polymorphic, (std::vector<int>{1, 0}));
  EXPECT_EQ(strict.numPolymorphic, 0);
  EXPECT_EQ(haplotype_locus_census({}, '?', 0, 0).usable.size(), 0u);
}

TEST(GenotypeLocusCensus, MissingReferenceIsReplaced) {
  // Locus 0: the first allele is missing, B becomes the reference, C differs.
  // Locus 1: A everywhere but a missing copy.
  const std::vector<GenotypeNames> g{{{"?", "A"}, {"B", "A"}}, {{"B", "A"}, {"C", "?"}}};
  EXPECT_EQ(genotype_polymorphic_loci(g, 2, '?'), (std::vector<int>{1, 0}));
  // Alleles beginning with the missing character are missing too.
  const std::vector<GenotypeNames> h{{{"A"}, {"?x"}}};
  EXPECT_EQ(genotype_polymorphic_loci(h, 1, '?'), (std::vector<int>{0}));
}

TEST(ConventionalDistance, DifferentNonMissingAlleles) {
  HaplotypeList h{{"10 20", 1}, {"10 ?", 1}, {"11 20", 1}};
  h.build_alleles(' ');
  const std::vector<int> both{1, 1};
  EXPECT_EQ(allele_difference_distance(h.def(0), h.def(1), both, 2, '?'), 0.0);
  EXPECT_EQ(allele_difference_distance(h.def(0), h.def(2), both, 2, '?'), 1.0);
  EXPECT_EQ(allele_difference_distance(h.def(0), h.def(2), std::vector<int>{0, 1}, 2, '?'), 0.0);

  RectMat m(3, 3);
  for (int i = 0; i < 3; ++i) conventional_distance_row(h.list(), i, false, both, '?', m);
  EXPECT_EQ(m(1, 0), 0.0);
  EXPECT_EQ(m(2, 0), 1.0);
  EXPECT_EQ(m(2, 1), 1.0);
  for (int i = 0; i < 3; ++i) conventional_distance_row(h.list(), i, true, both, '?', m);
  EXPECT_EQ(m(1, 0), 1.0);
  EXPECT_EQ(m(0, 1), 0.0);  // the upper triangle is left alone
}

TEST(DistanceListing, LowerCellsBlankDiagonalUpperCells) {
  RectMat m(3, 3);
  m(1, 0) = 1;
  m(2, 0) = 2;
  m(2, 1) = 1.5;
  m(0, 1) = 0.5;
  m(0, 2) = 0.25;
  m(1, 2) = 0.1;
  std::ostringstream os;
  write_distance_listing(os, m, 3);
  EXPECT_EQ(os.str(),
            "          0.5000  0.2500\n"
            "  1.0000          0.1000\n"
            "  2.0000  1.5000        \n");
  // Cells wider than their field keep a blank before them; the others
  // keep their columns. Tamura and Nei with gamma between sequences that
  // share few sites reach such values.
  m(2, 1) = 1230005.664;
  m(1, 2) = 12345678.9;
  std::ostringstream wide;
  write_distance_listing(wide, m, 3);
  EXPECT_EQ(wide.str(),
            "          0.5000  0.2500\n"
            "  1.0000         12345678.9000\n"
            "  2.0000 1230005.6640        \n");
}

}  // namespace
