// Two RFLP samples of one project analysed by their driver, then the
// summary tables over them: the rows of RFLP data and the slots they fill,
// against hand computation.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "config/settings.h"
#include "config/sumstat.h"
#include "config/xml.h"
#include "driver/sample.h"
#include "driver_support.h"
#include "input/alldb.h"
#include "input/hapdef.h"
#include "input/hapldb.h"
#include "input/profile.h"
#include "population/poprflp.h"

namespace {

class RflpSummary : public ::testing::Test {
protected:
  void SetUp() override {
    ProfileSettings::DataType = RFLP;
    ProfileSettings::LocusSeparator = '\0';
    xmlOutput = false;
    clear_shared();
  }
  void TearDown() override {
    ProfileSettings::DataType = savedType_;
    ProfileSettings::LocusSeparator = savedSeparator_;
    xmlOutput = true;
    clear_shared();
  }
  static void clear_shared() {
    PopGenetics::globalAllelicDB.destroy();
    PopGenetics::globalSubstPolymSites.Reallocate(0);
  }

  // A haplotype of the project, one site per character.
  HaploDef* def(const char* id, const char* content) {
    auto* d = new HaploDef;
    d->id = id;
    d->content = content;
    list_.add(d);
    return d;
  }
  // The project's allele database as the preparation of a run leaves it:
  // the blank at position 0 of every site, then the states of the haplotypes.
  void build_alleles(Population& first) {
    first.alleleDB = &db_;
    first.make_all_blanks('\0');
    for (int i = 0; i < list_.count(); ++i) list_[i]->build_haplovect(&db_, '\0', 0, 0.0);
  }
  static void add(PopulRFLP& p, HaploDef* d, int copies) {
    p.haplotypes.Add(new PHaploDef{d, copies});
    p.sampleSize += copies;
    p.numHaplotypes = static_cast<int>(p.haplotypes.count());
  }

  TDataType savedType_ = ProfileSettings::DataType;
  char savedSeparator_ = ProfileSettings::LocusSeparator;
  Haplo_DB list_;
  TAlleleDB db_;
};

// Sample A: 0101, 0111 (2 copies), 1111; reference 0101, S = 2, pi = 1,
// theta(S) = 2 / (11/6) = 12/11, D = -0.70990, Fs = ln(7/17).
// Sample B: 0111 and 0011, 2 copies each; S = 1, pi = 4/6,
// theta(S) = 6/11, D = (2/3 - 6/11) / sqrt(e1) = 1.63299 (n = 4), and
// P(K = 1 | theta 2/3) = 6 / ((5/3)(8/3)(11/3)) = 162/440, Fs = ln(278/162).
// Sites 1, 2 and 3 carry a substitution in one sample, each with the states
// 0 and 1 in the project: 3 polymorphic sites in all.
TEST_F(RflpSummary, TablesOfTwoAnalysedSamples) {
  HaploDef* h1 = def("h1", "0101");
  HaploDef* h2 = def("h2", "0111");
  HaploDef* h3 = def("h3", "1111");
  HaploDef* h4 = def("h4", "0011");
  PopulRFLP a, b;
  a.name = "A";
  b.name = "B";
  add(a, h1, 1);
  add(a, h2, 2);
  add(a, h3, 1);
  add(b, h2, 2);
  add(b, h4, 2);
  build_alleles(a);
  b.alleleDB = &db_;

  settings options;
  options.TaskNumber = settings::TASK_STANDARD_INDICES | settings::TASK_MOLECULAR_DIVERSITY |
                       settings::TASK_TAJIMA | settings::TASK_FU_FS;
  options.ComputeTheta = 2 | 8;
  options.NumSimulFuTest = 0;
  options.sample_header_flag = 0;
  a.test_methods(options);
  b.test_methods(options);

  TSumStat sumStat;
  sumStat.wantTotS = true;
  sumStat.wantMeanTajimaD = sumStat.wantSdTajimaD = true;
  SummaryPass pass;
  pass.samples = {&a, &b};
  pass.dataType = RFLP;
  std::ostringstream out;
  write_summary_statistics(pass, options, out, sumStat);
  const std::string text = out.str();

  const std::vector<std::string> rows{
      "  No. of polym. loci           2           1       1.500       0.707\n",
      "                  Theta_S     1.09091     0.54545     0.81818     0.38569\n",
      "                 Theta_pi     1.00000     0.66667     0.83333     0.23570\n",
      std::string(59, ' ') + "S           2           1     1.50000     0.70711\n",
      std::string(58, ' ') + "Pi     1.00000     0.66667     0.83333     0.23570\n",
      std::string(50, ' ') + "Tajima's D    -0.70990     1.63299     0.46155     1.65667\n",
      std::string(58, ' ') + "FS    -0.88730     0.54002    -0.17364     1.00927\n"};
  for (const std::string& row : rows) EXPECT_NE(text.find(row), std::string::npos) << row << text;
  // RFLP data have no census rows.
  EXPECT_EQ(text.find("No. of subst. sites"), std::string::npos);
  // Nothing simulated: no p-value.
  EXPECT_NE(text.find("Tajima's D p-value        N.A.        N.A.        N.A.        N.A.\n"), std::string::npos);

  EXPECT_EQ(values(sumStat.allS), (std::vector<double>{2, 1}));
  EXPECT_DOUBLE_EQ(sumStat.totS, 3);
  const std::vector<double> d = values(sumStat.allTajimaD);
  ASSERT_EQ(d.size(), 2u);
  EXPECT_NEAR(d[0], -0.7098962, 1e-6);
  EXPECT_NEAR(d[1], 1.6329932, 1e-6);
  EXPECT_NEAR(sumStat.meanTajimaD, 0.4615485, 1e-6);
  const std::vector<double> fs = values(sumStat.allFuFs);
  ASSERT_EQ(fs.size(), 2u);
  EXPECT_NEAR(fs[0], std::log(7.0 / 17), 1e-9);
  EXPECT_NEAR(fs[1], std::log(278.0 / 162), 1e-9);
}

}  // namespace
