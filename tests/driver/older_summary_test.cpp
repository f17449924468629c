// Projects in the older token form give the summary line of their twins in
// the current form: velsumstat analyses the current twin, and the same run
// of the project, reading the older form with the older reader, yields the
// same header and values.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "config/sumstat.h"
#include "driver/program_run.h"
#include "driver/project.h"
#include "support/log_fixture.h"
#include "support/project_reading.h"

namespace {

namespace fs = std::filesystem;

const fs::path kData = fs::path(VS_TEST_DATA_DIR) / "driver";

// Statistics of every data type, over the groups and over the samples; those
// that do not apply to a type stay out of its line.
const char* const kOlderStats =
    "GROUP_LEVEL\nPOP_LEVEL\nALL_K\nMEAN_K\nTOT_K\nALL_H\nMEAN_H\nTOT_H\nALL_S\nTOT_S\nALL_PI\nMEAN_PI\n"
    "ALL_GW\nALL_RANGE\nMEAN_RANGE\n";

class OlderSummary : public vs_test::SummaryRunTest {
protected:
  void SetUp() override {
    SummaryRunTest::SetUp();
    for (const char* folder : {"projects", "older"})
      fs::copy(kData / folder, dir_ / folder, fs::copy_options::recursive);
    write_text((dir_ / "vel_run.vls").string(), read_text((kData / "runs" / "vel_run.vls").string()));
    write_text((dir_ / "ssdefs.txt").string(), kOlderStats);
  }

  // The header and values lines of velsumstat on `project` (relative to the folder).
  std::string velsumstat(const std::string& project) {
    const std::string out = "out_" + std::to_string(runs_++) + ".txt";
    const Outcome o = run_velsumstat(dir_, {project, out, "0", "1"});
    EXPECT_EQ(o.status, 0) << o.err;
    return read_text((dir_ / out).string());
  }

  // The header and values lines of a run of `project` as velsumstat runs
  // it, with the older reader in place of the current one.
  std::string older_run(const fs::path& project) {
    Project p;
    p.reader = &Project::open;
    return summary_line(p, project.string());
  }

  int runs_ = 0;
};

TEST_F(OlderSummary, SameSummaryLineAsTheCurrentTwin) {
  for (const char* name : {"dna_haplotypic.vlp", "rflp_extern.vlp", "microsat_genotypic.vlp",
                           "standard_recessive.vlp", "frequency.vlp"}) {
    SCOPED_TRACE(name);
    const std::string expected = velsumstat("projects/" + std::string(name));
    EXPECT_NE(expected.find('\n'), expected.size() - 1) << "no values line";
    EXPECT_EQ(older_run(dir_ / "older" / name), expected);
  }
}

}  // namespace
