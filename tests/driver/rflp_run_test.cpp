// An RFLP project run from the command line to the summary line, the
// statistics checked against hand computation.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "driver/program_run.h"
#include "support/tempdir.h"

namespace {

namespace fs = std::filesystem;

// Three samples of four gene copies (the project of the summary-table test):
//   A: 0101, 0111 x2, 1111; B: 0111 x2, 0011 x2; C: 0?11 x2, 0101, 1?01,
//   whose second site, missing in 3 of 4 copies, is not usable.
// K: 3, 2, 3 haplotypes; the project uses all 6 it defines.
// H = n/(n-1) (1 - sum p^2): A 4/3 (1 - 6/16) = 5/6, B 4/3 (1 - 8/16) = 2/3,
//   C 4/3 (1 - 6/16) = 5/6.
// S: A sites 1 and 3, B site 2, C sites 1 and 3: 2, 1, 2 (mean 5/3); sites
//   1, 2 and 3 vary somewhere in the project: 3.
// pi (differences over the usable sites, averaged over the 6 pairs):
//   A (1x2x1 + 1x1x2 + 2x1x1) / 6 = 1; B 4 pairs at 1: 2/3;
//   C (0?11 vs 0101 twice at 1, vs 1?01 twice at 2, 0101 vs 1?01 at 1) = 7/6.
// Tajima's D (Tajima 1989), n = 4: a1 = 11/6, a2 = 49/36, b1 = 5/9,
//   b2 = 23/54, c1 = b1 - 1/a1 = 1/99, c2 = b2 - 6/(4 a1) + a2/a1^2,
//   e1 = c1/a1 = 0.00550964, e2 = c2/(a1^2 + a2) = 0.00269005;
//   D = (pi - S/a1) / sqrt(e1 S + e2 S (S - 1)):
//   A (1 - 12/11) / 0.128060 = -0.709896, B (2/3 - 6/11) / 0.0742270 = 1.63299,
//   C (7/6 - 12/11) / 0.128060 = 0.59158; mean 1.514677 / 3 = 0.504892, s.d.
//   sqrt((1.214789^2 + 1.128101^2 + 0.086688^2) / 2) = 1.17385.
// Fu's Fs (Fu 1997) with theta = pi, Fs = ln(S' / (1 - S')), S' = P(K >= k):
//   with the unsigned Stirling numbers 6, 11, 6, 1 of n = 4,
//   P(K = j) = s(4, j) theta^j / (theta (theta+1) (theta+2) (theta+3)):
//   A k 3, theta 1: S' = (6 + 1) / 24, Fs = ln(7/17) = -0.887303;
//   B k 2, theta 2/3: S' = 1 - 6 / ((5/3)(8/3)(11/3)) = 278/440,
//     Fs = ln(278/162) = 0.540025;
//   C k 3, theta 7/6: S' = theta^3 (6 + theta) / (43225/1296) = 14749/43225,
//     Fs = ln(14749/28476) = -0.657886;
//   mean -1.005165 / 3 = -0.335055, s.d.
//   sqrt((0.552248^2 + 0.875080^2 + 0.322831^2) / 2) = 0.766473.
TEST(RflpRun, SummaryLineOfThreeSamples) {
  TempDir dir;
  fs::copy_file(fs::path(VS_TEST_DATA_DIR) / "driver" / "projects" / "rflp_three_samples.vlp",
                dir.path() / "rflp.vlp");
  // Standard and molecular indices, Tajima's D and Fu's Fs, without simulations.
  write_text(dir.file("vel_run.vls"),
             "TaskNumber=16451\nNumSimulFuTest=0\n" +
                 read_text((fs::path(VS_TEST_DATA_DIR) / "driver" / "runs" / "vel_run.vls").string()));
  write_text(dir.file("ssdefs.txt"),
             "POP_LEVEL\nALL_K\nTOT_K\nALL_H\nALL_S\nMEAN_S\nTOT_S\n"
             "ALL_TAJIMAD\nMEAN_TAJIMAD\nSD_TAJIMAD\nALL_FUFS\nMEAN_FUFS\nSD_FUFS\n");
  const Outcome o = run_velsumstat(dir.path(), {"rflp.vlp", "out.txt", "0", "0"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(read_text(dir.file("out.txt")),
            "3\t2\t3\t6\t"
            "0.833333\t0.666667\t0.833333\t"
            "2\t1\t2\t1.66667\t3\t"
            "-0.709896\t1.63299\t0.59158\t0.504892\t1.17385\t"
            "-0.887303\t0.540025\t-0.657886\t-0.335055\t0.766473\t\n");

  // The RFLP sections of the result document.
  const std::string doc = read_text(dir.file("rflp.res/rflp.xml"));
  EXPECT_NE(doc.find("\nNo. haplotypes           : 3"), std::string::npos);
  EXPECT_NE(doc.find("\nAverage gene diversity over loci              : "), std::string::npos);
  EXPECT_NE(doc.find("No. of segregating sites (S)          :        2\n"), std::string::npos);
}

}  // namespace
