#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "config/errors.h"
#include "config/settings.h"
#include "support/tempdir.h"
#include "support/text.h"

namespace {

const std::string kAllKeys = std::string(VS_TEST_DATA_DIR) + "/config/all_keys.vls";

// The 117 keys the writer puts into a settings file, in writing order.
const std::vector<std::string> kWrittenKeys = {
    "TaskNumber", "XMLOutput", "velcore64", "DeletionWeight", "TransitionWeight", "TranversionWeight",
    "ComputeSumStatsWithinGroups", "InferHaplotypeDefinitionFromDistanceMatrix", "EliminateRedondHaplodefs",
    "AllowedLevelOfMissingData", "GameticPhaseIsKnown", "KeepNullDistrib", "MakeHWExactTest",
    "HardyWeinbergTestType", "TypeOfTestHW", "MarkovChainStepsHW", "MarkovChainDememorisationStepsHW",
    "PrecisionOnPValueHW", "SignificanceLevelHW", "LinkageDisequilibriumTestType", "MakeExactTestLD",
    "MarkovChainDememorisationStepsLD", "MarkovChainStepsLD", "PrecisionOnPValueLD", "SignificanceLevelLD",
    "PrintFlagHistogramLD", "InitialCondEMLD", "ComputeDvalues", "ComputeStandardDiversityIndices",
    "ComputeAllAlleleFreqs", "ComputeMissDataFreq", "DistanceMethod", "GammaAValue", "ComputeTheta",
    "PrintHaplDistMat", "PrintPopDistMat", "PrintMinSpannNetworkPop", "ComputePopSFS", "ComputeJointSFS",
    "ComputeMultiSFS", "NumBootSFS", "MismatchDemogExp", "MismatchSpatialExp", "MismatchDistanceMethod",
    "MismatchGammaAValue", "NumBootExpDem", "MismatchSpatialExpNumParams", "ComputeAllHaplotypesEM",
    "ComputeAllAllelesEM", "InitialConditionsEM", "MaximumNumOfIterationsEM", "RecessiveAllelesEM",
    "CompactHaplotypeDataBaseEM", "NumBootstrapReplicatesEM", "NumInitCondBootstrapEM",
    "ComputeAllSubHaplotypesEM", "EMCheckPhenRedundancy", "EpsilonValue", "FrequencyThreshold",
    "EMEstimateInbreedingCoeff", "EMInbreedingFixedVal", "EMUseZipper", "EMLociRandOrder", "EMNumZipRandOrders",
    "GibbsInferGamPhase", "GibbsBurnIn", "GibbsSamplingInterval", "GibbsNumSamples", "GibbsAlphaInitValue",
    "GibbsEpsilonValue", "GibbsGamma", "GibbsHetSiteInfluenceZone", "GibbsPercentageOfRecSteps",
    "GibbsOutputGamPhase", "HaplAMOVA", "LocByLocAMOVA", "PopSpecificFST", "PopSpecificFIS",
    "TestSignificanceAMOVA", "NumPermutationsAMOVA", "ComputeConventionalFST", "IncludeIndividualLevel",
    "ComputeDistanceMatrixAMOVA", "DistanceMethodAMOVA", "GammaAValueAMOVA", "PrintDistanceMatrix",
    "PrintMinSpannNetworkGlob", "TestSignificancePairewiseFST", "NumPermutationsFST", "ComputePairwiseFST",
    "ComputeDeltaMuSqr", "FSTSignifLevel", "PrintFstVals", "PrintConcestryCoeff", "PrintSlatkinsDist",
    "PrintMissIntermatchs", "UnequalPopSizeDiv", "NumPermutPopDiff", "NumDememoPopDiff", "PrecProbPopDiff",
    "PrintHistoPopDiff", "SignLevelPopDiff", "DetectSelectedLoci", "UseHierarchicalIslandModel",
    "NumberOfGroupsForFDist2", "NumberOfDemesForFDist2", "NumberOfSimsForFDist2", "UseSimFileForFDist2",
    "SimFileNameForFDist2", "TargetHetLowBound", "TargetHetHighBound", "MinDafFreq", "IterativeProcForFDist2",
    "EwensWattersonHomozygosityTest", "NumIterationsNeutralityTests", "NumSimulFuTest", "NumPermMantel"};

// Keys the reader knows and the writer leaves out.
const std::vector<std::string> kUnwrittenKeys = {
    "IsFontKnown", "NbFrontSegments", "SegmentLength", "NumOfGroups", "DiffusionMode", "NbFrontPerm",
    "EMEstimHaplFreqs", "EMWinSize", "EMInbreedingEachLocus", "EMCompGamPhaseForAllInitConds"};

// my_atof builds decimals from powers of e, so they land within a few units
// of the last place.
void expect_close(double actual, double expected) {
  EXPECT_NEAR(actual, expected, 1e-12 * std::fabs(expected)) << expected;
}

// Reads `path` into `s` and returns the detail lines the reading wrote to
// the log (without the numbered lines, which only an open log receives).
std::string read_logged(settings& s, const std::string& path) {
  std::ostringstream log;
  std::ostream* old = _AOS_;
  _AOS_ = &log;
  s.read_settings(my_string(std::string_view(path)));
  _AOS_ = old;
  std::string details;
  for (const std::string& line : vs_test::lines_of(log.str()))
    if (line.find(" #[WARNING # ") == std::string::npos) details += line + "\n";
  return details;
}

// The values of all_keys.vls. After a round trip through the writer, the six
// unwritten keys of the first group read back as 0 and the three unwritten
// EM keys keep the fresh object's values.
void expect_all_keys_values(const settings& s, bool roundTrip) {
  EXPECT_EQ(s.TaskNumber, 5000000000L);
  EXPECT_EQ(s.XMLOutput, 102);
  EXPECT_EQ(s.velcore64, 103);
  expect_close(s.DeletionWeight, 0.25);
  expect_close(s.TransitionWeight, 0.5);
  expect_close(s.TranversionWeight, 0.75);
  EXPECT_EQ(s.ComputeSumStatsWithinGroups, 107);
  EXPECT_EQ(s.InferHaplotypeDefinitionFromDistanceMatrix, 108);
  EXPECT_EQ(s.EliminateRedondHaplodefs, 109);
  expect_close(s.AllowedLevelOfMissingData, 0.125);
  EXPECT_EQ(s.GameticPhaseIsKnown, 111);
  EXPECT_EQ(s.HardyWeinbergTestType, 112);
  EXPECT_EQ(s.MakeHWExactTest, 113);
  EXPECT_EQ(s.MarkovChainStepsHW, 4000000000L);
  EXPECT_EQ(s.MarkovChainDememorisationStepsHW, 115);
  expect_close(s.PrecisionOnPValueHW, 0.0625);
  EXPECT_EQ(s.SignificanceLevelHW, 117);
  EXPECT_EQ(s.TypeOfTestHW, 118);
  EXPECT_EQ(s.LinkageDisequilibriumTestType, 119);
  EXPECT_EQ(s.MakeExactTestLD, 120);
  EXPECT_EQ(s.MarkovChainStepsLD, 121);
  EXPECT_EQ(s.MarkovChainDememorisationStepsLD, 122);
  expect_close(s.PrecisionOnPValueLD, 0.03125);
  expect_close(s.SignificanceLevelLD, 0.01);
  EXPECT_EQ(s.PrintFlagHistogramLD, 125);
  EXPECT_EQ(s.InitialCondEMLD, 126);
  EXPECT_EQ(s.ComputeDvalues, 127);
  EXPECT_EQ(s.ComputeStandardDiversityIndices, 128);
  EXPECT_TRUE(s.ComputeAllAlleleFreqs);
  EXPECT_TRUE(s.ComputeMissDataFreq);
  EXPECT_EQ(s.DistanceMethod, 131);
  expect_close(s.GammaAValue, 1.5);
  EXPECT_EQ(s.PrintHaplDistMat, 135);  // PrintPopDistMat stands later and prevails
  EXPECT_EQ(s.ComputeTheta, 134);
  EXPECT_EQ(s.PrintPopDistMat, 135);
  EXPECT_EQ(s.ComputePopSFS, 136);
  EXPECT_EQ(s.ComputeJointSFS, 137);
  EXPECT_EQ(s.ComputeMultiSFS, 138);
  EXPECT_EQ(s.NumBootSFS, 139);
  EXPECT_EQ(s.MismatchDistanceMethod, 140);
  EXPECT_TRUE(s.MismatchDemogExp);
  EXPECT_TRUE(s.MismatchSpatialExp);
  EXPECT_EQ(s.MismatchSpatialExpNumParams, 143);
  expect_close(s.MismatchGammaAValue, 2.5);
  EXPECT_EQ(s.NumBootExpDem, 145);
  EXPECT_EQ(s.InitialConditionsEM, 146);
  EXPECT_EQ(s.MaximumNumOfIterationsEM, 147);
  EXPECT_EQ(s.RecessiveAllelesEM, 148);
  EXPECT_EQ(s.CompactHaplotypeDataBaseEM, 149);
  EXPECT_EQ(s.NumBootstrapReplicatesEM, 150);
  EXPECT_EQ(s.NumInitCondBootstrapEM, 151);
  EXPECT_EQ(s.ComputeAllSubHaplotypesEM, 152);
  EXPECT_EQ(s.ComputeAllHaplotypesEM, 208);  // EMEstimHaplFreqs is read after it
  EXPECT_EQ(s.ComputeAllAllelesEM, 154);
  expect_close(s.EpsilonValue, 2.5e-6);
  expect_close(s.FrequencyThreshold, 0.001);
  EXPECT_EQ(s.ComputeConventionalFST, 157);
  EXPECT_EQ(s.IncludeIndividualLevel, 158);
  EXPECT_EQ(s.HaplAMOVA, 159);
  EXPECT_EQ(s.LocByLocAMOVA, 160);
  EXPECT_EQ(s.PopSpecificFST, 161);
  EXPECT_EQ(s.PopSpecificFIS, 162);
  EXPECT_EQ(s.ComputeDistanceMatrixAMOVA, 163);
  EXPECT_EQ(s.DistanceMethodAMOVA, 164);
  expect_close(s.GammaAValueAMOVA, 3.5);
  EXPECT_EQ(s.PrintDistanceMatrix, 166);
  EXPECT_EQ(s.TestSignificancePairewiseFST, 167);
  EXPECT_EQ(s.NumPermutationsFST, 168);
  EXPECT_EQ(s.ComputePairwiseFST, 169);
  EXPECT_EQ(s.ComputeDeltaMuSqr, 170);
  expect_close(s.FSTSignifLevel, 0.02);
  EXPECT_EQ(s.TestSignificanceAMOVA, 172);
  EXPECT_EQ(s.NumPermutationsAMOVA, 173);
  EXPECT_EQ(s.NumPermutPopDiff, 174);
  EXPECT_EQ(s.NumDememoPopDiff, 175);
  expect_close(s.PrecProbPopDiff, 4.75);
  EXPECT_EQ(s.PrintHistoPopDiff, 177);
  expect_close(s.SignLevelPopDiff, 0.03);
  EXPECT_EQ(s.DetectSelectedLoci, 179);
  EXPECT_EQ(s.UseHierarchicalIslandModel, 180);
  EXPECT_EQ(s.NumberOfGroupsForFDist2, 181);
  EXPECT_EQ(s.NumberOfDemesForFDist2, 182);
  EXPECT_EQ(s.NumberOfSimsForFDist2, 183);
  EXPECT_EQ(s.UseSimFileForFDist2, 184);
  EXPECT_EQ(s.SimFileNameForFDist2, "sims/earlier run.txt");
  expect_close(s.TargetHetLowBound, 0.1);
  expect_close(s.TargetHetHighBound, 0.9);
  expect_close(s.MinDafFreq, 0.05);
  EXPECT_EQ(s.IterativeProcForFDist2, 189);
  EXPECT_EQ(s.EwensWattersonHomozygosityTest, 190);
  EXPECT_EQ(s.NumIterationsNeutralityTests, 191);
  EXPECT_EQ(s.NumSimulFuTest, 192);
  EXPECT_EQ(s.NumPermMantel, 193);
  EXPECT_EQ(s.IsFontKnown, roundTrip ? 0 : 194);
  EXPECT_EQ(s.NbFrontSegments, roundTrip ? 0 : 195);
  expect_close(s.SegmentLength, roundTrip ? 0.0 : 12.5);
  EXPECT_EQ(s.NumOfGroups, roundTrip ? 0 : 197);
  EXPECT_EQ(s.DiffusionMode, roundTrip ? 0 : 198);
  EXPECT_EQ(s.NbFrontPerm, roundTrip ? 0 : 199);
  EXPECT_EQ(s.PrintFstVals, 200);
  EXPECT_EQ(s.PrintConcestryCoeff, 201);
  EXPECT_EQ(s.PrintSlatkinsDist, 202);
  EXPECT_EQ(s.PrintMissIntermatchs, 203);
  EXPECT_EQ(s.UnequalPopSizeDiv, 204);
  EXPECT_EQ(s.PrintMinSpannNetworkPop, 205);
  EXPECT_EQ(s.PrintMinSpannNetworkGlob, 206);
  EXPECT_EQ(s.KeepNullDistrib, 207);
  EXPECT_EQ(s.EMEstimateInbreedingCoeff, 209);
  expect_close(s.EMInbreedingFixedVal, 0.2);
  EXPECT_EQ(s.EMUseZipper, 211);
  EXPECT_EQ(s.EMWinSize, roundTrip ? 1 : 212);
  EXPECT_EQ(s.EMLociRandOrder, 213);
  EXPECT_EQ(s.EMInbreedingEachLocus, roundTrip ? 0 : 214);
  EXPECT_EQ(s.EMCheckPhenRedundancy, 215);
  EXPECT_EQ(s.EMCompGamPhaseForAllInitConds, roundTrip ? 0 : 216);
  EXPECT_EQ(s.EMNumZipRandOrders, 217);
  EXPECT_EQ(s.GibbsInferGamPhase, 218);
  EXPECT_EQ(s.GibbsBurnIn, 219);
  EXPECT_EQ(s.GibbsSamplingInterval, 220);
  EXPECT_EQ(s.GibbsNumSamples, 221);
  expect_close(s.GibbsAlphaInitValue, 0.02);
  expect_close(s.GibbsEpsilonValue, 0.04);
  expect_close(s.GibbsGamma, 0.3);
  EXPECT_EQ(s.GibbsHetSiteInfluenceZone, 225);
  expect_close(s.GibbsPercentageOfRecSteps, 0.6);
  EXPECT_EQ(s.GibbsOutputGamPhase, 227);
  EXPECT_EQ(s.infer_phase, 1);
}

// Sets every key member that has a table default to another value, so that
// a read that skips a member shows.
void disturb(settings& s) {
  s.TaskNumber = 77;
  s.XMLOutput = 9;
  s.DeletionWeight = 9.0;
  s.NumPermutPopDiff = 9;
  s.ComputeDistanceMatrixAMOVA = 9;
  s.ComputeMissDataFreq = true;
  s.MismatchSpatialExp = true;
  s.SimFileNameForFDist2 = "old.txt";
  s.NumOfGroups = 9;
  s.KeepNullDistrib = 9;
  s.ComputeAllHaplotypesEM = 9;
  s.EMWinSize = 7;
  s.EMNumZipRandOrders = 6;
  s.GibbsInferGamPhase = 1;
  s.GibbsBurnIn = 5;
  s.GibbsOutputGamPhase = 4;
}

// Members of the last twenty keys after disturb(): a missing key keeps them.
void expect_last_twenty_kept(const settings& s) {
  EXPECT_EQ(s.EMWinSize, 7);
  EXPECT_EQ(s.EMNumZipRandOrders, 6);
  EXPECT_EQ(s.GibbsInferGamPhase, 1);
  EXPECT_EQ(s.GibbsBurnIn, 5);
  EXPECT_EQ(s.GibbsOutputGamPhase, 4);
  EXPECT_EQ(s.GibbsNumSamples, 2000);
  EXPECT_EQ(s.infer_phase, 1);  // from GibbsInferGamPhase
}

// Members of keys 1 to 107 after reading a file that does not hold them.
void expect_first_group_cleared(const settings& s) {
  EXPECT_EQ(s.XMLOutput, 0);
  EXPECT_EQ(s.velcore64, 0);
  EXPECT_EQ(s.DeletionWeight, 0.0);
  EXPECT_EQ(s.AllowedLevelOfMissingData, 0.0);
  EXPECT_EQ(s.MarkovChainStepsHW, 0);
  EXPECT_EQ(s.NumPermutPopDiff, 0);
  EXPECT_EQ(s.ComputeDistanceMatrixAMOVA, 0);
  EXPECT_EQ(s.PrintHistoPopDiff, 0);
  EXPECT_FALSE(s.ComputeMissDataFreq);
  EXPECT_FALSE(s.MismatchSpatialExp);
  EXPECT_TRUE(s.SimFileNameForFDist2.is_null());
  EXPECT_EQ(s.NumOfGroups, 0);
  EXPECT_EQ(s.KeepNullDistrib, 0);
  EXPECT_EQ(s.ComputeAllHaplotypesEM, 0);
  EXPECT_DOUBLE_EQ(s.EpsilonValue, 0.0);
}

TEST(SettingsFile, EveryKeyReadsIntoItsMember) {
  settings s;
  s.read_settings(kAllKeys.c_str());
  expect_all_keys_values(s, false);
}

TEST(SettingsFile, PartialFileClearsTheFirstGroupAndKeepsTheLastTwenty) {
  TempDir dir;
  const std::string path = dir.file("vel_run.vls");
  write_text(path, "[Setting for Calculations]\nTaskNumber=3\n");
  settings s;
  disturb(s);
  s.read_settings(path.c_str());
  EXPECT_EQ(s.TaskNumber, 3);
  expect_first_group_cleared(s);
  expect_last_twenty_kept(s);
}

TEST(SettingsFile, MissingOrEmptyFileActsLikeAFileWithoutKeys) {
  TempDir dir;
  const std::string empty = dir.file("empty.vls");
  write_text(empty, "");
  for (const std::string& path : {empty, dir.file("absent.vls")}) {
    settings s;
    disturb(s);
    s.read_settings(my_string(std::string_view(path)));
    EXPECT_EQ(s.TaskNumber, 0) << path;
    expect_first_group_cleared(s);
    expect_last_twenty_kept(s);
  }
}

TEST(SettingsFile, ReappliedFromTheKeptLinesOfTheSameFile) {
  TempDir dir;
  const std::string path = dir.file("vel_run.vls");
  const std::string other = dir.file("other.vls");
  write_text(path, "TaskNumber=3\nNumSimulFuTest=40\n");
  write_text(other, "TaskNumber=9\n");
  settings s;
  s.settings_file_name = my_string(std::string_view(path));
  s.read_settings(s.settings_file_name);
  // A pass changes values; the file changing now is not seen again.
  s.TaskNumber = 1;
  s.NumSimulFuTest = 0;
  write_text(path, "TaskNumber=5\n");
  s.reapply_settings_file();
  EXPECT_EQ(s.TaskNumber, 3);
  EXPECT_EQ(s.NumSimulFuTest, 40);

  // Another file named than the one read, or a copy: read from the file.
  s.settings_file_name = my_string(std::string_view(other));
  s.reapply_settings_file();
  EXPECT_EQ(s.TaskNumber, 9);
  settings copy(s);
  write_text(other, "TaskNumber=4\n");
  copy.reapply_settings_file();
  EXPECT_EQ(copy.TaskNumber, 4);
  // A file that could not be read is not kept: read again once it exists.
  settings late;
  late.settings_file_name = my_string(std::string_view(dir.file("late.vls")));
  late.read_settings(late.settings_file_name);
  write_text(dir.file("late.vls"), "TaskNumber=6\n");
  late.reapply_settings_file();
  EXPECT_EQ(late.TaskNumber, 6);
}

TEST(SettingsFile, InferPhaseFollowsTheEstimationKeys) {
  TempDir dir;
  const std::string path = dir.file("p.vls");
  const std::vector<std::pair<std::string, int>> cases = {
      {"TaskNumber=8\n", 0},
      {"ComputeAllAllelesEM=1\n", 1},
      {"ComputeAllHaplotypesEM=1\n", 1},
      {"EMEstimHaplFreqs=1\n", 1},
      {"GibbsInferGamPhase=1\n", 1},
  };
  for (const auto& [text, expected] : cases) {
    write_text(path, text);
    settings s;
    s.read_settings(path.c_str());
    EXPECT_EQ(s.infer_phase, expected) << text;
  }
}

// One key looked up in a small file: which line supplies it, and its text.
struct LookupCase {
  const char* name;
  std::string file;
  const char* key;
  int found;
  std::string value;
};

TEST(SettingsFile, KeyLookup) {
  const std::string zeros84(84, '0');
  std::string farLine = std::string(80, ' ') + "DistanceMethod" + std::string(4, ' ') + "=5\n";  // '=' at 98
  std::string tooFarLine = std::string(81, ' ') + "DistanceMethod" + std::string(4, ' ') + "=6\n";  // '=' at 99
  std::string many;
  for (int i = 0; i < 1999; ++i) many += "# filler\n";
  const std::vector<LookupCase> cases = {
      {"longer key above wins", "MismatchDistanceMethod=2\nDistanceMethod=1\n", "DistanceMethod", 1, "2"},
      {"empty value passed over", "DistanceMethod=\nDistanceMethod=4\n", "DistanceMethod", 1, "4"},
      {"no equal sign passed over", "DistanceMethod 3\nDistanceMethod=4\n", "DistanceMethod", 1, "4"},
      {"value after first equal sign", "GibbsGamma=0.5=1\n", "GibbsGamma", 1, "0.5=1"},
      {"value ends before column 100", "NumPermMantel=" + zeros84 + "7755\n", "NumPermMantel", 1, zeros84 + "77"},
      {"equal sign at column 98", farLine, "DistanceMethod", 1, "5"},
      {"equal sign at column 99 passed over", tooFarLine + "DistanceMethod=7\n", "DistanceMethod", 1, "7"},
      {"comment lines count", "#TaskNumber=9\nTaskNumber=3\n", "TaskNumber", 1, "9"},
      {"keys are case-sensitive", "tasknumber=5\n", "TaskNumber", 0, ""},
      {"line 2000 is read", many + "TaskNumber=6\n", "TaskNumber", 1, "6"},
      {"line 2001 is not", many + "#\nTaskNumber=6\n", "TaskNumber", 0, ""},
      {"carriage return stays in the value", "TaskNumber=6\r\n", "TaskNumber", 1, "6\r"},
      {"last line without line end", "TaskNumber=12", "TaskNumber", 1, "12"},
  };
  TempDir dir;
  const std::string path = dir.file("lookup.vls");
  for (const LookupCase& c : cases) {
    write_text(path, c.file);
    my_string value("stale");
    EXPECT_EQ(GetPrivateProfileString("Setting for Calculations", c.key, "", value, 100, path.c_str()), c.found)
        << c.name;
    EXPECT_EQ(value.str(), c.value) << c.name;
  }
  my_string value("stale");
  EXPECT_EQ(GetPrivateProfileString("", "TaskNumber", "", value, 100, dir.file("absent.vls").c_str()), 0);
  EXPECT_TRUE(value.is_null());
}

TEST(SettingsFile, LookupRulesApplyInTheReader) {
  TempDir dir;
  const std::string path = dir.file("p.vls");
  write_text(path,
             "MismatchDistanceMethod=2\nDistanceMethod=1\n"
             "PrintHaplDistMat=0\nPrintPopDistMat=1\n"
             "GammaAValue=\nGammaAValue=0.5\n"
             "AllowedLevelOfMissingData=0.05\r\n");
  settings s;
  s.read_settings(path.c_str());
  EXPECT_EQ(s.DistanceMethod, 2);
  EXPECT_EQ(s.MismatchDistanceMethod, 2);
  EXPECT_EQ(s.PrintHaplDistMat, 1);
  EXPECT_EQ(s.PrintPopDistMat, 1);
  expect_close(s.GammaAValue, 0.5);
  expect_close(s.AllowedLevelOfMissingData, 0.05);

  // Without PrintPopDistMat the value read for PrintHaplDistMat stays.
  write_text(path, "PrintHaplDistMat=1\n");
  s.read_settings(path.c_str());
  EXPECT_EQ(s.PrintHaplDistMat, 1);
  EXPECT_EQ(s.PrintPopDistMat, 0);
}

TEST(SettingsFile, SimulationFileNameIsTakenWhole) {
  TempDir dir;
  const std::string path = dir.file("p.vls");
  const std::string longName = std::string("/").append(700, 's').append("/").append(500, 't').append("/sims.txt");
  write_text(path, "SimFileNameForFDist2=" + longName + "\r\n");
  settings s;
  s.read_settings(path.c_str());
  EXPECT_EQ(s.SimFileNameForFDist2.str(), longName);

  // The '=' must still stand before column 399.
  write_text(path, std::string(380, ' ') + "SimFileNameForFDist2=x.txt\n");
  s.read_settings(path.c_str());
  EXPECT_TRUE(s.SimFileNameForFDist2.is_null());
}

TEST(SettingsFile, ProfileHelpers) {
  std::ostringstream out;
  EXPECT_EQ(aWritePrivateProfileString("TaskNumber", "3", out), 0);
  EXPECT_EQ(out.str(), "TaskNumber=3\n");
  std::ostringstream bad;
  aWritePrivateProfileString(nullptr, "3", bad);
  EXPECT_TRUE(bad.bad());
  my_string buffer;
  EXPECT_EQ(GetPrivateProfileSection("Setting for Calculations", buffer, 100, "absent.vls"), 1);
}

class SettingsWriter : public ::testing::Test {
protected:

  // Writes the settings read from all_keys.vls and returns the file's lines.
  std::vector<std::string> write_all_keys(settings& s, const std::string& path) {
    s.read_settings(kAllKeys.c_str());
    s.gametic_phase = 111;  // the writer's GameticPhaseIsKnown is the project's phase
    s.print_settings(path.c_str());
    return read_lines(path);
  }
  TempDir dir_;
};

TEST_F(SettingsWriter, WrittenFileReadsBackToTheSameSettings) {
  settings written;
  const std::string path = dir_.file("saved.vls");
  write_all_keys(written, path);

  settings read;
  // Without a warning but of the bits of all_keys.vls's mask that name no task.
  EXPECT_EQ(read_logged(read, path),
            "\tSettings file, line 31: \"TaskNumber\" 5000000000 holds the bits 262144, 33554432, 134217728, "
            "536870912 and 4294967296 above 65536, which select no analysis and are ignored\n")
      << "a written file reads back without another warning";
  expect_all_keys_values(read, true);
  settings fresh;
  fresh.print_settings(dir_.file("fresh.vls").c_str());
  EXPECT_EQ(read_logged(fresh, dir_.file("fresh.vls")), "");

  // Writing what was read gives the same file again.
  const std::string again = dir_.file("again.vls");
  read.gametic_phase = 111;
  read.print_settings(again.c_str());
  EXPECT_EQ(read_text(again), read_text(path));
}

TEST_F(SettingsWriter, LayoutHeadAndKeyLines) {
  settings s;
  const std::vector<std::string> lines = write_all_keys(s, dir_.file("saved.vls"));
  ASSERT_GT(lines.size(), 12u);
  const std::vector<std::string> head = {
      "", "", "             DO NOT EDIT THIS FILE BY HAND UNLESS YOU KNOW EXACTLY WHAT YOU",
      "               ARE DOING. ERRONEOUS COMPUTATIONS MAY RESULT AS A CONSEQUENCE !!!", "",
      "#Below are listed all parameter settings used for the choice of ", "#VELMORA computations", "",
      "[Setting for Calculations]", "", std::string("#").append(76, '-'),
      "#KEY \"TaskNumber\" sets which computations need to be performed by Velmora"};
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 12), head);

  // Key lines: exactly the 117 written keys, in order, each once.
  std::vector<std::string> keys;
  for (const std::string& line : lines) {
    const std::size_t eq = line.find('=');
    if (line.empty() || line[0] == '#' || line[0] == ' ' || eq == std::string::npos) continue;
    keys.push_back(line.substr(0, eq));
  }
  EXPECT_EQ(keys, kWrittenKeys);

  auto has = [&](const std::string& text) { return std::find(lines.begin(), lines.end(), text) != lines.end(); };
  EXPECT_TRUE(has("TaskNumber=5000000000"));
  EXPECT_TRUE(has("DeletionWeight=0.250000"));
  EXPECT_TRUE(has("EpsilonValue=2.500000e-06"));
  EXPECT_TRUE(has("FrequencyThreshold=1.000000e-03"));
  EXPECT_TRUE(has("GameticPhaseIsKnown=111"));
  EXPECT_TRUE(has("PrintPopDistMat=135"));
  EXPECT_TRUE(has("ComputeMissDataFreq=1"));
  EXPECT_TRUE(has("PrecProbPopDiff=4.750000"));
  EXPECT_TRUE(has("SimFileNameForFDist2=sims/earlier run.txt"));
  EXPECT_TRUE(has("#GENERAL SETTINGS"));
  EXPECT_TRUE(has(std::string("#").append(16, '-')));
  EXPECT_TRUE(has("#DNA:      DIFF=0, JUKES_CANTOR=1, KIMURA_2P=2, P_DIST=3, TAJIMA_NEI=4, TAMURA=5, TAMURA_NEI=6"));
  EXPECT_TRUE(has("# 3: Three parameters are used: Theta=2Nu, M=2Nm, tau=2Tu"));
  EXPECT_TRUE(has(" for all loci at the same time, as for haplotypes"));
  EXPECT_TRUE(has("exact test of popualtion differentiation"));
  const std::string zipComment =
      "#EMNumZipRandOrders specifies how many random orders have to be considered assuming EMLociRandOrder=1";
  EXPECT_TRUE(has(zipComment));
  EXPECT_EQ(zipComment.find('='), 99u);
  EXPECT_EQ(lines[lines.size() - 2], "NumPermMantel=193");
  EXPECT_EQ(lines.back(), "");
}

TEST_F(SettingsWriter, NoOtherLineSuppliesAValue) {
  settings s;
  const std::vector<std::string> lines = write_all_keys(s, dir_.file("saved.vls"));
  std::vector<std::string> allKeys = kWrittenKeys;
  allKeys.insert(allKeys.end(), kUnwrittenKeys.begin(), kUnwrittenKeys.end());
  for (const std::string& line : lines) {
    const std::size_t eq = line.find('=');
    const bool keyLine = !line.empty() && line[0] != '#' && eq != std::string::npos &&
                         std::find(kWrittenKeys.begin(), kWrittenKeys.end(), line.substr(0, eq)) != kWrittenKeys.end();
    if (keyLine) continue;
    const bool couldSupply = eq != std::string::npos && eq + 1 < 100 && eq + 1 < line.size();
    if (!couldSupply) continue;
    for (const std::string& key : allKeys) EXPECT_EQ(line.find(key), std::string::npos) << line;
  }
}

TEST_F(SettingsWriter, LargeValuesAndLongPathsAreWrittenWhole) {
  settings s;
  const std::string longName = std::string(1500, 'n') + ".txt";
  s.SimFileNameForFDist2 = my_string(std::string_view(longName));
  const std::filesystem::path folder = dir_.long_folder(1000);
  const std::string path = (folder / "saved.vls").string();
  s.print_settings(my_string(std::string_view(path)));

  const std::vector<std::string> lines = read_lines(path);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "SimFileNameForFDist2=" + longName), lines.end());
  settings read;
  read.read_settings(my_string(std::string_view(path)));
  EXPECT_EQ(read.SimFileNameForFDist2.str(), longName);
  EXPECT_EQ(read.NumPermMantel, 1000);
}

// Every value written reads back: a fixed text that would pass the column
// limit, or that would read as 0, is written in exponent form instead.
TEST_F(SettingsWriter, EveryDecimalReadsBack) {
  struct Case {
    double settings::*member;
    double value;
    const char* line;
  };
  const Case cases[] = {
      {&settings::SignificanceLevelLD, 1e-9, "SignificanceLevelLD=1.000000e-09"},
      {&settings::TransitionWeight, 0.0, "TransitionWeight=0.000000"},
      {&settings::TranversionWeight, 123456.5, "TranversionWeight=123456.500000"},
  };
  for (const Case& c : cases) {
    settings s;
    s.*c.member = c.value;
    const std::string path = dir_.file("saved.vls");
    s.print_settings(path.c_str());
    const std::vector<std::string> lines = read_lines(path);
    EXPECT_NE(std::find(lines.begin(), lines.end(), c.line), lines.end()) << c.line;
    settings read;
    read.read_settings(path.c_str());
    EXPECT_NEAR(read.*c.member, c.value, 1e-9 * std::fabs(c.value)) << c.line;
  }
}

// What a save writes reads back to the value of the text written, and a
// second save writes that text again. A fixed text too long for its line is
// written in "%e", whose seven digits are what reads back.
TEST_F(SettingsWriter, DecimalsReadBackAndASecondSaveWritesTheSameText) {
  struct Case {
    double settings::*member;
    double value;
    const char* line;
    double back;
  };
  const Case cases[] = {
      // 1.702e76 in "%f" needs 84 columns: once written 1.702000e+76 and read
      // back as another number, then saved in yet another form.
      {&settings::TargetHetLowBound, 1.702e76, "TargetHetLowBound=1.702000e+76", 1.702e76},
      {&settings::TranversionWeight, 75000000000000652113608704.0,
       "TranversionWeight=75000000000000652113608704.000000", 75000000000000652113608704.0},
      {&settings::TranversionWeight, -2.5e90, "TranversionWeight=-2.500000e+90", -2.5e90},
      {&settings::EpsilonValue, 1.2345678901234567e200, "EpsilonValue=1.234568e+200", 1.234568e200},
      {&settings::MinDafFreq, std::numeric_limits<double>::max(), "MinDafFreq=1.797693e+308", 1.797693e308},
      {&settings::GibbsGamma, 1e-9, "GibbsGamma=1.000000e-09", 1e-9},
      {&settings::SignLevelPopDiff, 0.05, "SignLevelPopDiff=0.050000", 0.05},
      {&settings::GammaAValue, 2.0 / 3.0, "GammaAValue=0.666667", 0.666667},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    settings s;
    s.*c.member = c.value;
    const std::string first = dir_.file("first.vls");
    s.print_settings(first.c_str());
    const std::vector<std::string> lines = read_lines(first);
    EXPECT_NE(std::find(lines.begin(), lines.end(), c.line), lines.end());
    settings read;
    EXPECT_EQ(read_logged(read, first), "");
    EXPECT_EQ(read.*c.member, c.back);
    const std::string second = dir_.file("second.vls");
    read.print_settings(second.c_str());
    EXPECT_EQ(read_text(second), read_text(first));
  }
}

TEST_F(SettingsWriter, NonFiniteValuesAreRefusedWhenRead) {
  settings fresh;
  const double initialGamma = fresh.GibbsGamma;
  const std::string path = dir_.file("inf.vls");
  write_text(path, "TaskNumber=3\nGammaAValue=1e999\nDeletionWeight=0.5\nGibbsGamma=1e999\n"
                   "TransitionWeight=-1.5d400\n");
  std::ostringstream log;
  std::ostream* old = _AOS_;
  _AOS_ = &log;
  settings s;
  s.GammaAValue = 7;
  s.read_settings(path.c_str());
  _AOS_ = old;
  EXPECT_EQ(s.GammaAValue, 7.0) << "an infinite value leaves the member";
  EXPECT_EQ(s.GibbsGamma, initialGamma);
  EXPECT_EQ(s.TransitionWeight, fresh.TransitionWeight) << "minus infinity too";
  EXPECT_NEAR(s.DeletionWeight, 0.5, 1e-12);
  EXPECT_EQ(s.TaskNumber, 3);
  const std::string text = log.str();
  EXPECT_NE(text.find("key \"GammaAValue\" : the value \"1e999\" is not a finite number"), std::string::npos) << text;
  EXPECT_NE(text.find("key \"GibbsGamma\""), std::string::npos) << text;
}

// An integer key takes a plain decimal integer that fits where the analysis
// keeps it; anything else is refused with the key and its value in the log,
// and the member keeps what it held.
TEST(SettingsFile, IntegerKeysTakeOnlyPlainIntegersInRange) {
  struct Case {
    const char* line;
    long expected;  // of the member; kKept: the value set before reading
  };
  constexpr long kKept = -999;
  const Case cases[] = {
      {"NumPermutationsFST=1e5", kKept},               // the digit rule gave 15
      {"NumPermutationsFST=1.5", kKept},               // and 15 here
      {"NumPermutationsFST=12-3", kKept},              // and 117 here
      {"NumPermutationsFST=100 permutations", kKept},
      {"NumPermutationsFST=--4", kKept},
      {"NumPermutationsFST= 250\r", 250},               // blanks and a CR around it
      {"NumPermutationsFST=+7", 7},
      {"NumPermutationsFST=-3", -3},                  // in range; the analysis judges it
      {"NumPermutationsFST=9223372036854775807", 9223372036854775807L},
      {"NumPermutationsFST=9223372036854775808", kKept},  // past a long
      {"NumPermMantel=2147483647", 2147483647L},
      {"NumPermMantel=2147483648", kKept},  // the Mantel test counts in an int
      {"NumPermMantel=4294967297", kKept},  // would have become 1
      {"NumSimulFuTest=2147483648", kKept},  // an int member
      {"NumPermutationsFST=", kKept},        // no value: the line does not count, the key reads 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    TempDir dir;
    const std::string path = dir.file("int.vls");
    write_text(path, std::string("TaskNumber=3\n") + c.line + "\n");
    const std::string key = std::string(c.line).substr(0, std::string(c.line).find('='));
    settings s;
    s.NumPermutationsFST = kKept;
    s.NumPermMantel = kKept;
    s.NumSimulFuTest = static_cast<int>(kKept);
    std::ostringstream log;
    std::ostream* old = _AOS_;
    _AOS_ = &log;
    s.read_settings(path.c_str());
    _AOS_ = old;
    const long got = key == "NumPermMantel" ? s.NumPermMantel
                     : key == "NumSimulFuTest" ? s.NumSimulFuTest
                                               : s.NumPermutationsFST;
    EXPECT_EQ(s.TaskNumber, 3);
    const bool empty = std::string(c.line).back() == '=';
    EXPECT_EQ(got, empty ? 0 : c.expected);
    const bool refused = !empty && c.expected == kKept;
    EXPECT_EQ(log.str().find("key \"" + key + "\" : the value") != std::string::npos, refused) << log.str();
    if (refused) {
      EXPECT_NE(log.str().find("is not a plain integer in range"), std::string::npos) << log.str();
    }
  }
}

// A decimal key takes an ordinary number (sign, digits with one '.', an
// exponent in e, E, d or D, blanks around it); anything else is refused and
// the key keeps its value. The comments give what the digit rule made of it.
TEST(SettingsFile, DecimalKeysTakeOnlyOrdinaryNumbers) {
  constexpr double kKept = -999.0;
  constexpr const char* kNoNumber = "is not a plain decimal number";
  struct Case {
    const char* value;
    double expected;  // kKept: refused
    const char* why;
  };
  const Case cases[] = {
      {"1E0", 1.0, nullptr},     // 10
      {"1E-7", 1e-7, nullptr},   // 3
      {"1.5E3", 1500.0, nullptr},  // 1.053
      {"12.5d2", 1250.0, nullptr},
      {"2.5D-1", 0.25, nullptr},
      {"1.000000e-07", 1e-7, nullptr},
      {" -0.25\r", -0.25, nullptr},
      {"+.5", 0.5, nullptr},
      {"5.", 5.0, nullptr},
      {"0.1", 0.1, nullptr},  // the double nearest to 0.1
      {"0,5", kKept, kNoNumber},                  // 5
      {"0.05 # five percent", kKept, kNoNumber},  // 5e-06
      {"0x1p0", kKept, kNoNumber},                // 10
      {"nan", kKept, kNoNumber},                  // 0
      {"inf", kKept, kNoNumber},
      {"1e", kKept, kNoNumber},
      {"1e+", kKept, kNoNumber},
      {".", kKept, kNoNumber},
      {"1.2.3", kKept, kNoNumber},
      {"--1", kKept, kNoNumber},
      {"1 000", kKept, kNoNumber},
      {"1e999", kKept, "is not a finite number"},
      {"1e-400", kKept, "is too close to 0 to be held, it would read as 0"},
  };
  TempDir dir;
  const std::string path = dir.file("dec.vls");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    write_text(path, std::string("TaskNumber=3\nTransitionWeight=") + c.value + "\n");
    settings s;
    s.TransitionWeight = kKept;
    const std::string log = read_logged(s, path);
    EXPECT_EQ(s.TransitionWeight, c.expected);
    EXPECT_EQ(s.TaskNumber, 3);
    if (c.why) {
      std::string shown = c.value;
      while (shown.back() == '\r' || shown.back() == ' ') shown.pop_back();
      EXPECT_EQ(log, "\tSettings file, key \"TransitionWeight\" : the value \"" + shown + "\" " + c.why +
                         ", the key keeps its value\n");
    } else {
      EXPECT_EQ(log, "");
    }
  }
}

// Lines that set no key, lend a comment's value to a key, set a key again or
// stand past the lines read are warned of, naming the line; the first line
// that holds a key still supplies it.
TEST(SettingsFile, LinesThatSetNoKeyOrSetAKeyAgainAreWarnedOf) {
  TempDir dir;
  const std::string path = dir.file("p.vls");
  write_text(path,
             "[Setting for Calculations]\n"
             "#GammaAValue=0.5\n"
             "TaskNumber=3\n"
             "IncludeIndividualLvl=1\n"
             "MismatchDistanceMethod=2\n"
             "DistanceMethod=1\n"
             "DistanceMethodAMOVA=4\n"
             " TaskNumber = 5\n"
             "MyNumSimulFuTest=7\n"
             "GammaAValue=1.5\n"
             "TaskNumber=\n"
             "# a comment = with an equal sign\n");
  settings s;
  const std::string log = read_logged(s, path);
  EXPECT_EQ(log,
            "\tSettings file, line 2: \"GammaAValue\" takes the value \"0.5\" from this comment line\n"
            "\tSettings file, line 4: \"IncludeIndividualLvl\" is no settings key, the line is ignored\n"
            "\tSettings file, line 6 sets \"DistanceMethod\" again: the first value, \"2\" on line 5, is kept\n"
            "\tSettings file, line 8 sets \"TaskNumber\" again: the first value, \"3\" on line 3, is kept\n"
            "\tSettings file, line 9: \"MyNumSimulFuTest\" is no settings key, yet its value is taken for "
            "\"NumSimulFuTest\", whose name it holds\n"
            "\tSettings file, line 10 sets \"GammaAValue\" again: the first value, \"0.5\" on line 2, is kept\n");
  EXPECT_EQ(s.TaskNumber, 3);
  expect_close(s.GammaAValue, 0.5);
  EXPECT_EQ(s.DistanceMethod, 2);
  EXPECT_EQ(s.DistanceMethodAMOVA, 4);
  EXPECT_EQ(s.IncludeIndividualLevel, 0);
  EXPECT_EQ(s.NumSimulFuTest, 7);

  // Past line 2000 nothing is read. A byte-order mark is no part of a key.
  std::string text = "\xEF\xBB\xBFTaskNumber=3\n";
  for (int i = 0; i < 1999; ++i) text += "#\n";
  write_text(path, text + "NumSimulFuTest=5\nIncludeIndividualLvl=1\n#TaskNumber=4\n");
  settings late;
  EXPECT_EQ(read_logged(late, path),
            "\tSettings file, line 2001: \"NumSimulFuTest\" stands past line 2000, where reading stops, the line is "
            "ignored\n"
            "\tSettings file, line 2002: \"IncludeIndividualLvl\" is no settings key, the line is ignored\n");
  EXPECT_EQ(late.NumSimulFuTest, 0);
  EXPECT_EQ(late.TaskNumber, 3);
}

// A value ends with column 100 of its line (position 99 counted from 0), as
// it always did; one whose digits run past it is warned of, naming the key,
// the line and the column as the documentation counts it.
TEST(SettingsFile, ValuesCutAtTheColumnLimitAreWarnedOf) {
  struct Case {
    std::string line;  // "TaskNumber=" is 11 characters: the blanks put the digits where wanted
    long read;
    std::string warning;
  };
  const std::string blanks84(84, ' ');
  const Case cases[] = {
      // Digits at columns 96 to 100 counted from 1, then a carriage return.
      {"TaskNumber=" + blanks84 + "16455\r\n", 16455, ""},
      // Columns 97 to 101: the documented example.
      {"TaskNumber=" + blanks84 + " 16455\n", 1645,
       "\tSettings file, line 2: the value of \"TaskNumber\" runs past column 100 (position 99 counted from 0), "
       "where a value ends: \"1645\" is read, not \"16455\"\n"},
      {"TaskNumber=" + blanks84 + "  16455\n", 164,
       "\tSettings file, line 2: the value of \"TaskNumber\" runs past column 100 (position 99 counted from 0), "
       "where a value ends: \"164\" is read, not \"16455\"\n"},
      // Only blanks past the limit: the value is whole.
      {"TaskNumber=7" + std::string(120, ' ') + "\n", 7, ""},
      // The '=' at column 99: the value at column 100 is read.
      {"TaskNumber" + std::string(88, ' ') + "=1\n", 1, ""},
      // The '=' at column 100: the value starts past the limit and the line
      // sets nothing, which is warned of as a value that runs past it.
      {"TaskNumber" + std::string(89, ' ') + "=1\n", 0,
       "\tSettings file, line 2: the value of \"TaskNumber\" starts past column 100 (position 99 counted from 0), "
       "where a value ends: the line sets nothing\n"},
  };
  TempDir dir;
  const std::string path = dir.file("p.vls");
  for (const Case& c : cases) {
    write_text(path, "# tasks\n" + c.line);
    settings s;
    EXPECT_EQ(read_logged(s, path), c.warning) << c.read;
    EXPECT_EQ(s.TaskNumber, c.read);
  }
}

// Bits above the last task select nothing: beside a selection they are
// named, and not beside none, where the refusal names the mask.
TEST(SettingsFile, TaskBitsAboveTheLastTaskAreWarnedOf) {
  struct Case {
    std::string text, warning;
  };
  const Case cases[] = {
      {"TaskNumber=131073\n",
       "\tSettings file, line 1: \"TaskNumber\" 131073 holds the bit 131072 above 65536, which selects no analysis and "
       "is ignored\n"},
      // 2^17 + 2^18 + 2^40 + 1024
      {"XMLOutput=1\nTaskNumber=1099512022016\n",
       "\tSettings file, line 2: \"TaskNumber\" 1099512022016 holds the bits 131072, 262144 and 1099511627776 above "
       "65536, which select no analysis and are ignored\n"},
      {"TaskNumber=131072\nDetectSelectedLoci=1\n",
       "\tSettings file, line 1: \"TaskNumber\" 131072 holds the bit 131072 above 65536, which selects no analysis and "
       "is ignored\n"},
      {"TaskNumber=131072\n", ""},
      {"TaskNumber=65537\n", ""},
  };
  TempDir dir;
  const std::string path = dir.file("p.vls");
  for (const Case& c : cases) {
    write_text(path, c.text);
    settings s;
    EXPECT_EQ(read_logged(s, path), c.warning) << c.text;
  }
}

// The second reading after the group pass takes the same values without
// warning again of what the first reading warned of.
TEST(SettingsFile, ReappliedLinesAreNotWarnedOfAgain) {
  TempDir dir;
  settings s;
  s.settings_file_name = my_string(std::string_view(dir.file("p.vls")));
  write_text(s.settings_file_name.str(), "TaskNumber=3\nGammaAValue=0,5\nTypo=1\n");
  s.GammaAValue = 7.0;
  const std::string first = read_logged(s, s.settings_file_name.str());
  EXPECT_NE(first.find("\"GammaAValue\" : the value \"0,5\""), std::string::npos) << first;
  EXPECT_NE(first.find("\"Typo\" is no settings key"), std::string::npos) << first;
  s.TaskNumber = 1;
  std::ostringstream log;
  std::ostream* old = _AOS_;
  _AOS_ = &log;
  s.reapply_settings_file();
  _AOS_ = old;
  EXPECT_EQ(log.str(), "");
  EXPECT_EQ(s.TaskNumber, 3);
  EXPECT_EQ(s.GammaAValue, 7.0);
}

// Settings that select no analysis say why; a TaskNumber below 0, which
// would set every bit, or one that cannot be read selects nothing.
TEST(SettingsFile, SettingsThatSelectNoAnalysisSayWhy) {
  using namespace std::string_literals;
  struct Case {
    std::string text;
    const char* reason;
  };
  const char* const kNotText = "it is no plain text (it holds NUL bytes: UTF-16 or binary?)";
  const Case cases[] = {
      {"", "it is empty"},
      {" \n\r\n\t\n", "it is empty"},
      {"XMLOutput=1\n# TaskNumber 3\n", "it sets no TaskNumber"},
      {"TaskNumber=0\n", "its TaskNumber is 0"},
      {"TaskNumber=-1\n", "its TaskNumber \"-1\" is refused"},
      {"TaskNumber=1e3\n", "its TaskNumber \"1e3\" is refused"},
      {"\xff\xfeT\0a\0s\0k\0N\0u\0m\0b\0e\0r\0=\0\x33\0\r\0\n\0"s, kNotText},  // UTF-16
      {"\x7f" "ELF\x02\x01\x01\0\0\0=\x03\0\x3e\n\x01\0"s, kNotText},
      {"TaskNumber=3\rXMLOutput=1\r", "its lines end in carriage returns alone"},
      // A NUL byte cutting the TaskNumber line may have cut its value.
      {"TaskNumber=0\0\x31\n"s, kNotText},
      {"TaskNumber=3\n", ""},
  };
  TempDir dir;
  const std::string path = dir.file("p.vls");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    write_text(path, c.text);
    settings s;
    s.TaskNumber = 77;
    const std::string log = read_logged(s, path);
    EXPECT_EQ(s.no_analysis_reason(), c.reason);
    EXPECT_EQ(s.TaskNumber, *c.reason ? 0 : 3);
  }
  // A NUL byte or a line run on by a carriage return elsewhere decides
  // nothing: the mask read is the reason.
  for (const std::string& text : {"# pasted \0 notes\nTaskNumber=131072\n"s, "# a\rb\nTaskNumber=131072\n"s}) {
    write_text(path, text);
    settings s;
    read_logged(s, path);
    EXPECT_EQ(s.no_analysis_reason(),
              "its TaskNumber 131072 holds no analysis bit (2048 and 4096 are internal; there is none above 65536)");
  }
  // The refusal names the value.
  write_text(path, "TaskNumber=-1\n");
  settings s;
  EXPECT_EQ(read_logged(s, path),
            "\tSettings file, key \"TaskNumber\" : the value \"-1\" is below 0, which sets every bit, the internal ones "
            "too, no analysis is selected\n");
  // A folder is no settings file.
  std::filesystem::create_directories(dir.file("folder.vls"));
  settings f;
  f.TaskNumber = 3;
  read_logged(f, dir.file("folder.vls"));
  EXPECT_EQ(f.TaskNumber, 0);
  EXPECT_EQ(f.no_analysis_reason(), "it cannot be read");
}

// The bundled settings file that a newcomer copies to vel_run.vls: every key
// the reader knows, each on its own line after its comment, with a working
// value; it selects the standard indices and the HTML document.
TEST(CompleteSettingsFile, HoldsEveryKeyWithItsIntendedValue) {
  const std::string bundled = std::string(VS_TEST_DATA_DIR) + "/../../examples/vel_run_all.vls";
  struct Key {
    const char* name;
    const char* value;
  };
  const Key keys[] = {
      {"TaskNumber", "1"}, {"XMLOutput", "0"}, {"velcore64", "1"}, {"DeletionWeight", "1"},
      {"TransitionWeight", "1"}, {"TranversionWeight", "1"}, {"ComputeSumStatsWithinGroups", "0"},
      {"InferHaplotypeDefinitionFromDistanceMatrix", "1"}, {"EliminateRedondHaplodefs", "0"},
      {"AllowedLevelOfMissingData", "0.05"}, {"GameticPhaseIsKnown", "0"}, {"KeepNullDistrib", "0"},
      {"ComputeStandardDiversityIndices", "1"}, {"ComputeAllAlleleFreqs", "0"}, {"ComputeMissDataFreq", "0"},
      {"DistanceMethod", "0"}, {"GammaAValue", "0"}, {"PrintHaplDistMat", "0"}, {"ComputeTheta", "15"},
      {"PrintPopDistMat", "0"}, {"PrintMinSpannNetworkPop", "0"}, {"ComputePopSFS", "0"}, {"ComputeJointSFS", "0"},
      {"ComputeMultiSFS", "0"}, {"NumBootSFS", "0"}, {"MismatchDistanceMethod", "0"}, {"MismatchDemogExp", "1"},
      {"MismatchSpatialExp", "0"}, {"MismatchSpatialExpNumParams", "3"}, {"MismatchGammaAValue", "0"},
      {"NumBootExpDem", "100"}, {"EwensWattersonHomozygosityTest", "0"}, {"NumIterationsNeutralityTests", "1000"},
      {"NumSimulFuTest", "1000"}, {"MakeHWExactTest", "1"}, {"HardyWeinbergTestType", "0"}, {"TypeOfTestHW", "0"},
      {"MarkovChainStepsHW", "1000000"}, {"MarkovChainDememorisationStepsHW", "100000"},
      {"PrecisionOnPValueHW", "0"}, {"SignificanceLevelHW", "2"}, {"LinkageDisequilibriumTestType", "0"},
      {"MakeExactTestLD", "1"}, {"MarkovChainStepsLD", "10000"}, {"MarkovChainDememorisationStepsLD", "1000"},
      {"PrecisionOnPValueLD", "0"}, {"SignificanceLevelLD", "0.05"}, {"PrintFlagHistogramLD", "0"},
      {"InitialCondEMLD", "2"}, {"ComputeDvalues", "1"}, {"ComputeAllHaplotypesEM", "1"},
      {"EMEstimHaplFreqs", "1"}, {"ComputeAllAllelesEM", "0"}, {"InitialConditionsEM", "50"},
      {"MaximumNumOfIterationsEM", "1000"}, {"RecessiveAllelesEM", "0"}, {"CompactHaplotypeDataBaseEM", "0"},
      {"NumBootstrapReplicatesEM", "0"}, {"NumInitCondBootstrapEM", "10"}, {"ComputeAllSubHaplotypesEM", "0"},
      {"EMCheckPhenRedundancy", "0"}, {"EpsilonValue", "1e-07"}, {"FrequencyThreshold", "1e-05"},
      {"EMEstimateInbreedingCoeff", "0"}, {"EMInbreedingFixedVal", "0"}, {"EMUseZipper", "0"}, {"EMWinSize", "1"},
      {"EMLociRandOrder", "0"}, {"EMNumZipRandOrders", "0"}, {"EMInbreedingEachLocus", "0"},
      {"EMCompGamPhaseForAllInitConds", "0"}, {"GibbsInferGamPhase", "0"}, {"GibbsBurnIn", "100000"},
      {"GibbsSamplingInterval", "500"}, {"GibbsNumSamples", "2000"}, {"GibbsAlphaInitValue", "0.01"},
      {"GibbsEpsilonValue", "0.01"}, {"GibbsGamma", "0"}, {"GibbsHetSiteInfluenceZone", "5"},
      {"GibbsPercentageOfRecSteps", "0"}, {"GibbsOutputGamPhase", "0"}, {"HaplAMOVA", "1"}, {"LocByLocAMOVA", "0"},
      {"PopSpecificFST", "0"}, {"PopSpecificFIS", "0"}, {"TestSignificanceAMOVA", "0"},
      {"NumPermutationsAMOVA", "1000"}, {"ComputeConventionalFST", "0"}, {"IncludeIndividualLevel", "1"},
      {"ComputeDistanceMatrixAMOVA", "1"}, {"DistanceMethodAMOVA", "0"}, {"GammaAValueAMOVA", "0"},
      {"PrintDistanceMatrix", "0"}, {"PrintMinSpannNetworkGlob", "0"}, {"TestSignificancePairewiseFST", "1"},
      {"NumPermutationsFST", "1000"}, {"ComputePairwiseFST", "1"}, {"ComputeDeltaMuSqr", "0"},
      {"FSTSignifLevel", "0.05"}, {"PrintFstVals", "1"}, {"PrintConcestryCoeff", "0"}, {"PrintSlatkinsDist", "0"},
      {"PrintMissIntermatchs", "0"}, {"UnequalPopSizeDiv", "0"}, {"NumPermutPopDiff", "100000"},
      {"NumDememoPopDiff", "10000"}, {"PrecProbPopDiff", "0"}, {"PrintHistoPopDiff", "1"},
      {"SignLevelPopDiff", "0.05"}, {"NumPermMantel", "1000"}, {"DetectSelectedLoci", "0"},
      {"UseHierarchicalIslandModel", "0"}, {"NumberOfGroupsForFDist2", "10"}, {"NumberOfDemesForFDist2", "100"},
      {"NumberOfSimsForFDist2", "20000"}, {"UseSimFileForFDist2", "0"}, {"SimFileNameForFDist2", ""},
      {"TargetHetLowBound", "0"}, {"TargetHetHighBound", "1"}, {"MinDafFreq", "0"},
      {"IterativeProcForFDist2", "0"}, {"IsFontKnown", "0"}, {"NbFrontSegments", "0"}, {"SegmentLength", "0"},
      {"NumOfGroups", "1"}, {"DiffusionMode", "2"}, {"NbFrontPerm", "0"},
  };
  const std::vector<std::string> lines = read_lines(bundled);
  std::vector<std::string> keyLines;
  for (const std::string& l : lines) {
    if (l.empty() || l == "[Setting for Calculations]") continue;
    if (l[0] == '#')
      EXPECT_EQ(l.find('='), std::string::npos) << "a comment line that could set a key: " << l;
    else
      keyLines.push_back(l);
  }
  EXPECT_EQ(keyLines.size(), std::size(keys));
  for (const Key& k : keys) {
    SCOPED_TRACE(k.name);
    const std::string own = std::string(k.name) + "=" + k.value;
    EXPECT_EQ(std::count(keyLines.begin(), keyLines.end(), own), 1);
    // The first line that holds the name is the key's own: a longer key
    // holding it stands below.
    const auto first = std::find_if(keyLines.begin(), keyLines.end(),
                                    [&](const std::string& l) { return l.find(k.name) != std::string::npos; });
    ASSERT_NE(first, keyLines.end());
    EXPECT_EQ(*first, own);
    my_string value;
    const int found = GetPrivateProfileString("Setting for Calculations", k.name, "", value, 100, bundled.c_str());
    EXPECT_EQ(found, *k.value ? 1 : 0);  // an empty value counts as missing
    EXPECT_EQ(value, k.value);
    // Every key has its comment just above it, or shares the one of the
    // keys just above it.
    const auto at = std::find(lines.begin(), lines.end(), own);
    ASSERT_NE(at, lines.end());
    EXPECT_TRUE(at != lines.begin() && !std::prev(at)->empty()) << "no comment above " << own;
  }

  // Read as a run reads it: nothing refused, the analyses and document asked.
  settings s;
  std::ostringstream log;
  std::ostream* old = _AOS_;
  _AOS_ = &log;
  s.read_settings(bundled.c_str());
  _AOS_ = old;
  EXPECT_EQ(log.str(), "");
  EXPECT_EQ(s.TaskNumber, settings::TASK_STANDARD_INDICES);
  EXPECT_EQ(s.XMLOutput, 0);
  EXPECT_EQ(s.InferHaplotypeDefinitionFromDistanceMatrix, 1);
  EXPECT_EQ(s.ComputeAllHaplotypesEM, 1);
  EXPECT_EQ(s.EMWinSize, 1);
  EXPECT_DOUBLE_EQ(s.EpsilonValue, 1e-7);
  EXPECT_DOUBLE_EQ(s.AllowedLevelOfMissingData, 0.05);
  EXPECT_EQ(s.MismatchSpatialExpNumParams, 3);
}

}  // namespace
