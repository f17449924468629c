/*
 * Checks how phenotype databases are drawn at random from haplotype frequencies, derived from
 * other databases, and expanded, merged or shuffled, and how one chromosome's text is read. The
 * random tests replay the generator: they list the deviates that a seed gives, restart it at the
 * same seed, run the code and work out each expected allele from the list. This works only while
 * the code takes its deviates in the same number and order, so an extra draw breaks these tests.
 * Alleles come from a DerivedAlleles object and are compared by pointer, not by name.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "core/numerics_support.h"
#include "core/random.h"
#include "input/alldb.h"
#include "phase/pheno.h"
#include "phase_fixtures.h"

namespace {

// Locus 0: R (recessive), a, b, c; locus 1: R, d, e; loci 2..4: x.
struct DerivedAlleles {
  // The order of insertion gives the index, so at(0, 0) is R and at(0, 3) is c. Tests declare this
  // object first, so it is destroyed after the databases that point to its alleles.
  TAlleleDB db;
  DerivedAlleles() {
    for (const char* n : {"R", "a", "b", "c"}) db.InsertAllPos(0, my_string(n), 1.0);
    for (const char* n : {"R", "d", "e"}) db.InsertAllPos(1, my_string(n), 1.0);
    for (int l = 2; l < 5; ++l) db.InsertAllPos(l, my_string("x"), 1.0);
  }
  TAllele* at(int l, int i) { return db(l, i); }
};

using phasetest::hap;
using Record = std::vector<TAllele*>;

// Each result is handed to a database's items; the tests never delete one themselves.
TPhenotype* derived_record(const Record& first, const Record& second, double count = 1.0, const char* name = "ind") {
  return phasetest::new_record(first, second, count, name);
}

// Restarts the stream at `seed` and returns its first n deviates (the
// restarting call gives the first).
std::vector<double> deviates(long seed, int n) {
  // ran3 takes the seed by pointer, so it works on a copy. The generator is shared, so the list
  // must be made before the code under test restarts it.
  long s = seed;
  std::vector<double> u;
  for (int i = 0; i < n; ++i) u.push_back(ran3(&s));
  return u;
}

TEST(RandomSample, DrawsTwoHaplotypesPerIndividualInStreamOrder) {
  DerivedAlleles x;
  TPopHaploDB set;
  TPopHaplotype* h0 = set.insert(hap({x.at(0, 1)}), 0.2);
  TPopHaplotype* h1 = set.insert(hap({x.at(0, 2)}), 0.5);
  TPopHaplotype* h2 = set.insert(hap({x.at(0, 3)}), 0.3);
  // 21 deviates are one for the restarting call plus two for each of 10 individuals. Individual k
  // uses u[2k + 1] and u[2k + 2], so the last one uses u[19] and u[20].
  const std::vector<double> u = deviates(-4242, 21);
  // The bounds are running sums of the frequencies: 0.2, then 0.2 + 0.5 = 0.7. A deviate of 0.45
  // picks h1.
  auto pick = [&](double v) { return v < 0.2 ? h0 : v < 0.7 ? h1 : h2; };
  long s = -4242;
  // Restarts the generator and uses up u[0]. Without it the constructor would carry on from where
  // deviates stopped.
  ran3(&s);
  TPhenDB db(10, set);
  ASSERT_EQ(db.count(), 10);
  for (int k = 0; k < 10; ++k) {
    const TPhenotype& p = *db.items[k];
    EXPECT_EQ(p.name, my_string(std::to_string(k).c_str()));
    EXPECT_EQ(p.count, 1.0);
    EXPECT_EQ(p.alleles[0]->allele(0), pick(u[2 * k + 1])->allele(0));
    EXPECT_EQ(p.alleles[1]->allele(0), pick(u[2 * k + 2])->allele(0));
  }
}

TEST(RandomSample, StopsAfterTheHundredAndFirstFailure) {
  DerivedAlleles x;
  TPopHaploDB set;
  set.insert(hap({x.at(0, 1)}), 0.5);  // half the deviates find no haplotype
  numtest::RecordedReports reports;
  TPhenDB db(200, set);
  // No seed is set here, so the number of individuals is not fixed. The checks hold only to what
  // does not depend on the deviates: the list falls short and there are exactly 101 reports.
  EXPECT_LT(db.count(), 200);
  EXPECT_EQ(reports.entries.size(), 101u);
  for (const auto& e : reports.entries) EXPECT_EQ(e.msgNo, 116);
  EXPECT_EQ(reports.entries[0].where, "TPhenDB::create_random_list()");
}

TEST(Resample, DrawOrderAndRecessiveMasking) {
  DerivedAlleles x;
  TAllele* R0 = x.at(0, 0);
  TAllele* R1 = x.at(1, 0);
  TPopHaploDB locus1;
  locus1.insert(hap({R0}), 0.5);
  locus1.insert(hap({x.at(0, 3)}), 0.5);  // c
  TPopHaploDB locus2;
  locus2.insert(hap({R1}), 0.4);
  locus2.insert(hap({x.at(1, 1)}), 0.6);  // d
  const int n = 30;
  // Four deviates per individual, with none spent beforehand: the negative seed goes straight to
  // resample, so u[0] is already its first draw.
  const std::vector<double> u = deviates(-77, 4 * n);
  long seed = -77;
  TPhenDB db;
  db.resample(n, locus1, locus2, seed, &x.db);
  ASSERT_EQ(db.count(), n);
  bool sawMasked = false;
  bool sawBothRecessive = false;
  for (int k = 0; k < n; ++k) {
    // Draw order a1 (locus 1), b1 (locus 2), a2 (locus 1), b2 (locus 2).
    TAllele* a1 = u[4 * k] <= 0.5 ? R0 : x.at(0, 3);
    TAllele* b1 = u[4 * k + 1] <= 0.4 ? R1 : x.at(1, 1);
    TAllele* a2 = u[4 * k + 2] <= 0.5 ? R0 : x.at(0, 3);
    TAllele* b2 = u[4 * k + 3] <= 0.4 ? R1 : x.at(1, 1);
    // These flags make sure that the 30 individuals really include the masked and the doubly
    // recessive case; otherwise the checks below could pass without testing either.
    sawMasked = sawMasked || (a1 == R0) != (a2 == R0);
    sawBothRecessive = sawBothRecessive || (a1 == R0 && a2 == R0);
    // A visible allele over R shows as its homozygote; R over R stays.
    TAllele* locus1Shown = a1 == R0 ? a2 : a1;
    // Taking the other allele when the first is R covers all four pairs, but only because each
    // locus has a single visible allele. With two, a pair of different visible alleles would have
    // to stay heterozygous.
    TAllele* locus2Shown = b1 == R1 ? b2 : b1;
    const TPhenotype& p = *db.items[k];
    // Names count chromosomes, not individuals: for k = 3 the record and its first haplotype are
    // "6" and the second is "7".
    EXPECT_EQ(p.name, my_string(std::to_string(2 * k).c_str()));
    EXPECT_EQ(p.alleles[0]->name, my_string(std::to_string(2 * k).c_str()));
    EXPECT_EQ(p.alleles[1]->name, my_string(std::to_string(2 * k + 1).c_str()));
    // Stays at 2 although masking leaves both loci homozygous, so it does not describe the alleles
    // shown.
    EXPECT_EQ(p.numHeterozygousLoci, 2);
    EXPECT_DOUBLE_EQ(p.relativeFreq, 1.0 / n);
    EXPECT_EQ(p.alleles[0]->allele(0), locus1Shown);
    EXPECT_EQ(p.alleles[1]->allele(0), locus1Shown);
    EXPECT_EQ(p.alleles[0]->allele(1), locus2Shown);
    EXPECT_EQ(p.alleles[1]->allele(1), locus2Shown);
  }
  EXPECT_TRUE(sawMasked);
  EXPECT_TRUE(sawBothRecessive);

  // Frequencies not summing to 1: a log line and no record.
  locus2.items[1]->freq = 0.5;
  numtest::RecordedReports reports;
  // Locus 2 now sums to 0.4 + 0.5 = 0.9. The 30 records of the earlier run must go even though the
  // call is refused.
  db.resample(n, locus1, locus2, seed, &x.db);
  EXPECT_EQ(db.count(), 0);
  EXPECT_EQ(reports.log.str(), "     TPhenDB::resample:  summ of freqs is not 1\n");
  // The one-set form only empties the database.
  db.items.Add(new TPhenotype());
  db.resample(n, locus1, seed, &x.db);
  EXPECT_EQ(db.count(), 0);
}

TEST(Resample, DeviatesBeyondTheTableTakeTheLastAllele) {
  DerivedAlleles x;
  TPopHaploDB locus1;
  locus1.insert(hap({x.at(0, 1)}), 0.3);
  locus1.insert(hap({x.at(0, 2)}), 0.0);
  // Every deviate above 0.3 lies beyond the table: the last haplotype of
  // non-zero frequency (a) takes it, never an absent allele.
  const double cum[] = {0.0, 0.3, 0.3};
  long seed = -5;
  for (int k = 0; k < 20; ++k) {
    TPhenotype p;
    // The table holds running sums, so 0.3 to 0.3 is the empty share of the second haplotype. A
    // deviate of 0.8 passes both bounds and must fall back to the first, not to the last in the
    // set. The same set serves both loci, which is why both expect the same allele.
    p.build_resam_pheno(20, k, cum, 2, cum, 2, locus1, locus1, seed, &x.db, nullptr, nullptr);
    for (int c = 0; c < 2; ++c)
      for (int l = 0; l < 2; ++l) EXPECT_EQ(p.alleles[c]->allele(l), x.at(0, 1));
  }
}

TEST(DerivedDatabases, RestrictedAndMaskedCopies) {
  DerivedAlleles x;
  TPhenDB source;
  TPhenotype* p = derived_record({x.at(0, 1), x.at(1, 1), x.at(2, 0), x.at(3, 0), x.at(4, 0)},
                         {x.at(0, 2), x.at(1, 2), x.at(2, 0), x.at(3, 0), x.at(4, 0)}, 2.0, "five");
  p->numHeterozygousLoci = 2;
  // Gives the source a genotype, so that the zero counts below show that the copies do not take it
  // over.
  p->genotypes.Add(new TGenotype());
  source.items.Add(p);
  source.lastLnLikelihood = -3.5;

  TPhenDB pair;
  // The list starts with the number of loci, followed by their indices: two loci, 0 and 3. Locus 3
  // of the source thus becomes locus 1 of the copy.
  pair.create_temp_PhenDB({2, 0, 3}, source);
  ASSERT_EQ(pair.count(), 1);
  const TPhenotype& q = *pair.items[0];
  EXPECT_EQ(q.num_loci(), 2);
  EXPECT_EQ(q.alleles[0]->allele(0), x.at(0, 1));
  EXPECT_EQ(q.alleles[1]->allele(1), x.at(3, 0));
  EXPECT_EQ(q.genotypes.count(), 0);
  EXPECT_EQ(q.numHeterozygousLoci, 2);  // over all of the source's loci
  EXPECT_EQ(q.name, my_string("five"));
  EXPECT_EQ(q.count, 2.0);
  EXPECT_EQ(pair.lastLnLikelihood, -3.5);

  // A mask keeps the source's order, read at each allele's locus.
  TPhenDB masked;
  // Here the list has one flag per source locus, so loci 1, 3 and 4 are kept and become 0, 1 and
  // 2.
  masked.build_sub_PhenDB({0, 1, 0, 1, 1}, source);
  const TPhenotype& m = *masked.items[0];
  ASSERT_EQ(m.num_loci(), 3);
  EXPECT_EQ(m.alleles[1]->allele(0), x.at(1, 2));
  EXPECT_EQ(m.alleles[1]->allele(1), x.at(3, 0));
  // Neither copied nor counted again: the source has 2, and the kept locus 1 is heterozygous (d
  // and e), yet the masked record holds 0.
  EXPECT_EQ(m.numHeterozygousLoci, 0);
  EXPECT_EQ(x.at(1, 2)->sourcePosition, 1);
  EXPECT_EQ(m.genotypes.count(), 0);
}

TEST(DerivedDatabases, ExpansionKeepsTheIndividuals) {
  DerivedAlleles x;
  TPhenDB db;
  // 2.99995 must count as 3 copies, not be cut to 2, which makes 3 + 1 + 3 = 7 records.
  for (double c : {3.0, 1.0, 2.99995}) db.items.Add(derived_record({x.at(0, 1)}, {x.at(0, 2)}, c, "r"));
  db.items[0]->name = "first";
  db.items[2]->name = "third";
  db.convert_freq_to_real();
  // Saved before the expansion, which divides each frequency among the copies.
  const double f1 = db.items[0]->relativeFreq;
  const double f2 = db.items[1]->relativeFreq;
  const double f3 = db.items[2]->relativeFreq;
  db.explode_base();
  // The original records keep their places at the front, and the extra copies follow in source
  // order: two of "first", then two of "third".
  const std::vector<std::string> order = {"first", "r", "third", "first", "first", "third", "third"};
  ASSERT_EQ(db.count(), 7);
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(db.items[i]->name.str(), order[static_cast<std::size_t>(i)]);
    EXPECT_EQ(db.items[i]->count, 1.0);
  }
  EXPECT_DOUBLE_EQ(db.items[3]->relativeFreq, f1 / 3);
  EXPECT_DOUBLE_EQ(db.items[1]->relativeFreq, f2);
  EXPECT_DOUBLE_EQ(db.items[6]->relativeFreq, f3 / 3);

  numtest::RecordedReports reports;
  TPhenDB half;
  half.items.Add(derived_record({x.at(0, 1)}, {x.at(0, 2)}, 0.5));
  half.explode_base();
  // A count below one copy is reported, but the individual is kept and its count raised to 1.
  EXPECT_EQ(half.count(), 1);
  EXPECT_EQ(half.items[0]->count, 1.0);
  EXPECT_TRUE(reports.only(ERROR, "TPhenDB::explode_base()", 120));
}

TEST(DerivedDatabases, MergingSumsEqualRecords) {
  DerivedAlleles x;
  TAllele* a = x.at(0, 1);
  TAllele* b = x.at(0, 2);
  TPhenDB db;
  db.items.Add(derived_record({a}, {b}, 2));
  db.items.Add(derived_record({b}, {a}, 3));
  db.items.Add(derived_record({a}, {a}, 1));
  db.items.Add(derived_record({b}, {a}, 4));
  db.convert_freq_to_real();
  // The order of the two chromosomes does not matter, so a/b and b/a are equal: 2 + 3 + 4 = 9 of
  // 10 individuals, or 0.9. The first record absorbs the others and keeps its own allele order.
  db.check_pheno_redundancy();
  ASSERT_EQ(db.count(), 2);
  EXPECT_EQ(db.items[0]->count, 9.0);
  EXPECT_DOUBLE_EQ(db.items[0]->relativeFreq, 0.9);
  EXPECT_EQ(db.items[0]->alleles[0]->allele(0), a);
  EXPECT_EQ(db.items[1]->count, 1.0);
  // The mark used for merging must be back at 0 on the surviving record.
  EXPECT_EQ(db.items[0]->redundant, 0);
}

TEST(DerivedDatabases, PermutationKeepsTheAlleles) {
  DerivedAlleles x;
  TPhenDB db;
  db.items.Add(derived_record({x.at(0, 1), x.at(1, 1)}, {x.at(0, 2), x.at(1, 2)}));
  db.items.Add(derived_record({x.at(0, 3), x.at(1, 1)}, {x.at(0, 1), x.at(1, 1)}));
  db.items.Add(derived_record({x.at(0, 0), x.at(1, 2)}, {x.at(0, 3), x.at(1, 0)}));
  auto first_locus = [&db]() {
    std::vector<TAllele*> v;
    for (long i = 0; i < db.items.count(); ++i)
      for (int c = 0; c < 2; ++c) v.push_back(db.items[i]->alleles[static_cast<std::size_t>(c)]->allele(0));
    return v;
  };
  auto second_locus = [&db]() {
    std::vector<TAllele*> v;
    for (long i = 0; i < db.items.count(); ++i)
      for (int c = 0; c < 2; ++c) v.push_back(db.items[i]->alleles[static_cast<std::size_t>(c)]->allele(1));
    return v;
  };
  std::vector<TAllele*> before = first_locus();
  const std::vector<TAllele*> second = second_locus();
  long seed = -99;
  bool moved = false;
  for (int rep = 0; rep < 5; ++rep) {
    // Only locus 0 is shuffled, across all six chromosomes, so alleles may move between
    // individuals. Locus 1 must stay exactly as it was.
    db.permute_alleles({2, 0, 1}, seed);
    std::vector<TAllele*> after = first_locus();
    // A shuffle can by chance give back the same arrangement, so a change is required only once in
    // five rounds.
    moved = moved || after != before;
    std::vector<TAllele*> s1 = before;
    std::vector<TAllele*> s2 = after;
    // Sorting both lists compares the alleles without their order but with their repeats: a and c
    // each occur twice among the six.
    std::sort(s1.begin(), s1.end());
    std::sort(s2.begin(), s2.end());
    EXPECT_EQ(s1, s2);
    EXPECT_EQ(second_locus(), second);
    before = after;
  }
  EXPECT_TRUE(moved);

  numtest::RecordedReports reports;
  const std::vector<TAllele*> kept = first_locus();
  db.permute_alleles({0}, seed);
  // A refused list must leave the arrangement alone as well as raise the report.
  EXPECT_EQ(first_locus(), kept);
  EXPECT_TRUE(reports.only(ERROR, "TPhenDB::permute_alleles()", 118));
}

TEST(Phenotype, ReadingOneChromosome) {
  struct Case {
    TDataType type;
    const char* text;
    bool ok;
    int msgNo;  // -1: none
    const char* where;
  };
  // The return value and the report are separate: blank DNA text reports 63 yet returns true,
  // while empty STANDARD text reports 112 and returns false. FREQUENCY accepts empty text without
  // a report.
  const Case cases[] = {
      {DNA, "ACGT rest", true, -1, ""},
      {DNA, "   ", true, 63, "TPhenotype::read_data()"},
      {RFLP, "  01-1 x", true, -1, ""},
      {RFLP, " xx }01", false, 112, "TPhenotype::read_data("},
      {STANDARD, "ab 0101", true, -1, ""},
      {STANDARD, "", false, 112, "TPhenotype::read_data()"},
      {FREQUENCY, "", true, -1, ""},
      {MICROSAT, "123 456", false, 113, "TPhenotype::read_data"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Created anew for each row, so reports of an earlier row cannot count in this one.
    numtest::RecordedReports reports;
    TPhenotype p(my_string("keep"), 2.0);
    std::istringstream in(c.text);
    EXPECT_EQ(p.read_data(in, c.type, ';'), c.ok);
    if (c.msgNo < 0)
      EXPECT_TRUE(reports.entries.empty());
    else
      EXPECT_TRUE(reports.only(ERROR, c.where, c.msgNo));
    EXPECT_EQ(p.name, my_string("keep"));
    // Reading creates no haplotype and leaves the name alone, whether it succeeds or fails.
    EXPECT_EQ(p.alleles[0], nullptr);
  }
}

}  // namespace
