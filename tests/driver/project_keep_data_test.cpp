// A project run that leaves its data to the end of the process keeps them
// until the next run, which frees them before reading: the second run reads
// the project afresh and gives the same summary line as the first.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "config/sumstat.h"
#include "driver/project.h"
#include "input/alldb.h"
#include "support/log_fixture.h"
#include "support/project_reading.h"

namespace keep_data_test {

namespace fs = std::filesystem;

const fs::path kKeptData = fs::path(VS_TEST_DATA_DIR) / "driver";

class KeptData : public vs_test::SummaryRunTest {
protected:
  void SetUp() override {
    SummaryRunTest::SetUp();
    fs::copy(kKeptData / "projects", dir_ / "projects", fs::copy_options::recursive);
    write_text((dir_ / "vel_run.vls").string(), read_text((kKeptData / "runs" / "vel_run.vls").string()));
    write_text((dir_ / "ssdefs.txt").string(), "POP_LEVEL\nALL_K\nALL_H\nALL_S\nALL_PI\n");
  }
  void TearDown() override {
    Project::keepDataAtExit = false;
    SummaryRunTest::TearDown();
  }

  std::string run(Project& p, const fs::path& project) { return summary_line(p, project.string()); }
};

TEST_F(KeptData, NextRunFreesThemFirst) {
  const fs::path project = dir_ / "projects" / "dna_haplotypic.vlp";
  Project p;
  const std::string freed = run(p, project);
  EXPECT_EQ(p.samples->count(), 0);
  EXPECT_EQ(p.alleleDB.num_loci(), 0);

  Project::keepDataAtExit = true;
  const std::string kept = run(p, project);
  EXPECT_EQ(kept, freed);
  const int samples = p.samples->count();
  EXPECT_GT(samples, 0);
  EXPECT_GT(p.alleleDB.num_loci(), 0);
  EXPECT_GT(p.haplotypeList.count(), 0);

  // Read again, not added to what the last run kept.
  EXPECT_EQ(run(p, project), freed);
  EXPECT_EQ(p.samples->count(), samples);

  p.clean();
  EXPECT_EQ(p.samples->count(), 0);
  EXPECT_EQ(p.alleleDB.num_loci(), 0);
  EXPECT_EQ(p.haplotypeList.count(), 0);
}

TEST(AlleleDatabase, LeftToExitLetsGoOfEveryLocus) {
  TAlleleDB db;
  db.InsertAllPos(0, 'A', 1.0);
  db.InsertAllPos(1, 'C', 1.0);
  TLocus* first = db.locus_at(0);
  TLocus* second = db.locus_at(1);
  db.leave_to_exit();
  EXPECT_EQ(db.num_loci(), 0);
  // Still whole: the records were not deleted (freed here by hand).
  EXPECT_EQ(first->alleles[0]->name, "A");
  EXPECT_EQ(second->alleles[0]->name, "C");
  delete first;
  delete second;
  // The database stays usable and owns what it gets next.
  EXPECT_EQ(db.InsertAllPos(0, 'G', 1.0), 0);
  EXPECT_EQ(db.num_loci(), 1);
}

}  // namespace keep_data_test
