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
// K: 3, 2, 3 haplotypes of the 6 the project defines.
// H: 4/3 (1 - 6/16) = 5/6, 4/3 (1 - 8/16) = 2/3, 5/6.
// S: 2, 1, 2 (mean 5/3), and 3 sites vary over the project.
// Tajima's D with pi 1, 2/3 and 7/6 (Tajima 1989): -0.709896, 1.63299, 0.59158.
// Fu's Fs with theta(pi) = pi and k 3, 2, 3: ln(7/17), ln(278/162), -0.657886.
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
            // mean 0.504892, s.d. 1.17385
            "-0.709896\t1.63299\t0.59158\t0.504892\t1.17385\t"
            // mean -0.335055, s.d. 0.766473
            "-0.887303\t0.540025\t-0.657886\t-0.335055\t0.766473\t\n");

  // The RFLP sections of the result document.
  const std::string doc = read_text(dir.file("rflp.res/rflp.xml"));
  EXPECT_NE(doc.find("\nNo. haplotypes           : 3"), std::string::npos);
  EXPECT_NE(doc.find("\nAverage gene diversity over loci              : "), std::string::npos);
  EXPECT_NE(doc.find("No. of segregating sites (S)          :        2\n"), std::string::npos);
}

}  // namespace
