// Per-locus allele numbers and heterozygosities of a sample, and the census
// of its polymorphic loci.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "config/settings.h"
#include "input/hapdef.h"
#include "pop_support.h"
#include "population/popgen.h"
#include "support/log_fixture.h"

namespace {

using vs_test::add_entry;
using vs_test::add_genotype;
using vs_test::DataKind;
using vs_test::LogFixture;
using vs_test::ProjectData;

class LocusMembersTest : public LogFixture {
protected:
  void SetUp() override {
    LogFixture::SetUp();
    PopGenetics::globalAllelicDB.destroy();
  }
  void TearDown() override {
    PopGenetics::globalAllelicDB.destroy();
    LogFixture::TearDown();
  }
};

template <class T>
std::vector<T> values_of(const MY_TArrayAsVector<T>& a) {
  std::vector<T> v;
  for (long i = 0; i < a.count(); ++i) v.push_back(a[i]);
  return v;
}

// Four sites of three haplotypes carried by 2, 1 and 1 gene copies: an N
// (not counted) at site 2 and a gap (counted) at site 3; site 4 alike.
TEST_F(LocusMembersTest, HaplotypesOfDnaWithAmbiguityAndGaps) {
  DataKind kind(DNA, '\0');
  ProjectData data;
  PopGenetics p;
  p.sampleIndex = 1;
  p.sampleSize = 4;
  add_entry(p, data.def("h1", "ANCT"), 2);
  add_entry(p, data.def("h2", "GACT"), 1);
  add_entry(p, data.def("h3", "AA-T"), 1);
  data.db.create_pop_freq_vector(2);
  ASSERT_EQ(p.compare_haplotypes(), 1);
  EXPECT_EQ(p.polymorphicLoci, (std::vector<int>{1, 1, 1, 0}));
  EXPECT_EQ(p.numPolymorphicSites, 3);
  EXPECT_EQ(p.numUsableSites, 4);

  std::ostringstream out;
  settings s;
  p.OutputAllelelNumberAndHetPerLocusHapl(out, s, true, true, true);
  // He = (1 - sum n_i^2 / n^2) n / (n - 1): 3 and 1 of 4 copies give 0.5.
  EXPECT_EQ(values_of(p.locusGeneCopies), (std::vector<int>{4, 2, 4, 4}));
  EXPECT_EQ(values_of(p.locusNumAlleles), (std::vector<int>{2, 1, 2, 1}));
  EXPECT_EQ(values_of(p.locusExpHet), (std::vector<double>{0.5, 0.0, 0.5, 0.0}));
  EXPECT_EQ(p.locusObsHet.count(), 0);
  // Rows of the polymorphic loci only, then the means and s.d. over them:
  // copies 4, 2, 4; alleles 2, 1, 2; He 0.5, 0, 0.5.
  const std::string text = out.str();
  EXPECT_NE(text.find("     1         4         2   0.50000\n"
                      "     2         2         1   0.00000\n"
                      "     3         4         2   0.50000\n"
                      "-------------------------------------------------\n"
                      "  Mean     3.333     1.667   0.33333\n"
                      "  s.d.     1.155     0.577   0.28868\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("     4         4"), std::string::npos);
  // Stored over all four loci in the haplotype form.
  EXPECT_DOUBLE_EQ(p.meanGeneCopies, 3.5);
  EXPECT_NEAR(p.sdGeneCopies, 1.0, 1e-12);
  EXPECT_DOUBLE_EQ(p.meanNumAlleles, 1.5);
  EXPECT_NEAR(p.sdNumAlleles, std::sqrt(1.0 / 3), 1e-12);
  EXPECT_DOUBLE_EQ(p.meanExpHet, 0.25);
  EXPECT_NEAR(p.sdExpHet, std::sqrt(1.0 / 12), 1e-12);

  // The pooled database holds N without copies; the sample's frequencies
  // go to the project's alleles.
  TAlleleDB& pooled = PopGenetics::globalAllelicDB;
  ASSERT_EQ(pooled.num_loci(), 4);
  ASSERT_NE(pooled(1, my_string("N")), nullptr);
  EXPECT_EQ(pooled(1, my_string("N"))->count, 0.0);
  EXPECT_EQ(pooled(1, my_string("A"))->count, 2.0);
  EXPECT_EQ(pooled(0, my_string("A"))->count, 3.0);
  EXPECT_DOUBLE_EQ(data.db(0, my_string("A"))->popFreq[1], 0.75);
  EXPECT_DOUBLE_EQ(data.db(0, my_string("G"))->popFreq[1], 0.25);
  EXPECT_DOUBLE_EQ(data.db(1, my_string("A"))->popFreq[1], 1.0);
  EXPECT_EQ(data.db(1, my_string("N"))->popFreq[1], 0.0);
}

// Two microsatellite loci of genotypes 10/12 (x2, second locus 20/missing)
// and 14/14 (second locus 20/20).
TEST_F(LocusMembersTest, GenotypesOfMicrosatellitesWithSizes) {
  DataKind kind(MICROSAT, ';');
  ProjectData data;
  PopGenetics p;
  p.alleleDB = &data.db;
  add_genotype(p, "i1", 2, "10;20", "12;?");
  add_genotype(p, "i2", 1, "14;20", "14;20");
  p.build_allele_vectors(';');
  p.numLoci = 2;
  ASSERT_EQ(p.compare_phenotypes(), 1);
  EXPECT_EQ(p.polymorphicLoci, (std::vector<int>{1, 0}));

  std::ostringstream out;
  settings s;
  p.OutputAllelelNumberAndHetPerLocusDipl(p.phenotypes, out, s, true, true, true);
  // Locus 1: 6 copies of 10, 12, 14 (2 each), 2 of 3 individuals
  // heterozygous; locus 2: the missing allele adds no copy and no typed individual.
  EXPECT_EQ(values_of(p.locusGeneCopies), (std::vector<int>{6, 4}));
  EXPECT_EQ(values_of(p.locusNumAlleles), (std::vector<int>{3, 1}));
  ASSERT_EQ(p.locusObsHet.count(), 2);
  EXPECT_NEAR(p.locusObsHet[0], 2.0 / 3, 1e-15);
  EXPECT_EQ(p.locusObsHet[1], 0.0);
  EXPECT_NEAR(p.locusExpHet[0], 0.8, 1e-15);
  EXPECT_EQ(values_of(p.locusMinSize), (std::vector<int>{10, 20}));
  EXPECT_EQ(values_of(p.locusMaxSize), (std::vector<int>{14, 20}));
  EXPECT_EQ(values_of(p.locusSizeRange), (std::vector<int>{4, 0}));
  EXPECT_DOUBLE_EQ(p.locusMeanSize[0], 12.0);
  EXPECT_DOUBLE_EQ(p.locusGarzaWilliamson[0], 3.0 / 5);
  // One polymorphic locus among two: the Mean row repeats it, the s.d. row is 0.
  const std::string text = out.str();
  EXPECT_NE(text.find("     1         6         3   0.66667   0.80000         4     0.60000\n"), std::string::npos)
      << text;
  EXPECT_NE(text.find("  Mean     6.000     3.000   0.66667   0.80000     4.000     0.60000\n"
                      "  s.d.     0.000     0.000   0.00000   0.00000     0.000     0.00000\n"),
            std::string::npos)
      << text;
  EXPECT_DOUBLE_EQ(p.meanGeneCopies, 5.0);
  EXPECT_NEAR(p.sdGeneCopies, std::sqrt(2.0), 1e-12);
  EXPECT_DOUBLE_EQ(p.meanExpHet, 0.4);
  EXPECT_DOUBLE_EQ(p.meanSizeRange, 4.0);
  EXPECT_DOUBLE_EQ(p.meanGarzaWilliamson, 0.6);
  EXPECT_EQ(p.sdGarzaWilliamson, 0.0);

  // All flags clear: nothing printed, no sizes.
  std::ostringstream silent;
  PopGenetics::globalAllelicDB.destroy();
  p.OutputAllelelNumberAndHetPerLocusDipl(p.phenotypes, silent, s, false, false, false);
  EXPECT_EQ(silent.str(), "");
  EXPECT_EQ(p.locusSizeRange.count(), 0);
  EXPECT_EQ(p.locusMinSize.count(), 0);
  EXPECT_EQ(p.meanSizeRange, 0.0);
  EXPECT_EQ(p.locusGeneCopies.count(), 2);
}

TEST_F(LocusMembersTest, FrequencyDataAndEmptySamples) {
  {
    DataKind kind(FREQUENCY, '\0');
    PopGenetics p;
    p.locusNumAlleles.Add(9);
    std::ostringstream out;
    settings s;
    p.OutputAllelelNumberAndHetPerLocusHapl(out, s, true, true, true);
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(p.locusNumAlleles.count(), 1);
  }
  PopGenetics empty;
  EXPECT_EQ(empty.compare_haplotypes(), 0);
  EXPECT_TRUE(logged("PopGenetics::compare_haplotypes()", 108));
}

// Long sequences are counted a block of sites at a time, skipping the sites
// where every sequence agrees; definitions that hold their records one by
// one are read haplotype by haplotype. Both ways give the same rows, pooled
// alleles (in the order met) and frequencies: sites shared by all, a site of
// eight symbols, one of twenty (more than the blocks tally), a rare allele
// met first, gaps and N, a block where most sites differ, and a shorter
// sequence; sequences built one by one or all at once.
TEST_F(LocusMembersTest, SitesSharedByAllSequencesCountAsReadOneByOne) {
  DataKind kind(DNA, '\0');
  std::string base;
  for (int i = 0; i < 1200; ++i) base += "ACGTTGCA"[(i * 7 + i / 5) % 8];
  const char* const symbols = "ACGT-NRY";
  ProjectData data;
  std::vector<HaploDef*> defs;
  std::vector<int> copies;
  for (int h = 0; h < 20; ++h) {
    std::string t = base;
    t[5] = symbols[h % 8];
    t[7] = "ACGTNRYSWKMBDHVEFIJL"[h];
    if (h == 0) t[600] = t[600] == 'A' ? 'C' : 'A';
    if (h % 4 == 1) t[1100] = '-';
    if (h % 5 == 2) t[513] = 'N';
    if (h % 3 == 0)
      for (int k = 601; k < 1000; ++k) t[static_cast<std::size_t>(k)] = '-';
    if (h == 7) t.resize(700);
    const std::string id = "h" + std::to_string(h);
    defs.push_back(data.def(id.c_str(), t.c_str()));
    copies.push_back(1 + h % 3);
  }
  data.db.create_pop_freq_vector(2);

  struct Counted {
    std::vector<int> geneCopies, numAlleles;
    std::vector<double> expHet;
    std::string table;
    std::vector<std::vector<std::pair<std::string, double>>> pooled;
    std::vector<double> freqs;
  };
  auto count = [&](bool byRecords) {
    PopGenetics::globalAllelicDB.destroy();
    PopGenetics p;
    p.sampleIndex = 1;
    std::vector<std::unique_ptr<HaploDef>> copiesOfDefs;
    // The last made first: the alleles are met in another order than the
    // database numbers them.
    for (std::size_t h = defs.size(); h-- > 0;) {
      HaploDef* d = defs[h];
      if (byRecords) {
        copiesOfDefs.push_back(std::make_unique<HaploDef>());
        HaploDef& c = *copiesOfDefs.back();
        c.content = d->content;
        for (int l = 0; l < d->num_loci(); ++l) c.haplovect.Add(d->haplovect[l]);
        d = &c;
      }
      add_entry(p, d, copies[h]);
      p.sampleSize += copies[h];
    }
    std::ostringstream out;
    settings s;
    p.OutputAllelelNumberAndHetPerLocusHapl(out, s, true, true, true);
    Counted c{values_of(p.locusGeneCopies), values_of(p.locusNumAlleles), values_of(p.locusExpHet), out.str(), {}, {}};
    const TAlleleDB& pooled = PopGenetics::globalAllelicDB;
    for (int l = 0; l < pooled.num_loci(); ++l) {
      c.pooled.emplace_back();
      for (int k = 0; k < pooled.loci[l]->num_alleles(); ++k)
        c.pooled.back().emplace_back(pooled(l, k)->name.str(), pooled(l, k)->count);
    }
    for (int l = 0; l < data.db.num_loci(); ++l)
      for (int k = 0; k < data.db.loci[l]->num_alleles(); ++k) c.freqs.push_back(data.db(l, k)->popFreq[1]);
    return c;
  };
  const Counted blocks = count(false);
  const Counted single = count(true);
  // Built again all at once, the sequences share the sites they agree on.
  build_haplovects(defs, &data.db, 0, 0.0);
  ASSERT_NE(defs[0]->haplovect.shared_positions(), nullptr);
  const Counted shared = count(false);
  for (const Counted* c : {&blocks, &shared}) {
    EXPECT_EQ(c->geneCopies, single.geneCopies);
    EXPECT_EQ(c->numAlleles, single.numAlleles);
    EXPECT_EQ(c->expHet, single.expHet);
    EXPECT_EQ(c->table, single.table);
    EXPECT_EQ(c->pooled, single.pooled);
    EXPECT_EQ(c->freqs, single.freqs);
  }
  // Spot checks: 39 gene copies, 37 from site 700 on (h7, of 2 copies,
  // ends there); site 5 has A C G T and a gap (N, R and Y are not counted),
  // site 7 every one of its twenty letters once, in the pool as met; the rare
  // allele of site 600 (of the first sequence) comes last.
  ASSERT_EQ(blocks.geneCopies.size(), 1200u);
  EXPECT_EQ(blocks.geneCopies[0], 39);
  EXPECT_EQ(blocks.geneCopies[1000], 37);
  EXPECT_EQ(blocks.numAlleles[5], 5);
  EXPECT_EQ(blocks.numAlleles[6], 1);
  ASSERT_EQ(blocks.pooled[7].size(), 20u);
  EXPECT_EQ(blocks.pooled[7][0].first, "L");
  EXPECT_EQ(blocks.pooled[7][19].first, "A");
  ASSERT_EQ(blocks.pooled[600].size(), 2u);
  EXPECT_EQ(blocks.pooled[600][0].second, 38.0);
  EXPECT_EQ(blocks.pooled[600][1].second, 1.0);
}

}  // namespace
