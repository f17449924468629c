#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/random.h"
#include "phase/em_engine.h"
#include "phase_fixtures.h"

namespace {

using phasetest::hap;
using phasetest::new_record;

// Three loci of two alleles each: upper case and lower case letters.
struct ThreeLoci {
  TAlleleDB db;
  ThreeLoci() {
    const char* names[3][2] = {{"A", "a"}, {"B", "b"}, {"C", "c"}};
    for (int l = 0; l < 3; ++l)
      for (const char* n : names[l]) db.InsertAllPos(l, my_string(n), 1.0);
  }
  std::vector<TAllele*> list(const std::string& s) {
    std::vector<TAllele*> out;
    for (std::size_t l = 0; l < s.size(); ++l)
      out.push_back(db(static_cast<int>(l), my_string(std::string(1, s[l]).c_str())));
    return out;
  }
};

std::string text_of(const TPopHaplotype& h) {
  std::string s;
  for (int i = 0; i < h.num_loci(); ++i) s += h.allele(i)->name.str();
  return s;
}

// A triple heterozygote against an estimate on the first two loci that knows
// AB and ab, and Ab only at frequency 0: of the four phasings ABC/abc,
// AbC/aBc, ABc/abC and Abc/aBC only the first and third are made of known
// two-locus haplotypes.
TEST(ZipperEnumeration, KeepsOnlyPhasingsOfKnownHaplotypes) {
  ThreeLoci x;
  TPopHaploDB previous;
  previous.insert(hap(x.list("AB")), 0.6);
  previous.insert(hap(x.list("ab")), 0.4);
  previous.insert(hap(x.list("Ab")), 0.0);
  const std::vector<int> mask{1, 1, 0};
  TPhenotype* p = new_record(x.list("ABC"), x.list("abc"));
  TPhenDB db;
  db.items.Add(p);
  TPopHaploDB set;
  p->build_compatible_genotypes(previous, mask, set, &x.db, 0, 0.0);
  ASSERT_EQ(p->genotypes.count(), 2);
  EXPECT_EQ(p->numGenotypes, 2);
  EXPECT_EQ(text_of(*p->genotypes[0]->first), "ABC");
  EXPECT_EQ(text_of(*p->genotypes[0]->second), "abc");
  EXPECT_EQ(text_of(*p->genotypes[1]->first), "ABc");
  EXPECT_EQ(text_of(*p->genotypes[1]->second), "abC");
  // Second haplotype of each phasing first into the set.
  ASSERT_EQ(set.count(), 4);
  EXPECT_EQ(text_of(*set.items[0]), "abc");
  EXPECT_EQ(text_of(*set.items[1]), "ABC");

  // A threshold above AB's frequency leaves no phasing.
  TPhenotype* q = new_record(x.list("ABC"), x.list("abc"));
  db.items.Add(q);
  TPopHaploDB other;
  q->build_compatible_genotypes(previous, mask, other, &x.db, 0, 0.5);
  EXPECT_EQ(q->genotypes.count(), 0);
  EXPECT_EQ(other.count(), 0);
}

// With the previous estimate handed to the engine, the records are
// enumerated by the zipper: the triple heterozygote keeps ABC/abc and
// ABc/abC, the homozygote ABC/ABC its one genotype. The likelihood
// ln pABC^2 + ln(2 pABC pabc + 2 pABc pabC) is largest with the heterozygote
// phased ABC/abc: pABC = 3/4, pabc = 1/4, L = ln(9/16) + ln(3/8).
TEST(ZipperEnumeration, TheEngineExtendsAPreviousEstimate) {
  ThreeLoci x;
  TPopHaploDB previous;
  previous.insert(hap(x.list("AB")), 0.7);
  previous.insert(hap(x.list("ab")), 0.3);
  const std::vector<int> mask{1, 1, 0};
  TPhenDB db;
  db.items.Add(new_record(x.list("ABC"), x.list("abc")));
  db.items.Add(new_record(x.list("ABC"), x.list("ABC")));
  TPopHaploDB set;
  EmOptions o;
  o.numStarts = 3;
  o.epsilon = 1e-12;
  o.maxIterations = 5000;
  o.previous = &previous;
  o.previousMask = &mask;
  long seed = -12;
  ran3(&seed);
  const EmResult r = em_haplotype_frequencies(db, set, o, 0.0);
  EXPECT_EQ(db.items[0]->genotypes.count(), 2);
  ASSERT_EQ(set.count(), 4);
  EXPECT_NEAR(set.find(hap(x.list("ABC")))->freq, 0.75, 1e-5);
  EXPECT_NEAR(set.find(hap(x.list("abc")))->freq, 0.25, 1e-5);
  EXPECT_NEAR(r.lnLikelihood, std::log(9.0 / 16) + std::log(3.0 / 8), 1e-5);
}

}  // namespace

namespace {

// Homozygous individuals 5 of p = 0.6 and 3 of p = 0.4 among 10:
// 5 / (0.4 F + 0.6) + 3 / (0.6 F + 0.4) = 10 at F = 7/12 (6 + 4), reached
// from below, from above, and from a start whose first step is cut at the
// lower bound.
TEST(InbreedingRoot, SolvesTheHomozygoteEquation) {
  const std::vector<double> homCount{5, 3};
  const std::vector<double> freq{0.6, 0.4};
  for (double start : {0.0, 0.1, 0.9, 7.0 / 12})
    EXPECT_NEAR(inbreeding_root(homCount, freq, 10, start, 0.4), 7.0 / 12, 1e-5) << start;
  // A haplotype without homozygotes adds nothing.
  EXPECT_NEAR(inbreeding_root({5, 0, 3}, {0.6, 0.2, 0.4}, 10, 0.2, 0.2), 7.0 / 12, 1e-5);
}

}  // namespace
