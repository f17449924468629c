/*
 * Pins down how a settings object starts, resets, copies itself and derives output names from a
 * project path. Each test builds its own objects, but settings::input_file and xmlOutput are
 * shared by the whole run, so the fixture saves both before a test and puts them back afterwards.
 * Name building runs in two steps: buildFilenamesFromCurrentProjectName sets the result folder and
 * result_file_name, and build_sigm_histo_f_name then derives four more names from
 * result_file_name.
 */
#include "config/settings.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "config/xml.h"
#include "support/tempdir.h"

namespace {

// Restores the run-wide statics and format switch touched by a test.
class SettingsObject : public ::testing::Test {
protected:
  void SetUp() override {
    savedInput_ = settings::input_file;
    savedXml_ = xmlOutput;
  }
  // GoogleTest also calls this after a failed assertion, so a failing test cannot pass its project
  // path or output format on to the next one.
  void TearDown() override {
    settings::input_file = savedInput_;
    xmlOutput = savedXml_;
  }

private:
  my_string savedInput_;
  bool savedXml_ = true;
};

TEST_F(SettingsObject, FreshObjectHoldsInitialValues) {
  settings s;
  EXPECT_EQ(s.stop_requested, 0);
  EXPECT_EQ(s.result_stream, nullptr);
  EXPECT_EQ(s.TaskNumber, 0);
  EXPECT_EQ(s.XMLOutput, 1);
  EXPECT_EQ(s.velcore64, 1);
  EXPECT_EQ(s.MarkovChainStepsHW, 1000000);
  EXPECT_EQ(s.MarkovChainDememorisationStepsHW, 100000);
  EXPECT_EQ(s.MarkovChainStepsLD, 100000);
  EXPECT_EQ(s.MarkovChainDememorisationStepsLD, 1000);
  EXPECT_EQ(s.NumPermutPopDiff, 100000);
  EXPECT_EQ(s.NumDememoPopDiff, 10000);
  EXPECT_EQ(s.ld_histogram_file, "ld_dis.xl");
  EXPECT_DOUBLE_EQ(s.AllowedLevelOfMissingData, 0.05);
  EXPECT_DOUBLE_EQ(s.EpsilonValue, 1e-7);
  EXPECT_DOUBLE_EQ(s.FrequencyThreshold, 1e-5);
  EXPECT_DOUBLE_EQ(s.TargetHetHighBound, 1.0);
  EXPECT_DOUBLE_EQ(s.hw_p_value, 1.0);
  EXPECT_DOUBLE_EQ(s.ld_p_value, 1.0);
  EXPECT_EQ(s.SignificanceLevelHW, 2);
  EXPECT_EQ(s.InitialCondEMLD, 2);
  EXPECT_EQ(s.NumBootExpDem, 100);
  EXPECT_EQ(s.InitialConditionsEM, 50);
  EXPECT_EQ(s.NumInitCondBootstrapEM, 10);
  EXPECT_EQ(s.ComputeDistanceMatrixAMOVA, 1);
  EXPECT_EQ(s.PrintHistoPopDiff, 1);
  EXPECT_EQ(s.NumberOfGroupsForFDist2, 10);
  EXPECT_EQ(s.NumberOfDemesForFDist2, 100);
  EXPECT_EQ(s.NumberOfSimsForFDist2, 20000);
  EXPECT_EQ(s.NumOfGroups, 1);
  EXPECT_EQ(s.DiffusionMode, 2);
  EXPECT_EQ(s.EMWinSize, 1);
  EXPECT_EQ(s.GibbsBurnIn, 100000);
  EXPECT_EQ(s.GibbsHetSiteInfluenceZone, 5);
  EXPECT_EQ(s.infer_phase, 1);
  EXPECT_EQ(s.sample_header_flag, 1);
  EXPECT_EQ(s.append_results, 1);
  EXPECT_EQ(s.EMNumZipRandOrders, 0);
  EXPECT_FALSE(s.ComputeMissDataFreq);
  EXPECT_FALSE(s.simulation_mode);
  EXPECT_EQ(s.current_samples, nullptr);
  EXPECT_EQ(s.current_allele_db, nullptr);
  EXPECT_EQ(s.allele_db, nullptr);
  EXPECT_TRUE(s.SimFileNameForFDist2.is_null());
  EXPECT_TRUE(s.result_dir.is_null());
  EXPECT_TRUE(s.phase_streams.empty());
  // A static member that the fixture does not restore, so a test that changed it could make this
  // check fail depending on test order.
  EXPECT_EQ(settings::gibbs_BatchFilename, "none");
}

TEST_F(SettingsObject, LinkageChainLengthFollowsTheData) {
  // Genotypic data of unknown phase: 1000; every other combination 100000.
  const std::vector<std::pair<std::pair<int, int>, long>> cases = {
      {{1, 0}, 1000}, {{1, 1}, 100000}, {{0, 0}, 100000}, {{0, 1}, 100000}};
  for (const auto& [data, steps] : cases) {
    settings s;
    s.genotypic_data = data.first;
    s.gametic_phase = data.second;
    // The length is chosen during the reset from the two data flags, so they have to be set first.
    // With {1, 0} the reset gives 1000, with {1, 1} it gives 100000.
    s.reset_initial_values();
    EXPECT_EQ(s.MarkovChainStepsLD, steps) << data.first << "," << data.second;
  }
}

TEST_F(SettingsObject, ResetRestoresInitialValuesButKeepsProjectAndUnsetMembers) {
  settings s;
  s.genotypic_data = 1;
  s.gametic_phase = 1;
  s.ComputeMissDataFreq = true;
  s.ComputeAllAlleleFreqs = true;
  s.MismatchSpatialExpNumParams = 3;
  s.EMNumZipRandOrders = 4;
  s.TaskNumber = 0x600;
  s.stop_requested = 1;
  s.result_dir = "/r/";
  s.graphics_dir = "/r/Graphics/";
  s.ld_histogram_file = "/r/ld_dis.xl";
  s.sigma_histo_file_names[2] = "/r/p.vc";
  // A non-null marker: no Samples object lies at this address, so the pointer may be compared but
  // not followed.
  s.current_samples = reinterpret_cast<Samples*>(&s);
  s.phase_file_names.assign(2, my_string("x.vlp"));
  settings::input_file = "/d/p.vlp";

  s.reset_initial_values();
  EXPECT_EQ(s.TaskNumber, 0);
  EXPECT_EQ(s.stop_requested, 0);
  EXPECT_TRUE(s.result_dir.is_null());
  EXPECT_TRUE(s.graphics_dir.is_null());
  EXPECT_EQ(s.ld_histogram_file, "ld_dis.xl");
  EXPECT_TRUE(s.sigma_histo_file_names[2].is_null());
  EXPECT_EQ(s.current_samples, nullptr);
  // From here on come members that a reset leaves as they were. ComputeMissDataFreq is false in a
  // fresh object but stays true here, so a reset object is not equal to a new one.
  EXPECT_EQ(s.genotypic_data, 1);
  EXPECT_EQ(s.gametic_phase, 1);
  EXPECT_TRUE(s.ComputeMissDataFreq);
  EXPECT_TRUE(s.ComputeAllAlleleFreqs);
  EXPECT_EQ(s.MismatchSpatialExpNumParams, 3);
  EXPECT_EQ(s.EMNumZipRandOrders, 4);
  EXPECT_EQ(s.phase_file_names.size(), 2u);
  EXPECT_EQ(settings::input_file, "/d/p.vlp");
}

TEST_F(SettingsObject, NullDistributionFileNames) {
  settings s;
  // Only the last extension is replaced: the folder p.res has a dot too, and it has to stay. Index
  // 0 to 3 give .va to .vd.
  s.result_file_name = "/d/p.res/p.xml";
  s.build_sigm_histo_f_name();
  EXPECT_EQ(s.sigma_histo_file_names[0], "/d/p.res/p.va");
  EXPECT_EQ(s.sigma_histo_file_names[1], "/d/p.res/p.vb");
  EXPECT_EQ(s.sigma_histo_file_names[2], "/d/p.res/p.vc");
  EXPECT_EQ(s.sigma_histo_file_names[3], "/d/p.res/p.vd");
}

TEST_F(SettingsObject, NamesFromProjectPath) {
  settings s;
  xmlOutput = true;
  s.buildFilenamesFromCurrentProjectName("/d/p.vlp");
  EXPECT_EQ(s.project_dir, "/d/");
  EXPECT_EQ(s.result_dir, "/d/p.res/");
  // The run-wide path is redirected into the result folder, /d/p.vlp becoming /d/p.res/p.vlp, so
  // after this call it no longer holds the path that was passed in.
  EXPECT_EQ(settings::input_file, "/d/p.res/p.vlp");
  EXPECT_EQ(s.result_file_name, "/d/p.res/p.xml");
  EXPECT_EQ(s.result_link_name, "/d/p.res/p.xml");
  EXPECT_EQ(s.tree_page_name, "/d/p.res/p_tree.htm");
  EXPECT_EQ(s.tree_script_name, "/d/p.res/p.js");
  EXPECT_EQ(s.main_page_name, "/d/p.res/p_main.htm");
  EXPECT_EQ(s.graphics_dir, "/d/p.res/Graphics/");

  xmlOutput = false;
  // A second call on the same object replaces the earlier names. Without a folder in the path the
  // names stay relative, and the cleared switch turns the result extension from .xml into .htm.
  s.buildFilenamesFromCurrentProjectName("p.vlp");
  EXPECT_EQ(s.project_dir, "");
  EXPECT_EQ(s.result_dir, "p.res/");
  EXPECT_EQ(settings::input_file, "p.res/p.vlp");
  EXPECT_EQ(s.result_file_name, "p.res/p.htm");
}

TEST_F(SettingsObject, NamesFromAVeryLongProjectPathAreWhole) {
  // The folder is 1203 characters long (two names of 600 and three slashes), so a name cut to a
  // buffer of 1024 characters would fail the comparisons.
  const std::string folder = "/" + std::string(600, 'a') + "/" + std::string(600, 'b') + "/";
  settings s;
  xmlOutput = true;
  s.buildFilenamesFromCurrentProjectName(my_string(std::string_view(folder + "p.vlp")));
  EXPECT_EQ(s.result_dir.str(), folder + "p.res/");
  EXPECT_EQ(settings::input_file.str(), folder + "p.res/p.vlp");
  EXPECT_EQ(s.main_page_name.str(), folder + "p.res/p_main.htm");
  s.build_sigm_histo_f_name();
  EXPECT_EQ(s.sigma_histo_file_names[3].str(), folder + "p.res/p.vd");

  settings copy;
  copy = s;
  EXPECT_EQ(copy.tree_page_name.str(), folder + "p.res/p_tree.htm");
}

TEST_F(SettingsObject, AssignmentCopiesKeysNamesAndLinksOnly) {
  std::fstream stream;
  settings src;
  src.TaskNumber = 0x12600;
  src.ComputeMissDataFreq = true;
  src.MismatchSpatialExpNumParams = 4;
  src.EMNumZipRandOrders = 3;
  src.GammaAValueAMOVA = 0.5;
  src.SimFileNameForFDist2 = "sims.txt";
  src.genotypic_data = 1;
  // Fresh objects hold 1 in append_results and infer_phase, so a 0 found in the target must have
  // come from the copy.
  src.append_results = 0;
  src.infer_phase = 0;
  src.result_file_name = "/d/p.res/p.xml";
  src.graphics_dir = "/d/p.res/Graphics/";
  src.current_structure = reinterpret_cast<Structure*>(&src);
  src.allele_db = reinterpret_cast<TAlleleDB*>(&src);
  src.stop_requested = 1;
  src.result_stream = &stream;
  src.simulation_mode = true;
  src.phase_file_names.assign(3, my_string("ELB_Best_Phases.vlp"));
  src.phase_streams.resize(3);

  settings dst;
  dst = src;
  EXPECT_EQ(dst.TaskNumber, 0x12600);
  EXPECT_TRUE(dst.ComputeMissDataFreq);
  EXPECT_EQ(dst.MismatchSpatialExpNumParams, 4);
  EXPECT_EQ(dst.EMNumZipRandOrders, 3);
  EXPECT_DOUBLE_EQ(dst.GammaAValueAMOVA, 0.5);
  EXPECT_EQ(dst.SimFileNameForFDist2, "sims.txt");
  EXPECT_EQ(dst.genotypic_data, 1);
  EXPECT_EQ(dst.append_results, 0);
  EXPECT_EQ(dst.infer_phase, 0);
  EXPECT_EQ(dst.result_file_name, "/d/p.res/p.xml");
  // The links are copied as addresses: both objects then point at the same structure and allele
  // database.
  EXPECT_EQ(dst.current_structure, src.current_structure);
  EXPECT_EQ(dst.allele_db, src.allele_db);
  // Not copied: the own stop flag, stream, graphics folder, simulation mode
  // and phase output.
  EXPECT_EQ(dst.stop_requested, 0);
  EXPECT_EQ(dst.result_stream, nullptr);
  EXPECT_TRUE(dst.graphics_dir.is_null());
  EXPECT_FALSE(dst.simulation_mode);
  EXPECT_TRUE(dst.phase_file_names.empty());
  EXPECT_TRUE(dst.phase_streams.empty());
  EXPECT_EQ(src.phase_file_names.size(), 3u);

  // The copy constructor keeps to the same split as assignment: keys come across, the stop flag
  // and phase streams start afresh.
  const settings copied(src);
  EXPECT_EQ(copied.TaskNumber, 0x12600);
  EXPECT_EQ(copied.stop_requested, 0);
  EXPECT_TRUE(copied.phase_streams.empty());
}

TEST_F(SettingsObject, CopiesAndLaterObjectsLeaveTheProjectPathAlone) {
  settings::input_file = "/d/project.vlp";
  {
    // Held by pointer so that the original can be destroyed while its copies still exist. If a
    // constructor or destructor touched the static path, the check after the block would show it.
    auto first = std::make_unique<settings>();
    first->GibbsOutputGamPhase = 1;
    first->phase_streams.resize(2);
    first->phase_file_names.assign(2, my_string("a.vlp"));
    std::vector<settings> copies(3, *first);  // copies and temporaries die here
    settings assigned;
    assigned = *first;
    first.reset();
  }
  EXPECT_EQ(settings::input_file, "/d/project.vlp");
  settings later;
  EXPECT_EQ(settings::input_file, "/d/project.vlp");
  settings::input_file = "/d/other.vlp";
  EXPECT_EQ(settings::input_file, "/d/other.vlp");
}

}  // namespace
