/*
 * Checks a table of summary statistics on its whole way from keywords to file. Keywords, read from
 * a definition file or given straight to checkForStat, switch on want flags; value slots are
 * filled; outputHeader and outputStats append matching columns to headerText and valuesText;
 * writeToFile sends these texts to disk. The texts grow with each call until they are cleared,
 * which is how a group pass and a population pass come to share one line. The last test runs
 * writeToFile from many processes at once.
 */
#include "config/sumstat.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "support/tempdir.h"

namespace {

// A table whose every list holds one value, so that each selected keyword
// shows as columns of the header.
void fill_every_list(TSumStat& s) {
  // One value per list is also the smallest pair list: it stands for two samples and gives a
  // single column such as FST_2_1. A list left out here would give its keyword no column at all.
  for (TSumStat::ValueList* l :
       {&s.allK, &s.allSdK, &s.allH, &s.allSdH, &s.allS, &s.privateS, &s.allTajimaD, &s.allFuFs, &s.allPi,
        &s.allGW, &s.allSdGW, &s.allNGW, &s.allSdNGW, &s.allRange, &s.allSdRange, &s.pairwiseFst, &s.pairwisePi,
        &s.pairwiseDmusqr, &s.meanAllDprime, &s.meanAllR2, &s.allAdjDprime, &s.allAdjR2, &s.meanAdjDprime,
        &s.meanAdjR2, &s.flankDprime, &s.flankR2})
    TSumStat::setValues(*l, {1});
}

// The header that the keywords of `lines` give on data of `type`.
std::string columns_of(const std::string& lines, TDataType type = DNA) {
  TempDir dir;
  write_text(dir.file("ssdefs.txt"), lines);
  TSumStat s;
  s.readDefSSFile(dir.file("ssdefs.txt"));
  fill_every_list(s);
  s.outputHeader(type);
  return s.headerText;
}

// Keywords can hold one another: ALLSD_K ends in SD_K, yet it has to give Ksd_1 without sd_K. Each
// case names a data type for which its family is written, since GW columns, for instance, need
// MICROSAT. The last three give no columns.
TEST(SumStatKeywords, EachKeywordAloneSelectsExactlyItsOwnColumns) {
  struct Case {
    const char* keyword;
    TDataType type;
    const char* columns;
  };
  const std::vector<Case> cases = {
      {"ALL_K", DNA, "K_1\t"},
      {"ALLSD_K", DNA, "Ksd_1\t"},
      {"MEAN_K", DNA, "mean_K\t"},
      {"SD_K", DNA, "sd_K\t"},
      {"TOT_K", DNA, "tot_K\t"},
      {"ALL_H", DNA, "H_1\t"},
      {"ALLSD_H", DNA, "Hsd_1\t"},
      {"MEAN_H", DNA, "mean_H\t"},
      {"SD_H", DNA, "sd_H\t"},
      {"TOT_H", DNA, "tot_H\t"},
      {"ALL_S", DNA, "S_1\t"},
      {"PRIVATE_S", DNA, "prS_1\t"},
      {"MEAN_S", DNA, "mean_S\t"},
      {"SD_S", DNA, "sd_S\t"},
      {"TOT_S", DNA, "tot_S\t"},
      {"ALL_TAJIMAD", RFLP, "D_1\t"},
      {"MEAN_TAJIMAD", RFLP, "mean_D\t"},
      {"SD_TAJIMAD", RFLP, "sd_D\t"},
      {"ALL_FUFS", DNA, "FS_1\t"},
      {"MEAN_FUFS", DNA, "mean_FS\t"},
      {"SD_FUFS", DNA, "sd_FS\t"},
      {"ALL_PI", DNA, "Pi_1\t"},
      {"MEAN_PI", DNA, "mean_Pi\t"},
      {"SD_PI", DNA, "sd_Pi\t"},
      {"ALL_GW", MICROSAT, "GW_1\t"},
      {"ALLSD_GW", MICROSAT, "GWsd_1\t"},
      {"MEAN_GW", MICROSAT, "mean_GW\t"},
      {"SD_GW", MICROSAT, "sd_GW\t"},
      {"TOT_GW", MICROSAT, "tot_GW\t"},
      {"ALL_NGW", MICROSAT, "NGW_1\t"},
      {"ALLSD_NGW", MICROSAT, "NGWsd_1\t"},
      {"MEAN_NGW", MICROSAT, "mean_NGW\t"},
      {"SD_NGW", MICROSAT, "sd_NGW\t"},
      {"ALL_RANGE", MICROSAT, "R_1\t"},
      {"ALLSD_RANGE", MICROSAT, "Rsd_1\t"},
      {"MEAN_RANGE", MICROSAT, "mean_R\t"},
      {"SD_RANGE", MICROSAT, "sd_R\t"},
      {"TOT_RANGE", MICROSAT, "tot_R\t"},
      {"MEAN_ALL_DPRIME", STANDARD, "mean_D'_1\t"},
      {"MEAN_ALL_R2", STANDARD, "mean_R2_1\t"},
      {"ALL_ADJ_DPRIME", STANDARD, "adj_D'_1\t"},
      {"ALL_ADJ_R2", STANDARD, "adj_R2_1\t"},
      {"MEAN_ADJ_DPRIME", STANDARD, "mean_adj_D'_1\t"},
      {"MEAN_ADJ_R2", STANDARD, "mean_adj_R2_1\t"},
      {"FLANK_DPRIME", STANDARD, "flank_D'_1\t"},
      {"FLANK_R2", STANDARD, "flank_R2_1\t"},
      {"PAIRWISE_FST", FREQUENCY, "FST_2_1\t"},
      {"PAIRWISE_PI", FREQUENCY, "PI_2_1\t"},
      {"PAIRWISE_DMUSQR", FREQUENCY, "DMUSQ_2_1\t"},
      {"GLOBAL_FSTAT", DNA, "FIS\tFST\tFCT\tFSC\tFIT\t"},
      {"ALLSD_S", DNA, ""},
      {"ALLSD_TAJIMAD", DNA, ""},
      {"ALLSD_FUFS", DNA, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(columns_of(std::string(c.keyword) + "\n", c.type), std::string(c.columns) + "\n") << c.keyword;
}

TEST(SumStatKeywords, LinesOfTheDefinitionFile) {
  // Keywords are found inside longer words as well. MEAN_ALLSD_KK holds ALLSD_K, and what is left
  // when that is taken out reads MEAN_K, so both are selected. Repeats add no second column, and
  // the last line counts without a line end.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"ALLSD_K\n", "Ksd_1\t"},
      {"ALLSD_K SD_K\n", "Ksd_1\tsd_K\t"},
      {"SD_K\tALLSD_K\n", "Ksd_1\tsd_K\t"},
      {"mean_k\n", "mean_K\t"},
      {"# MEAN_K\n", ""},
      {"MEAN_K # ALL_H\n", "mean_K\t"},
      {"MEAN_ALLSD_KK\n", "Ksd_1\tmean_K\t"},
      {"XMEAN_KX\n", "mean_K\t"},
      {"ALLSD_S ALLSD_TAJIMAD ALLSD_FUFS\n", ""},
      {"MEAN_K\nMEAN_K\nmean_K\n", "mean_K\t"},
      {"TOT_H\r\nMEAN_PI", "tot_H\tmean_Pi\t"},
      {"no keyword here\n\n", ""},
  };
  for (const auto& [text, columns] : cases) EXPECT_EQ(columns_of(text), columns + "\n") << text;
}

// Words that are no keyword are noted for the log, with the keywords they
// select by holding them; keywords in any case and text after '#' are not.
TEST(SumStatKeywords, WordsThatAreNoKeywordAreNoted) {
  TempDir dir;
  const std::string path = dir.file("ssdefs.txt");
  // The blank fourth line is counted, which makes the last word's line number 6. The comma after
  // global_fstat and the carriage return after mean_k do not turn them into unknown words.
  write_text(path, "POP_LEVEL\nPAIRWISE_FTS mean_k\r\nXMEAN_KX # FOO\n\nglobal_fstat, Sd_h\nMEAN_ALLSD_KK");
  TSumStat s;
  s.readDefSSFile(path);
  EXPECT_EQ(s.definitionNotes,
            (std::vector<std::string>{
                "\"" + path + "\", line 2: \"PAIRWISE_FTS\" is no statistics keyword, it selects nothing",
                "\"" + path + "\", line 3: \"XMEAN_KX\" is no statistics keyword, it is read as MEAN_K, which it holds",
                "\"" + path + "\", line 6: \"MEAN_ALLSD_KK\" is no statistics keyword, it is read as ALLSD_K, MEAN_K, "
                "which it holds"}));
  EXPECT_FALSE(s.wantPairwiseFst);
  s.readDefSSFile(dir.file("absent.txt"));
  EXPECT_TRUE(s.definitionNotes.empty());
}

TEST(SumStatKeywords, LevelKeywordsChooseThePasses) {
  TSumStat s;
  s.checkForStat("pop_level");
  EXPECT_TRUE(s.wantPopLevel);
  EXPECT_FALSE(s.wantGroupLevel);
  // checkForStat adds to the choice instead of replacing it: wantPopLevel is still set from the
  // first call. The x is passed over.
  s.checkForStat("x GROUP_LEVEL global_fstat");
  EXPECT_TRUE(s.wantGroupLevel && s.wantPopLevel && s.wantGlobalFstat);
}

TEST(SumStatKeywords, ReadingStartsFromNothingAndAMissingFileSelectsNothing) {
  TempDir dir;
  TSumStat s;
  s.wantMeanK = true;
  s.hasFst = true;
  s.headerText = "old\n";
  s.valuesText = "1\n";
  s.meanK = 4.0;
  // The reset of choice, presence flag and lines happens although the file cannot be opened, so a
  // failed reading cannot leave an earlier choice in force. The file name is recorded all the
  // same.
  s.readDefSSFile(dir.file("absent.txt"));
  EXPECT_FALSE(s.wantMeanK);
  EXPECT_FALSE(s.hasFst);
  EXPECT_TRUE(s.headerText.empty());
  EXPECT_TRUE(s.valuesText.empty());
  EXPECT_EQ(s.ssdefsFileName, dir.file("absent.txt"));
  EXPECT_EQ(s.meanK, 4.0);  // value slots are not the reader's
}

TEST(SumStatLines, SingleValueWithPopulationPass) {
  TSumStat s;
  s.checkForStat("POP_LEVEL MEAN_K");
  s.meanK = 0.5;
  s.outputHeader(FREQUENCY);
  s.outputStats(FREQUENCY);
  EXPECT_EQ(s.headerText, "mean_K\t\n");
  EXPECT_EQ(s.valuesText, "0.5\t\n");
}

TEST(SumStatLines, GroupPassPrefixesAndLeavesTheLineOpenForThePopulationPass) {
  TSumStat s;
  s.checkForStat("GROUP_LEVEL POP_LEVEL MEAN_K");
  // With both levels chosen the group pass has to come first, because it writes no line end and
  // the population pass closes the line. The row then reads 2 for the groups and 3 for the
  // populations.
  s.groupPass = true;
  s.meanK = 2;
  s.outputHeader(DNA);
  s.outputStats(DNA);
  EXPECT_EQ(s.headerText, "gr_mean_K\t");
  s.groupPass = false;
  s.meanK = 3;
  s.outputHeader(DNA);
  s.outputStats(DNA);
  EXPECT_EQ(s.headerText, "gr_mean_K\tmean_K\t\n");
  EXPECT_EQ(s.valuesText, "2\t3\t\n");
}

TEST(SumStatLines, AGroupPassAloneClosesItsLine) {
  TSumStat s;
  s.checkForStat("GROUP_LEVEL TOT_H");
  s.groupPass = true;
  s.outputHeader(STANDARD);
  EXPECT_EQ(s.headerText, "gr_tot_H\t\n");
}

TEST(SumStatLines, ColumnsFollowTheFixedOrderWhateverTheKeywordOrder) {
  TSumStat s;
  s.checkForStat("POP_LEVEL FLANK_R2 GLOBAL_FSTAT MEAN_H ALL_S ALL_K");
  TSumStat::setValues(s.allK, {3, 4});
  TSumStat::setValues(s.allS, {10, 12});
  TSumStat::setValues(s.flankR2, {0.25});
  s.meanH = 0.75;
  // Stored in another order than the columns and with three of the five left out: these are
  // written nan in their own places, so FIT stays in the fifth F-statistic column.
  s.storeFStatistic(TSumStat::FIT, 0.125);
  s.storeFStatistic(TSumStat::FIS, 0.0625);
  s.outputHeader(DNA);
  s.outputStats(DNA);
  EXPECT_EQ(s.headerText, "K_1\tK_2\tmean_H\tS_1\tS_2\tflank_R2_1\tFIS\tFST\tFCT\tFSC\tFIT\t\n");
  EXPECT_EQ(s.valuesText, "3\t4\t0.75\t10\t12\t0.25\t0.0625\tnan\tnan\tnan\t0.125\t\n");
}

TEST(SumStatLines, DataTypeDecidesWhichFamiliesAreWritten) {
  struct Case {
    const char* keyword;
    TSumStat::ValueList TSumStat::*list;
    TDataType type;
    bool written;
  };
  const std::vector<Case> cases = {
      {"ALL_S", &TSumStat::allS, MICROSAT, false},  {"ALL_S", &TSumStat::allS, RFLP, true},
      {"ALL_GW", &TSumStat::allGW, DNA, false},     {"ALL_GW", &TSumStat::allGW, MICROSAT, true},
      {"PRIVATE_S", &TSumStat::privateS, RFLP, false}, {"PRIVATE_S", &TSumStat::privateS, DNA, true},
      {"ALL_PI", &TSumStat::allPi, STANDARD, false}, {"ALL_K", &TSumStat::allK, FREQUENCY, true},
  };
  for (const Case& c : cases) {
    TSumStat s;
    s.checkForStat(my_string(c.keyword));
    // The list is filled even where no column is expected, so that a missing column is due to the
    // data type and not to an empty list. A header without columns is a bare line end.
    TSumStat::setValues(s.*c.list, {1});
    s.outputHeader(c.type);
    EXPECT_EQ(s.headerText != "\n", c.written) << c.keyword << " type " << c.type;
  }
}

TEST(SumStatLines, PairwiseColumnsNameTheLowerTriangleByRows) {
  TSumStat s;
  s.checkForStat("PAIRWISE_FST");
  // Six values mean four samples, as 4 * 3 / 2 = 6. They are named row by row: 2_1, then 3_1 and
  // 3_2, then 4_1 to 4_3.
  TSumStat::setValues(s.pairwiseFst, {0.1, 0.2, 0.3, 0.4, 0.5, 0.6});
  s.outputHeader(MICROSAT);
  EXPECT_EQ(s.headerText, "FST_2_1\tFST_3_1\tFST_3_2\tFST_4_1\tFST_4_2\tFST_4_3\t\n");

  TSumStat one;
  one.checkForStat("PAIRWISE_FST");
  one.outputHeader(DNA);
  one.outputStats(DNA);
  EXPECT_EQ(one.headerText, "\n");
  EXPECT_EQ(one.valuesText, "\n");
}

TEST(SumStatLines, SamplesBehindAPairList) {
  // The inverse of n * (n - 1) / 2: 45 pairs give 10 samples. No pairs give 1, and 2 pairs, which
  // fit no number of samples, give 2 and not 3.
  const std::vector<std::pair<long, int>> cases = {{0, 1}, {1, 2}, {3, 3}, {6, 4}, {10, 5}, {45, 10}, {2, 2}};
  for (const auto& [pairs, samples] : cases) EXPECT_EQ(samples_of_pair_count(pairs), samples) << pairs;
}

TEST(SumStatLines, ValuesInTheStreamsDefaultNotation) {
  TSumStat s;
  s.checkForStat("ALL_K");
  TSumStat::setValues(s.allK, {0.5, 2, 1234567, 0.00001, -3.25});
  s.outputStats(DNA);
  EXPECT_EQ(s.valuesText, "0.5\t2\t1.23457e+06\t1e-05\t-3.25\t\n");
}

TEST(SumStatLines, ModifiedGarzaWilliamsonMomentsFollowThePerSampleValues) {
  TSumStat s;
  s.checkForStat("MEAN_NGW SD_NGW");
  TSumStat::setValues(s.allNGW, {1, 2, 3, 4});
  s.meanNGW = 9;
  s.sdNGW = 9;
  s.outputStats(DNA);  // not microsatellite data: left alone
  EXPECT_EQ(s.meanNGW, 9);
  // outputStats appends, so the line of the earlier call has to go before the next is compared.
  // The 9s set above are overwritten by the moments of allNGW during the call.
  s.valuesText.clear();
  s.outputStats(MICROSAT);
  // mean 10/4; sd = sqrt(4/3 * (30/4 - 6.25)) = sqrt(5/3)
  EXPECT_DOUBLE_EQ(s.meanNGW, 2.5);
  EXPECT_DOUBLE_EQ(s.sdNGW, std::sqrt(5.0 / 3.0));
  EXPECT_EQ(s.valuesText, "2.5\t1.29099\t\n");
}

TEST(SumStatLines, MeanAndSdUpdateByCount) {
  // Marker values that show which results a call leaves alone. No values leave both; one value
  // sets the mean and leaves sd, for which a divisor of n - 1 would be zero.
  double mean = 7, sd = 8;
  update_mean_and_sd(nullptr, 0, mean, sd);
  EXPECT_EQ(mean, 7);
  EXPECT_EQ(sd, 8);
  const double one[] = {0.4};
  update_mean_and_sd(one, 1, mean, sd);
  EXPECT_EQ(mean, 0.4);
  EXPECT_EQ(sd, 8);
  const double equal[] = {0.3, 0.3, 0.3, 0.3, 0.3};
  update_mean_and_sd(equal, 5, mean, sd);
  EXPECT_DOUBLE_EQ(mean, 0.3);
  // Rounding can leave a tiny remainder here, hence the tolerance. If it were slightly negative,
  // its square root would be nan and this check would fail.
  EXPECT_NEAR(sd, 0.0, 1e-7);
  // Undefined values are left out: 1, 3 and 5 give mean 3, sd sqrt(3/2 * (35/3 - 9)) = 2.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double gaps[] = {1, nan, 3, nan, 5};
  update_mean_and_sd(gaps, 5, mean, sd);
  EXPECT_DOUBLE_EQ(mean, 3.0);
  EXPECT_DOUBLE_EQ(sd, 2.0);
  const double none[] = {nan, nan};
  update_mean_and_sd(none, 2, mean, sd);
  EXPECT_DOUBLE_EQ(mean, 3.0);
}

TEST(SumStatSlots, ClearingEmptiesValuesAndPresenceButKeepsTheChoice) {
  TSumStat s;
  s.checkForStat("POP_LEVEL ALL_K MEAN_K GLOBAL_FSTAT PAIRWISE_PI");
  TSumStat::setValues(s.allK, {1, 2});
  TSumStat::setValues(s.pairwisePi, {3});
  TSumStat::setValues(s.flankDprime, {0.5});
  s.meanK = 4;
  s.storeFStatistic(TSumStat::FST, 0.2);
  s.clearValueSlots();
  EXPECT_EQ(s.allK.count(), 0);
  EXPECT_EQ(s.pairwisePi.count(), 0);
  EXPECT_EQ(s.flankDprime.count(), 0);
  EXPECT_TRUE(std::isnan(s.meanK));
  EXPECT_TRUE(std::isnan(s.fst));
  EXPECT_FALSE(s.hasFst);
  EXPECT_TRUE(s.wantAllK && s.wantMeanK && s.wantGlobalFstat && s.wantPairwisePi && s.wantPopLevel);
  s.outputHeader(DNA);
  s.outputStats(DNA);
  // The empty lists give no columns although ALL_K and PAIRWISE_PI are still chosen, while single
  // values keep theirs and read nan. Fixed columns for the lists need a layout.
  EXPECT_EQ(s.headerText, "mean_K\tFIS\tFST\tFCT\tFSC\tFIT\t\n");
  EXPECT_EQ(s.valuesText, "nan\tnan\tnan\tnan\tnan\tnan\t\n");
}

// With the layout of a pass set, every row has the columns of its keyword
// and the layout whatever the analyses stored: the values that are missing
// are written nan, in their own columns.
TEST(SumStatSlots, LayoutFixesTheColumnsWhateverIsStored) {
  TSumStat s;
  s.checkForStat("POP_LEVEL ALL_K MEAN_K ALL_ADJ_R2 MEAN_ADJ_DPRIME GLOBAL_FSTAT PAIRWISE_FST");
  s.clearValueSlots();
  s.setLayout(3, 4);  // three samples of four loci: three adjacent pairs each
  TSumStat::setValues(s.allK, {2, 5});
  s.passSample = 1;
  // passSample counts from 0 and each sample has 3 slots, so this lands at index 1 * 3 + 2 = 5,
  // the column adj_R2_6.
  s.placeAdjacent(s.allAdjR2, 2, 0.5);   // loci 3 and 4 of sample 2
  // Index 1 * 3 + 3 = 6 would be the first slot of the third sample, so storing it would put the
  // value under the wrong sample.
  s.placeAdjacent(s.allAdjR2, 3, 0.75);  // no fourth adjacent pair: dropped
  TSumStat::place(s.meanAdjDprime, 2, 0.25);
  s.storeFStatistic(TSumStat::FST, 0.125);
  s.outputHeader(MICROSAT);
  s.outputStats(MICROSAT);
  EXPECT_EQ(s.headerText,
            "K_1\tK_2\tK_3\tmean_K\t"
            "adj_R2_1\tadj_R2_2\tadj_R2_3\tadj_R2_4\tadj_R2_5\tadj_R2_6\tadj_R2_7\tadj_R2_8\tadj_R2_9\t"
            "mean_adj_D'_1\tmean_adj_D'_2\tmean_adj_D'_3\tFIS\tFST\tFCT\tFSC\tFIT\tFST_2_1\tFST_3_1\tFST_3_2\t\n");
  EXPECT_EQ(s.valuesText,
            "2\t5\tnan\tnan\t"
            "nan\tnan\tnan\tnan\tnan\t0.5\tnan\tnan\tnan\t"
            "nan\tnan\t0.25\tnan\t0.125\tnan\tnan\tnan\tnan\tnan\tnan\t\n");
  // One sample of one locus: no adjacent pair and no pair of samples.
  s.headerText.clear();
  s.clearValueSlots();
  s.setLayout(1, 1);
  s.outputHeader(MICROSAT);
  EXPECT_EQ(s.headerText, "K_1\tmean_K\tmean_adj_D'_1\tFIS\tFST\tFCT\tFSC\tFIT\t\n");
}

TEST(SumStatSlots, LinesHaveNoLengthLimit) {
  TSumStat s;
  s.checkForStat("ALL_H");
  std::vector<double> many(200000, 0.123456);
  TSumStat::setValues(s.allH, many);
  s.outputHeader(DNA);
  s.outputHeader(DNA);
  s.outputStats(DNA);
  s.outputStats(DNA);
  // One header is about 1.69 million characters long, so this bound is passed only if the second
  // call's text is there too.
  EXPECT_GT(s.headerText.size(), 2000000u);
  EXPECT_EQ(s.valuesText.size(), 2 * (200000 * std::string("0.123456\t").size() + 1));
}

class SumStatFile : public ::testing::Test {
protected:
  void SetUp() override {
    s.headerText = "mean_K\t\n";
    s.valuesText = "2\t\n";
    s.outputFileName = dir.file("out.txt");
  }
  TempDir dir;
  TSumStat s;
};

TEST_F(SumStatFile, HeaderModesAppendingOrOverwriting) {
  struct Case {
    int mode;
    bool append;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {0, true, "old\n2\t\n"},
      {1, true, "old\nmean_K\t\n2\t\n"},
      {2, true, "old\nmean_K\t\n"},
      {3, true, "old\n"},
      {0, false, "2\t\n"},
      {1, false, "mean_K\t\n2\t\n"},
      {2, false, "mean_K\t\n"},
      {-1, false, ""},
  };
  // Mode 0 writes the values, 1 the header and the values, 2 the header, and the others tried
  // write neither. Without append the old content goes in each case, even with mode -1, which
  // leaves the file empty.
  for (const Case& c : cases) {
    write_text(s.outputFileName, "old\n");
    s.appendOutput = c.append;
    EXPECT_TRUE(s.writeToFile(c.mode));
    EXPECT_EQ(read_text(s.outputFileName), c.expected) << "mode " << c.mode << " append " << c.append;
  }
}

TEST_F(SumStatFile, MissingFileIsCreatedAndLinesAreLeftInPlace) {
  s.appendOutput = true;
  EXPECT_TRUE(s.writeToFile(1));
  EXPECT_TRUE(s.writeToFile(0));
  EXPECT_EQ(read_text(s.outputFileName), "mean_K\t\n2\t\n2\t\n");
  EXPECT_EQ(s.headerText, "mean_K\t\n");
}

TEST_F(SumStatFile, UnwritableOutputIsReported) {
  s.outputFileName.clear();
  EXPECT_FALSE(s.writeToFile(0));
  s.outputFileName = dir.path().string();  // a folder
  EXPECT_FALSE(s.writeToFile(0));
  s.outputFileName = dir.file("no/such/folder/out.txt");
  EXPECT_FALSE(s.writeToFile(0));
}

// Many runs appending to one file at the same moment: every run's lines
// arrive whole and none is lost.
TEST_F(SumStatFile, ConcurrentAppendersNeverInterleave) {
  constexpr int kWriters = 40;
  constexpr std::size_t kValues = 20000;  // about 100 kB per run
  int gate[2];
  ASSERT_EQ(pipe(gate), 0);
  std::vector<pid_t> children;
  for (int w = 0; w < kWriters; ++w) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // Each child has to close its own copy of the write end, since read returns at end of file
      // only once no process holds one open.
      close(gate[1]);
      char go;
      (void)!read(gate[0], &go, 1);  // returns when the parent closes the gate
      s.appendOutput = true;
      s.headerText = "header_" + std::to_string(w) + std::string(kValues, 'h') + "\n";
      s.valuesText.clear();
      for (std::size_t i = 0; i < kValues; ++i) s.valuesText += std::to_string(w % 10) + "\t";
      s.valuesText += "\n";
      // _exit ends the child without running the fixture's destructors or the remaining tests,
      // which belong to the parent.
      _exit(s.writeToFile(1) ? 0 : 1);
    }
    children.push_back(pid);
  }
  close(gate[0]);
  // Closing the parent's write end after the last fork is the starting signal: it releases the
  // waiting children together.
  close(gate[1]);
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }

  const std::vector<std::string> lines = read_lines(s.outputFileName);
  // Two lines per run, 80 in all. This has to be an ASSERT because the loop below reads lines[i +
  // 1].
  ASSERT_EQ(lines.size(), 2u * kWriters);
  std::set<int> seen;
  for (std::size_t i = 0; i < lines.size(); i += 2) {
    const std::string& header = lines[i];
    ASSERT_EQ(header.rfind("header_", 0), 0u) << "line " << i;
    const int w = std::stoi(header.substr(7));
    // A number seen twice means a run's header was written twice; together with the final count
    // this shows that each of the 40 runs arrived once.
    EXPECT_TRUE(seen.insert(w).second);
    EXPECT_EQ(header, "header_" + std::to_string(w) + std::string(kValues, 'h'));
    std::string expected;
    for (std::size_t k = 0; k < kValues; ++k) expected += std::to_string(w % 10) + "\t";
    EXPECT_EQ(lines[i + 1], expected) << "line " << i + 1;
  }
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(kWriters));
}

}  // namespace
