// Runs of DNA projects whose haplotypes are defined by distance where
// missing data meet: which sequences make one haplotype, and what the merge
// leaves to the values computed over sites.
#include <gtest/gtest.h>

#include <string>

#include "driver/program_run.h"
#include "support/tempdir.h"
#include "support/text.h"

namespace {

// Runs `text` as p.vlp in `dir` with `settings` before the test runs' own.
Outcome run_project(const TempDir& dir, const std::string& text, const std::string& ssdefs,
                    const std::string& settings) {
  write_text(dir.file("p.vlp"), text);
  write_text(dir.file("vel_run.vls"), settings + read_text((kRuns / "vel_run.vls").string()));
  write_text(dir.file("ssdefs.txt"), ssdefs);
  return run_velsumstat(dir.path(), {"p.vlp", "out.txt", "0", "1"});
}

// h1 to h4 agree wherever two of them hold a base: one haplotype in sample
// A (K 1, H 0). x, in the list between them, differs from h1, h2 and h4 at
// site 6 (C for G) and lies at 0 from h3 only, which misses site 6; it does
// not part the four. Sites 1 to 21 miss data in at most 2 of the 5 copies,
// at most the half allowed; site 22 misses everywhere.
TEST(ClassesRun, SequencesPairwiseAtZeroAreOneHaplotype) {
  const std::string project =
      "[Profile]\nTitle=\"four\"\nNbSamples=2\nDataType=DNA\nGenotypicData=0\nLocusSeparator=NONE\n"
      "MissingData='?'\n[Data]\n[[HaplotypeDefinition]]\nHaplListName=\"list\"\nHaplList={\n"
      "h1 CCTTTGTGTGAGCATCATCAT?\nh2 ?CTTTGT?T?AGCATCAT?AT?\nx  CCTTTCTGTGAGCATCATCAT?\n"
      "h3 CC?TT?TGTGAGCA?CAT?AT?\nh4 CCTTTGTGTGAGCA?CATCAT?\n}\n[[Samples]]\n"
      "SampleName=\"A\"\nSampleSize=4\nSampleData={\nh1 1\nh2 1\nh3 1\nh4 1\n}\n"
      "SampleName=\"B\"\nSampleSize=1\nSampleData={\nx 1\n}\n";
  TempDir dir;
  const Outcome o = run_project(dir, project, "POP_LEVEL\nALL_K\nALL_H\n",
                                "InferHaplotypeDefinitionFromDistanceMatrix=1\nAllowedLevelOfMissingData=0.5\n");
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(read_text(dir.file("out.txt")), "K_1\tK_2\tH_1\tH_2\t\n1\t1\t0\t0\t\n");
}

// A profile of one or two DNA samples with the given missing symbol.
std::string dna_project(char missing, const std::string& samples, int count) {
  return "[Profile]\nTitle=\"t\"\nNbSamples=" + std::to_string(count) +
         "\nDataType=DNA\nGenotypicData=0\nLocusSeparator=NONE\nMissingData='" + missing + "'\n[Data]\n[[Samples]]\n" +
         samples;
}

// A gap against a base is an indel whatever the missing symbol, in the sums
// taken pair by pair as in the matrix the document prints: TA against T-
// differ by 1. Five sequences, a ACGTA x1, b AC-TA x2, c ATGTA x1, d AC-T-
// x1, e NCGTA x1 (N against A no difference), half the copies missing a
// site at most: differences a-b 1, a-c 1, a-d 2, a-e 0, b-c 2, b-d 1, b-e 1,
// c-d 3, c-e 1, d-e 2; over the 15 pairs of copies (b twice) 2 + 1 + 2 + 0
// + 4 + 2 + 2 + 3 + 1 + 2 = 19: pi 19/15 = 1.266667.
TEST(ClassesRun, GapAgainstABaseIsAnIndelInEveryPass) {
  const std::string two = "SampleName=\"s\"\nSampleSize=2\nSampleData={\na 1 TA\nb 1 T-\n}\n";
  const std::string five =
      "SampleName=\"s\"\nSampleSize=6\nSampleData={\na 1 ACGTA\nb 2 AC-TA\nc 1 ATGTA\nd 1 AC-T-\ne 1 NCGTA\n}\n";
  struct Case {
    const std::string* samples;
    const char* pi;
    const char* mean;
  };
  for (const char missing : {'-', '?', 'X'})
    for (const Case& c : {Case{&two, "1", "1.000000"}, Case{&five, "1.26667", "1.266667"}})
      for (const int printed : {0, 1}) {
        SCOPED_TRACE(std::string(1, missing) + " " + c.pi + (printed ? " printed" : ""));
        TempDir dir;
        const Outcome o = run_project(dir, dna_project(missing, *c.samples, 1), "POP_LEVEL\nALL_PI\n",
                                      "TaskNumber=3\nAllowedLevelOfMissingData=0.5\nPrintHaplDistMat=" +
                                          std::to_string(printed) + "\n");
        ASSERT_EQ(o.status, 0) << o.err;
        EXPECT_EQ(read_text(dir.file("out.txt")), std::string("Pi_1\t\n") + c.pi + "\t\n");
        const std::string doc = read_text(dir.file("p.res/p.xml"));
        EXPECT_NE(doc.find(std::string("Mean number of pairwise differences          :     ") + c.mean), std::string::npos)
            << doc;
      }
}

// Haplotypes are classes at distance 0 in the project's distances: R and N
// against the A they allow (d and e differ from a at one site, in a second
// sample), and, with transitions and indels of weight 0, a transition and
// a gap. The printed matrix is 0 throughout the first sample: K_1 1, H_1 0.
TEST(ClassesRun, ClassesAreAtDistanceZeroInTheDistancesOfTheProject) {
  const std::string codes =
      "SampleName=\"s1\"\nSampleSize=6\nSampleData={\na1 2 ACGTACGT\nb1 2 RCGTACGT\nc1 2 NCGTACGT\n}\n"
      "SampleName=\"s2\"\nSampleSize=4\nSampleData={\nd1 2 GCGTACGT\ne1 2 ACGTACGA\n}\n";
  const std::string weights =
      "SampleName=\"s1\"\nSampleSize=9\nSampleData={\na1 3 ACGTACGT\nb1 3 ACG-ACGT\nc1 3 GCGTACGT\n}\n";
  for (const char missing : {'?', '-'}) {
    SCOPED_TRACE(missing);
    TempDir one;
    const Outcome a = run_project(one, dna_project(missing, codes, 2), "POP_LEVEL\nALL_K\nALL_H\nALL_S\nALL_PI\n",
                                  "TaskNumber=3\nInferHaplotypeDefinitionFromDistanceMatrix=1\nPrintHaplDistMat=1\n"
                                  "AllowedLevelOfMissingData=0.5\n");
    ASSERT_EQ(a.status, 0) << a.err;
    EXPECT_EQ(read_text(one.file("out.txt")),
              "K_1\tK_2\tH_1\tH_2\tS_1\tS_2\tPi_1\tPi_2\t\n1\t2\t0\t0.666667\t0\t2\t0\t1.33333\t\n");
    TempDir two;
    const Outcome b = run_project(two, dna_project(missing, weights, 1), "POP_LEVEL\nALL_K\nALL_H\nALL_S\nALL_PI\n",
                                  "TaskNumber=3\nInferHaplotypeDefinitionFromDistanceMatrix=1\nPrintHaplDistMat=1\n"
                                  "AllowedLevelOfMissingData=0.5\nTransitionWeight=0\nDeletionWeight=0\n");
    ASSERT_EQ(b.status, 0) << b.err;
    EXPECT_EQ(read_text(two.file("out.txt")), "K_1\tH_1\tS_1\tPi_1\t\n1\t0\t0\t0\t\n");
  }
}

// Sample A: AC?TACGTAC x1, ACGTACGTAC x16, ACTTAGGTAC x8; B: ACGTACGTAC
// x20. Site 3 misses in 1 of 25 copies of A, below the 5 % allowed; the
// first two sequences are at distance 0 and one haplotype with the key, yet
// the sites rest on the sequences as read, with the key or without: 10
// usable loci, S_1 2 (sites 3 and 6), pi_1 = (16 x 0 + 8 x 1 + 128 x 2) /
// 300 = 0.88. Between the samples (pairs of A and B, B all ACGTACGTAC): 16 x
// 20 at 0, 8 x 20 at 2, the one with ? at 0: PI_2_1 = 320 / 500 = 0.64.
// Two-level AMOVA on those differences: SSD within A 528/50, within B 0,
// total 1168/90, n0 = 200/9: FST_2_1 = 0.2847079. K and H follow the classes:
// with the key K_1 2 (17 and 8 copies), H_1 = 25/24 (1 - (289 + 64) / 625)
// = 0.453333; without, K_1 3 and H_1 0.506667. tot_H, the mean gene
// diversity of the pooled copies over the polymorphic sites, rests on them
// as read too: site 3 G 36, T 8 (44 known): 44/43 (1 - (36^2 + 8^2) / 44^2)
// = 0.3044397; site 6 C 37, G 8: 45/44 (1 - (37^2 + 8^2) / 45^2) =
// 0.2989899; mean 0.301715.
TEST(ClassesRun, MergingAtMissingDataLeavesTheSitesAsRead) {
  const std::string project =
      "[Profile]\nTitle=\"two\"\nNbSamples=2\nDataType=DNA\nGenotypicData=0\nLocusSeparator=NONE\n"
      "MissingData='?'\n[Data]\n[[Samples]]\nSampleName=\"A\"\nSampleSize=25\nSampleData={\n"
      "a1 1 AC?TACGTAC\na2 16 ACGTACGTAC\na3 8 ACTTAGGTAC\n}\n"
      "SampleName=\"B\"\nSampleSize=20\nSampleData={\nb1 20 ACGTACGTAC\n}\n";
  const std::string tasks =
      "TaskNumber=1027\nHaplAMOVA=1\nNumPermutationsAMOVA=0\nComputeDistanceMatrixAMOVA=1\n"
      "ComputeConventionalFST=0\nComputePairwiseFST=1\nPrintMissIntermatchs=1\nNumPermutationsFST=0\n";
  std::string lines[2];
  for (const int key : {0, 1}) {
    SCOPED_TRACE(key);
    TempDir dir;
    const Outcome o = run_project(dir, project, "POP_LEVEL\nALL_K\nALL_H\nTOT_H\nALL_S\nALL_PI\nPAIRWISE_FST PAIRWISE_PI\n",
                                  tasks + "InferHaplotypeDefinitionFromDistanceMatrix=" + std::to_string(key) + "\n");
    ASSERT_EQ(o.status, 0) << o.err;
    lines[key] = read_text(dir.file("out.txt"));
    const std::string doc = read_text(dir.file("p.res/p.xml"));
    EXPECT_EQ(vs_test::count_of(doc, "No. of usable loci       : 10 loci with less than  5.00 % missing data"), 2)
        << doc;
  }
  const std::string header = "K_1\tK_2\tH_1\tH_2\ttot_H\tS_1\tS_2\tPi_1\tPi_2\tFST_2_1\tPI_2_1\t\n";
  EXPECT_EQ(lines[0], header + "3\t1\t0.506667\t0\t0.301715\t2\t0\t0.88\t0\t0.284708\t0.64\t\n");
  EXPECT_EQ(lines[1], header + "2\t1\t0.453333\t0\t0.301715\t2\t0\t0.88\t0\t0.284708\t0.64\t\n");
}

// The text of the document from `from` up to the next line that starts
// with `to`.
std::string section(const std::string& doc, const std::string& from, const std::string& to) {
  const std::size_t a = doc.find(from);
  if (a == std::string::npos) return {};
  const std::size_t b = doc.find(to, a + from.size());
  return doc.substr(a, b == std::string::npos ? std::string::npos : b - a);
}

// Ten sites. Sample A: X x11, Y x2 (X with T at site 5), Z x1 (X with ? at
// site 5), V x2 (X with A at site 10); B: X x30. Site 5 misses 1 of the
// project's 46 copies, within the 5 % allowed, so the classes tell Y from X
// and Z: K_1 3 ({X, Z} 12, Y 2, V 2). Within A site 5 misses 1 of 16
// copies, more than 5 %: theta(pi) rests on site 10 alone, 2 x 14 / 120 =
// 0.233333. Fu's Fs with n 16, k 3: S' = P(K >= 3) = 0.1497719 (unsigned
// Stirling numbers over theta(theta + 1)...(theta + 15), with mpmath), Fs =
// ln(S' / (1 - S')) = -1.73639. The Ewens-Watterson and Chakraborty tests
// count the same classes: F = (144 + 4 + 4) / 256 = 0.59375, and Chakraborty's
// homozygosity 1 - H_1 = 1 - 16/15 (1 - 0.59375) = 0.566667.
TEST(ClassesRun, FsAndTheEwensTestsCountTheClassesOfK) {
  const std::string project =
      "[Profile]\nTitle=\"fs\"\nNbSamples=2\nDataType=DNA\nGenotypicData=0\nLocusSeparator=NONE\n"
      "MissingData='?'\n[Data]\n[[Samples]]\nSampleName=\"A\"\nSampleSize=16\nSampleData={\n"
      "X 11 ACGTACGTAC\nY 2 ACGTTCGTAC\nZ 1 ACGT?CGTAC\nV 2 ACGTACGTAA\n}\n"
      "SampleName=\"B\"\nSampleSize=30\nSampleData={\nXB 30 ACGTACGTAC\n}\n";
  TempDir dir;
  const Outcome o =
      run_project(dir, project, "POP_LEVEL\nALL_K\nALL_H\nALL_PI\nALL_FUFS\n",
                  "TaskNumber=16771\nNumSimulFuTest=0\nNumIterationsNeutralityTests=10\n"
                  "InferHaplotypeDefinitionFromDistanceMatrix=1\n");
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(read_text(dir.file("out.txt")),
            "K_1\tK_2\tH_1\tH_2\tFS_1\tFS_2\tPi_1\tPi_2\t\n3\t1\t0.433333\t0\t-1.73639\t0\t0.233333\t0\t\n");
  const std::string doc = read_text(dir.file("p.res/p.xml"));
  EXPECT_NE(doc.find("Original No. of alleles      :           4\nActual No. of # alleles  (k) :           3\n"),
            std::string::npos)
      << doc;
  EXPECT_NE(doc.find("Theta(Pi)                    :     0.23333\n"), std::string::npos);
  EXPECT_EQ(vs_test::count_of(doc, "Obs. Homozygosity                         :     0.56667"), 1) << doc;
  const std::string ewens = section(doc, "Ewens-Watterson tests of selective neutrality : (A)", "Ewens-Watterson test:");
  EXPECT_NE(ewens.find("No. of different haplotypes in sample  :           3\nObserved F value                       :     "
                       "0.59375\n"),
            std::string::npos)
      << ewens;
}

// One sample: a1 x1 AC?T, b1 x2 ACGT, c1 x3 TCAT, half the copies may miss
// a site. The key joins a1 with b1 (K 2), yet the table of the loci rests
// on the copies as read: locus 3 holds G x2 and A x3, 5 copies, 2 alleles,
// 5/4 (1 - (4 + 9) / 25) = 0.60000. The table is the same with the key and
// without. The sample's table of haplotype frequencies counts the classes:
// with the key AC?T (a1 and b1) 3/6 and TCAT 3/6, s.d. sqrt(p (1 - p) / 5)
// = 0.223607; without, 1/6, 2/6 and 3/6.
TEST(ClassesRun, LocusTableRestsOnTheCopiesAsRead) {
  const std::string project =
      "[Profile]\nTitle=\"loci\"\nNbSamples=1\nDataType=DNA\nGenotypicData=0\nLocusSeparator=NONE\n"
      "MissingData='?'\n[Data]\n[[Samples]]\nSampleName=\"s\"\nSampleSize=6\nSampleData={\n"
      "a1 1 AC?T\nb1 2 ACGT\nc1 3 TCAT\n}\n";
  std::string tables[2];
  for (const int key : {0, 1}) {
    SCOPED_TRACE(key);
    TempDir dir;
    const Outcome o = run_project(dir, project, "POP_LEVEL\nALL_K\n",
                                  "TaskNumber=11\nAllowedLevelOfMissingData=0.5\n"
                                  "InferHaplotypeDefinitionFromDistanceMatrix=" +
                                      std::to_string(key) + "\n");
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(read_text(dir.file("out.txt")), "K_1\t\n" + std::to_string(3 - key) + "\t\n");
    const std::string doc = read_text(dir.file("p.res/p.xml"));
    tables[key] = section(doc, "Locus#", "Haplotype-level computations");
    EXPECT_NE(tables[key].find("     3         5         2   0.60000"), std::string::npos) << tables[key];
    const std::string frequencies =
        key ? "    1  0.500000  0.223607    AC?T\n    2  0.500000  0.223607    TCAT\n"
            : "    1  0.166667  0.166667    AC?T\n    2  0.333333  0.210819    ACGT\n    3  0.500000  0.223607    TCAT\n";
    EXPECT_NE(doc.find(frequencies), std::string::npos) << doc;
  }
  EXPECT_FALSE(tables[0].empty());
  EXPECT_EQ(tables[0], tables[1]);
}

// Haplotypic microsatellites with a separator: s1 = a1 x1 "100 ? 130", b1 x2
// "100 110 130", c1 x3 "102 116 132". The key joins a1 and b1 (K 2) but the
// alleles stay as read: ranges 2, 6, 2, R_1 10/3 = 3.33333; GW = k / (range
// + 1) per locus 2/3, 2/7, 2/3, mean 0.539683.
TEST(ClassesRun, AllelicLociRestOnTheAllelesAsRead) {
  const std::string project =
      "[Profile]\nTitle=\"msat\"\nNbSamples=1\nDataType=MICROSAT\nGenotypicData=0\n"
      "LocusSeparator=WHITESPACE\nMissingData='?'\n[Data]\n[[Samples]]\nSampleName=\"s1\"\nSampleSize=6\n"
      "SampleData={\na1 1 100 ? 130\nb1 2 100 110 130\nc1 3 102 116 132\n}\n";
  for (const int key : {0, 1}) {
    SCOPED_TRACE(key);
    TempDir dir;
    const Outcome o = run_project(dir, project, "POP_LEVEL\nALL_K\nALL_GW\nALL_RANGE\n",
                                  "AllowedLevelOfMissingData=0.5\nInferHaplotypeDefinitionFromDistanceMatrix=" +
                                      std::to_string(key) + "\n");
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(read_text(dir.file("out.txt")),
              "K_1\tGW_1\tR_1\t\n" + std::to_string(3 - key) + "\t0.539683\t3.33333\t\n");
  }
}

// Conventional F-statistics under the key: a1 "x ?" and a2 "x y" make one
// class, a3 "w y" another; b1 "x z" lies at 0 from a1 by its missing
// allele but not from a2, so it opens a third class, apart from a1 too. A:
// 2 + 2 copies of two classes, B: 2 copies of a third; every pair between
// the samples differs: PI_2_1 1. AMOVA with distances 0 within a class, 1
// between: SSD total 24/12 = 2, within A 8/8 = 1, within B 0; n0 = 6 - 20/6;
// sigma_a = (1 - 1/4) / n0 = 0.28125, sigma_w 1/4: FST 9/17 = 0.529412.
TEST(ClassesRun, ConventionalStatisticsTellTheClassesApart) {
  const std::string project =
      "[Profile]\nTitle=\"conv\"\nNbSamples=2\nDataType=STANDARD\nGenotypicData=0\nLocusSeparator=WHITESPACE\n"
      "MissingData='?'\n[Data]\n[[Samples]]\nSampleName=\"A\"\nSampleSize=4\nSampleData={\na1 1 x ?\na2 1 x y\n"
      "a3 2 w y\n}\nSampleName=\"B\"\nSampleSize=2\nSampleData={\nb1 2 x z\n}\n";
  TempDir dir;
  const Outcome o = run_project(
      dir, project, "POP_LEVEL\nALL_K\nPAIRWISE_FST PAIRWISE_PI\n",
      "TaskNumber=1537\nHaplAMOVA=1\nNumPermutationsAMOVA=0\nComputeDistanceMatrixAMOVA=1\nComputeConventionalFST=1\n"
      "ComputePairwiseFST=1\nPrintMissIntermatchs=1\nNumPermutationsFST=0\nAllowedLevelOfMissingData=0.5\n"
      "InferHaplotypeDefinitionFromDistanceMatrix=1\n");
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(read_text(dir.file("out.txt")), "K_1\tK_2\tFST_2_1\tPI_2_1\t\n2\t1\t0.529412\t1\t\n");
}

// DNA with a locus separator reads the same in a haplotype list as inline:
// ACGT, ACGA, TCGT written a base a field give 4 sites, pi 4/3 and a
// nucleotide diversity of 4/3 / 4 = 0.333333.
TEST(ClassesRun, SeparatedSequencesReadAlikeInAListAndInline) {
  const std::string head =
      "[Profile]\nTitle=\"sep\"\nNbSamples=1\nDataType=DNA\nGenotypicData=0\nLocusSeparator=WHITESPACE\n"
      "MissingData='?'\n[Data]\n";
  const std::string list = head +
                           "[[HaplotypeDefinition]]\nHaplListName=\"l\"\nHaplList={\nh1 A C G T\nh2 A C G A\n"
                           "h3 T C G T\n}\n[[Samples]]\nSampleName=\"s\"\nSampleSize=3\nSampleData={\nh1 1\nh2 1\nh3 1\n}\n";
  const std::string inline_ = head +
                              "[[Samples]]\nSampleName=\"s\"\nSampleSize=3\nSampleData={\nh1 1 A C G T\nh2 1 A C G A\n"
                              "h3 1 T C G T\n}\n";
  for (const std::string& project : {list, inline_}) {
    TempDir dir;
    const Outcome o = run_project(dir, project, "POP_LEVEL\nALL_S\nALL_PI\n", "");
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(read_text(dir.file("out.txt")), "S_1\tPi_1\t\n2\t1.33333\t\n");
    const std::string doc = read_text(dir.file("p.res/p.xml"));
    EXPECT_NE(doc.find("No. of usable loci       : 4 loci"), std::string::npos) << doc;
    EXPECT_NE(doc.find("Nucleotide diversity (average over loci)     :     0.333333"), std::string::npos) << doc;
  }
}

}  // namespace
