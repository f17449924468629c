// The EM driver of unphased genotypic samples: estimates against haplo.stats,
// the zipper, the bootstrap, the locus passes and their reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "config/settings.h"
#include "core/numerics_support.h"
#include "core/random.h"
#include "input/alldb.h"
#include "phase/pheno.h"
#include "population/popgen.h"

namespace {

// A sample of unphased genotypes whose alleles are named by one character:
// a record is given per locus as two characters, e.g. {"Aa", "BB"}.
struct EmGenotypes {
  TAlleleDB db;
  PopGenetics p;
  EmGenotypes() {
    p.name = "s";
    p.alleleDB = &db;
    p.profile.MissingData = '?';
    p.profile.GenotypicData = 1;
    p.profile.GameticPhase = 0;
  }
  TAllele* allele(int locus, char name) {
    const my_string n(std::string(1, name).c_str());
    double one = 1.0;
    if (!db(locus, n)) db.InsertAllPos(locus, n, one);
    return db(locus, n);
  }
  TPopHaplotype haplotype(const std::string& names) {
    TPopHaplotype h(' ');
    for (std::size_t l = 0; l < names.size(); ++l) h.alleles.Add(allele(static_cast<int>(l), names[l]));
    return h;
  }
  void add(const std::vector<std::string>& loci, double count) {
    std::string first, second;
    for (const std::string& l : loci) {
      first += l[0];
      second += l[1];
    }
    auto* r = new TPhenotype(my_string("r"), count);
    r->set_pseudo_hapl(haplotype(first), 0);
    r->set_pseudo_hapl(haplotype(second), 1);
    p.phenotypes.items.Add(r);
    p.sampleSize += 2 * count;
  }
};

// Sample 1: ten individuals at three loci of two alleles.
void sample_one(EmGenotypes& g) {
  for (const auto& r : std::vector<std::vector<std::string>>{{"Aa", "Bb", "CC"}, {"Aa", "Bb", "Cc"},
                                                             {"AA", "BB", "CC"}, {"AA", "Bb", "Cc"},
                                                             {"aa", "bb", "cc"}, {"Aa", "BB", "Cc"},
                                                             {"Aa", "bb", "cc"}, {"AA", "BB", "Cc"},
                                                             {"Aa", "Bb", "Cc"}, {"aa", "Bb", "Cc"}})
    g.add(r, 1);
}

// Sample 2: twelve individuals in seven records at two loci (alleles 1, 2,
// 3 and x, y).
void sample_two(EmGenotypes& g) {
  g.add({"12", "xy"}, 3);
  g.add({"13", "xy"}, 2);
  g.add({"23", "xx"}, 1);
  g.add({"11", "xy"}, 2);
  g.add({"22", "yy"}, 2);
  g.add({"23", "xy"}, 1);
  g.add({"11", "xx"}, 1);
}

struct Expected {
  void (*fill)(EmGenotypes&);
  std::vector<std::pair<std::string, double>> freqs;
  double lnL;
};

class EmDriver : public ::testing::Test {
protected:
  void SetUp() override {
    long seed = -20261214;
    ran3(&seed);
    s.result_stream = &out;
    s.XMLOutput = 1;
    s.ComputeAllHaplotypesEM = 0;
    s.ComputeAllAllelesEM = 0;
    s.ComputeAllSubHaplotypesEM = 0;
    s.EMUseZipper = 0;
    s.EMCheckPhenRedundancy = 0;
    s.stop_requested = 0;
  }
  void TearDown() override { settings::message = ""; }
  // The number after `label` in the result document.
  double value_after(const std::string& label, std::size_t from = 0) const {
    const std::string doc = out.str();
    const std::size_t at = doc.find(label, from);
    EXPECT_NE(at, std::string::npos) << label;
    return at == std::string::npos ? NAN : std::stod(doc.substr(at + label.size()));
  }
  // The printed frequency of a haplotype (its allele names, e.g. "aBc") in
  // the last haplotype table; 0 when it is not listed. The sample's own set
  // is released once its tables are written.
  double table_freq(const std::string& names) const {
    const std::string doc = out.str();
    const std::size_t table = doc.rfind("Maximum-likelihood haplotype frequencies :");
    const std::size_t end = doc.find("Sum of all ", table);
    EXPECT_NE(table, std::string::npos);
    std::string alleles;
    for (char c : names) alleles += std::string(1, c) + " ";
    const std::size_t at = doc.find("\t" + alleles + "\n", table);
    if (at == std::string::npos || at > end) return 0.0;
    std::istringstream row(doc.substr(doc.rfind('\n', at) + 1));
    int number = 0;
    std::string name;
    double f = NAN;
    row >> number >> name >> f;
    return f;
  }
  settings s;
  std::ostringstream out;
};

// Frequencies and log-likelihood from R's haplo.stats 1.9.3, on the samples
// above written one row per individual (records repeated by their count):
//   haplo.em(geno, locus.label = ..., control = haplo.em.control(
//            min.posterior = 1e-12, tol = 1e-12, max.iter = 100000, n.try = 30))
// with r$hap.prob printed to 10 decimals and r$lnlike; haplo.em leaves out
// the haplotypes of frequency 0 (AbC in sample 1, 3y in sample 2).
TEST_F(EmDriver, ConventionalPassAgreesWithHaploStats) {
  const std::vector<Expected> cases{
      {sample_one,
       {{"abc", 0.2832628070}, {"abC", 0.0621052185}, {"aBc", 0.0522190301}, {"aBC", 0.0524129444},
        {"Abc", 0.1046319745}, {"ABc", 0.0598861884}, {"ABC", 0.3854818370}, {"AbC", 0.0}},
       -25.1546321663},
      {sample_two,
       {{"1x", 0.2795893453}, {"1y", 0.1787439881}, {"2x", 0.0537439881}, {"2y", 0.3212560119},
        {"3x", 0.1666666667}, {"3y", 0.0}},
       -28.4397774705},
  };
  s.ComputeAllHaplotypesEM = 1;
  s.InitialConditionsEM = 20;
  s.MaximumNumOfIterationsEM = 20000;
  s.EpsilonValue = 1e-12;
  for (const Expected& c : cases) {
    EmGenotypes g;
    c.fill(g);
    out.str("");
    ASSERT_EQ(g.p.comp_gam_phase_EM(s), 1);
    double sum = 0.0;
    for (const auto& [names, f] : c.freqs) {
      EXPECT_NEAR(table_freq(names), f, 2e-5) << names;
      sum += table_freq(names);
    }
    EXPECT_NEAR(sum, 1.0, 1e-5);  // six printed decimals per row
    EXPECT_DOUBLE_EQ(value_after("Total number of possible haplotypes      :"), static_cast<double>(c.freqs.size()));
    EXPECT_NEAR(g.p.phenotypes.lastLnLikelihood, c.lnL, 1e-6);
    EXPECT_NEAR(value_after("LogLHood  : "), c.lnL, 1e-6);
  }
}

// The conventional block, the missing bootstrap and the tables, on sample 2.
TEST_F(EmDriver, ConventionalReport) {
  EmGenotypes g;
  sample_two(g);
  s.ComputeAllHaplotypesEM = 1;
  s.InitialConditionsEM = 5;
  out << std::fixed;  // as earlier tables leave the result document
  ASSERT_EQ(g.p.comp_gam_phase_EM(s), 1);
  const std::string doc = out.str();
  const std::string head = "\n" + std::string(37, '-') + "\nConventional EM algorithm  (one pass)\n" +
                           std::string(37, '-') + "\nNo. of gene copies in sample                : ";
  EXPECT_EQ(doc.find(head), 0u);
  EXPECT_DOUBLE_EQ(value_after("No. of gene copies in sample                : "), 24.0);
  EXPECT_DOUBLE_EQ(value_after("No. of random initial conditions for EM     : "), 5.0);
  EXPECT_NE(doc.find("Epsilon value for stopping iterations       : 1e-07\n"), std::string::npos);
  EXPECT_NE(doc.find("\n\nReference: </data>\n<Reference>Excoffier, L. and M. Slatkin. 1995."), std::string::npos);
  EXPECT_EQ(doc.find("Inbreeding coefficient"), std::string::npos);
  const std::size_t sd = doc.find("Standard deviations not computed \n");
  const std::size_t table = doc.find("Maximum-likelihood haplotype frequencies :");
  const std::size_t genotypes = doc.find("Maximum-likelihood frequencies of genotypes");
  ASSERT_NE(sd, std::string::npos);
  ASSERT_NE(table, std::string::npos);
  ASSERT_NE(genotypes, std::string::npos);
  EXPECT_LT(sd, table);
  EXPECT_LT(table, genotypes);
  // No bootstrap: no listed haplotype shows an s.d.
  EXPECT_NE(doc.find("  0.166667        N.A.\t3 x \n"), std::string::npos) << doc;
  EXPECT_EQ(doc.find("0.000000\t"), std::string::npos) << doc;
}

// After its tables the conventional pass releases the sample's haplotype
// set and genotype lists; the pair and locus passes that follow work on
// their own copies, and a second estimation of the same sample (same draws)
// writes the same document.
TEST_F(EmDriver, EstimateReleasedOnceReported) {
  EmGenotypes g;
  sample_one(g);
  s.ComputeAllHaplotypesEM = 1;
  s.ComputeAllSubHaplotypesEM = 1;
  s.ComputeAllAllelesEM = 1;
  s.InitialConditionsEM = 5;
  long seed = -77;
  ran3(&seed);
  ASSERT_EQ(g.p.comp_gam_phase_EM(s), 1);
  const std::string first = out.str();
  EXPECT_NE(first.find("Maximum-likelihood frequencies of genotypes"), std::string::npos);
  EXPECT_NE(first.find("Bi-locus ML haplotype frequencies"), std::string::npos);
  EXPECT_EQ(g.p.haploDB.count(), 0);
  for (int r = 0; r < g.p.phenotypes.count(); ++r) EXPECT_EQ(g.p.phenotypes.items[r]->genotypes.count(), 0) << r;

  seed = -77;
  ran3(&seed);
  std::ostringstream again;  // a fresh stream: the first one keeps its number formats
  s.result_stream = &again;
  ASSERT_EQ(g.p.comp_gam_phase_EM(s), 1);
  EXPECT_EQ(again.str(), first);
}

// One locus, AA x 5, Aa x 2, aa x 3: the model fits the three classes
// exactly, P(Aa) = 2pq(1 - F) = 0.2 and P(AA) + P(Aa) / 2 = p = 0.6, so
// F = 1 - 0.2 / 0.48 = 7/12.
TEST_F(EmDriver, InbreedingCoefficientEstimated) {
  EmGenotypes g;
  g.add({"AA"}, 5);
  g.add({"Aa"}, 2);
  g.add({"aa"}, 3);
  s.ComputeAllHaplotypesEM = 1;
  s.EMEstimateInbreedingCoeff = 1;
  s.EMInbreedingFixedVal = 0.0;
  s.InitialConditionsEM = 3;
  s.MaximumNumOfIterationsEM = 5000;
  s.EpsilonValue = 1e-14;
  ASSERT_EQ(g.p.comp_gam_phase_EM(s), 1);
  EXPECT_NEAR(g.p.phenotypes.inbreeding, 7.0 / 12, 1e-6);
  EXPECT_NEAR(table_freq("A"), 0.6, 1e-6);
  EXPECT_NEAR(value_after("Inbreeding coefficient                      : "), 7.0 / 12, 1e-5);
}

// Every EM run of one call starts from the settings: after a zipper pass
// whose first window (locus 1 alone, F = 7/12 as above) estimates F, the
// conventional pass still estimates its own F, as a call without zipper does.
TEST_F(EmDriver, EveryRunEstimatesItsOwnInbreedingCoefficient) {
  auto fill = [](EmGenotypes& g) {
    g.add({"AA", "BB"}, 5);
    g.add({"Aa", "BB"}, 2);
    g.add({"aa", "Bb"}, 3);
  };
  s.ComputeAllHaplotypesEM = 1;
  s.EMEstimateInbreedingCoeff = 1;
  s.EMInbreedingFixedVal = 0.0;
  s.InitialConditionsEM = 5;
  s.MaximumNumOfIterationsEM = 5000;
  s.EpsilonValue = 1e-14;
  EmGenotypes alone;
  fill(alone);
  ASSERT_EQ(alone.p.comp_gam_phase_EM(s), 1);
  const double F = alone.p.phenotypes.inbreeding;
  EXPECT_GT(std::fabs(F - 7.0 / 12), 0.05);

  EmGenotypes both;
  fill(both);
  s.EMUseZipper = 1;
  s.EMWinSize = 1;
  s.ComputeAllAllelesEM = 1;  // lets the conventional pass follow the zipper
  ASSERT_EQ(both.p.comp_gam_phase_EM(s), 1);
  EXPECT_NEAR(both.p.phenotypes.inbreeding, F, 1e-5);
  // The zipper's last window covers both loci and estimates the same F.
  EXPECT_NEAR(value_after("Inbreeding coefficient                      : "), F, 1e-5);
}

// Zipper windows of one locus in data order: on sample 1 every two-locus
// haplotype of loci 1 and 2 has a non-zero frequency (haplo.stats on those
// loci: ab 0.338, aB 0.112, Ab 0.112, AB 0.438), so the last window keeps
// every phasing and reaches the full maximum of haplo.stats above.
TEST_F(EmDriver, ZipperPassReachesTheFullMaximum) {
  EmGenotypes g;
  sample_one(g);
  s.ComputeAllHaplotypesEM = 1;
  s.EMUseZipper = 1;
  s.EMWinSize = 1;
  s.InitialConditionsEM = 20;
  s.MaximumNumOfIterationsEM = 20000;
  s.EpsilonValue = 1e-12;
  ASSERT_EQ(g.p.comp_gam_phase_EM(s), 1);
  const std::string doc = out.str();
  EXPECT_EQ(doc.find("\n" + std::string(34, '-') + "\nZipper version of the EM algorithm\n"), 0u);
  // Without ComputeAllAllelesEM the zipper pass is the only one.
  EXPECT_EQ(doc.find("Conventional EM algorithm"), std::string::npos);
  EXPECT_NE(doc.find("\nWindow size for zipper EM                   : 1\n"
                     "Number or loci order                        : 1\n"
                     "Loci within window                          : 1 2 3 \nLogLhood  : "),
            std::string::npos);
  EXPECT_NEAR(value_after("LogLhood  : "), -25.1546321663, 1e-6);
  EXPECT_NE(doc.find("\n//" + std::string(54, '-') + "\n\n"), std::string::npos);
  // The zipper split the records into individuals.
  EXPECT_EQ(g.p.phenotypes.count(), 10);
}

// One shuffled order: for j = 2, 1 the deviate u gives r = floor(u j) and
// order[j] is exchanged with order[r]; with a window of all loci the single
// run lists the loci in that order.
TEST_F(EmDriver, ZipperLocusOrderFollowsTheDraws) {
  for (long seed : {-3L, -11L, -40L}) {
    long t = seed;
    ran3(&t);
    std::vector<int> order{0, 1, 2};
    for (int j = 2; j >= 1; --j) {
      long next = 1;
      std::swap(order[static_cast<std::size_t>(j)], order[static_cast<std::size_t>(ran3(&next) * j)]);
    }
    std::string listed;
    for (int l : order) listed += std::to_string(l + 1) + " ";

    t = seed;
    ran3(&t);
    EmGenotypes g;
    sample_one(g);
    s.ComputeAllHaplotypesEM = 1;
    s.EMUseZipper = 1;
    s.EMWinSize = 3;
    s.EMNumZipRandOrders = 1;
    s.InitialConditionsEM = 2;
    out.str("");
    ASSERT_EQ(g.p.comp_gam_phase_EM(s), 1);
    EXPECT_NE(out.str().find("Loci within window                          : " + listed + "\n"), std::string::npos)
        << listed;
  }
}

// The flow of the passes and its stops.
TEST_F(EmDriver, PassesRunAsTheSettingsAsk) {
  {
    // Zipper asked for, but neither haplotypes nor alleles: nothing.
    EmGenotypes g;
    sample_two(g);
    s.EMUseZipper = 1;
    EXPECT_EQ(g.p.comp_gam_phase_EM(s), 1);
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(g.p.haploDB.count(), 0);
  }
  {
    // Everything: zipper, conventional, then one-locus pass.
    EmGenotypes g;
    sample_two(g);
    s.EMUseZipper = 1;
    s.ComputeAllHaplotypesEM = 1;
    s.ComputeAllAllelesEM = 1;
    s.InitialConditionsEM = 3;
    out.str("");
    EXPECT_EQ(g.p.comp_gam_phase_EM(s), 1);
    const std::string doc = out.str();
    const std::size_t zipper = doc.find("Zipper version of the EM algorithm");
    const std::size_t conventional = doc.find("Conventional EM algorithm  (one pass)");
    const std::size_t alleles = doc.find(" \n \n" + std::string(61, '*') + " \n\nAllele frequencies : \n\n(0 bootstrap replicates)\n");
    ASSERT_NE(alleles, std::string::npos);
    EXPECT_LT(zipper, conventional);
    EXPECT_LT(conventional, alleles);
  }
  {
    // A window size below 1: the zipper pass is skipped with a warning.
    EmGenotypes g;
    sample_two(g);
    s.EMUseZipper = 1;
    s.EMWinSize = 0;
    s.ComputeAllHaplotypesEM = 1;
    s.ComputeAllAllelesEM = 0;
    out.str("");
    numtest::RecordedReports reports;
    EXPECT_EQ(g.p.comp_gam_phase_EM(s), 1);
    EXPECT_TRUE(reports.only(WARNING, "PopGenetics::comp_gam_phase_EM()", 190));
    EXPECT_NE(reports.log.str().find("EMWinSize is below 1: zipper EM skipped"), std::string::npos);
    EXPECT_EQ(out.str().find("Zipper"), std::string::npos);
    EXPECT_EQ(g.p.phenotypes.count(), 7);  // not split into individuals
  }
  {
    // A stop request: -1000 and no text.
    EmGenotypes g;
    sample_two(g);
    s.EMUseZipper = 0;
    s.ComputeAllHaplotypesEM = 1;
    s.stop_requested = 1;
    out.str("");
    EXPECT_EQ(g.p.comp_gam_phase_EM(s), -1000);
    EXPECT_EQ(out.str(), "");
    s.stop_requested = 0;
  }
}

// Pairs in the order (1, 2), (1, 3), (2, 3); a one-locus sample writes the
// header and no pair. Locus 1 of sample 2 holds allele 1 in 11, 2 in 9 and
// 3 in 4 of 24 gene copies.
TEST_F(EmDriver, LocusPairsAndSingleLoci) {
  {
    EmGenotypes g;
    sample_one(g);
    s.ComputeAllHaplotypesEM = 1;
    s.ComputeAllSubHaplotypesEM = 1;
    s.InitialConditionsEM = 2;
    ASSERT_EQ(g.p.comp_gam_phase_EM(s), 1);
    const std::string doc = out.str();
    const std::size_t header =
        doc.find(" \n \n" + std::string(61, '*') + " \n\nBi-locus ML haplotype frequencies : \n\n(0 bootstrap replicates)\n");
    ASSERT_NE(header, std::string::npos);
    std::size_t last = header;
    for (const char* pair : {"( 1 , 2 )", "( 1 , 3 )", "( 2 , 3 )"}) {
      const std::size_t at = doc.find(std::string("Allele frequencies for the pair of loci") + pair + "\n" +
                                      std::string(39, '-') + "\n\nNo. of gene copies in sample                : 20\n");
      ASSERT_NE(at, std::string::npos) << pair;
      EXPECT_GT(at, last);
      last = at;
    }
    EXPECT_NE(doc.find("No bootstrap confidence interval estimation\n"), std::string::npos);
  }
  {
    EmGenotypes g;
    g.add({"Aa"}, 3);
    s.ComputeAllSubHaplotypesEM = 1;
    out.str("");
    ASSERT_EQ(g.p.comp_gam_phase_EM(s), 1);
    EXPECT_NE(out.str().find("Bi-locus ML haplotype frequencies"), std::string::npos);
    EXPECT_EQ(out.str().find("the pair of loci"), std::string::npos);
  }
  {
    EmGenotypes g;
    sample_two(g);
    s.ComputeAllHaplotypesEM = 0;
    s.ComputeAllSubHaplotypesEM = 0;
    s.ComputeAllAllelesEM = 1;
    out.str("");
    ASSERT_EQ(g.p.comp_gam_phase_EM(s), 1);
    const std::string doc = out.str();
    const std::size_t locus1 = doc.find("Allele frequencies for the locus 1\n" + std::string(32, '-') + "\n");
    const std::size_t locus2 = doc.find("Allele frequencies for the locus 2\n");
    ASSERT_NE(locus1, std::string::npos);
    ASSERT_NE(locus2, std::string::npos);
    const std::string first = doc.substr(locus1, locus2 - locus1);
    for (const char* f : {"0.458333", "0.375000", "0.166667"}) EXPECT_NE(first.find(f), std::string::npos) << f;
  }
}

// The bootstrap draws, per replicate, two deviates per individual (a copy
// is the first haplotype when u < its frequency 0.7), then one deviate per
// haplotype of the replicate for each of NumInitCondBootstrapEM starts. On
// one locus a replicate's estimate is its gene count, and the s.d. is
// sqrt((sum f^2 - (sum f)^2 / n) / (n - 1)) over the n replicates.
TEST_F(EmDriver, BootstrapStandardDeviationsFollowTheDraws) {
  EmGenotypes g;
  g.add({"AA"}, 2);
  g.add({"Aa"}, 3);
  TPopHaploDB estimate;
  estimate.insert(g.haplotype("A"), 0.7);
  estimate.insert(g.haplotype("a"), 0.3);
  const int replicates = 4;
  const int individuals = 5;
  s.NumInitCondBootstrapEM = 2;

  long seed = -77;
  ran3(&seed);
  double sumA = 0, squaresA = 0, suma = 0, squaresa = 0;
  for (int r = 0; r < replicates; ++r) {
    int copiesA = 0;
    for (int c = 0; c < 2 * individuals; ++c) {
      long next = 1;
      if (ran3(&next) < 0.7) ++copiesA;
    }
    const int distinct = (copiesA > 0) + (copiesA < 2 * individuals);
    for (int d = 0; d < distinct * s.NumInitCondBootstrapEM; ++d) {
      long next = 1;
      ran3(&next);
    }
    const double fA = copiesA / 10.0;
    sumA += fA;
    squaresA += fA * fA;
    suma += 1 - fA;
    squaresa += (1 - fA) * (1 - fA);
  }
  auto sd = [&](double sum, double squares) {
    const double var = (squares - sum * sum / replicates) / (replicates - 1);
    return var > 0 ? std::sqrt(var) : 0.0;
  };

  seed = -77;
  ran3(&seed);
  g.p.calc_sd_hapl_freq(g.p.phenotypes, estimate, s, 50, replicates, 100, 1e-7);
  EXPECT_NEAR(estimate.items[0]->sdOrSumSquares, sd(sumA, squaresA), 1e-12);
  EXPECT_NEAR(estimate.items[1]->sdOrSumSquares, sd(suma, squaresa), 1e-12);
  EXPECT_GT(estimate.items[0]->sdOrSumSquares, 0.0);
  EXPECT_DOUBLE_EQ(estimate.items[0]->freq, 0.7);
}

}  // namespace

namespace {

// A record heterozygous at 33 loci keeps no genotype (message 114): the
// zipper estimates without it, on the homozygote's 4 gene copies alone, and
// its likelihood 2 ln(1^2) is 0.
TEST_F(EmDriver, ZipperLeavesARefusedRecordOut) {
  EmGenotypes g;
  g.add(std::vector<std::string>(33, "Aa"), 1);
  g.add(std::vector<std::string>(33, "AA"), 2);
  s.ComputeAllHaplotypesEM = 1;
  s.EMUseZipper = 1;
  s.EMWinSize = 40;
  s.InitialConditionsEM = 2;
  numtest::RecordedReports reports;
  ASSERT_EQ(g.p.comp_gam_phase_EM(s), 1);
  const std::string doc = out.str();
  EXPECT_EQ(value_after("LogLhood  : "), 0.0);
  EXPECT_NE(doc.find("Total number of possible haplotypes      :              1\n"), std::string::npos);
  EXPECT_NE(doc.find("  1.000000"), std::string::npos);
  ASSERT_FALSE(reports.entries.empty());
  EXPECT_EQ(reports.entries[0].msgNo, 114);
}

}  // namespace

namespace {

// The estimation through the database's own update steps: on homozygous
// records the frequencies are gene counts (AB 6, ab 2 of 8 copies) and every
// start ends at one maximum; with AB/AB x 2, ab/ab and the double
// heterozygote Ab/aB the maximum phases the heterozygote AB/ab: pAB = 5/8,
// pab = 3/8, L = 2 ln pAB^2 + ln pab^2 + ln(2 pAB pab).
TEST_F(EmDriver, EstimationWithoutInbreedingThroughTheUpdateSteps) {
  s.EpsilonValue = 1e-12;
  {
    EmGenotypes g;
    g.add({"AA", "BB"}, 3);
    g.add({"aa", "bb"}, 1);
    TPopHaploDB set;
    int maxima = 0;
    const double L = g.p.calc_ML_hapl_freq(g.p.phenotypes, set, s, maxima, 0, 4, 100, 0.0);
    ASSERT_EQ(set.count(), 2);
    EXPECT_DOUBLE_EQ(set.find(g.haplotype("AB"))->freq, 0.75);
    EXPECT_DOUBLE_EQ(set.find(g.haplotype("ab"))->freq, 0.25);
    EXPECT_EQ(maxima, 1);
    EXPECT_NEAR(L, 3 * std::log(0.75 * 0.75) + std::log(0.0625), 1e-12);
  }
  {
    EmGenotypes g;
    g.add({"AA", "BB"}, 2);
    g.add({"aa", "bb"}, 1);
    g.add({"Aa", "bB"}, 1);
    TPopHaploDB set;
    int maxima = 0;
    const double L = g.p.calc_ML_hapl_freq(g.p.phenotypes, set, s, maxima, 0, 5, 20000, 0.0);
    EXPECT_EQ(set.count(), 4);
    EXPECT_NEAR(set.find(g.haplotype("AB"))->freq, 0.625, 1e-5);
    EXPECT_NEAR(set.find(g.haplotype("ab"))->freq, 0.375, 1e-5);
    EXPECT_NEAR(L, 2 * std::log(0.625 * 0.625) + std::log(0.375 * 0.375) + std::log(2 * 0.625 * 0.375), 1e-5);
    s.stop_requested = 1;
    TPopHaploDB none;
    EXPECT_EQ(g.p.calc_ML_hapl_freq(g.p.phenotypes, none, s, maxima, 0, 5, 10, 0.0), -1000.0);
    s.stop_requested = 0;
  }
}

}  // namespace

namespace {

// F as the root of its likelihood equation at every iteration: on one locus
// the estimate is 1 - Hobs / Hexp, even where the frequencies never move
// (AA 4, Aa 2, aa 4: p = 1/2, F = 1 - 0.2 / 0.5 = 0.6) and AA 5, Aa 2, aa 3
// gives F = 7/12 with p = 0.6; a fixed F stays as given.
TEST_F(EmDriver, InbreedingByTheRootOfItsEquation) {
  struct Case {
    double AA, Aa, aa, F, p;
  };
  for (const Case& c : {Case{4, 2, 4, 0.6, 0.5}, Case{5, 2, 3, 7.0 / 12, 0.6}}) {
    EmGenotypes g;
    g.add({"AA"}, c.AA);
    g.add({"Aa"}, c.Aa);
    g.add({"aa"}, c.aa);
    TPopHaploDB set;
    int maxima = 0;
    double F = 0.0;
    g.p.calc_ML_hapl_freq_HWD_LD(g.p.phenotypes, set, s, maxima, 1, F, 0, 3, 5000, 1e-14);
    EXPECT_NEAR(F, c.F, 1e-5);
    EXPECT_NEAR(set.find(g.haplotype("A"))->freq, c.p, 1e-5);
  }
  EmGenotypes g;
  g.add({"AA"}, 4);
  g.add({"Aa"}, 2);
  TPopHaploDB set;
  int maxima = 0;
  double F = 0.25;
  g.p.calc_ML_hapl_freq_HWD_LD(g.p.phenotypes, set, s, maxima, 1, F, 0, 2, 100, 1e-10);
  EXPECT_EQ(F, 0.25);
  EXPECT_EQ(g.p.phenotypes.inbreeding, 0.25);
}

// Under linkage equilibrium with F fixed at 0 the estimate is the allele
// counts over 2N (sample 1: A 11, B 11, C 10 of 20 copies), a haplotype gets
// the product of its alleles' frequencies, and the likelihood is the
// equilibrium likelihood of those frequencies.
TEST_F(EmDriver, EquilibriumWithoutInbreedingCountsAlleles) {
  EmGenotypes g;
  sample_one(g);
  TPopHaploDB set;
  int maxima = 0;
  double F = 0.0;
  const double L = g.p.calc_ML_hapl_freq_hill95_LE(g.p.phenotypes, set, s, maxima, 0, F, nullptr, nullptr, 0, 5,
                                                    100, 1e-12);
  const double pA = 0.55, pB = 0.55, pC = 0.5;
  EXPECT_NEAR(set.find(g.haplotype("ABC"))->freq, pA * pB * pC, 1e-12);
  EXPECT_NEAR(set.find(g.haplotype("abc"))->freq, (1 - pA) * (1 - pB) * (1 - pC), 1e-12);
  EXPECT_EQ(maxima, 1);
  EXPECT_EQ(F, 0.0);
  for (const auto& [name, locus, p] : std::vector<std::tuple<char, int, double>>{
           {'A', 0, pA}, {'a', 0, 1 - pA}, {'B', 1, pB}, {'b', 1, 1 - pB}, {'C', 2, pC}, {'c', 2, 1 - pC}})
    g.allele(locus, name)->count = p;
  EXPECT_NEAR(L, g.p.phenotypes.link_equil_ln_likelihood(), 1e-9);
  EXPECT_NEAR(g.p.phenotypes.lastLnLikelihood, L, 1e-12);
  // Every record's probability is the sum of its genotypes' under the model.
  const TPhenotype& r = *g.p.phenotypes.items[1];  // Aa Bb Cc
  EXPECT_NEAR(r.probability, 8 * pA * (1 - pA) * pB * (1 - pB) * pC * (1 - pC), 1e-12);
}

// On one locus equilibrium is no constraint: the estimate with F is the
// engine's with F (AA 5, Aa 2, aa 3 and a three-allele locus). Without a
// record homozygous at every locus no copy is identical by descent: F = 0.
TEST_F(EmDriver, EquilibriumOnOneLocusIsTheEngineAndNoHomozygoteGivesNoInbreeding) {
  for (const auto& records : std::vector<std::vector<std::pair<std::string, double>>>{
           {{"AA", 5}, {"Aa", 2}, {"aa", 3}}, {{"12", 3}, {"11", 4}, {"33", 2}, {"23", 1}, {"22", 1}}}) {
    EmGenotypes le;
    EmGenotypes ld;
    for (const auto& [r, n] : records) {
      le.add({r}, n);
      ld.add({r}, n);
    }
    TPopHaploDB leSet;
    TPopHaploDB ldSet;
    int maxima = 0;
    double leF = 0.0;
    double ldF = 0.0;
    const double leL = le.p.calc_ML_hapl_freq_HWD_LE(le.p.phenotypes, leSet, s, maxima, 1, leF, 0, 10, 100000, 1e-14);
    const double ldL =
        ld.p.calc_ML_hapl_freq_hill95_LD(ld.p.phenotypes, ldSet, s, maxima, 1, ldF, 0, 10, 100000, 1e-14);
    EXPECT_NEAR(leL, ldL, 1e-8);
    EXPECT_NEAR(leF, ldF, 1e-6);
    for (const auto& [r, n] : records)
      for (char c : r) {
        const std::string allele(1, c);
        EXPECT_NEAR(leSet.find(le.haplotype(allele))->freq, ldSet.find(ld.haplotype(allele))->freq, 1e-6) << allele;
      }
  }
  EmGenotypes g;
  g.add({"Aa", "BB"}, 3);
  g.add({"AA", "Bb"}, 2);
  g.add({"aa", "Bb"}, 1);
  TPopHaploDB set;
  int maxima = 0;
  double F = 0.0;
  g.p.calc_ML_hapl_freq_HWD_LE(g.p.phenotypes, set, s, maxima, 1, F, 0, 5, 1000, 1e-12);
  EXPECT_EQ(F, 0.0);
  EXPECT_EQ(g.p.phenotypes.inbreeding, 0.0);
}

// F and lnL against a direct maximisation of the same likelihood,
// (1 - F) prod_l p_a p_b (x2 if a != b) + F prod_l p_a for a record
// homozygous at every locus, with scipy 1.10.1: a softmax per locus and a
// logistic F, BFGS from 100 random starts,
//   minimize(lambda x: -lnl(*unpack(x)), rng.normal(size=dim), method='BFGS', options={'gtol': 1e-11})
TEST_F(EmDriver, EquilibriumWithInbreedingMatchesADirectMaximisation) {
  struct Case {
    std::vector<std::pair<std::vector<std::string>, double>> records;
    double lnL;
    double F;
    std::string haplotype;  // one allele per locus, and its frequency
    double freq;
  };
  const std::vector<Case> cases = {
      {{{{"AA", "BB"}, 5}, {{"AA", "Bb"}, 2}, {{"Aa", "BB"}, 2}, {{"aa", "bb"}, 4}, {{"Aa", "Bb"}, 3},
        {{"aa", "Bb"}, 1}, {{"AA", "bb"}, 2}, {{"Aa", "bb"}, 1}},
       -42.47037750950594, 0.39150084519544903, "AB", 0.598151 * 0.516708},
      {{{{"12", "xx", "pp"}, 4}, {{"13", "xy", "pq"}, 2}, {{"22", "yy", "qq"}, 3}, {{"11", "xx", "pq"}, 2},
        {{"23", "xy", "pp"}, 1}, {{"33", "yy", "qq"}, 2}, {{"11", "xx", "pp"}, 3}, {{"12", "yy", "pq"}, 1}},
       -65.31389976417225, 0.3893383653323674, "2yq", 0.316467 * 0.35324 * 0.35324},
      {{{{"ab", "cc"}, 3}, {{"aa", "cc"}, 4}, {{"bb", "dd"}, 2}, {{"ac", "de"}, 2}, {{"cc", "ee"}, 3},
        {{"bc", "cd"}, 1}, {{"aa", "dd"}, 2}},
       -52.21034774492856, 0.5904334753953714, "ad", 0.490415 * 0.304205},
  };
  for (const Case& c : cases) {
    EmGenotypes g;
    for (const auto& [r, n] : c.records) g.add(r, n);
    TPopHaploDB set;
    int maxima = 0;
    double F = 0.0;
    const double L =
        g.p.calc_ML_hapl_freq_HWD_LE(g.p.phenotypes, set, s, maxima, 1, F, 0, 20, 200000, 1e-14);
    EXPECT_NEAR(L, c.lnL, 1e-7) << c.haplotype;
    EXPECT_NEAR(F, c.F, 1e-5) << c.haplotype;
    EXPECT_NEAR(g.p.phenotypes.inbreeding, F, 1e-15);
    EXPECT_NEAR(set.find(g.haplotype(c.haplotype))->freq, c.freq, 1e-5) << c.haplotype;
  }
  // A stop request ends the estimation.
  EmGenotypes g;
  sample_one(g);
  TPopHaploDB set;
  int maxima = 0;
  double F = 0.0;
  s.stop_requested = 1;
  EXPECT_EQ(g.p.calc_ML_hapl_freq_HWD_LE(g.p.phenotypes, set, s, maxima, 1, F, 0, 5, 100, 1e-7), -1000.0);
  s.stop_requested = 0;
}

}  // namespace
