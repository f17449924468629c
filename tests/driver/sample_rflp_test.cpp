// An RFLP project of three samples, read and prepared as a run prepares it,
// each sample through its driver, then the summary tables over them: the
// rows of RFLP data and the slots they fill, against hand computation.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "config/settings.h"
#include "driver_support.h"
#include "population/poprflp.h"
#include "project_pass.h"

namespace {

class RflpProject : public ProjectPass {
protected:
  std::string run(long tasks) {
    const std::filesystem::path copy = dir_ / "p" / "rflp.vlp";
    std::filesystem::create_directories(copy.parent_path());
    std::filesystem::copy_file(std::filesystem::path(VS_TEST_DATA_DIR) / "driver/projects/rflp_three_samples.vlp",
                               copy);
    return run_project(copy, tasks);
  }
};

// Four gene copies in each sample, all sites usable in A and B:
//   A: 0101, 0111 x2, 1111; S = 2, pi = 1 (differences 1, 2, 1);
//   B: 0111 x2, 0011 x2; S = 1, pi = 4/6;
//   C: 0?11 x2, 0101, 1?01; site 2 misses 3 of 4 copies (more than 5 %)
//      and is not usable; reference 0111, S = 2 (sites 1 and 3) over 3
//      usable sites; differences 1, 2, 1 and pi = (2 + 4 + 1) / 6 = 7/6.
// theta(S) = S / (1 + 1/2 + 1/3): 12/11, 6/11, 12/11; theta(pi) = pi.
// Tajima's D (n = 4, Tajima 1989): -0.70990, 1.63299, 0.59158.
// Fu's Fs = ln(S' / (1 - S')) with S' = P(K >= k | theta(pi), n = 4) from the
// unsigned Stirling numbers 6, 11, 6, 1: A k 3, theta 1: 7/24; B k 2,
// theta 2/3: 1 - 6 / ((5/3)(8/3)(11/3)); C k 3, theta 7/6; so -0.88730,
// 0.54002, -0.65789.
// Sites 1, 2 and 3 carry a substitution in some sample, each with two
// states besides the blank and missing data in the project: 3 in all.
TEST_F(RflpProject, SummaryTablesOfThreeSamples) {
  options_.ComputeTheta = 2 | 8;
  options_.NumSimulFuTest = 0;
  sumStat_.wantTotS = true;
  sumStat_.wantMeanTajimaD = sumStat_.wantSdTajimaD = true;
  const std::string text = run(settings::TASK_STANDARD_INDICES | settings::TASK_MOLECULAR_DIVERSITY |
                               settings::TASK_TAJIMA | settings::TASK_FU_FS);
  ASSERT_EQ(pass_.samples.size(), 3u);
  auto* c = dynamic_cast<PopulRFLP*>(&sample(2));
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->usableSites, (std::vector<int>{1, 0, 1, 1}));
  EXPECT_DOUBLE_EQ(c->meanPairwiseDiff, 7.0 / 6);
  EXPECT_DOUBLE_EQ(c->nucleotideDiversity, 7.0 / 18);

  const std::vector<std::string> rows{
      "  No. of usable loci           4           4           3       3.667       0.577\n",
      "  No. of polym. loci           2           1           2       1.667       0.577\n",
      "                  Theta_S     1.09091     0.54545     1.09091     0.90909     0.31492\n",
      "                 Theta_pi     1.00000     0.66667     1.16667     0.94444     0.25459\n",
      std::string(59, ' ') + "S           2           1           2     1.66667     0.57735\n",
      std::string(58, ' ') + "Pi     1.00000     0.66667     1.16667     0.94444     0.25459\n",
      std::string(50, ' ') + "Tajima's D    -0.70990     1.63299     0.59158     0.50489     1.17385\n",
      std::string(58, ' ') + "FS    -0.88730     0.54002    -0.65789    -0.33505     0.76647\n",
      // Nothing simulated: no p-value.
      "Tajima's D p-value        N.A.        N.A.        N.A.        N.A.        N.A.\n"};
  for (const std::string& row : rows) EXPECT_NE(text.find(row), std::string::npos) << row << text;
  // RFLP data have no census rows.
  EXPECT_EQ(text.find("No. of subst. sites"), std::string::npos);

  EXPECT_EQ(values(sumStat_.allS), (std::vector<double>{2, 1, 2}));
  EXPECT_DOUBLE_EQ(sumStat_.totS, 3);
  const std::vector<double> d = values(sumStat_.allTajimaD);
  ASSERT_EQ(d.size(), 3u);
  EXPECT_NEAR(d[0], -0.7098962, 1e-6);
  EXPECT_NEAR(d[1], 1.6329932, 1e-6);
  EXPECT_NEAR(d[2], 0.5915801, 1e-6);
  EXPECT_NEAR(sumStat_.meanTajimaD, 0.5048924, 1e-6);
  EXPECT_NEAR(sumStat_.sdTajimaD, 1.1738478, 1e-6);
  const std::vector<double> fs = values(sumStat_.allFuFs);
  ASSERT_EQ(fs.size(), 3u);
  EXPECT_NEAR(fs[0], std::log(7.0 / 17), 1e-9);
  EXPECT_NEAR(fs[1], std::log(278.0 / 162), 1e-9);
}

// The mismatch table of RFLP samples carries the sudden-expansion fits of
// the drivers. Raggedness (Harpending 1994), the squared steps between the
// class shares from class 0 on plus the last share squared, over 6 pairs:
//   A classes 1, 4, 1: (3^2 + 3^2 + 1^2) / 36 = 19/36;
//   B classes 2, 4 (pairs within a haplotype at 0): (2^2 + 4^2) / 36 = 20/36;
//   C over its 3 usable sites classes 1, 3, 2: (2^2 + 1^2 + 2^2) / 36 = 9/36;
// mean 48/108 = 0.44444, s.d. 0.16897.
TEST_F(RflpProject, MismatchTableOfThreeSamples) {
  options_.MismatchDemogExp = true;
  options_.MismatchSpatialExp = false;
  options_.NumBootExpDem = 0;
  const std::string text = run(settings::TASK_MISMATCH);
  const std::size_t at = text.find("\nMismatch analysis\n");
  ASSERT_NE(at, std::string::npos) << text;
  EXPECT_NE(text.find("\nDemographic expansion\n", at), std::string::npos);
  EXPECT_NE(text.find("         Raggedness index     0.52778     0.55556     0.25000     0.44444     0.16897\n", at),
            std::string::npos)
      << text.substr(at);
  EXPECT_EQ(text.find("\nSpatial expansion\n", at), std::string::npos);
}

}  // namespace
