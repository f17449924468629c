// Site-frequency spectra: site states and spectra of small hand-made data
// sets, the file layouts, the bootstrap folders and the refusal of spectra
// too large to hold.
#include "driver/sfs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "config/settings.h"
#include "core/random.h"
#include "driver/sfs_spectra.h"
#include "pass_alleles.h"
#include "support/log_fixture.h"

namespace {

using sfs::LocusFrequencies;
using sfs::SiteState;
using vs_test::LocusRows;

LocusFrequencies locus_of(const LocusRows& rows, bool holdsMissing = false) {
  LocusFrequencies locus;
  for (const auto& row : rows) locus.alleles.push_back({row.name, row.freq});
  locus.holdsMissing = holdsMissing;
  return locus;
}

// Two samples of 4 and 2 gene copies; per site the derived counts x, the
// minor-allele counts y and the half flag, worked out by hand.
//  0: "1" minor (pooled 1+1 = 2 of 6)             x = (1,1)  y = x
//  1: "0" minor (pooled 1 of 6)                   x = (3,2)  y = n - x = (1,0)
//  2: only "1" (monomorphic derived)              x = (4,2)  y = (0,0)
//  3: "0" and "1" 3 copies each (half), "0" first x = (1,2)  y = n - x = (3,0)
//  4: the missing-data allele in the pooled list   left out
//  5: only "0" (monomorphic ancestral)            x = (0,0)  y = (0,0)
// A site monomorphic over the pass has minor count 0 (first cell of a
// folded spectrum).
const std::vector<double> kSizes = {4.0, 2.0};
const std::vector<int> kCopies = {4, 2};
const std::vector<LocusRows> kLoci = {
    {{"1", {0.25, 0.5}}, {"0", {0.75, 0.5}}},
    {{"0", {0.25, 0.0}}, {"1", {0.75, 1.0}}},
    {{"1", {1.0, 1.0}}},
    {{"0", {0.75, 0.0}}, {"1", {0.25, 1.0}}},
    {{"0", {1.0, 1.0}}, {"?", {0.0, 0.0}}},
    {{"0", {1.0, 1.0}}},
};

std::vector<SiteState> hand_sites() {
  std::vector<SiteState> sites;
  for (std::size_t l = 0; l < kLoci.size(); ++l)
    sites.push_back(sfs::site_state(locus_of(kLoci[l], l == 4), kSizes, '?'));
  return sites;
}

const std::vector<int> kAllSites = {0, 1, 2, 3, 4, 5};

TEST(SiteState, DerivedAndMinorCountsOfTheHandMadeSites) {
  struct Expected {
    std::vector<int> x, y;
    bool half;
  };
  const std::vector<Expected> expected = {{{1, 1}, {1, 1}, false}, {{3, 2}, {1, 0}, false}, {{4, 2}, {0, 0}, false},
                                          {{1, 2}, {3, 0}, true},  {{0, 0}, {0, 0}, false}, {{0, 0}, {0, 0}, false}};
  const std::vector<SiteState> sites = hand_sites();
  for (std::size_t l = 0; l < sites.size(); ++l) {
    SCOPED_TRACE(l);
    EXPECT_EQ(sites[l].derived, expected[l].x);
    EXPECT_EQ(sites[l].minor, expected[l].y);
    EXPECT_EQ(sites[l].half, expected[l].half);
    EXPECT_EQ(sites[l].excluded, l == 4);
  }
}

TEST(SiteState, MinorAlleleRules) {
  struct Case {
    const char* what;
    LocusRows rows;
    std::vector<double> sizes;
    std::vector<int> x, y;
    bool half;
  };
  const std::vector<Case> cases = {
      // No allele at all: x = n; neither a minor allele nor "0", so y = n - x.
      {"no allele", {}, {3.0}, {3}, {0}, false},
      // Only "0", never seen: no allele has copies, so the site is
      // monomorphic and y = 0.
      {"unseen ancestral", {{"0", {0.0}}}, {3.0}, {3}, {0}, false},
      // Equal pooled counts 1 and 1 of 4: the first listed ("1") is minor.
      {"tie", {{"1", {0.25, 0.0}}, {"2", {0.0, 0.5}}, {"0", {0.75, 0.5}}}, {4.0, 2.0}, {1, 1}, {1, 1}, false},
      // The missing-data allele is never the minor one, even when rarest.
      {"missing", {{"?", {0.25}}, {"0", {0.25}}, {"1", {0.5}}}, {4.0}, {3}, {1}, false},
      // Rounding: (1 - 1/3) * 4 + 0.5 = 3.17 gives 3 derived copies.
      {"rounding", {{"0", {1.0 / 3}}, {"1", {2.0 / 3}}}, {4.0}, {3}, {1}, false},
      // Sizes are truncated: 5.7 gene copies count as 5; the pooled counts
      // use the size itself (round(0.5 * 5.7) = 3 twice, total 5: not half).
      {"size", {{"0", {0.5}}, {"1", {0.5}}}, {5.7}, {3}, {2}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const SiteState site = sfs::site_state(locus_of(c.rows), c.sizes, '?');
    EXPECT_EQ(site.derived, c.x);
    EXPECT_EQ(site.minor, c.y);
    EXPECT_EQ(site.half, c.half);
  }
}

TEST(SiteFrequencySpectra, PerSample) {
  const std::vector<SiteState> sites = hand_sites();
  const sfs::SampleSpectra a = sfs::sample_spectra(sites, kAllSites, kCopies, 0);
  EXPECT_EQ(a.daf, (std::vector<long long>{1, 2, 0, 1, 1}));
  EXPECT_EQ(a.maf, (std::vector<double>{2, 2.5, 0, 0.5, 0}));
  const sfs::SampleSpectra b = sfs::sample_spectra(sites, kAllSites, kCopies, 1);
  EXPECT_EQ(b.daf, (std::vector<long long>{1, 1, 3}));
  EXPECT_EQ(b.maf, (std::vector<double>{3.5, 1, 0.5}));
  // A site drawn twice counts twice.
  EXPECT_EQ(sfs::sample_spectra(sites, {1, 1, 4}, kCopies, 0).daf, (std::vector<long long>{0, 0, 0, 2, 0}));
}

TEST(SiteFrequencySpectra, JointOfAPair) {
  const sfs::JointSpectra j = sfs::joint_spectra(hand_sites(), kAllSites, kCopies, 1, 0);
  EXPECT_EQ(j.rows, 3);
  EXPECT_EQ(j.cols, 5);
  EXPECT_EQ(j.daf, (std::vector<long long>{1, 0, 0, 0, 0,  //
                                           0, 1, 0, 0, 0,  //
                                           0, 1, 0, 1, 1}));
  // The half site splits between (2,1) and (0,3).
  EXPECT_EQ(j.maf, (std::vector<double>{2, 1, 0, 0.5, 0,  //
                                        0, 1, 0, 0, 0,    //
                                        0, 0.5, 0, 0, 0}));
}

TEST(SiteFrequencySpectra, Multidimensional) {
  // Strides 3 and 1: cell (u, v) at 3u + v.
  const std::vector<SiteState> sites = hand_sites();
  EXPECT_EQ(sfs::multi_spectrum(sites, kAllSites, kCopies, sfs::Counts::Derived),
            (std::vector<double>{1, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 1, 0, 0, 1}));
  EXPECT_EQ(sfs::multi_spectrum(sites, kAllSites, kCopies, sfs::Counts::Minor),
            (std::vector<double>{2, 0, 0, 1, 1, 0.5, 0, 0, 0, 0.5, 0, 0, 0, 0, 0}));
}

TEST(SiteFrequencySpectra, CoordinatesAndCellCounts) {
  const std::vector<int> copies = {2, 3, 1};
  EXPECT_EQ(sfs::multi_spectrum_cells(copies), 24u);
  sfs::TSFSCoord c;
  c.initDadiLike(copies);
  EXPECT_EQ(c.numDemes, 3);
  EXPECT_EQ(c.strides, (std::vector<std::int64_t>{8, 2, 1}));
  c.counts = {2, 1, 1};
  EXPECT_EQ(c.position(), 19);
  c.init(copies);
  EXPECT_EQ(c.strides, (std::vector<std::int64_t>{1, 3, 12}));
  // Five samples of 100 gene copies: 101^5 cells, past the int range.
  EXPECT_EQ(sfs::multi_spectrum_cells(std::vector<int>(5, 100)), 10510100501u);
  // 100001^10 passes 64 bits.
  EXPECT_FALSE(sfs::multi_spectrum_cells(std::vector<int>(10, 100000)).has_value());
  EXPECT_EQ(sfs::multi_spectrum_cells({}), 1u);
}

TEST(SiteFrequencySpectra, Layouts) {
  std::ostringstream daf, maf, jointDaf, jointMaf, dsfs, msfs, polym;
  sfs::write_sample_spectrum(daf, 0, std::vector<long long>{1, 2, 0});
  EXPECT_EQ(daf.str(), "1 observation\nd1_0\td1_1\td1_2\n1\t2\t0\n");
  sfs::write_sample_spectrum(maf, 1, std::vector<double>{1.5, 1, 2.5});
  EXPECT_EQ(maf.str(), "1 observation\nd2_0\td2_1\td2_2\n1.5\t1\t2.5\n");
  sfs::write_joint_spectrum(jointDaf, 1, 0, 2, std::vector<long long>{1, 0, 3, 4});
  EXPECT_EQ(jointDaf.str(), "1 observation\n\td1_0\td1_1\nd2_0\t1\t0\nd2_1\t3\t4\n");
  sfs::write_joint_spectrum(jointMaf, 2, 1, 2, std::vector<double>{0.5, 0, 1, 2.5});
  EXPECT_EQ(jointMaf.str(), "1 observation\n\td2_0\td2_1\nd3_0\t0.5\t0\nd3_1\t1\t2.5\n");
  sfs::write_multi_spectrum(dsfs, {4.0, 2.0}, {1, 0, 12}, false);
  EXPECT_EQ(dsfs.str(), "1 observation. No. of demes and sample sizes are on next line\n2\t4\t2\n1\t0\t12\n");
  sfs::write_multi_spectrum(msfs, {4.0, 2.5}, {0.5, 3, 2.5}, true);
  EXPECT_EQ(msfs.str(), "1 observation. No. of demes and sample sizes are on next line\n2\t4\t2.5\n0.5\t3\t2.5\n");
  sfs::write_polymorphic_sites(polym, 6, 3);
  EXPECT_EQ(polym.str(), " 1 observation  (tot num. simulated sites and num. polym. sites on next line)\n6\t3\n");
}

// ---------------------------------------------------------------- files

class SfsFiles : public vs_test::LogFixture {
protected:
  void SetUp() override {
    LogFixture::SetUp();
    std::filesystem::create_directories(dir_ / "proj.res");
    options.result_file_name = my_string(std::string_view((dir_ / "proj.res" / "proj.xml").string()));
    settings::input_file = my_string(std::string_view((dir_ / "proj.res" / "proj.vlp").string()));
    options.ComputePopSFS = 1;
    options.ComputeJointSFS = 1;
    options.ComputeMultiSFS = 1;
    options.NumBootSFS = 0;
    pass.attach(options);
  }
  void TearDown() override {
    settings::input_file = "";
    LogFixture::TearDown();
  }

  void hand_pass() {
    pass.add_sample("A", 4.0);
    pass.add_sample("B", 2.0);
    for (const LocusRows& rows : kLoci) pass.add_locus(rows);
  }
  void run() { compute_and_output_sfs(pass.samples, options); }
  std::string out(const std::string& name) const { return (dir_ / "proj.res" / name).string(); }

  settings options;
  vs_test::PassAlleles pass;
};

const std::vector<std::string> kReplicateFiles = {
    "proj_DAFpop0.obs",      "proj_DAFpop1.obs",      "proj_MAFpop0.obs", "proj_MAFpop1.obs",
    "proj_jointDAFpop1_0.obs", "proj_jointMAFpop1_0.obs", "proj_DSFS.obs",    "proj_MSFS.obs"};

TEST_F(SfsFiles, ObservedFiles) {
  hand_pass();
  run();
  EXPECT_EQ(read_text(out("proj_DAFpop0.obs")), "1 observation\nd1_0\td1_1\td1_2\td1_3\td1_4\n1\t2\t0\t1\t1\n");
  EXPECT_EQ(read_text(out("proj_MAFpop1.obs")), "1 observation\nd2_0\td2_1\td2_2\n3.5\t1\t0.5\n");
  EXPECT_EQ(read_text(out("proj_jointMAFpop1_0.obs")),
            "1 observation\n\td1_0\td1_1\td1_2\td1_3\td1_4\n"
            "d2_0\t2\t1\t0\t0.5\t0\nd2_1\t0\t1\t0\t0\t0\nd2_2\t0\t0.5\t0\t0\t0\n");
  EXPECT_EQ(read_text(out("proj_MSFS.obs")),
            "1 observation. No. of demes and sample sizes are on next line\n2\t4\t2\n"
            "2\t0\t0\t1\t1\t0.5\t0\t0\t0\t0.5\t0\t0\t0\t0\t0\n");
  // Six sites; polymorphic in the pooled lists: sites 0, 1 and 3.
  EXPECT_EQ(read_text(out("proj_numPolymSites.obs")),
            " 1 observation  (tot num. simulated sites and num. polym. sites on next line)\n6\t3\n");
  for (const std::string& name : kReplicateFiles) EXPECT_TRUE(std::filesystem::exists(out(name))) << name;
  EXPECT_FALSE(std::filesystem::exists(out("bootSFS")));
  // The pooled alleles are left sorted by name.
  EXPECT_EQ(pass.pooled_names(0), (std::vector<std::string>{"0", "1"}));
  EXPECT_EQ(pass.pooled_names(4), (std::vector<std::string>{"0", "?"}));
}

TEST_F(SfsFiles, SelectedSpectraOnly) {
  hand_pass();
  options.ComputePopSFS = 0;
  options.ComputeMultiSFS = 0;
  run();
  EXPECT_FALSE(std::filesystem::exists(out("proj_DAFpop0.obs")));
  EXPECT_FALSE(std::filesystem::exists(out("proj_DSFS.obs")));
  EXPECT_TRUE(std::filesystem::exists(out("proj_jointDAFpop1_0.obs")));
  EXPECT_TRUE(std::filesystem::exists(out("proj_numPolymSites.obs")));

  options.NumBootSFS = -1;
  options.ComputeMultiSFS = 1;
  run();
  EXPECT_FALSE(std::filesystem::exists(out("proj_DSFS.obs")));
}

TEST_F(SfsFiles, BootstrapReplicatesDrawSitesOfTheData) {
  hand_pass();
  options.NumBootSFS = 2;
  initialize_ran3(-4711);
  run();

  // The same draws again: the replicates must count exactly these sites.
  initialize_ran3(-4711);
  std::vector<std::vector<int>> draws(2, std::vector<int>(6));
  for (auto& d : draws) bootstrap_index(d.data(), 6);

  // Flat DSFS position of each site's derived counts (3x + y); site 4 is left out.
  const std::map<int, int> position = {{0, 4}, {1, 11}, {2, 14}, {3, 5}, {5, 0}};
  for (int r = 0; r < 2; ++r) {
    SCOPED_TRACE(r);
    const std::filesystem::path folder = dir_ / "proj.res" / "bootSFS" / ("proj_" + std::to_string(r));
    for (const std::string& name : kReplicateFiles)
      EXPECT_TRUE(std::filesystem::exists(folder / name)) << name;
    EXPECT_FALSE(std::filesystem::exists(folder / "proj_numPolymSites.obs"));

    std::vector<int> expected(15, 0);
    for (int l : draws[static_cast<std::size_t>(r)])
      if (position.count(l)) ++expected[static_cast<std::size_t>(position.at(l))];
    std::ostringstream line;
    for (std::size_t k = 0; k < expected.size(); ++k) line << (k ? "\t" : "") << expected[k];
    const std::vector<std::string> lines = read_lines((folder / "proj_DSFS.obs").string());
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[2], line.str());
  }
  EXPECT_FALSE(std::filesystem::exists(dir_ / "proj.res" / "bootSFS" / "proj_2"));
  EXPECT_TRUE(std::filesystem::exists(out("proj_numPolymSites.obs")));
  EXPECT_EQ(read_text(out("proj_DAFpop0.obs")), "1 observation\nd1_0\td1_1\td1_2\td1_3\td1_4\n1\t2\t0\t1\t1\n");
}

TEST_F(SfsFiles, TooLargeMultidimensionalSpectrumIsRefused) {
  // Five samples of 100 gene copies: 101^5 cells.
  for (const char* name : {"A", "B", "C", "D", "E"}) pass.add_sample(name, 100.0);
  pass.add_locus({{"0", {0.5, 1, 1, 1, 1}}, {"1", {0.5, 0, 0, 0, 0}}});
  std::ostringstream document;
  E.resultEcho = &document;
  run();
  EXPECT_TRUE(logged("Samples::computeAndOutputSFS()", 179));
  // The numbered warning of the result document names the spectrum and the bound.
  const std::string why =
      "The multidimensional site-frequency spectrum of 5 samples would hold 10510100501 cells, more than 268435456 "
      "(2^28): it is not written";
  EXPECT_TRUE(log_has("\t" + why + "\n"));
  EXPECT_EQ(document.str(), " #[WARNING # 1] : " + E.message_text(179).str() + ": " + why + "\n");
  EXPECT_FALSE(std::filesystem::exists(out("proj_DSFS.obs")));
  EXPECT_FALSE(std::filesystem::exists(out("proj_MSFS.obs")));
  EXPECT_TRUE(std::filesystem::exists(out("proj_DAFpop4.obs")));
  EXPECT_TRUE(std::filesystem::exists(out("proj_jointDAFpop4_3.obs")));
  // Sample 0 holds 50 derived copies at the one site.
  const std::vector<std::string> lines = read_lines(out("proj_DAFpop0.obs"));
  ASSERT_EQ(lines.size(), 3u);
  std::string cells;
  for (int k = 0; k <= 100; ++k) cells += std::string(k ? "\t" : "") + (k == 50 ? "1" : "0");
  EXPECT_EQ(lines[2], cells);
}

}  // namespace
