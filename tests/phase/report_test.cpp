/*
 * Pins the text and side effects of the genotype report and of the gametic phase check. The report
 * tests supply genotypes with zero probabilities and let printGenotypeFrequencies derive them from
 * haplotype frequencies, so both the stream and the updated phenotypes are examined. The phase
 * check instead gets ready-made probabilities and judges whether the likeliest genotype is the
 * record's own pair of chromosomes.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "phase/pheno.h"
#include "phase_fixtures.h"

namespace {

using phasetest::hap;

// Haplotypes of one locus, alleles "1".."6", given frequencies and table ids.
struct Haplotypes {
  TAlleleDB db;
  // Haplotypes in the set point at alleles in db, so db is declared first: members are destroyed
  // in reverse order, and the set goes before the alleles.
  TPopHaploDB set;
  explicit Haplotypes(const std::vector<double>& freqs) {
    for (std::size_t i = 0; i < freqs.size(); ++i) {
      db.InsertAllPos(0, my_string(std::to_string(i + 1).c_str()), 1.0);
      TPopHaplotype* h = set.insert(hap({db(0, static_cast<int>(i))}), freqs[i]);
      h->outputId = static_cast<int>(i) + 1;
    }
  }
  TPopHaplotype* h(int i) { return set.items[i]; }
};

TEST(GenotypeReport, MostProbableFirstAndThreshold) {
  Haplotypes hs({0.1, 0.1, 0.25, 0.1, 0.1, 0.25, 0.0005});
  TPhenDB db;
  auto* p = new TPhenotype(my_string("abcde"), 3.0);
  db.items.Add(p);
  // 2 p1 p2: 0.02, 0.05, 0.05, and 2 x 0.1 x 0.0005 = 0.0001 (0.0001 / 0.1201 of the phenotype).
  p->genotypes.Add(new TGenotype{hs.h(0), hs.h(1), 0, 0});
  p->genotypes.Add(new TGenotype{hs.h(2), hs.h(3), 0, 0});
  p->genotypes.Add(new TGenotype{hs.h(4), hs.h(5), 0, 0});
  p->genotypes.Add(new TGenotype{hs.h(4), hs.h(6), 0, 0});
  std::ostringstream os;
  // The threshold applies to a genotype's share of its phenotype: 0.0001 / 0.1201 is about
  // 0.00083, below 0.001, so the fourth genotype gets no row although the list heading still says
  // 4.
  EXPECT_EQ(db.printGenotypeFrequencies(os, 0.001), 1);
  EXPECT_EQ(p->genotypes[0]->first, hs.h(2));  // the first of the two maxima
  EXPECT_NEAR(p->probability, 0.1201, 1e-12);
  // Rel. Freq. in the genotype rows is the share within the phenotype, 0.05 / 0.1201 = 0.416320,
  // while Exp. Freq. is the plain 2 p1 p2.
  const std::string expected =
      "\n\n-------------------------------------------\nMaximum-likelihood frequencies of genotypes"
      "\n-------------------------------------------\n\n(Haplotypes that are not listed above have a negative id)\n\n"
      "\n================\nPhenotype #    1\n================\n"
      "   Name\t  Abs. Freq.\t Rel. Freq.\n"
      "  abcde\t      3\t          0.120100\n\n"
      "List of genotypes (    4)\n-------------------------\n"
      "Gen. #\t  Rel. Freq.\t  Exp. Freq.\t   Hapl. IDs\tHaplotypes\n"
      "    1\t    0.416320\t    0.050000\t           3\t3 \n"
      "     \t            \t            \t           4\t4 \n"
      "    2\t    0.416320\t    0.050000\t           5\t5 \n"
      "     \t            \t            \t           6\t6 \n"
      "    3\t    0.166528\t    0.020000\t           1\t1 \n"
      "     \t            \t            \t           2\t2 \n";
  EXPECT_EQ(os.str(), expected);
}

TEST(GenotypeReport, HomozygotesUndefinedAndInbreeding) {
  Haplotypes hs({0.3, 0.7});
  TPhenDB db;
  auto* hom = new TPhenotype(my_string("h"), 1.0);
  hom->genotypes.Add(new TGenotype{hs.h(0), hs.h(0), 0, 0});
  auto* het = new TPhenotype(my_string("x"), 1.0);
  het->genotypes.Add(new TGenotype{hs.h(0), hs.h(1), 0, 0});
  db.items.Add(hom);
  db.items.Add(het);
  db.items.Add(new TPhenotype(my_string("none"), 2.0));
  // A leftover value: the report must reset the probability of a phenotype without genotypes to 0.
  db.items[2]->probability = 0.4;
  std::ostringstream os;
  db.printGenotypeFrequencies(os, 1e-5);
  EXPECT_NE(os.str().find("      1\t          0.090000\n"), std::string::npos);
  EXPECT_NE(os.str().find("\nGenotypes are undefined for this phenotype...\n"), std::string::npos);
  EXPECT_EQ(db.items[2]->probability, 0.0);
  EXPECT_NEAR(het->probability, 0.42, 1e-12);
  // The fitted model under inbreeding F: F p + (1 - F) p^2 and 2 (1 - F) p1 p2.
  db.inbreeding = 0.1;
  // Printing again recomputes from the haplotype frequencies instead of adding up: 0.03 + 0.081 =
  // 0.111 for the homozygote and 2 x 0.9 x 0.21 = 0.378 for the heterozygote.
  db.printGenotypeFrequencies(os, 1e-5);
  EXPECT_NEAR(hom->probability, 0.1 * 0.3 + 0.9 * 0.09, 1e-12);
  EXPECT_NEAR(het->probability, 2 * 0.9 * 0.21, 1e-12);
}

TEST(GenotypeReport, PhaseCheckOfKnownPhases) {
  phasetest::ABCD x;
  TPopHaploDB set;
  TPopHaplotype* ac = set.insert(hap({x.a(), x.c()}), 0.4);
  TPopHaplotype* bd = set.insert(hap({x.b(), x.d()}), 0.4);
  TPopHaplotype* ad = set.insert(hap({x.a(), x.d()}), 0.1);
  TPopHaplotype* bc = set.insert(hap({x.b(), x.c()}), 0.1);
  TPhenDB db;
  // True phase ac/bd, most likely too; true phase ad/bc, most likely ac/bd.
  for (bool trueIsLikely : {true, false}) {
    TPhenotype* p = trueIsLikely ? phasetest::new_record({x.a(), x.c()}, {x.b(), x.d()}, 3)
                                 : phasetest::new_record({x.a(), x.d()}, {x.b(), x.c()}, 1);
    // The true genotype is added first in both records, so in the second the likeliest one sits
    // last and must be found by probability, not position.
    TGenotype* own = trueIsLikely ? new TGenotype{ac, bd, 0.32, 0} : new TGenotype{ad, bc, 0.02, 0};
    TGenotype* other = trueIsLikely ? new TGenotype{ad, bc, 0.02, 0} : new TGenotype{ac, bd, 0.32, 0};
    p->genotypes.Add(own);
    p->genotypes.Add(other);
    db.items.Add(p);
  }
  std::ostringstream os;
  // The result is a fraction weighted by counts: 3 of 3 + 1 individuals are phased correctly,
  // giving 0.75.
  EXPECT_DOUBLE_EQ(db.percent_correct_gametic_phase(os), 0.75);
  EXPECT_EQ(db.numMultiHeterozygous, 4);
  EXPECT_EQ(db.numCorrectPhase, 3);
  EXPECT_NE(os.str().find("Phase OK\n"), std::string::npos);
  EXPECT_NE(os.str().find("Bad phase\n"), std::string::npos);
}

}  // namespace
