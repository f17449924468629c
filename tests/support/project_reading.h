// Test support: a project read as a run reads it (the cleaned copies of the
// project and of its EXTERN files first, then the project reader), and its
// samples prepared for the analyses in the run's order.
#pragma once

#include <memory>
#include <string>

#include "config/settings.h"
#include "config/sumstat.h"
#include "driver/project.h"
#include "input/proj_prep.h"
#include "support/log_fixture.h"

namespace vs_test {

class ProjectReading {
public:
  ProjectReading() { reset_statics(); }
  ~ProjectReading() {
    if (copies_) copies_->rm_clean_files();
  }

  // The run-wide data type and separator as they stand before any project.
  static void reset_statics() {
    ProfileSettings::DataType = STANDARD;
    ProfileSettings::LocusSeparator = '\0';
  }

  // Cleans the project at `path` and reads the cleaned copy into a fresh
  // project: the reader's result, or -1 when no cleaned copy was made.
  int read(const std::string& path) {
    if (copies_) copies_->rm_clean_files();
    project = std::make_unique<Project>();
    copies_ = std::make_unique<cleaner>();
    if (!copies_->execute(' ', path.c_str())) return -1;
    settings::input_file = copies_->get_clean_proj();
    Project& p = *project;
    p.runSettings.project_dir = copies_->projectDir;
    p.runSettings.cleaned_copies = copies_.get();
    p.profile.initialize();
    p.profile.runSettings = &p.runSettings;
    return p.newOpen();
  }

  // The preparation of the samples: sequences normalised, allele lists
  // built, the data checked, then gametes for genotypic data and the work
  // estimate. The result of the check.
  int prepare() {
    Project& p = *project;
    Samples& samples = *p.samples;
    const bool sequences = ProfileSettings::DataType == DNA || ProfileSettings::DataType == RFLP;
    samples.convert_dna_upper();
    if (sequences && ProfileSettings::LocusSeparator != '\0') samples.rm_separators();
    samples.init_all_pointers(&p.alleleDB);
    const char separator = ProfileSettings::LocusSeparator;
    if (samples.count() > 0) samples[0]->make_all_blanks(separator);
    if (p.profile.GenotypicData != 0)
      samples.build_all_vectors(separator);
    else
      p.build_all_vectors(p.alleleDB);
    if (!samples.verify_data()) return 0;
    if (p.profile.GenotypicData != 0) samples.phen_to_gam(&p.haplotypeList, &p.profile, &p.runSettings);
    samples.evaluate_work(p.runSettings);
    return 1;
  }

  std::unique_ptr<Project> project;

private:
  std::unique_ptr<cleaner> copies_;
};

// One run of the project at `path` by p as velsumstat runs it (no appending,
// no null distributions) under the settings file and the statistics file
// given: the run's result, its summary line left in SumStat.
inline int summary_run(Project& p, const std::string& path, const std::string& settingsFile,
                       const std::string& statsFile) {
  ProjectReading::reset_statics();
  SumStat.readDefSSFile(statsFile);
  SumStat.summaryMode = true;
  settings::num_proj_done = 0;
  p.runSettings.settings_file_name = my_string(settingsFile.c_str());
  p.runSettings.read_settings(p.runSettings.settings_file_name);
  p.runSettings.append_results = 0;
  p.runSettings.KeepNullDistrib = 0;
  settings::input_file = my_string(path.c_str());
  p.build_res_bac_names();
  p.isOpen = 1;
  return p.run();
}

// A test with an open log that runs projects as velsumstat runs them, under
// the vel_run.vls and ssdefs.txt of its folder; the statics a run sets are
// put back after it.
class SummaryRunTest : public LogFixture {
protected:
  void SetUp() override {
    LogFixture::SetUp();
    savedInput_ = settings::input_file;
    savedDone_ = settings::num_proj_done;
  }
  void TearDown() override {
    settings::input_file = savedInput_;
    settings::num_proj_done = savedDone_;
    SumStat.readDefSSFile("");
    SumStat.summaryMode = false;
    ProjectReading::reset_statics();
    LogFixture::TearDown();
  }
  // The header and values lines of one run of `project` by p.
  std::string summary_line(Project& p, const std::string& project) {
    EXPECT_EQ(summary_run(p, project, (dir_ / "vel_run.vls").string(), (dir_ / "ssdefs.txt").string()), 1)
        << log_text();
    return SumStat.headerText + SumStat.valuesText;
  }

private:
  my_string savedInput_;
  int savedDone_ = 0;
};

// A test with an open log that reads projects written by the test: each
// text becomes a project file of its own and is read as a run reads it.
class ProjectReadingTest : public LogFixture {
protected:
  void SetUp() override {
    LogFixture::SetUp();
    savedInput_ = settings::input_file;
  }
  void TearDown() override {
    reading_.reset();
    settings::input_file = savedInput_;
    ProjectReading::reset_statics();
    LogFixture::TearDown();
  }

  int read_path(const std::string& path) {
    reading_ = std::make_unique<ProjectReading>();
    return reading_->read(path);
  }
  // Writes `text` as a project of its own and reads it.
  int read_text(const std::string& text) {
    const fs::path p = write_file("case" + std::to_string(cases_++) + "/p.vlp", text);
    return read_path(p.string());
  }
  Project& project() { return *reading_->project; }
  int prepare() { return reading_->prepare(); }

  std::unique_ptr<ProjectReading> reading_;
  my_string savedInput_;
  int cases_ = 0;
};

}  // namespace vs_test
