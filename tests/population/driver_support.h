// Test support for the per-sample drivers: a fixture that runs a sample's
// driver into a result document, the banner of a task section, batch
// streams written to files, and small text helpers.
#pragma once

#include <cmath>
#include <cstddef>
#include <filesystem>
#include <initializer_list>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "config/glbobj.h"
#include "config/settings.h"
#include "config/xml.h"
#include "core/random.h"
#include "input/hapldb.h"
#include "support/restart.h"
#include "population/popgen.h"
#include "support/simulation_fixture.h"

namespace vs_test {

// The task bits, by name.
namespace tasks {
constexpr long kStandard = settings::TASK_STANDARD_INDICES;
constexpr long kMolecular = settings::TASK_MOLECULAR_DIVERSITY;
constexpr long kMismatch = settings::TASK_MISMATCH;
constexpr long kTajima = settings::TASK_TAJIMA;
constexpr long kEwens = settings::TASK_EWENS_WATTERSON;
constexpr long kChakraborty = settings::TASK_CHAKRABORTY;
constexpr long kFu = settings::TASK_FU_FS;
}  // namespace tasks


inline std::size_t count_of(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

// `text` right-aligned in `width` columns.
inline std::string right(const std::string& text, std::size_t width) {
  return std::string(width > text.size() ? width - text.size() : 0, ' ') + text;
}

// The banner line of a task section of sample "s", with its bar of `bar`
// '=' before and after it.
inline std::string banner(const std::string& title, int bar) {
  return "\n" + std::string(static_cast<std::size_t>(bar), '=') + "\n== " + title + " : (s)\n" +
         std::string(static_cast<std::size_t>(bar), '=') + "\n\n";
}

// The results of the worked sample of four gene copies, three haplotypes
// with 1, 2 and 1 copies, two segregating sites and pi = 1, as each
// sequence kind writes it:
//   gene diversity 4/3 (1 - (1 + 4 + 1) / 16) = 5/6;
//   theta(S) = 2 / (1 + 1/2 + 1/3) = 12/11; theta(pi) = 1;
//   Tajima's D = (1 - 12/11) / sqrt(e1 2 + e2 2 x 1) = -0.70990 (Tajima 1989);
//   Fu's Fs: S' = P(K >= 3 | theta 1) = (6 + 1) / 24 (|s(4,3)| = 6, |s(4,4)| = 1,
//     theta (theta + 1) (theta + 2) (theta + 3) = 24), Fs = ln(7/17) = -0.88730;
//   p-values of simulations between 0 and 1.
inline void expect_worked_results(const PopGenetics& p) {
  EXPECT_NEAR(p.geneDiversity, 5.0 / 6, 1e-12);
  EXPECT_DOUBLE_EQ(p.meanPairwiseDiff, 1.0);
  EXPECT_NEAR(p.thetaS, 12.0 / 11, 1e-12);
  EXPECT_DOUBLE_EQ(p.thetaPi, 1.0);
  EXPECT_NEAR(p.tajimaDValue, -0.709896, 1e-6);
  EXPECT_GE(p.tajimaDPValue, 0.0);
  EXPECT_LE(p.tajimaDPValue, 1.0);
  EXPECT_NEAR(p.fuFs, std::log(7.0 / 17), 1e-9);
  EXPECT_GE(p.fuFsPValue, 0.0);
  EXPECT_LE(p.fuFsPValue, 1.0);
}

// The sample banner and the banners of the four sections of the standard
// and molecular indices, Tajima's D and Fu's Fs are found in this order in
// `doc`, each section with its number of citations.
inline void expect_worked_sections(const std::string& doc) {
  const std::string bar(79, '=');
  const std::vector<std::string> banners{
      "\n" + bar + "\n== Sample : \ts\n" + bar + "\n\n", banner("Standard diversity indices", 31),
      banner("Molecular diversity indices", 32), banner("Tajima's test of selective neutrality", 42),
      banner("Fu's Fs test of selective neutrality", 47)};
  std::vector<std::size_t> at;
  for (const std::string& b : banners) {
    at.push_back(doc.find(b));
    ASSERT_NE(at.back(), std::string::npos) << b;
  }
  at.push_back(doc.size());
  const std::size_t citations[] = {0, 1, 5, 2, 1};
  for (std::size_t i = 0; i + 1 < at.size(); ++i) {
    ASSERT_LT(at[i], at[i + 1]);
    EXPECT_EQ(count_of(doc.substr(at[i], at[i + 1] - at[i]), "<Reference>"), citations[i]) << banners[i];
  }
}

// A batch stream switched on for the life of the object, written to a file.
class BatchFile {
public:
  BatchFile(int& flag, BatchStream& stream, std::string path) : flag_(flag), stream_(stream), path_(std::move(path)) {
    flag_ = 1;
    stream_ = std::make_unique<std::ofstream>(path_);
  }
  ~BatchFile() {
    flag_ = 0;
    stream_.reset();
  }
  BatchFile(const BatchFile&) = delete;
  BatchFile& operator=(const BatchFile&) = delete;
  std::string text() const {
    stream_->flush();
    return read_text(path_);
  }

private:
  int& flag_;
  BatchStream& stream_;
  std::string path_;
};

// The batch summary files of the per-sample drivers, all switched on and
// written into `dir`.
struct SampleBatchFiles {
  explicit SampleBatchFiles(const std::filesystem::path& dir)
      : genDiv(_GENE_DIVERSITY_, ofs_gen_div, (dir / "gen_div.sum").string()),
        nucComp(_NUCLEOTIDE_COMPOSITION_, ofs_nuc_comp, (dir / "nucl_comp.sum").string()),
        molDiv(_MOLECULAR_DIVERSITY_, ofs_mol_div, (dir / "mold_div.sum").string()),
        theta(_THETA_, ofs_theta, (dir / "theta.sum").string()),
        tajima(_TAJIMA_, ofs_tajima, (dir / "tajima.sum").string()),
        fu(_FU_FS_, ofs_fu_fs, (dir / "fu_fs.sum").string()),
        mismatch(_MISMATCH_, ofs_mismatch, (dir / "mismatch.sum").string()),
        sp3(_MISMATCH_, ofs_mismatch_sp3, (dir / "mismatch_sp3.sum").string()),
        sp4(_MISMATCH_, ofs_mismatch_sp4, (dir / "mismatch_sp4.sum").string()),
        only(_MISMATCH_, ofs_only_mismatch, (dir / "only_mismatch_sp.txt").string()) {}
  BatchFile genDiv, nucComp, molDiv, theta, tajima, fu, mismatch, sp3, sp4, only;
};

// A project log, XML result documents and a seeded random stream; runs a
// sample's driver with the tasks asked for.
class DriverFixture : public SimulationFixture {
protected:
  void SetUp() override {
    SimulationFixture::SetUp();
    xmlOutput = true;
    settings::input_file = "proj.vlp";
    restart(-271828);
  }
  void TearDown() override {
    settings::input_file = "";
    PopGenetics::globalSubstPolymSites.Reallocate(0);
    SimulationFixture::TearDown();
  }

  // Runs the driver with the given tasks; returns the result document.
  std::string run(PopGenetics& p, long tasks) {
    const std::string path = file("result.xml");
    std::fstream doc(path, std::ios::out | std::ios::trunc);
    options_.result_stream = &doc;
    options_.TaskNumber = tasks;
    p.test_methods(options_);
    options_.result_stream = nullptr;
    doc.close();
    return read_text(path);
  }
  std::string file(const char* name) const { return (dir_ / name).string(); }

  // Under neutrality the p-values of Tajima's D and Fu's Fs spread over
  // [0, 1]: on 200 samples of 20 gene copies simulated under the standard
  // neutral model with `model` (theta 5 over 300 sites), read as samples of
  // class P, their mean is near 1/2 and about 5 % of them are at most 0.05.
  template <class P>
  void expect_spread_p_values(Mut_Type model) {
    const int n = 20;
    const int samples = 200;
    options_.NumSimulFuTest = 100;
    restart(-161803);
    P generator;
    generator.sampleSize = n;
    double sumD = 0, sumFs = 0;
    int lowD = 0, lowFs = 0, withD = 0, withFs = 0;
    for (int r = 0; r < samples; ++r) {
      generator.tree.allocate_tree(n);
      ASSERT_EQ(generator.simulate_sample(5.0 / 2, 300, model, 0.0, 1.0, 1.0, 0.33), 1);
      Haplo_DB db;
      P observed;
      observed.name = "s";
      ASSERT_EQ(observed.read_simulated_sample(generator.tree, db, model), 1);
      TNode::clear_hits();
      options_.TaskNumber = settings::TASK_TAJIMA | settings::TASK_FU_FS;
      observed.test_methods(options_);
      if (observed.tajimaDPValue >= 0) {
        ++withD;
        sumD += observed.tajimaDPValue;
        lowD += observed.tajimaDPValue <= 0.05;
      }
      if (observed.fuFsPValue >= 0) {
        ++withFs;
        sumFs += observed.fuFsPValue;
        lowFs += observed.fuFsPValue <= 0.05;
      }
    }
    ASSERT_GT(withD, samples * 9 / 10);
    ASSERT_GT(withFs, samples * 9 / 10);
    EXPECT_NEAR(sumD / withD, 0.5, 0.08);
    EXPECT_NEAR(sumFs / withFs, 0.5, 0.08);
    EXPECT_LT(lowD, withD * 3 / 20);
    EXPECT_LT(lowFs, withFs * 3 / 20);
  }

  // Genotypes of unknown phase: the tasks that need haplotypes print their
  // refusals, whose first lines are given in task order, and the driver
  // goes on; Fs is not available.
  void expect_unknown_phase_refusals(PopGenetics& p, std::initializer_list<const char*> firstLines) {
    p.profile.GenotypicData = 1;
    p.profile.GameticPhase = 0;
    const std::string doc = run(p, settings::TASK_MISMATCH | settings::TASK_TAJIMA | settings::TASK_EWENS_WATTERSON |
                                       settings::TASK_CHAKRABORTY | settings::TASK_FU_FS);
    const std::string tail = "in case of genotypic data with unknown gametic phase\n\n"
                             "We hope to change it in a future release...\n\n";
    std::size_t at = 0;
    for (const char* first : firstLines) {
      at = doc.find(first + tail, at);
      EXPECT_NE(at, std::string::npos) << first;
    }
    EXPECT_EQ(count_of(doc, "\n== "), 1u);  // the sample banner, no task banner
    EXPECT_TRUE(std::isnan(p.fuFs));
  }

  settings options_;
};

}  // namespace vs_test
