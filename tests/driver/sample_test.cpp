// The summary tables over samples: frame, navigation and anchors, the tables
// of each section on hand-made samples, and the summary-statistic slots
// they fill.
#include "driver/sample.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "config/settings.h"
#include "config/sumstat.h"
#include "config/xml.h"
#include "input/alldb.h"
#include "population/popdna.h"
#include "population/popgen.h"
#include "population/popmic.h"
#include "population/poprflp.h"
#include "population/popsta.h"
#include "driver_support.h"
#include "support/tempdir.h"

namespace {

// The run stamp from SetUp, 13/12/26 at 14:25:40, as it appears in anchor names: slashes and
// colons become underscores and the blanks are dropped.
const std::string kAnchorStem = "13_12_26at14_25_40";

// The text from the first `from` up to (not including) the next `to` after it.
std::string between(const std::string& text, const std::string& from, const std::string& to) {
  // The result starts with `from` itself. The search for `to` begins behind it, so both may match
  // the same kind of text, as when one anchor is cut out up to the next. Without `to` the rest of
  // the text is returned; without `from` a marker is, which then shows up in the failed
  // comparison.
  const std::size_t a = text.find(from);
  if (a == std::string::npos) return "<" + from + " not found>";
  const std::size_t b = text.find(to, a + from.size());
  return text.substr(a, b == std::string::npos ? std::string::npos : b - a);
}

// Rules under and over the tables are a fixed part plus one column per sample, 12 wide for short
// names. The fixed part differs by table: 44 for basic properties, 42 for locus tables with a
// pooled column, 30 for those without, 49 for molecular diversity and 84 for neutrality tests.
std::string dashes(int n) { return std::string(static_cast<std::size_t>(n), '-'); }

// Emptying the list first makes this a replacement, so the list holds exactly the given values
// whatever it held before.
template <class T>
void set_list(MY_TArrayAsVector<T>& list, std::initializer_list<T> v) {
  list.Reallocate(0);
  for (T x : v) list.Add(x);
}

// Builds a pass from hand-made samples, runs write_summary_statistics on it and keeps the slots it
// fills. Tests set fields on the samples, then the data type and the task bits, then call run()
// and compare the text, the script file or sumStat.
class SummaryTables : public ::testing::Test {
protected:
  void SetUp() override {
    // The pooled allele database and the list of substitution sites are static members of
    // PopGenetics, so they outlive a test. They are cleared before and after each one; otherwise
    // pooled columns would count alleles left by an earlier test.
    clear_shared();
    xmlOutput = false;
    options.run_stamp = "13/12/26 at 14:25:40";
    options.result_file_name = "res/proj.htm";
    options.tree_script_name = my_string(std::string_view(dir_.file("proj.js")));
  }
  void TearDown() override {
    clear_shared();
    // The flag is global too: tests here start with plain text and leave it at true, whatever they
    // set in between.
    xmlOutput = true;
  }
  static void clear_shared() {
    PopGenetics::globalAllelicDB.destroy();
    PopGenetics::globalSubstPolymSites.Reallocate(0);
  }

  // Creates a sample of the wanted type and enters it in the pass. The pass gets a bare pointer
  // while `owned` keeps the object, so the returned reference stays valid when either vector grows
  // and also after a test clears pass.samples to start a new round.
  template <class T>
  T& add(const char* name) {
    auto p = std::make_unique<T>();
    p->name = name;
    // Taken before the move below, after which p is empty.
    T& ref = *p;
    pass.samples.push_back(p.get());
    owned.push_back(std::move(p));
    return ref;
  }

  // Each call writes to a fresh stream, so the text is that of one run only, while sumStat, the
  // samples and the pooled database carry over. Tests that call it twice rely on this to check
  // that a rerun replaces its results.
  std::string run() {
    std::ostringstream out;
    write_summary_statistics(pass, options, out, sumStat);
    return out.str();
  }
  std::string script() const { return read_text(dir_.file("proj.js")); }

  TempDir dir_;
  settings options;
  TSumStat sumStat;
  SummaryPass pass;
  std::vector<std::unique_ptr<PopGenetics>> owned;
};

// ---------------------------------------------------------------- frame

TEST_F(SummaryTables, NothingWithoutWithinSampleTasksOrSamples) {
  add<PopulDNA>("A");
  // A sample is present, but none of these three task bits asks for a summary within samples. The
  // second half turns this round: a task that has a table, and no sample. Either way there must be
  // neither text nor a script file.
  options.TaskNumber = 0x200 | 0x400 | 0x2000;
  EXPECT_EQ(run(), "");
  options.TaskNumber = 0x1;
  pass.samples.clear();
  EXPECT_EQ(run(), "");
  EXPECT_FALSE(std::filesystem::exists(dir_.file("proj.js")));
}

TEST_F(SummaryTables, BannerAndFolderWithoutTables) {
  add<PopulDNA>("A");
  pass.dataType = DNA;
  // These tasks count as work within samples, so the banner and the menu folder appear, but none
  // of them has a summary table, so nothing follows.
  options.TaskNumber = 0x8 | 0x10 | 0x20;
  const std::string bar(80, '=');
  EXPECT_EQ(run(), "\n\n" + bar + "\n== Summary of computations done within populations\n" + bar + "\n");
  EXPECT_EQ(script(), "\t\taux2 = insFld(aux1, gFld(\"Within-samples summary\", \"\"))\n");
}

TEST_F(SummaryTables, GroupPassTitlesAndAnchors) {
  add<PopulDNA>("G1");
  pass.dataType = DNA;
  // Pooled groups change three texts together: the banner and the folder title say groups, and the
  // anchors get an extra "_gr". The anchor in the report and the link in the script must change
  // alike, or the menu entry would lead nowhere. The link also drops the directory, giving
  // proj.htm for res/proj.htm.
  pass.pooledGroups = true;
  options.TaskNumber = 0x1;
  const std::string text = run();
  EXPECT_NE(text.find("== Summary of computations done within groups\n"), std::string::npos);
  EXPECT_NE(text.find("<A NAME=\"" + kAnchorStem + "_gr_comp_sum_Basic\"></A>\n"), std::string::npos);
  const std::string js = script();
  EXPECT_NE(js.find("gFld(\"Within-groups summary\", \"\")"), std::string::npos);
  EXPECT_NE(js.find("insDoc(aux2, gLnk(\"R\", \"Basic indices\", \"proj.htm#" + kAnchorStem + "_gr_comp_sum_Basic\"))"),
            std::string::npos);
}

TEST_F(SummaryTables, ColumnWidthFollowsTheLongestName) {
  struct Case {
    std::vector<const char*> names;
    int width;
  };
  // A column is two wider than the longest name but not below 12: ten characters give 12, fifteen
  // give 17. With two samples the rule is then 44 + 2 * 17 = 78 dashes long.
  for (const Case& c : std::vector<Case>{{{"A", "Ten_chars_"}, 12}, {{"A", "Fifteen_chars__"}, 17}}) {
    // Only the pass is emptied; the samples of the previous round stay alive in `owned`.
    pass.samples.clear();
    for (const char* n : c.names) add<PopulDNA>(n);
    pass.dataType = DNA;
    options.TaskNumber = 0x1;
    const std::string table = between(run(), "\nBasic properties", "No. of gene");
    EXPECT_NE(table.find(dashes(44 + 2 * c.width) + "\n"), std::string::npos) << c.width;
    // Names are right-aligned, so the one-letter name has width - 1 blanks in front of it.
    EXPECT_NE(table.find(std::string(static_cast<std::size_t>(c.width) - 1, ' ') + "A"), std::string::npos);
  }
}

TEST_F(SummaryTables, SampleNamesAreEscapedAndPaddedByTheirOwnLength) {
  add<PopulDNA>("a<b");
  pass.dataType = DNA;
  options.TaskNumber = 0x1;
  // The name counts as the three characters a reader sees, not the six of its escaped form, so 12
  // - 3 = 9 blanks precede it. Counting the escaped form would leave 6 and shift the column in the
  // browser.
  EXPECT_NE(run().find("          Statistics         a&lt;b        Mean        s.d.\n"), std::string::npos);
}

// ---------------------------------------------------------------- basic indices

TEST_F(SummaryTables, BasicPropertiesOfDnaSamples) {
  PopulDNA& a = add<PopulDNA>("A");
  PopulDNA& b = add<PopulDNA>("Bee");
  a.sampleSize = 10;
  b.sampleSize = 6;
  a.numLoci = b.numLoci = 300;
  a.numUsableSites = 290;
  b.numUsableSites = 280;
  a.numSubstitutionSites = 12;
  b.numSubstitutionSites = 7;
  // A decoy: the row of polymorphic loci must show 12 and 7 from numSubstitutionSites, and 99
  // would reveal that the wrong field was read.
  a.numPolymorphicSites = b.numPolymorphicSites = 99;  // not read for DNA
  pass.dataType = DNA;
  options.TaskNumber = 0x1;
  // The want flags ask for the mean and s.d. slots. The deviations here divide by n - 1: for 12
  // and 7 the mean is 9.5 and the s.d. is 5 / sqrt(2) = 3.536.
  sumStat.wantMeanS = sumStat.wantSdS = true;
  const std::string line = dashes(68) + "\n";
  EXPECT_EQ(between(run(), "<A NAME=\"" + kAnchorStem + "_comp_sum_Basic", "<A NAME"),
            "<A NAME=\"" + kAnchorStem +
                "_comp_sum_Basic\"></A>\n"
                "\n----------------\nBasic properties\n" +
                line + "          Statistics           A         Bee        Mean        s.d.\n" + line +
                "  No. of gene copies          10           6       8.000       2.828\n"
                "         No. of loci         300         300     300.000       0.000\n"
                "  No. of usable loci         290         280     285.000       7.071\n"
                "  No. of polym. loci          12           7       9.500       3.536\n" +
                line);
  EXPECT_EQ(values(sumStat.allS), (std::vector<double>{12, 7}));
  EXPECT_DOUBLE_EQ(sumStat.meanS, 9.5);
  EXPECT_NEAR(sumStat.sdS, 3.5355339, 1e-7);
}

TEST_F(SummaryTables, ExpectedHeterozygosityWithPooledLoci) {
  PopulStandard& a = add<PopulStandard>("A");
  PopulStandard& b = add<PopulStandard>("B");
  // Three sources are kept apart by different numbers. The locus rows come from these lists, the
  // Mean and s.d. rows from meanExpHet and sdExpHet, and the slots from geneDiversity. A therefore
  // prints a mean of 0.2 but stores 0.3.
  set_list(a.locusExpHet, {0.4, 0.0});
  set_list(b.locusExpHet, {0.6, 0.0});
  a.meanExpHet = 0.2;
  b.meanExpHet = 0.3;
  a.sdExpHet = 0.1;
  b.sdExpHet = 0.3;
  a.sampleSize = b.sampleSize = 4;
  a.geneDiversity = 0.3;
  b.geneDiversity = -1;  // not computed
  a.geneDiversitySd = 0.05;
  // Locus 1: counts 3 and 1 of 4 copies, h = 4/3 (1 - 10/16) = 0.5; locus 2
  // monomorphic, h = 0, left out of the pooled summary.
  TAlleleDB& db = PopGenetics::globalAllelicDB;
  // Position, allele name and count. The pooled column works from these entries alone and not from
  // the samples' own lists.
  db.InsertAllPos(0, my_string("1"), 3.0);
  db.InsertAllPos(0, my_string("2"), 1.0);
  db.InsertAllPos(1, my_string("5"), 4.0);
  pass.dataType = STANDARD;
  options.TaskNumber = 0x1;
  sumStat.wantMeanH = sumStat.wantSdH = sumStat.wantTotH = true;
  const std::string line = dashes(42 + 24) + "\n";
  EXPECT_EQ(between(run(), "\n-----------------------\nExpected", "<A NAME"),
            "\n-----------------------\nExpected heterozygosity\n" + line +
                "Locus#           A           B        Mean        s.d.   Tot. Het.\n" + line +
                "     1     0.40000     0.60000     0.50000     0.14142     0.50000\n"
                "     2     0.00000     0.00000     0.00000     0.00000     0.00000\n" +
                line +
                "  Mean     0.20000     0.30000     0.25000     0.07071     0.50000\n"
                "  s.d.     0.10000     0.30000     0.20000     0.14142     0.00000\n" +
                line);
  // A diversity of -1 becomes NaN in the slot instead of entering the mean as a number. With A
  // alone left, the mean is 0.3 and the deviation 0. The pooled 0.5 is the value of locus 1, since
  // averaging in the monomorphic locus would halve it to 0.25.
  EXPECT_DOUBLE_EQ(sumStat.allH[0], 0.3);
  EXPECT_TRUE(std::isnan(sumStat.allH[1]));
  EXPECT_EQ(values(sumStat.allSdH), (std::vector<double>{0.05, 0.0}));
  EXPECT_DOUBLE_EQ(sumStat.meanH, 0.3);  // the sample without a diversity is left out
  EXPECT_DOUBLE_EQ(sumStat.sdH, 0.0);
  EXPECT_DOUBLE_EQ(sumStat.totH, 0.5);
}

TEST_F(SummaryTables, NoLocusRowsWithoutPerLocusResults) {
  PopulStandard& a = add<PopulStandard>("A");
  // No per-locus list is filled, so the tables have no locus rows. The Mean row of the
  // heterozygosity table then falls back on geneDiversity, 0.25, and its s.d. row is left out.
  a.geneDiversity = 0.25;
  pass.dataType = STANDARD;
  options.TaskNumber = 0x1;
  const std::string text = run();
  const std::string line42 = dashes(42 + 12) + "\n";
  EXPECT_EQ(between(text, "Locus#           A        Mean        s.d.   Tot. Het.", "<A NAME"),
            "Locus#           A        Mean        s.d.   Tot. Het.\n" + line42 +
                "  Mean     0.25000     0.25000     0.00000     0.00000\n" + line42);
  const std::string line30 = dashes(30 + 12) + "\n";
  // Two rules in a row are the empty body of the theta table: the one under the heading and the
  // one that closes the locus rows.
  EXPECT_NE(text.find("Locus#           A        Mean        s.d.\n" + line30 + line30 + "Theta from\nMean H"),
            std::string::npos);
  EXPECT_NE(text.find("Tot. number\n" + line42 + "  Mean       0.000"), std::string::npos);
}

TEST_F(SummaryTables, ThetaFromHeterozygosityPerDataType) {
  PopGenetics* s[2];
  for (TDataType type : {STANDARD, MICROSAT}) {
    // Each data type gets its own pair of samples. Without this the second round would print four
    // columns.
    pass.samples.clear();
    // The cast gives both branches of the conditional one common type, a pointer to the base
    // class.
    s[0] = type == STANDARD ? static_cast<PopGenetics*>(&add<PopulStandard>("A")) : &add<PopulMicrosat>("A");
    s[1] = type == STANDARD ? static_cast<PopGenetics*>(&add<PopulStandard>("B")) : &add<PopulMicrosat>("B");
    set_list(s[0]->locusExpHet, {0.5, 1.0});
    set_list(s[1]->locusExpHet, {0.75, 0.0});
    // The last row is computed from the mean heterozygosity, not by averaging the thetas above it.
    // For B, h = 0.375 gives 0.375 / 0.625 = 0.6 under infinite alleles, and (1.6^2 - 1) / 2 =
    // 0.78 under the stepwise model. A sits at h = 1 to reach the limit case: N.A. in the first
    // model and the printed 9999 in the second, both kept out of the mean.
    s[0]->meanExpHet = 1.0;
    s[1]->meanExpHet = 0.375;
    pass.dataType = type;
    options.TaskNumber = 0x1;
    const std::string text = run();
    const std::string line = dashes(30 + 24) + "\n";
    if (type == STANDARD) {
      // theta = h / (1 - h); h = 1 has no finite theta.
      EXPECT_EQ(between(text, "\nTheta(H) under", "<A NAME"),
                "\nTheta(H) under the infinite-allele model\n" + line +
                    "Locus#           A           B        Mean        s.d.\n" + line +
                    "     1     1.00000     3.00000     2.00000     1.41421\n"
                    "     2        N.A.     0.00000     0.00000     0.00000\n" +
                    line + "Theta from\nMean H        N.A.     0.60000     0.60000     0.00000\n" + line);
    } else {
      // theta = ((1 / (1 - h))^2 - 1) / 2 for 0 < h < 1; 9999 stands for H = 1.
      EXPECT_EQ(between(text, "\nTheta(H) under", "<A NAME"),
                "\nTheta(H) under the stepwise mutation model\n" + line +
                    "Locus#           A           B        Mean        s.d.\n" + line +
                    "     1     1.50000     7.50000     4.50000     4.24264\n"
                    "     2        N.A.        N.A.        N.A.        N.A.\n" +
                    line + "Theta from\nMean H  9999.00000     0.78000     0.78000     0.00000\n" + line);
    }
  }
}

TEST_F(SummaryTables, NumberOfAllelesAndTheirSlots) {
  PopulMicrosat& a = add<PopulMicrosat>("A");
  PopulMicrosat& b = add<PopulMicrosat>("B");
  set_list(a.locusExpHet, {0.5});
  set_list(b.locusExpHet, {0.5});
  set_list(a.locusNumAlleles, {2});
  set_list(b.locusNumAlleles, {3});
  a.meanNumAlleles = 2;
  b.meanNumAlleles = 3;
  // The numbers of haplotypes differ from the numbers of alleles, 4 and 6 against 2 and 3, so that
  // the slots show which of the two they were filled from.
  a.numHaplotypes = 4;
  b.numHaplotypes = 6;
  for (PopulMicrosat* p : {&a, &b}) {
    set_list(p->locusMinSize, {12});
    set_list(p->locusMaxSize, {14});
  }
  // Two alleles and the missing-data allele.
  TAlleleDB& db = PopGenetics::globalAllelicDB;
  // All three names are in the database, yet the pooled count must be 2, because missing data is
  // no allele.
  for (const char* n : {"12", "14", "?"}) db.InsertAllPos(0, my_string(n), 1.0);
  pass.dataType = MICROSAT;
  // With known phase the pooled slot takes this number, 9, and not the allele count of the table.
  pass.numHaplotypeDefinitions = 9;
  options.TaskNumber = 0x1;
  sumStat.wantMeanK = sumStat.wantSdK = sumStat.wantTotK = true;
  const std::string line = dashes(42 + 24) + "\n";
  EXPECT_EQ(between(run(), "\n-----------------\nNumber of alleles", "<A NAME"),
            "\n-----------------\nNumber of alleles\n" + line +
                "Locus#           A           B        Mean        s.d. Tot. number\n" + line +
                "     1           2           3       2.500       0.707           2\n" + line +
                "  Mean       2.000       3.000       2.500       0.707       2.000\n"
                "  s.d.       0.000       0.000       0.000       0.000       0.000\n" +
                line);
  // Phase known: the numbers of haplotypes and zeros.
  EXPECT_EQ(values(sumStat.allK), (std::vector<double>{4, 6}));
  EXPECT_EQ(values(sumStat.allSdK), (std::vector<double>{0, 0}));
  EXPECT_DOUBLE_EQ(sumStat.meanK, 5.0);
  EXPECT_NEAR(sumStat.sdK, 1.4142136, 1e-7);
  EXPECT_DOUBLE_EQ(sumStat.totK, 9.0);

  // Unphased genotypes: the means over loci and the pooled mean.
  options.genotypic_data = 1;
  // Without phase there are no haplotypes to count, so allK switches to meanNumAlleles and totK to
  // the pooled mean of 2. The lists still hold two values after this second run: the slots are
  // rebuilt and not appended to.
  options.gametic_phase = 0;
  a.sdNumAlleles = 0.5;
  run();
  EXPECT_EQ(values(sumStat.allK), (std::vector<double>{2, 3}));
  EXPECT_EQ(values(sumStat.allSdK), (std::vector<double>{0.5, 0}));
  EXPECT_DOUBLE_EQ(sumStat.meanK, 2.5);
  EXPECT_DOUBLE_EQ(sumStat.totK, 2.0);
}

// ---------------------------------------------------------------- microsatellite size tables

class SizeTables : public SummaryTables {
protected:
  // Two loci: in the first, A spans 10..20 and B 16..30 with 5 pooled
  // alleles; in the second no sample holds an allele.
  void SetUp() override {
    // The base class must come first: it clears the pooled database that is filled below.
    SummaryTables::SetUp();
    a = &add<PopulMicrosat>("A");
    b = &add<PopulMicrosat>("B");
    struct Locus {
      int low, high, range;
      double gw;
    };
    // A locus without alleles keeps a minimum above its maximum. Taking the smallest minimum and
    // the largest maximum over the samples leaves it reversed, which is how a pooled range can be
    // told from a real one of zero.
    const Locus aLoci[] = {{10, 20, 10, 0.5}, {INT_MAX, -INT_MAX, 0, 0.0}};
    const Locus bLoci[] = {{16, 30, 14, 0.4}, {INT_MAX, -INT_MAX, 0, 0.0}};
    for (int l = 0; l < 2; ++l) {
      for (auto [p, x] : {std::pair{a, aLoci[l]}, std::pair{b, bLoci[l]}}) {
        // The length of this list sets the number of loci in the tables, so each locus needs an
        // entry even though its value plays no part in the size tables.
        p->locusExpHet.Add(0.5);
        p->locusMinSize.Add(x.low);
        p->locusMaxSize.Add(x.high);
        p->locusSizeRange.Add(x.range);
        p->locusGarzaWilliamson.Add(x.gw);
      }
    }
    for (const char* n : {"10", "14", "16", "20", "30"})
      PopGenetics::globalAllelicDB.InsertAllPos(0, my_string(n), 1.0);
    // The second locus exists in the pooled database, but with missing data only, so it has a
    // position and no usable allele.
    PopGenetics::globalAllelicDB.InsertAllPos(1, my_string("?"), 0.0);
    pass.dataType = MICROSAT;
    options.TaskNumber = 0x1;
  }
  // Plain pointers into `owned`, set anew by SetUp for each test.
  PopulMicrosat* a = nullptr;
  PopulMicrosat* b = nullptr;
};

TEST_F(SizeTables, PooledRangeLeavesOutLociWithoutAlleles) {
  a->meanSizeRange = 5;
  b->meanSizeRange = 7;
  // A leftover value that the run must overwrite, not add to.
  sumStat.totGW = 99;
  const std::string line = dashes(42 + 24) + "\n";
  // The pooled range of locus 1 is 30 - 10 = 20, wider than either sample's own 10 or 14. Locus 2
  // has none and is left out below, so the pooled mean is 20 and not 10, while the samples' zeros
  // there still count as ranges.
  EXPECT_EQ(between(run(), "\n------------------\nAllelic size range", "<A NAME"),
            "\n------------------\nAllelic size range\n" + line +
                "Locus#           A           B        Mean        s.d.  Tot. range\n" + line +
                "     1          10          14      12.000       2.828          20\n"
                "     2           0           0       0.000       0.000        N.A.\n" +
                line +
                "  Mean       5.000       7.000       6.000       1.414      20.000\n"
                "  s.d.       0.000       0.000       0.000       0.000       0.000\n" +
                line);
  // 5 alleles over a pooled range of 20, averaged over the one locus with a range.
  EXPECT_DOUBLE_EQ(sumStat.totGW, 5.0 / 21.0);
  // These slots follow the printed Mean row, that is meanSizeRange with 5 and 7, not the ranges of
  // the single loci.
  EXPECT_DOUBLE_EQ(sumStat.meanRange, 6.0);
  EXPECT_NEAR(sumStat.sdRange, 1.4142136, 1e-7);
  EXPECT_DOUBLE_EQ(sumStat.totRange, 20.0);
  EXPECT_EQ(values(sumStat.allRange), (std::vector<double>{5, 7}));
}

TEST_F(SizeTables, ModifiedIndexScaledToThePooledRange) {
  sumStat.wantMeanNGW = sumStat.wantSdNGW = true;
  // The index of a sample is its allele count over its own range plus one. Multiplying by that
  // divisor gives the count back, 0.5 * 11 = 5.5 for A and 0.4 * 15 = 6 for B, and both are then
  // divided by the pooled 20 + 1. This makes samples with different ranges comparable.
  const std::string text = run();
  // A: 0.5 * 11 / 21; B: 0.4 * 15 / 21.
  const double ga = 0.5 * 11 / 21, gb = 0.4 * 15 / 21;
  EXPECT_NE(text.find("     1     0.26190     0.28571     0.27381     0.01684\n"
                      "     2        N.A.        N.A.        N.A.        N.A.\n"),
            std::string::npos);
  EXPECT_NE(text.find("  Mean     0.26190     0.28571     0.27381     0.01684\n"
                      "  s.d.     0.00000     0.00000     0.00000     0.00000\n"),
            std::string::npos);
  EXPECT_DOUBLE_EQ(a->meanModifiedGW, ga);
  EXPECT_DOUBLE_EQ(b->meanModifiedGW, gb);
  // Only one locus has an index, so there is nothing to deviate from and the result is 0 rather
  // than a division by n - 1 = 0.
  EXPECT_EQ(a->sdModifiedGW, 0.0);
  EXPECT_EQ(values(sumStat.allNGW), (std::vector<double>{ga, gb}));
  EXPECT_DOUBLE_EQ(sumStat.meanNGW, (ga + gb) / 2);
  EXPECT_NEAR(sumStat.sdNGW, (gb - ga) / std::sqrt(2.0), 1e-12);
  // A second pass over the same samples gives the same indices.
  run();
  // The run stores its results in the samples, so it must leave the per-locus indices as they
  // were. If it scaled them in place, a second run would multiply by 11 / 21 once more.
  EXPECT_DOUBLE_EQ(a->meanModifiedGW, ga);
}

TEST_F(SizeTables, EqualIndicesGiveAZeroDeviationNeverNaN) {
  for (PopulMicrosat* p : {a, b}) {
    for (int l = 0; l < 2; ++l) {
      p->locusMinSize[l] = 10;
      p->locusMaxSize[l] = 19;
      p->locusSizeRange[l] = 9;
      // 0.1 has no exact binary form, so a variance taken as a difference of sums can land just
      // below zero, and its square root would be NaN. Own and pooled range are both 9 here, so
      // scaling by 10 / 10 leaves the index at 0.1 in both loci.
      p->locusGarzaWilliamson[l] = 0.1;
    }
  }
  // Gives the second locus a real allele beside the missing-data entry from SetUp.
  PopGenetics::globalAllelicDB.InsertAllPos(1, my_string("10"), 1.0);
  run();
  for (PopulMicrosat* p : {a, b}) {
    EXPECT_NEAR(p->meanModifiedGW, 0.1, 1e-15);
    // An exact comparison is meant: NaN equals nothing, so it would fail here as well.
    EXPECT_EQ(p->sdModifiedGW, 0.0);
  }
}

TEST_F(SizeTables, NoLocusGivesNoModifiedIndex) {
  // Emptying this one list is enough to have no loci, although the size lists still hold two
  // entries each. The modified index then has nothing to average and becomes NaN, printed as N.A.,
  // whereas the pooled totGW becomes 0.
  for (PopulMicrosat* p : {a, b}) p->locusExpHet.Reallocate(0);
  sumStat.wantMeanNGW = true;
  const std::string text = run();
  EXPECT_NE(text.find("  Mean        N.A.        N.A.        N.A.        N.A.\n"
                      "  s.d.        N.A.        N.A.        N.A.        N.A.\n"),
            std::string::npos);
  EXPECT_TRUE(std::isnan(a->meanModifiedGW));
  EXPECT_TRUE(std::isnan(sumStat.allNGW[0]));
  EXPECT_TRUE(std::isnan(sumStat.meanNGW));
  EXPECT_DOUBLE_EQ(sumStat.totGW, 0.0);
}

// ---------------------------------------------------------------- molecular diversity

TEST_F(SummaryTables, MolecularDiversityOfDnaSamples) {
  PopulDNA* s[3] = {&add<PopulDNA>("A"), &add<PopulDNA>("B"), &add<PopulDNA>("C")};
  // Four pooled sites; site 0 substituted in A only, site 1 in A and B,
  // site 3 in C only; site 2 is not a substitution site.
  const int ts[3][4] = {{1, 1, 0, 0}, {0, 1, 0, 0}, {0, 0, 0, 0}};
  const int tv[3][4] = {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 1}};
  for (int i = 0; i < 3; ++i) {
    s[i]->transitionFlags.assign(ts[i], ts[i] + 4);
    s[i]->transversionFlags.assign(tv[i], tv[i] + 4);
    s[i]->polymorphicLoci = {1, 1, 0, 1};
    s[i]->usableSites = {1, 1, 1, 1};
    // Integer division gives 2, 2, 1 for A, B and C, matching the marks set above.
    s[i]->numSubstitutionSites = 2 - i / 2;
    s[i]->meanPairwiseDiff = 1.0 + i;
    // Another decoy: the row must be counted from the marks, so 42 may not appear in it.
    s[i]->numPrivateSubstSites = 42;
  }
  // One flag for each pooled site, in line with the marks: only site 2 is without a substitution
  // in the whole set.
  for (bool f : {true, true, false, true}) PopGenetics::globalSubstPolymSites.Add(f);
  // The project's database: the blank at position 0, then the site's states.
  TAlleleDB db;
  // Site 3 separates the two counts. C is marked there, so it enters C's own row, but A is its
  // only state beside the blank and missing data, so it is not in the project total of 2.
  const std::vector<std::vector<const char*>> states = {{"", "A", "G"}, {"", "C", "T", "N"}, {"", "A"}, {"", "A", "?"}};
  for (int i = 0; i < 4; ++i)
    for (const char* n : states[static_cast<std::size_t>(i)]) db.InsertAllPos(i, my_string(n), 1.0);
  // The samples only point to the database, so it has to stay alive until run() has returned.
  for (PopulDNA* p : s) p->alleleDB = &db;
  pass.dataType = DNA;
  options.TaskNumber = 0x2;
  sumStat.wantTotS = sumStat.wantMeanPi = sumStat.wantSdPi = true;
  const std::string text = run();
  const std::string line = dashes(49 + 36) + "\n";
  EXPECT_NE(text.find("\n---------------------------\nMolecular diversity indexes\n" + line +
                      "               Statistics           A           B           C        Mean        s.d.\n" + line),
            std::string::npos);
  // Sites 0 and 1 have two states beside the blank; site 3 has missing data only.
  EXPECT_NE(
      text.find(
          "      No. of subst. sites           2           2           1       1.667       0.577  Total:           2\n"
          " No. private subst. sites           1           0           1       0.667       0.577\n"),
      std::string::npos);
  // The samples are printed with three decimals and the mean and s.d. with five, in the same
  // 12-wide columns.
  EXPECT_NE(
      text.find("                       Pi       1.000       2.000       3.000     2.00000     1.00000\n\n" + line),
      std::string::npos);
  EXPECT_DOUBLE_EQ(sumStat.totS, 2);
  EXPECT_EQ(values(sumStat.privateS), (std::vector<double>{1, 0, 1}));
  EXPECT_EQ(values(sumStat.allPi), (std::vector<double>{1, 2, 3}));
  EXPECT_DOUBLE_EQ(sumStat.meanPi, 2.0);
  EXPECT_DOUBLE_EQ(sumStat.sdPi, 1.0);
}

TEST_F(SummaryTables, ThetaRowsOfRflpSamples) {
  PopulRFLP& a = add<PopulRFLP>("A");
  PopulRFLP& b = add<PopulRFLP>("B");
  // In this table one missing value makes the mean and s.d. of the row N.A. too, even though A has
  // a result. The theta(H) tables instead average what is left.
  a.thetaS = 2.0;  // B's theta(S) was not computed
  a.thetaSSd = 1.0;
  a.thetaPi = 1.5;
  b.thetaPi = 2.5;
  a.thetaPiSd = b.thetaPiSd = 0.5;
  pass.dataType = RFLP;
  options.TaskNumber = 0x2;
  const std::string head = "               Statistics           A           B        Mean        s.d.\n";
  const std::string line = dashes(49 + 24) + "\n";
  options.ComputeTheta = 0;
  // With no estimator chosen, the table is still framed but has no rows between its two rules.
  EXPECT_NE(run().find(head + line + line), std::string::npos);
  options.ComputeTheta = 2 | 8;
  EXPECT_NE(run().find(head + line +
                       "                  Theta_S     2.00000        N.A.        N.A.        N.A.\n"
                       "             s.d. Theta_S     1.00000        N.A.        N.A.        N.A.\n"
                       "                 Theta_pi     1.50000     2.50000     2.00000     0.70711\n"
                       "            s.d. Theta_pi     0.50000     0.50000     0.50000     0.00000\n" +
                       line),
            std::string::npos);
}

// ---------------------------------------------------------------- neutrality tests

TEST_F(SummaryTables, NeutralityBlocksSkipNotAvailableResults) {
  PopulDNA* s[3] = {&add<PopulDNA>("A"), &add<PopulDNA>("B"), &add<PopulDNA>("C")};
  const double homozygosity[3] = {0.9, -1.0, 0.9};
  const double slatkin[3] = {0.5, -1.0, 0.7};
  // A statistic that may be negative cannot use -1 as its mark for "not available", so NaN takes
  // that part. A's Fs is exactly -1 to prove that it is printed, stored and averaged as a real
  // result.
  const double fs[3] = {-1.0, std::numeric_limits<double>::quiet_NaN(), -3.0};  // B's Fs could not be computed
  for (int i = 0; i < 3; ++i) {
    s[i]->sampleSize = 5;
    s[i]->numHaplotypes = 3;
    s[i]->fuFsDefined = true;
    s[i]->homozygosity = homozygosity[i];
    s[i]->slatkinPValue = slatkin[i];
    // Three expected numbers of alleles, 2.5, 7 and 4, tell the sources apart: Chakraborty's block
    // must show the first and Fu's block the last.
    s[i]->chakrabortyExpectedNumAlleles = 2.5;
    s[i]->expectedNumAlleles = 7.0;  // theta(k)'s, which Fu's block must not show
    s[i]->fuExpectedNumAlleles = i == 1 ? -1.0 : 4.0;  // B's test stopped before E(K)
    s[i]->fuFs = fs[i];
    s[i]->fuFsPValue = 0.1;
    s[i]->thetaPi = 1.0;
    s[i]->chakrabortyPValue = 0.2;
  }
  pass.dataType = DNA;
  options.TaskNumber = 0x80 | 0x100 | 0x4000;
  sumStat.wantMeanFuFs = sumStat.wantSdFuFs = true;
  const std::string text = run();
  // Labels are right-aligned in 60 characters, and this one has 28. The two columns for mean and
  // s.d. add 24, which gives the fixed 84 of the rules.
  const std::string pad(60 - 28, ' ');
  EXPECT_NE(text.find("Ewens-Watterson test\n" + dashes(20) + "\n"), std::string::npos);
  EXPECT_NE(
      text.find(pad + "Slatkin's exact test P-value     0.50000        N.A.     0.70000        N.A.        N.A.\n"),
      std::string::npos);
  // This label is padded by its written length, 41 characters with the escape counted as four,
  // unlike the sample names in the heading.
  EXPECT_NE(
      text.find(
          std::string(60 - 41, ' ') +
          "   Watterson test: Pr(rand F &lt;= obs F)        N.A.        N.A.        N.A.        N.A.        N.A.\n"),
      std::string::npos);
  // Both blocks have a row called "Exp. no. of alleles", so each is cut out before it is searched;
  // in the whole text one block's row could satisfy the check meant for the other.
  const std::string chakraborty = between(text, "Chakraborty's test\n", "Fu's FS test");
  EXPECT_NE(chakraborty.find(std::string(60 - 17, ' ') +
                             "Obs. homozygosity     0.90000        N.A.     0.90000     0.90000     0.00000\n"),
            std::string::npos);
  EXPECT_NE(chakraborty.find("Exp. no. of alleles     2.50000     2.50000     2.50000     2.50000     0.00000\n"),
            std::string::npos);
  const std::string fu = between(text, "Fu's FS test\n", "\n" + dashes(84));
  EXPECT_NE(fu.find("Exp. no. of alleles     4.00000        N.A.     4.00000     4.00000     0.00000\n"),
            std::string::npos);
  EXPECT_NE(fu.find(std::string(58, ' ') + "FS    -1.00000        N.A.    -3.00000    -2.00000     1.41421\n"),
            std::string::npos);
  EXPECT_NE(fu.find("No. of alleles(unchecked)           3           3           3     3.00000     0.00000\n"),
            std::string::npos);
  const std::vector<double> stored = values(sumStat.allFuFs);
  ASSERT_EQ(stored.size(), 3u);
  EXPECT_EQ(stored[0], -1.0);
  EXPECT_TRUE(std::isnan(stored[1]));
  EXPECT_EQ(stored[2], -3.0);
  // B's NaN is stored in its place so that positions still match the samples, but it is left out
  // here: (-1 - 3) / 2 = -2, with an s.d. of 2 / sqrt(2).
  EXPECT_DOUBLE_EQ(sumStat.meanFuFs, -2.0);
  EXPECT_NEAR(sumStat.sdFuFs, 1.4142136, 1e-7);
}

TEST_F(SummaryTables, TajimaBlockAndInfiniteValuesKeptOutOfTheSlots) {
  PopulRFLP& a = add<PopulRFLP>("A");
  PopulRFLP& b = add<PopulRFLP>("B");
  a.sampleSize = b.sampleSize = 4;
  a.tajimaDDefined = b.tajimaDDefined = true;
  a.fuFsDefined = b.fuFsDefined = true;
  a.numSubstitutionSites = 3;
  b.numSubstitutionSites = 5;
  a.meanPairwiseDiff = 1.5;
  b.meanPairwiseDiff = 2.5;
  a.tajimaDValue = -0.5;
  b.tajimaDValue = 1.5;
  a.tajimaDPValue = 0.3;
  // The largest finite float stands for infinity in the sample. The slot must turn it into a real
  // infinity, and the mean must skip it; averaged in, it would swamp A's value, which was left at
  // 0.
  b.fuFs = 3.4028234663852886e38;  // an infinite Fs
  pass.dataType = RFLP;
  options.TaskNumber = 0x40 | 0x4000;
  sumStat.wantMeanTajimaD = sumStat.wantSdTajimaD = sumStat.wantMeanFuFs = true;
  const std::string text = run();
  EXPECT_NE(text.find("Tajima's D test\n" + dashes(15) + "\n"), std::string::npos);
  EXPECT_NE(text.find(std::string(59, ' ') + "S           3           5     4.00000     1.41421\n"), std::string::npos);
  EXPECT_NE(text.find(std::string(50, ' ') + "Tajima's D    -0.50000     1.50000     0.50000     1.41421\n"),
            std::string::npos);
  // B's p-value was not set, and as with the thetas a single missing value takes the mean and s.d.
  // of the row with it.
  EXPECT_NE(text.find("Tajima's D p-value     0.30000        N.A.        N.A.        N.A.\n"), std::string::npos);
  EXPECT_EQ(values(sumStat.allTajimaD), (std::vector<double>{-0.5, 1.5}));
  EXPECT_DOUBLE_EQ(sumStat.meanTajimaD, 0.5);
  EXPECT_NEAR(sumStat.sdTajimaD, 1.4142136, 1e-7);
  EXPECT_EQ(sumStat.allFuFs[1], std::numeric_limits<double>::infinity());
  EXPECT_DOUBLE_EQ(sumStat.meanFuFs, 0.0);  // A's Fs alone
}

TEST_F(SummaryTables, NeutralityTableConditions) {
  add<PopulStandard>("A");
  pass.dataType = STANDARD;
  options.TaskNumber = 0x40 | 0x4000;
  // Tajima and Fu need sequence data: the frame alone.
  const std::string line = dashes(84 + 12) + "\n";
  EXPECT_NE(run().find("\nNeutrality tests\n" + line + std::string(50, ' ') +
                       "Statistics           A        Mean        s.d.\n" + line + line),
            std::string::npos);
  // Unphased genotypes: no table and the slots keep their values.
  pass.dataType = DNA;
  // The phase is read from the pass here, while the choice for the allele slots in
  // NumberOfAllelesAndTheirSlots is made through the options.
  pass.genotypicData = 1;
  pass.gameticPhase = 0;
  // A value put in by hand shows that a skipped table does not even clear its slots.
  sumStat.allTajimaD.Add(7.0);
  EXPECT_EQ(run().find("Neutrality tests"), std::string::npos);
  EXPECT_EQ(values(sumStat.allTajimaD), (std::vector<double>{7.0}));
}

// ---------------------------------------------------------------- mismatch

TEST_F(SummaryTables, MismatchBlocksWithAndWithoutBootstrap) {
  PopulDNA& a = add<PopulDNA>("A");
  // Each entry holds its own index, so a printed number names the position it was read from:
  // Theta1 comes from 2, SSD from 3 and the raggedness index from 5.
  for (int i = 0; i < 19; ++i) a.demographicExpansion[static_cast<std::size_t>(i)] = i;
  a.spatialExpansion[2] = 250000.0;
  pass.dataType = DNA;
  options.TaskNumber = 0x4;
  options.MismatchDemogExp = true;
  options.MismatchSpatialExp = true;
  // No bootstrap replicates means no quantiles and no p-values, so the block is reduced to its
  // five estimates.
  options.NumBootExpDem = 0;
  const std::string text = run();
  const std::string demographic = between(text, "\nDemographic expansion", "\nSpatial");
  EXPECT_EQ(demographic, "\nDemographic expansion\n" + dashes(21) + "\n" + std::string(22, ' ') +
                             "Tau     0.00000     0.00000     0.00000\n" + std::string(19, ' ') +
                             "Theta0     1.00000     1.00000     0.00000\n" + std::string(19, ' ') +
                             "Theta1     2.00000     2.00000     0.00000\n" + std::string(22, ' ') +
                             "SSD     3.00000     3.00000     0.00000\n" + std::string(9, ' ') +
                             "Raggedness index     5.00000     5.00000     0.00000\n");
  // A large value goes to exponent form in the sample column but not in the mean column. There
  // 250000.00000 fills all 12 characters, so the two numbers touch without a blank.
  EXPECT_NE(text.find(std::string(24, ' ') + "M 2.50000e+05250000.00000     0.00000\n"), std::string::npos);

  options.NumBootExpDem = 100;
  options.MismatchSpatialExp = false;
  const std::string boot = run();
  // With replicates the remaining positions appear: 10 for the upper quantile of Tau, 15 for the
  // lower one of Theta1 and 6 for the p-value.
  EXPECT_NE(boot.find("  Tau qt 97.5%    10.00000"), std::string::npos);
  EXPECT_NE(boot.find("Theta1 qt 2.5%    15.00000"), std::string::npos);
  EXPECT_NE(boot.find("Raggedness p-value     6.00000"), std::string::npos);
  EXPECT_EQ(boot.find("Spatial expansion"), std::string::npos);
}

TEST_F(SummaryTables, FailedMismatchFitIsNotAveraged) {
  PopulDNA& a = add<PopulDNA>("A");
  PopulDNA& b = add<PopulDNA>("B");
  // A refused fit is marked by -1 in every position. Taken as a number it would pull the mean of
  // Tau down to (-1 + 2) / 2 = 0.5.
  a.demographicExpansion.fill(-1.0);  // the fit was refused
  for (int i = 0; i < 19; ++i) b.demographicExpansion[static_cast<std::size_t>(i)] = 2.0;
  pass.dataType = DNA;
  options.TaskNumber = 0x4;
  options.MismatchDemogExp = true;
  options.MismatchSpatialExp = false;
  options.NumBootExpDem = 0;
  const std::string text = run();
  // Mean and s.d. over the one usable fit: 2 and 0.
  EXPECT_NE(text.find("Tau        N.A.     2.00000     2.00000     0.00000\n"), std::string::npos) << text;
}

// ---------------------------------------------------------------- XML and exports

TEST_F(SummaryTables, XmlElementsAroundThePerLocusTables) {
  PopulStandard& a = add<PopulStandard>("A");
  a.locusExpHet.Add(0.5);
  // The time attribute comes from this static member, so a fixed value makes the tag predictable.
  TXmlTag::time = "t0";
  // Set after SetUp, which turned it off. The report is then one run of data elements: each one is
  // closed before a table's own element or an anchor and opened again behind it, so these do not
  // end up nested inside data.
  xmlOutput = true;
  pass.dataType = STANDARD;
  options.TaskNumber = 0x1;
  const std::string text = run();
  EXPECT_NE(text.find("\nExpected heterozygosity</data> <sumExpHeterozygosity samp=\"heteroz\" time=\"t0\">\n" +
                      dashes(54) + "\n"),
            std::string::npos);
  EXPECT_NE(text.find(dashes(54) + "\n</sumExpHeterozygosity> <data>\n\n"), std::string::npos);
  EXPECT_NE(text.find("</data>\n\n <A NAME=\"" + kAnchorStem + "_comp_sum_thetaH\"></A> \n<data>\n"),
            std::string::npos);
}

TEST_F(SummaryTables, ExportsBelongToTheBasicSection) {
  add<PopulStandard>("A");
  pass.dataType = STANDARD;
  int alleleExports = 0, spectra = 0;
  // The exports are callbacks on the pass, replaced here by counters, so the test sees whether
  // they are called without writing a file.
  pass.exportAlleleFrequencies = [&](settings&) { ++alleleExports; };
  pass.exportSiteFrequencySpectra = [&](settings&) { ++spectra; };
  options.ComputeAllAlleleFreqs = true;
  options.ComputeJointSFS = 1;
  options.TaskNumber = 0x1;
  run();
  EXPECT_EQ(alleleExports, 1);
  EXPECT_EQ(spectra, 1);
  // Both exports are still requested and the basic section runs, but this option suppresses them.
  // The next run drops it and asks for another section instead. Neither may raise the counts above
  // 1.
  options.RecessiveAllelesEM = 1;
  run();
  options.RecessiveAllelesEM = 0;
  options.TaskNumber = 0x2;
  run();
  EXPECT_EQ(alleleExports, 1);
  EXPECT_EQ(spectra, 1);
  // The recount for the exports starts from an empty pooled database.
  PopGenetics::globalAllelicDB.InsertAllPos(0, my_string("stale"), 3.0);
  options.ComputeMissDataFreq = true;
  options.TaskNumber = 0x1;
  run();
  // The sample has no loci, so a recount from scratch leaves none, and a remaining position could
  // only be the stale one.
  EXPECT_EQ(PopGenetics::globalAllelicDB.num_loci(), 0);
}

}  // namespace
