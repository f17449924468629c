// Runs of DNA projects whose missing data drop sites: haplotypes merged by
// distance rest on the sites their merge compared.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "driver/program_run.h"
#include "support/tempdir.h"
#include "support/text.h"

namespace {

namespace fs = std::filesystem;

const fs::path kRuns = fs::path(VS_TEST_DATA_DIR) / "driver" / "runs";

using vs_test::has;

// Runs `project` (a fixture, or the text given) in `dir` with `settings`
// before the fixtures' own and `ssdefs`; header and values line.
Outcome run_in(const TempDir& dir, const std::string& project, const std::string& text, const std::string& ssdefs,
               const std::string& settings) {
  write_text(dir.file(project), text.empty() ? read_text((kRuns / project).string()) : text);
  write_text(dir.file("vel_run.vls"), settings + read_text((kRuns / "vel_run.vls").string()));
  write_text(dir.file("ssdefs.txt"), ssdefs);
  return run_velsumstat(dir.path(), {project, "out.txt", "0", "1"});
}

// h3 misses site 1 in a quarter of the copies, above the 5 % allowed: the
// merge compares sites 2 to 4, where h1 = h4 (AAA) and h2 = h3 (AAT). The
// sample rests on those 3 sites, not on the 4 that its merged sequences
// (AAAA and AAAT, 2 copies each) would show: K 2, H 4/3 (1 - 1/2) = 2/3,
// S 1, pi = 2 x 2 x 1 / 6 = 2/3, nucleotide diversity (2/3) / 3 = 0.222222
// with variance 5 (2/9) / (3 x 3 x 3) + 2 x 23 (2/9)^2 / (9 x 12), s.d.
// 0.249370.
TEST(DroppedSitesRun, MergedHaplotypesRestOnTheSitesOfTheirMerge) {
  TempDir dir;
  const Outcome o = run_in(dir, "merged_missing.vlp", "", "POP_LEVEL\nALL_K\nALL_H\nALL_S\nALL_PI\n",
                           "InferHaplotypeDefinitionFromDistanceMatrix=1\n");
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(read_text(dir.file("out.txt")), "K_1\tH_1\tS_1\tPi_1\t\n2\t0.666667\t1\t0.666667\t\n");
  const std::string doc = read_text(dir.file("merged_missing.res/merged_missing.xml"));
  for (const char* part : {"No. of usable loci       : 3 loci with less than  5.00 % missing data\n",
                           "Number of observed nucleotide sites          : 4\n"
                           "Number of usable nucleotide sites            : 3\n",
                           "Nucleotide diversity (average over loci)     :     0.222222 +/-     0.249370\n",
                           "  No. of usable loci           3       3.000       0.000\n"})
    EXPECT_TRUE(has(doc, part)) << part;
}

}  // namespace
