// The designs at the individual level against ade4's amova with individuals
// as the innermost level, population-specific FIS by hand, and where each
// test's p-value lands.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <initializer_list>

#include "amova_world.h"
#include "config/glbobj.h"
#include "core/random.h"
#include "support/log_fixture.h"
#include "support/tempdir.h"

namespace {

using vs_test::AmovaWorld;

using vs_test::hamming;

// Individuals of the R calls below, two copies each.
const AmovaWorld::Copies ind1 = {0, 0, 0, 1, 1, 1};
const AmovaWorld::Copies ind2 = {1, 2, 2, 2, 2, 3};
const AmovaWorld::Copies ind3 = {3, 3, 0, 3, 3, 2};
const AmovaWorld::Copies ind4 = {2, 2, 1, 3, 0, 0};

class AmovaIndividuals : public vs_test::LogFixture {
protected:
  void SetUp() override {
    LogFixture::SetUp();
    doc_.open(dir_ / "doc.txt", std::ios::in | std::ios::out | std::ios::trunc);
  }
  std::unique_ptr<Amova> run(AmovaWorld& w, long permutations, bool popFis = false, bool print = false) {
    w.diploid();
    w.options.TaskNumber = settings::TASK_AMOVA;
    w.options.HaplAMOVA = 1;
    w.options.IncludeIndividualLevel = 1;
    w.options.NumPermutationsAMOVA = permutations;
    w.options.KeepNullDistrib = 0;
    w.options.PopSpecificFIS = popFis ? 1 : 0;
    w.options.result_file_name = my_string((dir_ / "r.htm").string().c_str());
    w.options.tree_script_name = my_string((dir_ / "r.js").string().c_str());
    w.options.result_stream = print ? &doc_ : nullptr;
    number_samples_in_structure(w.samples, w.structure);
    return std::make_unique<Amova>(w.options, &w.structure, &w.samples, &w.matrix, &w.definitions, nullptr, nullptr,
                                   print ? 1 : 0, 0, &record_);
  }
  std::string document() {
    doc_.flush();
    return ::read_text((dir_ / "doc.txt").string());
  }
  std::fstream doc_;
  amova_results record_;
};

// library(ade4); options(digits=15)
// hap <- rbind(c(0,0,0,0), c(1,0,0,0), c(1,1,0,0), c(0,0,1,1)); d <- dist(hap)
// ind <- list(c(0,0),c(0,1),c(1,1), c(1,2),c(2,2),c(2,3), c(3,3),c(0,3),c(3,2), c(2,2),c(1,3),c(0,0))
// counts <- sapply(ind, function(x) tabulate(x+1, nbins=4))
// s <- as.data.frame(counts); colnames(s) <- paste0("i", 1:12)

TEST_F(AmovaIndividuals, SeveralGroupsMatchAde4) {
  // st <- data.frame(pop=factor(rep(c("p1","p2","p3","p4"), each=3)), grp=factor(rep(c("a","b"), each=6)))
  // amova(s, d, st)
  //   Between grp                Df 1  Sum Sq 2.04166666666667 Sigma 0.0138888888888888
  //   Between pop Within grp     Df 2  Sum Sq 3.75             Sigma 0.1736111111111111
  //   Between samples Within pop Df 8  Sum Sq 6.66666666666667 Sigma 0.1041666666666665
  //   Within samples             Df 12 Sum Sq 7.5              Sigma 0.6250000000000003
  //   Total                      Df 23 Sum Sq 19.95833333333334 Sigma 0.9166666666666667
  //   Phi-samples-total 0.3181818181818179  Phi-samples-pop 0.1428571428571426
  //   Phi-pop-grp 0.1923076923076922        Phi-grp-total 0.0151515151515151
  AmovaWorld w({{ind1, ind2}, {ind3, ind4}}, 4, hamming);
  auto a = run(w, 0, true, true);
  EXPECT_EQ(a->design, AMOVA_DESIGN_G_P_I);
  EXPECT_EQ(record_.type, AMOVA_RESULT_G_P_I);
  EXPECT_EQ(record_.dfA, 1);
  EXPECT_EQ(record_.dfB, 2);
  EXPECT_EQ(record_.dfC, 8);
  EXPECT_EQ(record_.dfD, 12);
  EXPECT_EQ(record_.dfTotal, 23);
  EXPECT_NEAR(record_.ssdAG, 2.04166666666667, 1e-12);
  EXPECT_NEAR(record_.ssdAP, 3.75, 1e-12);
  EXPECT_NEAR(record_.ssdWP, 6.66666666666667, 1e-12);
  EXPECT_NEAR(record_.ssdWI, 7.5, 1e-12);
  EXPECT_NEAR(record_.sigmaA, 0.0138888888888888, 1e-12);
  EXPECT_NEAR(record_.sigmaB, 0.1736111111111111, 1e-12);
  EXPECT_NEAR(record_.sigmaC, 0.1041666666666665, 1e-12);
  EXPECT_NEAR(record_.sigmaD, 0.6250000000000003, 1e-12);
  EXPECT_NEAR(record_.fit, 0.3181818181818179, 1e-12);
  EXPECT_NEAR(record_.fis, 0.1428571428571426, 1e-12);
  EXPECT_NEAR(record_.fsc, 0.1923076923076922, 1e-12);
  EXPECT_NEAR(record_.fct, 0.0151515151515151, 1e-12);
  EXPECT_EQ(record_.fst, 0.0);
  // FIS of p1 by hand: copies 0,0,0,1,1,1 (9 unlike pairs of 15), pairs
  // (0,0),(0,1),(1,1): SSD per copy 9/6, within individuals 1/2; Vd = 1/6,
  // Vc = ((1.5 - 0.5) / 2 - 1/6) / 2 = 1/6; FIS = 1/2.
  ASSERT_EQ(record_.popFIS.count(), 4);
  EXPECT_NEAR(record_.popFIS[0], 0.5, 1e-12);
  const std::string d = document();
  EXPECT_NE(d.find(" Among\n individuals\n within\n populations      8"), std::string::npos) << d;
  EXPECT_NE(d.find(" Within\n individuals     12"), std::string::npos) << d;
  EXPECT_NE(d.find(" Fixation Indices\n      FIS :      0.14286\n      FSC :      0.19231\n      FCT :      0.01515\n"
                   "      FIT :      0.31818\n"),
            std::string::npos)
      << d;
  // The table without p-values: names of up to 8 characters, 26 dashes.
  const std::string rule(26, '-');
  EXPECT_NE(d.find("\nPopulation specific FIS indices\n" + rule + "\n  Pop#      Name      FIS\n" + rule +
                   "\n     1             0.50000\n"),
            std::string::npos)
      << d;
}

TEST_F(AmovaIndividuals, OneGroupMatchesAde4) {
  // s1 <- s[, 1:6]; st1 <- data.frame(pop=factor(rep(c("p1","p2"), each=3))); amova(s1, d, st1)
  //   Between pop                Df 1 Sum Sq 1.83333333333333 Sigma 0.2083333333333334
  //   Between samples Within pop Df 4 Sum Sq 2.33333333333333 Sigma 0.0416666666666666
  //   Within samples             Df 6 Sum Sq 3                Sigma 0.5
  //   Phi-samples-total 0.3333333333333333  Phi-samples-pop 0.0769230769230768
  //   Phi-pop-total 0.2777777777777778
  AmovaWorld w({{ind1, ind2}}, 4, hamming);
  auto a = run(w, 0);
  EXPECT_EQ(record_.type, AMOVA_RESULT_1G_P_I);
  EXPECT_EQ(record_.dfA, 1);
  EXPECT_EQ(record_.dfB, 4);
  EXPECT_EQ(record_.dfC, 6);
  EXPECT_NEAR(record_.ssdAP, 1.83333333333333, 1e-12);
  EXPECT_NEAR(record_.ssdWP, 2.33333333333333, 1e-12);
  EXPECT_NEAR(record_.ssdWI, 3.0, 1e-12);
  EXPECT_NEAR(record_.sigmaA, 0.2083333333333334, 1e-12);
  EXPECT_NEAR(record_.sigmaB, 0.0416666666666666, 1e-12);
  EXPECT_NEAR(record_.sigmaC, 0.5, 1e-12);
  EXPECT_NEAR(record_.fit, 0.3333333333333333, 1e-12);
  EXPECT_NEAR(record_.fis, 0.0769230769230768, 1e-12);
  EXPECT_NEAR(record_.fst, 0.2777777777777778, 1e-12);
}

TEST_F(AmovaIndividuals, OnePopulationMatchesAde4) {
  // amova(s[, 1:3], d)
  //   Between samples Df 2 Sum Sq 1.0 Sigma 0.166666666666667
  //   Within samples  Df 3 Sum Sq 0.5 Sigma 0.166666666666667
  //   Phi-samples-total 0.5
  AmovaWorld w({{ind1}}, 4, hamming);
  auto a = run(w, 0, true);
  EXPECT_EQ(record_.type, AMOVA_RESULT_1G_1P_I);
  EXPECT_EQ(record_.dfA, 2);
  EXPECT_EQ(record_.dfB, 3);
  EXPECT_NEAR(record_.ssdWP, 1.0, 1e-12);
  EXPECT_NEAR(record_.ssdWI, 0.5, 1e-12);
  EXPECT_NEAR(record_.sigmaA, 0.166666666666667, 1e-12);
  EXPECT_NEAR(record_.sigmaB, 0.166666666666667, 1e-12);
  EXPECT_NEAR(record_.fis, 0.5, 1e-12);
  // The one population's FIS is the design's.
  EXPECT_NEAR(record_.popFIS[0], 0.5, 1e-12);
  // One individual: no d.f. among individuals.
  AmovaWorld one({{{0, 1}}}, 4, hamming);
  run(one, 0);
  EXPECT_TRUE(logged("Amova::AMOVA_1G_1P_I()", 2));
}

// Diploids of known phase from (copy, copy, number of individuals).
AmovaWorld::Copies diploids(std::initializer_list<std::array<int, 3>> kinds) {
  AmovaWorld::Copies c;
  for (const auto& k : kinds)
    for (int i = 0; i < k[2]; ++i) c.insert(c.end(), {k[0], k[1]});
  return c;
}

TEST_F(AmovaIndividuals, PValuesMatchAde4Randtest) {
  // Mostly homozygous individuals (FIS 0.8) whose samples differ within the
  // groups, a structure that the Vb test must find.
  // rp <- function(g, k) rep(list(g), k)
  // p1 <- c(rp(c(0,0),6), rp(c(1,1),2), list(c(0,1)), list(c(2,2)))
  // p2 <- c(rp(c(0,0),3), rp(c(1,1),5), rp(c(2,2),1), list(c(1,2)))
  // p3 <- c(rp(c(3,3),6), rp(c(2,2),2), list(c(2,3)), list(c(0,0)))
  // p4 <- c(rp(c(3,3),2), rp(c(2,2),6), list(c(1,1)), list(c(3,2)))
  // ind <- c(p1,p2,p3,p4); counts <- sapply(ind, function(x) tabulate(x+1, nbins=4))
  // s <- as.data.frame(counts); colnames(s) <- paste0("i", 1:40)
  const AmovaWorld::Copies q1 = diploids({{0, 0, 6}, {1, 1, 2}, {0, 1, 1}, {2, 2, 1}});
  const AmovaWorld::Copies q2 = diploids({{0, 0, 3}, {1, 1, 5}, {2, 2, 1}, {1, 2, 1}});
  const AmovaWorld::Copies q3 = diploids({{3, 3, 6}, {2, 2, 2}, {2, 3, 1}, {0, 0, 1}});
  const AmovaWorld::Copies q4 = diploids({{3, 3, 2}, {2, 2, 6}, {1, 1, 1}, {3, 2, 1}});
  struct Expected {
    double amova_results::*p;
    double ade4;
  };
  // Our p counts the permutations at least as extreme among n; randtest
  // adds the observed one to both: the difference is below 1 / n.
  auto check = [&](const std::vector<Expected>& expected, const char* design) {
    const double n = 20000.0;
    for (const Expected& e : expected) {
      const double spread = std::sqrt(std::max(e.ade4 * (1.0 - e.ade4), 1e-4) * (1.0 / n + 1.0 / 99999.0));
      EXPECT_NEAR(record_.*e.p, e.ade4, 5.0 * spread + 1.0 / n) << design;
    }
  };
  initialize_ran3(-45);
  {
    // st <- data.frame(pop=factor(rep(c("p1","p2","p3","p4"), each=10)), grp=factor(rep(c("a","b"), each=20)))
    // a <- amova(s, d, st); set.seed(45); randtest(a, nrepet=99999)
    //   Sigma: grp 0.14875, pop within grp 0.1575, samples within pop 0.5, within samples 0.125
    //   within samples (less) 0.00001, between samples 0.00001, between pop 0.03361, between grp 0.33361
    AmovaWorld w({{q1, q2}, {q3, q4}}, 4, hamming);
    run(w, 20000);
    EXPECT_NEAR(record_.sigmaB, 0.1575, 1e-12);
    EXPECT_NEAR(record_.fsc, 0.201277955271565, 1e-12);
    check({{&amova_results::pFIT, 0.00001},
           {&amova_results::pFIS, 0.00001},
           {&amova_results::pFSC, 0.03361},
           {&amova_results::pFCT, 0.33361}},
          "groups");
  }
  {
    // st1 <- data.frame(pop=factor(rep(c("p1","p2"), each=10)))
    // a1 <- amova(s[,1:20], d, st1); set.seed(46); randtest(a1, nrepet=99999)
    //   Sigma: pop 0.0288888888888889, samples within pop 0.311111111111111, within samples 0.05
    //   within samples (less) 0.00001, between samples 0.00001, between pop 0.21505
    AmovaWorld w({{q1, q2}}, 4, hamming);
    run(w, 20000);
    EXPECT_NEAR(record_.sigmaA, 0.0288888888888889, 1e-12);
    check({{&amova_results::pFIT, 0.00001}, {&amova_results::pFIS, 0.00001}, {&amova_results::pFST, 0.21505}},
          "one group");
  }
  {
    // One population, which randtest.amova cannot take (it aborts without a
    // structure): the copies permuted among the individuals by a short R
    // script of our own, 200000 times.
    // D <- as.matrix(dist(hap))^2
    // ind <- list(c(0,1),c(0,0),c(1,1),c(0,1),c(2,0),c(1,2),c(0,0),c(2,2),c(0,1),c(1,1))
    // copies <- unlist(ind) + 1; n <- length(ind)
    // wi <- function(x) sum(D[cbind(x[seq(1, 2*n, 2)], x[seq(2, 2*n, 2)])]) / 2
    // tot <- sum(D[copies, copies]) / 2 / (2 * n)
    // sig <- function(x) { w <- wi(x); ((tot - w) / (n - 1) - w / n) / 2 }
    // set.seed(5); perm <- replicate(200000, sig(sample(copies)))
    // sig(copies) 0.127777777777778, mean(perm >= sig(copies) - 1e-12) 0.225135
    const AmovaWorld::Copies q5 = {0, 1, 0, 0, 1, 1, 0, 1, 2, 0, 1, 2, 0, 0, 2, 2, 0, 1, 1, 1};
    AmovaWorld w({{q5}}, 4, hamming);
    run(w, 20000);
    EXPECT_NEAR(record_.sigmaA, 0.127777777777778, 1e-12);
    const double spread = std::sqrt(0.225135 * 0.774865 * (1.0 / 20000.0 + 1.0 / 200000.0));
    EXPECT_NEAR(record_.pFIS, 0.225135, 5.0 * spread);
  }
}

TEST_F(AmovaIndividuals, EachTestFillsItsOwnPValueAndNullStore) {
  struct Case {
    std::vector<AmovaWorld::Group> groups;
    std::vector<double amova_results::*> pFields;  // filled
    std::vector<double amova_results::*> zero;     // left 0
    std::vector<MY_TArrayAsVector<double> amova_results::*> stores;
  };
  const Case cases[] = {
      {{{ind1, ind2}, {ind3, ind4}},
       {&amova_results::pFCT, &amova_results::pFSC, &amova_results::pFIS, &amova_results::pFIT},
       {&amova_results::pFST},
       {&amova_results::nullVa, &amova_results::nullVb, &amova_results::nullVc, &amova_results::nullVd}},
      {{{ind1, ind2}},
       {&amova_results::pFST, &amova_results::pFIS, &amova_results::pFIT},
       {&amova_results::pFCT, &amova_results::pFSC},
       {&amova_results::nullVa, &amova_results::nullVb, &amova_results::nullVc}},
      {{{ind1}},
       {&amova_results::pFIS},
       {&amova_results::pFST, &amova_results::pFCT, &amova_results::pFSC, &amova_results::pFIT},
       {&amova_results::nullVa}},
  };
  initialize_ran3(-5);
  for (const Case& c : cases) {
    AmovaWorld w(c.groups, 4, hamming);
    run(w, 16, true);
    for (auto f : c.pFields) EXPECT_GT(record_.*f, 0.0);
    for (auto f : c.zero) EXPECT_EQ(record_.*f, 0.0);
    for (auto s : c.stores) EXPECT_EQ((record_.*s).count(), 20);
  }
}

TEST_F(AmovaIndividuals, FisTableWithPValuesAndBatchLineOfOneGroup) {
  AmovaWorld w({{ind1, ind2}}, 4, hamming);
  w.samples[1]->name = "a_population_of_20ch";
  const std::filesystem::path batch = dir_ / "amovares.sum";
  ofs_amova_res = std::make_unique<std::ofstream>(batch);
  _AMOVA_RES_ = 1;
  initialize_ran3(-7);
  run(w, 16, true, true);
  ofs_amova_res.reset();
  _AMOVA_RES_ = 0;
  // The second part carries the p-values of Va and Vb, then two 0.
  const std::string line = ::read_text(batch.string());
  EXPECT_EQ(line.substr(line.size() - 5), "\t0\t0\n") << line;
  EXPECT_NE(line.find("\t20\t"), std::string::npos) << line;
  // Name column 22 wide, 63 dashes.
  const std::string d = document();
  const std::string rule(63, '-');
  EXPECT_NE(d.find("\nPopulation specific FIS indices (20 permutations)\n" + rule + "\n  Pop#" +
                   std::string(18, ' ') + "Name       FIS    P(Rand FIS>=Obs FIS)\n" + rule + "\n"),
            std::string::npos)
      << d;
  EXPECT_NE(d.find("     2  a_population_of_20ch"), std::string::npos) << d;
}

}  // namespace
