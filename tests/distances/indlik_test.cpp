#include "distances/indlik.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "config/settings.h"
#include "config/xml.h"
#include "core/numerics_support.h"
#include "core/random.h"
#include "input/alldb.h"
#include "phase/pheno.h"
#include "population/popbase.h"
#include "population/samples.h"

namespace {

TEST(Assignment, UnseenAlleleFrequency) {
  // 1 - 0.95^(1/(2n))
  EXPECT_NEAR(unseen_allele_freq(1), 0.0253206, 5e-8);
  EXPECT_NEAR(unseen_allele_freq(10), 0.0025614, 5e-8);
  EXPECT_NEAR(unseen_allele_freq(100), 0.0002564, 5e-8);
  EXPECT_EQ(unseen_allele_freq(0), 1.0);
}

TEST(Assignment, LogLikelihoodOfLoci) {
  // Homozygote p^2, heterozygote 2 p1 p2, an unseen allele replaced.
  EXPECT_NEAR(genotype_log_likelihood({{0.3, 0.3, false}}, 0.5), std::log(0.09), 1e-12);
  EXPECT_NEAR(genotype_log_likelihood({{0.3, 0.2, true}}, 0.5), std::log(0.12), 1e-12);
  EXPECT_NEAR(genotype_log_likelihood({{0.3, 0.0, true}, {0.4, 0.4, false}}, 0.01), std::log(2 * 0.3 * 0.01 * 0.16),
              1e-12);
  // 400 heterozygous loci of 0.01 and 0.01: (2e-4)^400 ~ 1e-1480 is below
  // the smallest double, its logarithm is 400 ln(2e-4) = -3406.8772766.
  std::vector<GenotypeFactor> many(400, GenotypeFactor{0.01, 0.01, true});
  EXPECT_NEAR(genotype_log_likelihood(many, 0.5), -3406.8772766, 1e-6);
}

// One-locus genotype records over one allele database.
struct AssignFixture {
  TAlleleDB db;
  Samples samples;
  settings s;
  std::ostringstream doc;

  AssignFixture() {
    s.result_stream = &doc;
    s.allele_db = &db;
    s.stop_requested = 0;
    s.EMCheckPhenRedundancy = 0;
    s.InitialConditionsEM = 5;
    s.MaximumNumOfIterationsEM = 1000;
    s.genotypic_data = 1;
    s.gametic_phase = 0;
    samples.profile.GenotypicData = 1;
    samples.profile.GameticPhase = 0;
    xmlOutput = false;
  }
  ~AssignFixture() { xmlOutput = true; }
  Population& sample(const char* name) {
    auto* p = new Population();
    p->name = name;
    p->alleleDB = &db;
    p->profile.MissingData = '?';
    samples.populations.Add(p);
    return *p;
  }
  TAllele* allele(int locus, const char* name) {
    if (!db(locus, my_string(name))) db.InsertAllPos(locus, my_string(name), 1.0);
    return db(locus, my_string(name));
  }
  // Record `name` of `count` individuals; each string gives the alleles of
  // one chromosome, one letter per locus.
  void record(Population& p, const char* name, const char* first, const char* second, double count) {
    auto* r = new TPhenotype(my_string(name), count);
    const char* chromosomes[2] = {first, second};
    for (int c = 0; c < 2; ++c) {
      TPopHaplotype h(' ');
      for (int l = 0; chromosomes[c][l]; ++l) {
        const char n[2] = {chromosomes[c][l], 0};
        h.alleles.Add(allele(l, n));
      }
      r->set_pseudo_hapl(h, c);
    }
    p.phenotypes.items.Add(r);
  }
};

TEST(Assignment, OneLocusFrequenciesAreAlleleShares) {
  AssignFixture f;
  Population& a = f.sample("a");
  f.record(a, "a1", "A", "A", 1.0);
  f.record(a, "a2", "A", "B", 1.0);
  Population& b = f.sample("b");
  f.record(b, "b1", "B", "B", 3.0);
  f.record(b, "b2", "C", "B", 1.0);
  initialize_ran3(-11);
  IndLikelihood test(f.s, f.samples, 1e-10);
  test.calc_alleles_freqs();
  // a: A 3 of 4 gene copies, B 1; b: B 7 of 8, C 1.
  EXPECT_NEAR(f.allele(0, "A")->popFreq[0], 0.75, 1e-6);
  EXPECT_NEAR(f.allele(0, "B")->popFreq[0], 0.25, 1e-6);
  EXPECT_EQ(f.allele(0, "C")->popFreq[0], 0.0);
  EXPECT_NEAR(f.allele(0, "B")->popFreq[1], 0.875, 1e-6);
  EXPECT_NEAR(f.allele(0, "C")->popFreq[1], 0.125, 1e-6);
  EXPECT_EQ(TAllele::numPop, 2);
  // The unused form computes the same.
  f.allele(0, "A")->popFreq[0] = 0.0;
  test.calc_alleles_freqs_without_one_individual(1, 0);
  EXPECT_NEAR(f.allele(0, "A")->popFreq[0], 0.75, 1e-6);
}

TEST(Assignment, TablesOfARun) {
  AssignFixture f;
  Population& a = f.sample("a");
  f.record(a, "a1", "A", "A", 1.0);
  f.record(a, "a2", "A", "B", 1.0);
  Population& b = f.sample("b");
  f.record(b, "b1", "B", "B", 1.0);
  f.record(b, "b2", "C", "B", 1.0);
  // Arrays of another length and value, as an earlier pass may leave them.
  f.allele(0, "A")->popFreq.assign(5, 0.9);
  initialize_ran3(-12);
  EXPECT_EQ(IndLikelihood(f.s, f.samples, 1e-10).run(), 1);
  const std::string doc = f.doc.str();
  EXPECT_NE(doc.find("\n===========================================================\n"
                     "== LIKELIHOOD OF INDIVIDUAL GENOTYPES IN ALL POPULATIONS ==\n"
                     "===========================================================\n\n"),
            std::string::npos)
      << doc;
  EXPECT_NE(doc.find("\nList of labels for population samples used below:\n" + std::string(49, '=') +
                     "\nSample label  \tSample name\n------------  \t----------\n       1:\ta\n       2:\tb\n"),
            std::string::npos)
      << doc;
  // a: A 0.75, B 0.25; b: B 0.75, C 0.25; two individuals in each sample,
  // so an unseen allele counts 1 - 0.95^(1/4) = 0.0127415.
  // a1 (A/A): ln 0.5625 = -0.575, in b ln(0.0127415^2) = -8.726
  // a2 (A/B): ln 0.375 = -0.981, in b ln(2 * 0.0127415 * 0.75) = -3.957
  const std::string first = "Sample1\n----------\n" + std::string(10, ' ') + "         1         2\n" +
                            "        a1\t    -0.575    -8.726\n        a2\t    -0.981    -3.957\n\n";
  EXPECT_NE(doc.find(first), std::string::npos) << doc;
  // b1 (B/B): in a ln(0.0625) = -2.773, in b ln 0.5625 = -0.575
  // b2 (C/B): in a ln(2 * 0.0127415 * 0.25) = -5.056, in b ln 0.375 = -0.981
  const std::string second = "Sample2\n----------\n" + std::string(10, ' ') + "         1         2\n" +
                             "        b1\t    -2.773    -0.575\n        b2\t    -5.056    -0.981\n\n";
  EXPECT_NE(doc.find(second), std::string::npos) << doc;
  // Arrays and lists released.
  EXPECT_TRUE(f.allele(0, "A")->popFreq.empty());
  EXPECT_EQ(a.assignFreqs, nullptr);
}

TEST(Assignment, UnseenFrequencyCountsIndividualsOfARecord) {
  // b is one record of 10 individuals: an allele it lacks counts
  // 1 - 0.95^(1/20) = 0.0025614, not the 0.0253206 of one record.
  AssignFixture f;
  Population& a = f.sample("a");
  f.record(a, "a1", "A", "A", 1.0);
  Population& b = f.sample("b");
  f.record(b, "b1", "B", "B", 10.0);
  initialize_ran3(-13);
  IndLikelihood(f.s, f.samples, 1e-10).run();
  // a1 in b: 2 ln 0.0025614 = -11.934
  EXPECT_NE(f.doc.str().find("        a1\t     0.000   -11.934\n"), std::string::npos) << f.doc.str();
}

TEST(Assignment, KnownPhaseHaplotypeFrequencies) {
  AssignFixture f;
  f.samples.profile.GameticPhase = 1;
  Population& a = f.sample("a");
  f.record(a, "a1", "AC", "BC", 1.0);
  f.record(a, "a2", "AC", "AC", 2.0);
  Population& b = f.sample("b");
  f.record(b, "b1", "BD", "BD", 1.0);
  f.sample("empty");
  IndLikelihood test(f.s, f.samples, 1e-10);
  test.width = 10;
  std::vector<std::unique_ptr<MY_TIArrayAsVector<TPopHaplotype>>> lists;
  for (int i = 0; i < 3; ++i) {
    lists.push_back(std::make_unique<MY_TIArrayAsVector<TPopHaplotype>>(10, 10));
    lists.back()->ownsElements = false;
    f.samples[i]->assignFreqs = lists.back().get();
  }
  numtest::RecordedReports reports;
  test.calc_alleles_freqs();
  // AC: 1 + 2 + 2 = 5 of 6 chromosomes, BC 1 of 6.
  ASSERT_EQ(a.assignFreqs->count(), 2);
  EXPECT_DOUBLE_EQ((*a.assignFreqs)[0]->freq, 5.0 / 6.0);
  EXPECT_DOUBLE_EQ((*a.assignFreqs)[1]->freq, 1.0 / 6.0);
  ASSERT_EQ(b.assignFreqs->count(), 1);
  EXPECT_TRUE(reports.only(ERROR, "IndLikelihood::calc_alleles_freqs()", 170));
  test.unseenAlleleFreq = 0.5;
  test.likelihood_in_a_pop(&a);
  // a1 in a: 2 (5/6)(1/6) -> -1.281; in b: two different unseen
  // chromosomes at b's unseen frequency 0.0253206 (one individual):
  // ln(2 u^2) = -6.659; in the empty sample u = 1: ln 2 = 0.693.
  EXPECT_NE(f.doc.str().find("        a1\t    -1.281    -6.659     0.693\n"), std::string::npos) << f.doc.str();
  for (int i = 0; i < 3; ++i) f.samples[i]->assignFreqs = nullptr;
}

TEST(Assignment, GroupPassThenPopulationPass) {
  AssignFixture f;
  Population& a = f.sample("a");
  f.record(a, "a1", "A", "A", 1.0);
  Population& b = f.sample("b");
  f.record(b, "b1", "A", "B", 1.0);
  Samples groups;
  groups.profile = f.samples.profile;
  auto* pooled = new Population();
  pooled->name = "g";
  pooled->alleleDB = &f.db;
  pooled->profile.MissingData = '?';
  groups.populations.Add(pooled);
  f.record(*pooled, "a1", "A", "A", 1.0);
  f.record(*pooled, "b1", "A", "B", 1.0);
  initialize_ran3(-14);
  IndLikelihood(f.s, groups, 1e-10).run();
  IndLikelihood(f.s, f.samples, 1e-10).run();
  const std::string doc = f.doc.str();
  // Group pass: g holds A 3/4, B 1/4; a1 ln 0.5625, b1 ln 0.375.
  EXPECT_NE(doc.find("Sample1\n----------\n" + std::string(10, ' ') + "         1\n        a1\t    -0.575\n"
                     "        b1\t    -0.981\n\n"),
            std::string::npos)
      << doc;
  // Population pass: a holds A 1, b A 1/2 and B 1/2; b1 in a counts B as
  // unseen (one individual: 0.0253206): ln(2 * 0.0253206) = -2.983.
  EXPECT_NE(doc.find("        b1\t    -2.983    -0.693\n"), std::string::npos) << doc;
  EXPECT_NE(doc.find("        a1\t     0.000    -1.386\n"), std::string::npos) << doc;
}

}  // namespace
