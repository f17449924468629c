// Test support of the run driver: a project read and prepared as a run
// prepares it, each sample through its per-sample driver, then the summary
// tables over the samples.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "config/settings.h"
#include "config/sumstat.h"
#include "config/xml.h"
#include "driver/sample.h"
#include "population/popgen.h"
#include "support/log_fixture.h"
#include "support/project_reading.h"

class ProjectPass : public vs_test::LogFixture {
protected:
  void SetUp() override {
    LogFixture::SetUp();
    xmlOutput = false;
    PopGenetics::globalAllelicDB.destroy();
    options_.run_stamp = "13/12/26 at 14:25:40";
    options_.result_file_name = "res/proj.htm";
    options_.tree_script_name = my_string((dir_ / "proj.js").string().c_str());
  }
  void TearDown() override {
    options_.result_stream = nullptr;
    reading_.reset();
    PopGenetics::globalAllelicDB.destroy();
    PopGenetics::globalSubstPolymSites.Reallocate(0);
    vs_test::ProjectReading::reset_statics();
    xmlOutput = true;
    LogFixture::TearDown();
  }

  // Reads and prepares the project at `path`, runs every sample's driver
  // with `tasks`, then the summary tables; returns the result document.
  std::string run_project(const std::filesystem::path& path, long tasks) {
    reading_ = std::make_unique<vs_test::ProjectReading>();
    EXPECT_EQ(reading_->read(path.string()), 1) << log_text();
    EXPECT_EQ(reading_->prepare(), 1) << log_text();
    Project& project = *reading_->project;
    // The gametes' haplotype definitions get their allele vectors, as the
    // fitting of the tasks to the data gives them.
    project.build_all_vectors(project.alleleDB);
    const std::string docPath = (dir_ / "result.htm").string();
    std::fstream doc(docPath, std::ios::out | std::ios::trunc);
    options_.result_stream = &doc;
    options_.genotypic_data = project.profile.GenotypicData;
    options_.gametic_phase = project.profile.GameticPhase;
    options_.allele_db = &project.alleleDB;
    options_.TaskNumber = tasks;

    pass_.samples.clear();
    for (int i = 0; i < project.samples->count(); ++i) {
      auto* p = dynamic_cast<PopGenetics*>((*project.samples)[i]);
      EXPECT_NE(p, nullptr);
      if (!p) continue;
      p->test_methods(options_);
      pass_.samples.push_back(p);
    }
    pass_.dataType = ProfileSettings::DataType;
    pass_.genotypicData = project.profile.GenotypicData;
    pass_.gameticPhase = project.profile.GameticPhase;
    pass_.missingData = '?';
    write_summary_statistics(pass_, options_, doc, sumStat_);
    options_.result_stream = nullptr;
    doc.close();
    return read_text(docPath);
  }
  PopGenetics& sample(int i) { return *pass_.samples.at(static_cast<std::size_t>(i)); }

  settings options_;
  TSumStat sumStat_;
  SummaryPass pass_;
  std::unique_ptr<vs_test::ProjectReading> reading_;
};
