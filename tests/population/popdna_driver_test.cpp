// The per-sample driver of DNA samples run on samples built as objects:
// stored results against hand computation, the printed sections, the batch
// lines, the refusals and the stop flag.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "config/glbobj.h"
#include "config/settings.h"
#include "config/xml.h"
#include "population/haplclasses.h"
#include "core/random.h"
#include "driver_support.h"
#include "input/hapldb.h"
#include "pop_support.h"
#include "population/popdna.h"
#include "stats/sentinels.h"

namespace {

using vs_test::DataKind;
using DnaSample = vs_test::SampleOf<PopulDNA>;

using namespace vs_test::tasks;

using vs_test::banner;
using vs_test::count_of;
using vs_test::restart;
using vs_test::right;

class DnaDriver : public vs_test::DriverFixture {
 protected:
  DataKind kind_{DNA, '\0'};
};

// Haplotypes ACGT, ACGA and ACCA with 1, 2 and 1 gene copies: n = 4, k = 3,
// S = 2 (sites 3 and 4, both transversions), pi = (1x2x1 + 1x1x2 + 2x1x1) / 6 = 1.
//   gene diversity 4/3 (1 - (1 + 4 + 1) / 16) = 0.8333, its s.d.
//     sqrt(2/12 (2x2 (10/64 - 0.375^2) + 0.375 - 0.375^2)) = 0.2224;
//   theta(S) = 2 / (1 + 1/2 + 1/3) = 12/11; theta(pi) = 1;
//   Tajima's D = (1 - 12/11) / sqrt(e1 2 + e2 2 x 1) = -0.70990 (Tajima 1989);
//   Fu's Fs: S' = P(K >= 3 | theta 1) = (6 + 1) / 24 (|s(4,3)| = 6, |s(4,4)| = 1,
//     theta (theta + 1) (theta + 2) (theta + 3) = 24), Fs = ln(7/17) = -0.88730;
//   E(K | theta 1, n 4) = 1 + 1/2 + 1/3 + 1/4 = 2.08333.
TEST_F(DnaDriver, WorkedSampleResultsAndSections) {
  DnaSample d({{"ACGT", 1}, {"ACGA", 2}, {"ACCA", 1}});
  PopulDNA& p = d.p;
  options_.ComputeTheta = 1 | 2 | 8;
  options_.NumSimulFuTest = 200;
  const std::string doc = run(p, kStandard | kMolecular | kTajima | kFu);

  vs_test::expect_worked_results(p);
  EXPECT_NEAR(p.sumSquaredFreqs, 0.375, 1e-12);
  EXPECT_NEAR(p.geneDiversitySd, 0.22243, 1e-5);
  EXPECT_DOUBLE_EQ(p.nucleotideDiversity, 0.25);
  EXPECT_NEAR(p.expectedNumAlleles, 25.0 / 12, 1e-12);
  EXPECT_NEAR(p.fuExpectedNumAlleles, 25.0 / 12, 1e-12);

  // The sections in the order of the tasks, each with its citations.
  vs_test::expect_worked_sections(doc);

  const std::vector<std::string> lines{
      "No. of gene copies       : 4\nNo. of sequences         : 3\nNo. of loci              : 4"
      "\nNo. of usable loci       : 4 loci with less than  5.00 % missing data"
      "\nNo. of polymorphic sites : 2\n",
      "\nSum of square freqs.     :  0.3750\nGene diversity           :  0.8333 +/-  0.2224\n\n",
      "\n   C : 31.25%\n   T :  6.25%\n   A : 43.75%\n   G : 18.75%\n   Total :100.00%\n",
      "\nDistance method                              : Pairwise difference (no Gamma correction)\n",
      "\nMean number of pairwise differences          : " + right("1.000000", 12) + " +/- " + right("0.829646", 12),
      "\nNucleotide diversity (average over loci)     : " + right("0.250000", 12) + " +/- " + right("0.247674", 12),
      "\n" + right("Theta(S) : ", 20) + right("1.090909", 12) + "\n" + right("S.D. Theta(S) : ", 20),
      "\n" + right("Theta(Pi) : ", 20) + right("1.000000", 12) + "\n" + right("S.D. Theta(Pi) : ", 20),
      "\n" + right("Theta(Hom) : ", 20),
      "Sample size                           :        4\nNo. of sites with substitutions (S)   :        2\n"
      "Mean No. of pairwise differences (Pi) :  1.00000\nDistance method                       : "
      "Pairwise difference (no Gamma correction, indels not taken into account)\n"
      "\nTajima's D                            : -0.70990\n",
      "\nNo. of simulations                    :      200\nObs. Theta(S)                         :  1.09091\n",
      "\n\nP(D simul &lt; D obs)                    : ",
      "Original No. of alleles(k)   :" + right("3", 12) + "\nTheta(Pi)                    :" + right("1.00000", 12) +
          "\nExp. No. of alleles          :" + right("2.08333", 12) +
          "\nFs                           :" + right("-0.88730", 12) + "\n",
      "\nNo. of simulations           :" + right("200", 12) + "\n",
      "\n\nProb(sim_Fs &lt;=obs_Fs)        :"};
  for (const std::string& line : lines) EXPECT_NE(doc.find(line), std::string::npos) << line;
}

// The batch lines of the tasks, each a whole line beginning with the
// project and the sample.
TEST_F(DnaDriver, BatchLines) {
  DnaSample d({{"ACGT", 1}, {"ACGA", 2}, {"ACCA", 1}});
  options_.ComputeTheta = 1 | 2 | 8;
  options_.NumSimulFuTest = 100;
  options_.MismatchDemogExp = true;
  options_.NumBootExpDem = 0;
  vs_test::SampleBatchFiles batch(dir_);
  run(d.p, kStandard | kMolecular | kMismatch | kTajima | kFu);

  const std::string prefix = "\"proj.vlp\"\t\"s\"\t";
  EXPECT_EQ(batch.genDiv.text(), prefix + "4\t3\t4\t4\t2\t0.833333\n");
  EXPECT_EQ(batch.nucComp.text(), prefix + "31.25\t6.25\t43.75\t18.75\t100.00\n");
  EXPECT_EQ(batch.molDiv.text(), prefix + "1\t1\t1\t0.05\t0\t2\t2\t0\t2\t4\t4\t#Diff\t inf\t1.000000\t0.250000\n");
  const std::string t = batch.theta.text();
  EXPECT_EQ(t.rfind(prefix, 0), 0u) << t;
  EXPECT_NE(t.find("\t(Hom)\t1.09091\t(S)\t1\t(Pi)\t\n"), std::string::npos) << t;
  // n, S, theta(S), pi, D, the p-value before the simulations, then the
  // simulated p-value, the share of D at most 0 and the replicates.
  const std::string taj = batch.tajima.text();
  EXPECT_EQ(taj.rfind(prefix + "4\t2\t1.090909\t1.000000\t-0.709896\t-1.000000\t", 0), 0u) << taj;
  EXPECT_EQ(count_of(taj, "\t"), 2u + 5u + 3u);
  EXPECT_EQ(taj.substr(taj.size() - 5), "\t100\n");
  const std::string f = batch.fu.text();
  EXPECT_EQ(f.rfind(prefix + "4\t3\t1.000000\t-0.887303\t", 0), 0u) << f;
  EXPECT_EQ(f.substr(f.size() - 5), "\t100\n");
  // Pairs per number of differences: 1 at 0 (the two ACGA), 4 at 1, 1 at 2.
  const std::string m = batch.mismatch.text();
  EXPECT_EQ(m.rfind(prefix + "#Diff\t inf\t", 0), 0u) << m;
  EXPECT_EQ(m.substr(m.size() - 7), "1\t4\t1\t\n");
  EXPECT_EQ(count_of(m, "\t"), 2u + 2u + 2u + 3u + 3u);
  // No spatial fit is asked for: its columns are not available, the mean
  // (6 / 6) and variance ((8 - 36 / 6) / 5) of the distribution stay.
  EXPECT_EQ(batch.sp3.text(), prefix + "#Diff\t inf\t1\t0.4\t-1\t-1\t-1\t-1\t1\t4\t1\t\n");
  EXPECT_EQ(batch.sp4.text(), batch.sp3.text());
  EXPECT_EQ(batch.only.text(), prefix + "1\t4\t1\t\n");
}

// A gamma shape is shown beside a distance, and written in its batch
// column, only where the distance applies it: Jukes and Cantor, Kimura 2P
// and Tamura and Nei. The three sequences differ by one or two
// transversions in 10 sites and hold all four nucleotides, so that every
// method gives a distance.
TEST_F(DnaDriver, GammaShownOnlyBesideTheDistancesThatApplyIt) {
  struct Case {
    int method;
    const char* name;
    const char* code;
    bool corrected;
  };
  const Case cases[] = {{0, "Pairwise difference", "#Diff", false}, {1, "Jukes and Cantor", "JC", true},
                        {2, "Kimura 2P", "K2P", true},               {3, "Proportion of difference", "%Diff", false},
                        {4, "Tajima and Nei", "TajNei", false},      {5, "Tamura", "Tam", false},
                        {6, "Tamura and Nei", "TamNei", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DnaSample d({{"ACGTACGTAC", 2}, {"ACGTACGTAA", 1}, {"ACGTACCTAC", 1}});
    options_.DistanceMethod = options_.MismatchDistanceMethod = c.method;
    options_.GammaAValue = options_.MismatchGammaAValue = 0.5;
    vs_test::SampleBatchFiles batch(dir_);
    const std::string doc = run(d.p, kMolecular | kMismatch);
    // The shape is written in the stream's format of the moment.
    const std::string label =
        std::string(c.name) + (c.corrected ? " (Gamma correction : a=0.50" : " (no Gamma correction)\n");
    EXPECT_NE(doc.find("\nDistance method                              : " + label), std::string::npos) << doc;
    EXPECT_NE(doc.find("\nDistance method : " + label), std::string::npos) << doc;
    const std::string column = std::string(c.code) + (c.corrected ? "\t0.5\t" : "\t inf\t");
    EXPECT_NE(batch.molDiv.text().find(column), std::string::npos) << batch.molDiv.text();
    EXPECT_EQ(batch.mismatch.text().rfind("\"proj.vlp\"\t\"s\"\t" + column, 0), 0u) << batch.mismatch.text();
  }
}

// A monomorphic sample has no Tajima's D to simulate against: its batch
// lines still carry the simulation columns the setting asks for, with the
// p-value and share N.A. and no replicate used, so every line of the file
// has the same columns.
TEST_F(DnaDriver, BatchLinesWithoutUsableReplicatesKeepTheirColumns) {
  DnaSample mono({{"ACGT", 4}});
  options_.NumSimulFuTest = 10;
  vs_test::SampleBatchFiles batch(dir_);
  run(mono.p, kTajima);
  const std::string prefix = "\"proj.vlp\"\t\"s\"\t";
  // n 4, S 0, theta(S) 0, pi 0, D 0, p-value before the simulations -1.
  EXPECT_EQ(batch.tajima.text(), prefix + "4\t0\t0.000000\t0.000000\t0.000000\t-1.000000\t-1.000000\t-1.000000\t0\n");
}

// The mismatch task hands the distribution to the fits and keeps their
// results: the printed estimates are the stored ones, in the stored order.
TEST_F(DnaDriver, MismatchFitsKeepTheirResults) {
  const auto saved = std::filesystem::current_path();
  std::filesystem::current_path(dir_);  // the spatial fit keeps its file here
  DnaSample d({{"AAAAAAAAAA", 3}, {"AAAAAAAAAC", 2}, {"AAAAAAAGGC", 2}, {"AAAATTAGGC", 1}, {"CCAATTAGGC", 2}});
  PopulDNA& p = d.p;
  options_.MismatchDemogExp = true;
  options_.MismatchSpatialExp = true;
  options_.MismatchSpatialExpNumParams = 3;
  options_.NumBootExpDem = 0;
  const std::string doc = run(p, kMismatch);
  std::filesystem::current_path(saved);

  auto value_after = [&](const std::string& label, std::size_t from) {
    const std::size_t at = doc.find(label, from);
    EXPECT_NE(at, std::string::npos) << label;
    return at == std::string::npos ? -99.0 : std::stod(doc.substr(at + label.size()));
  };
  const std::size_t sudden = doc.find("Parameters estimated under the sudden expansion model:");
  const std::size_t spatial = doc.find("Parameters estimated under the spatial expansion model:");
  ASSERT_NE(sudden, std::string::npos);
  ASSERT_LT(sudden, spatial);
  EXPECT_NE(doc.find(std::string(54, '*') + "\n\nMismatch observed mean              : "), std::string::npos);
  EXPECT_NEAR(p.demographicExpansion[0], value_after("\nTau                                 : ", sudden), 5e-4);
  EXPECT_NEAR(p.demographicExpansion[1], value_after("\nTheta0                              : ", sudden), 5e-4);
  EXPECT_NEAR(p.demographicExpansion[2], value_after("\nTheta1                              : ", sudden), 5e-4);
  EXPECT_GT(p.demographicExpansion[0], 0.0);
  EXPECT_NEAR(p.spatialExpansion[0], value_after("\nTau                                 : ", spatial), 5e-4);
  EXPECT_NEAR(p.spatialExpansion[1], value_after("\nTheta                               : ", spatial), 5e-4);
  EXPECT_NEAR(p.spatialExpansion[2], value_after("\nM                                   : ", spatial), 5e-4);
  EXPECT_EQ(p.observedMismatch.size(), 2u * p.maxDistance + 1);
}

// Fits that cannot run leave results that are not available: a variance
// of the mismatch distribution too small to fit, and a spatial fit that
// the settings do not choose.
TEST_F(DnaDriver, FitsThatCannotRunAreNotAvailable) {
  DnaSample mono({{"ACGT", 5}});
  options_.MismatchDemogExp = true;
  options_.MismatchSpatialExp = true;
  options_.MismatchSpatialExpNumParams = 3;
  vs_test::SampleBatchFiles batch(dir_);
  const std::string doc = run(mono.p, kMismatch);
  EXPECT_EQ(count_of(doc,
                     "\n\n    The variance of the mismatch distribution is to small,\n"
                     "    no demographic parameters can be estimated."),
            2u);
  for (double v : mono.p.demographicExpansion) EXPECT_EQ(v, not_available);
  for (double v : mono.p.spatialExpansion) EXPECT_EQ(v, not_available);
  // Mean and variance 0, three and four fit columns not available, then the
  // number of pairs (no class).
  const std::string prefix = "\"proj.vlp\"\t\"s\"\t#Diff\t inf\t0\t0\t";
  EXPECT_EQ(batch.mismatch.text(), prefix + "-1\t-1\t-1\t10\n");
  EXPECT_EQ(batch.sp3.text(), prefix + "-1\t-1\t-1\t-1\t10\n");

  const auto saved = std::filesystem::current_path();
  std::filesystem::current_path(dir_);
  DnaSample varied({{"ACGT", 2}, {"ACGA", 2}, {"TCCA", 2}});
  options_.MismatchDemogExp = false;
  options_.MismatchSpatialExpNumParams = 0;
  run(varied.p, kMismatch);
  std::filesystem::current_path(saved);
  for (double v : varied.p.spatialExpansion) EXPECT_EQ(v, not_available);
}

// With the haplotypes defined from the distance matrix, the Ewens-based
// tests and Fu's Fs count the classes of the key: ACGT twice (2 + 1 copies,
// one class) and ACCA (1 copy) give k = 2 classes; pi = 3 x 1 x 2 / 6 = 1;
// S' = 1 - P(K = 1) = 1 - 6/24, Fs = ln(0.75 / 0.25) = ln 3.
TEST_F(DnaDriver, HaplotypesPooledByDistance) {
  DnaSample d({{"ACGT", 2}, {"ACGT", 1}, {"ACCA", 1}});
  PopulDNA& p = d.p;
  HaplotypeClassMap classes;
  const HaploDef* list[] = {p.haplotypes[0]->def, p.haplotypes[1]->def, p.haplotypes[2]->def};
  classes.assign(list, {0, 0, 2});
  p.haplotypeClasses = &classes;
  options_.InferHaplotypeDefinitionFromDistanceMatrix = 1;
  options_.NumSimulFuTest = 50;
  const std::string doc = run(p, kEwens | kChakraborty | kFu);
  EXPECT_NEAR(p.fuFs, std::log(3.0), 1e-9);
  // Fu's own E(K) at theta(pi) 1 (pi = 6 differences / 6 pairs), n 4:
  // 1 + 1/2 + 1/3 + 1/4, whatever Chakraborty's test left.
  EXPECT_NEAR(p.fuExpectedNumAlleles, 25.0 / 12, 1e-12);
  // Observed F of the two classes: (9 + 1) / 16.
  EXPECT_NEAR(p.ewObservedF, 10.0 / 16, 1e-12);
  EXPECT_NE(
      doc.find("Original No. of alleles      :" + right("3", 12) + "\nActual No. of # alleles  (k) :" + right("2", 12)),
      std::string::npos);
  EXPECT_NE(doc.find(banner("Chakraborty's test of selective neutrality", 47)), std::string::npos);

  // The entries stay as read: their own classes are counted only through
  // the key's map, each entry a haplotype without it.
  EXPECT_EQ(p.haplotypes.count(), 3);
  DnaSample unmerged({{"ACGT", 2}, {"ACGT", 1}, {"ACCA", 1}});
  run(unmerged.p, kEwens);
  EXPECT_NEAR(unmerged.p.ewObservedF, 6.0 / 16, 1e-12);

  // Classes that reduce to one: Fu's Fs cannot be computed, and is 0.
  DnaSample same({{"ACGT", 2}, {"ACGT", 2}});
  const HaploDef* both[] = {same.p.haplotypes[0]->def, same.p.haplotypes[1]->def};
  HaplotypeClassMap one_class;
  one_class.assign(both, {0, 0});
  same.p.haplotypeClasses = &one_class;
  const std::string one = run(same.p, kFu);
  EXPECT_NE(one.find("\nSample size                  :" + right("4.00000", 12) + "\nObs. k                       :" +
                     right("1", 12) + "\nFu's Fs test cannot be computed if only one allele in sample\n"),
            std::string::npos);
  EXPECT_EQ(same.p.fuFs, 0.0);
  EXPECT_EQ(same.p.fuFsPValue, not_available);
  EXPECT_EQ(same.p.fuExpectedNumAlleles, -1.0);
}

// Samples the neutrality tests cannot say anything about: a single gene
// copy, and one sequence carried by every gene copy (no segregating site).
// Tajima's D is then not available and nothing is simulated against it; Fu's
// Fs is 0 without a p-value.
TEST_F(DnaDriver, SamplesWithoutPolymorphism) {
  options_.NumSimulFuTest = 100;
  DnaSample single({{"ACGT", 1}});
  const std::string one = run(single.p, kTajima | kEwens | kFu);
  EXPECT_EQ(single.p.tajimaDValue, 0.0);
  EXPECT_EQ(single.p.tajimaDPValue, not_available);
  EXPECT_NE(one.find("\nTajima's D is not available: no simulation, P-value not available\n"), std::string::npos);
  EXPECT_EQ(one.find("No. of simulations"), std::string::npos);
  EXPECT_NE(one.find("Warning: Ewens-Watterson's test of selective neutrality cannot be performed \n"
                     "when there is a single haplotype in the sample. Skipping task...\n"),
            std::string::npos);
  EXPECT_TRUE(
      log_has("\t\tWarning: Ewens-Watterson's test of selective neutrality cannot be performed \n"
              "\t\twhen there is a single haplotype in the sample. Skipping task...\n"));
  EXPECT_TRUE(log_has("\t\tFile 500k100.bnb not found... skipping task !\n"));
  EXPECT_NE(one.find("Fu's Fs test cannot be computed if only one gene in sample\n"), std::string::npos);
  EXPECT_EQ(single.p.fuFs, 0.0);
  EXPECT_EQ(single.p.fuFsPValue, not_available);

  DnaSample mono({{"ACGT", 6}});
  mono.p.tajimaDPValue = 0.3;  // left from an earlier call
  const std::string doc = run(mono.p, kTajima | kFu);
  EXPECT_EQ(mono.p.tajimaDPValue, not_available);
  EXPECT_NE(doc.find("\nTajima's D is not available: no simulation"), std::string::npos);
  EXPECT_NE(doc.find("Obs. k                       :" + right("1", 12) + "\n"), std::string::npos);
  EXPECT_EQ(mono.p.fuFs, 0.0);
  EXPECT_EQ(mono.p.fuFsPValue, not_available);
  EXPECT_FALSE(TNode::hits.count());
}

// Fu's Fs not computed on the observed sample (no difference between two
// haplotypes at the weights chosen: theta(pi) = 0, WARNING 187): no
// simulation, Fs and its p-value not available.
TEST_F(DnaDriver, FsNotComputedIsNotAvailable) {
  DnaSample d({{"ACGT", 2}, {"GCGT", 2}});
  options_.TransitionWeight = 0.0;  // A/G differences do not count
  options_.NumSimulFuTest = 100;
  const std::string doc = run(d.p, kFu);
  EXPECT_TRUE(std::isnan(d.p.fuFs));
  EXPECT_EQ(d.p.fuFsPValue, not_available);
  EXPECT_TRUE(logged("PopulDNA::Fu_Fs()", 187));
  EXPECT_NE(doc.find("Fs                           :" + right("N.A.", 12) + "\n"), std::string::npos);
  EXPECT_NE(doc.find("\nFu's Fs is not available: no simulation, P-value not available\n"), std::string::npos);
  EXPECT_EQ(doc.find("No. of simulations"), std::string::npos);
}

// Four-state samples: the p-values of Tajima's D and Fu's Fs spread over [0, 1].
TEST_F(DnaDriver, NeutralSamplesGiveSpreadPValues) { expect_spread_p_values<PopulDNA>(FOUR_STATES); }

// Genotypes of unknown phase: the refusals.
TEST_F(DnaDriver, UnknownPhaseRefusals) {
  DnaSample d({{"ACGT", 1}, {"ACGA", 1}});
  expect_unknown_phase_refusals(
      d.p, {"Mismatch distribution cannot be computed \n", "Tajima's test cannot be computed \n",
            "Ewens-Watterson tests cannot be computed \n", "Chakraborty's test cannot be computed \n",
            "Fu's Fs test cannot be computed \n"});
}

// Recessive data: no standard indices, and only the refusal of the
// molecular indices.
TEST_F(DnaDriver, RecessiveData) {
  DnaSample d({{"ACGT", 1}, {"ACGA", 1}});
  options_.RecessiveAllelesEM = 1;
  const std::string doc = run(d.p, kStandard | kMolecular);
  EXPECT_EQ(d.p.recessive, 1);
  const std::string bar(79, '=');
  // After the sample's anchor.
  EXPECT_EQ(doc.substr(doc.find("\n\n" + bar) + 1),
            "\n" + bar + "\n== Sample : \ts\n" + bar + "\n\n" +
                "Molecular diversity indices cannot be computed \nfor recessive data\n\n");
}

// All gene copies different: theta(Hom) and theta(k) cannot be computed,
// theta(S) and theta(pi) still are.
TEST_F(DnaDriver, AllGeneCopiesDifferent) {
  DnaSample d({{"ACGT", 1}, {"ACGA", 1}, {"ACCA", 1}});
  options_.ComputeTheta = 15;
  const std::string doc = run(d.p, kMolecular);
  for (const std::string& line : {std::string("\nUnable to compute Theta(Hom) when all gene copies are different\n"),
                                  std::string("\nUnable to compute Theta(k) when all gene copies are different\n"),
                                  "\n" + right("Theta(S) : ", 20), "\n" + right("Theta(Pi) : ", 20)})
    EXPECT_NE(doc.find(line), std::string::npos) << line;
}

// The sample banner: its anchor names a sample of the project "group" and a
// pooled group "samp"; headers off leave it out, but not the task banners;
// no within-sample task, no banner.
TEST_F(DnaDriver, SampleBanner) {
  options_.run_stamp = "05/11/13at14:02:07";
  DnaSample d({{"ACGT", 1}, {"ACGA", 1}});
  d.p.sampleIndex = 2;
  EXPECT_NE(run(d.p, kTajima).find("05_11_13at14_02_07_group2"), std::string::npos);
  d.p.isPooledGroup = true;
  EXPECT_NE(run(d.p, kTajima).find("05_11_13at14_02_07_samp2"), std::string::npos);

  options_.sample_header_flag = 0;
  const std::string quiet = run(d.p, kTajima);
  EXPECT_EQ(quiet.find("== Sample : "), std::string::npos);
  EXPECT_EQ(quiet.rfind(banner("Tajima's test of selective neutrality", 42), 0), 0u);

  options_.sample_header_flag = 1;
  options_.DistanceMethodAMOVA = 0;
  EXPECT_EQ(run(d.p, settings::TASK_DISTANCE_MATRIX), "");
  ASSERT_TRUE(d.p.distMatrix);
  EXPECT_DOUBLE_EQ((*d.p.distMatrix)(1, 0), 1.0);
}

// A stop flag found set ends the driver at the first task's progress call:
// the sample banner only.
TEST_F(DnaDriver, StopFlag) {
  DnaSample d({{"ACGT", 1}, {"ACGA", 2}});
  options_.stop_requested = 1;
  const std::string doc = run(d.p, kStandard | kTajima | kFu);
  const std::string bar(79, '=');
  EXPECT_EQ(doc.substr(doc.find("\n\n" + bar) + 1), "\n" + bar + "\n== Sample : \ts\n" + bar + "\n\n");
  EXPECT_EQ(d.p.tajimaDPValue, not_available);
}

}  // namespace
