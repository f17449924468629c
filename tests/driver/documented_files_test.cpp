// The settings reference names every file that a run writes beside the
// project and in the current folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "driver/program_run.h"
#include "support/tempdir.h"

namespace {

namespace fs = std::filesystem;

const fs::path kDocTree = fs::path(VS_TEST_DATA_DIR) / ".." / "..";

// A run with every batch summary file switched on, the spatial-expansion fit
// and the allele-frequency export: each file it leaves in its folder, the
// inputs and the output file aside, is named in docs/settings.md.
TEST(DocumentedFiles, EveryFileOfTheCurrentFolderIsListed) {
  TempDir dir;
  fs::copy_file(kDocTree / "examples" / "example.vlp", dir.path() / "example.vlp");
  write_text(dir.file("ssdefs.txt"), "POP_LEVEL\nALL_K\n");
  write_text(dir.file("vel_run.vls"),
             "TaskNumber=5\nXMLOutput=0\nTransitionWeight=1\nTranversionWeight=1\nDeletionWeight=1\n"
             "ComputeAllAlleleFreqs=1\nMismatchSpatialExp=1\nMismatchSpatialExpNumParams=3\nNumBootExpDem=2\n");
  write_text(dir.file("glbstreams.txt"),
             "all of them\n_GENE_DIVERSITY_ _NUCLEOTIDE_COMPOSITION_ _MOLECULAR_DIVERSITY_ _MISMATCH_ _THETA_\n"
             "_LINKAGE_DISEQUILIBRIUM_ _HARDY_WEINBERG_ _TAJIMA_ _FU_FS_ _EWENS_WATTERSON_ _CHAKRABORTY_\n"
             "_PAIRWISE_DIST_ _AMOVA_RES_ _ALLELE_FREQS_ _DETECT_SELECTION_\n");
  const std::set<std::string> given = {"example.vlp", "ssdefs.txt", "vel_run.vls", "glbstreams.txt", "out.txt"};
  const Outcome o = run_velsumstat(dir.path(), {"example.vlp", "out.txt", "0", "1"});
  ASSERT_EQ(o.status, 0) << o.err;

  const std::string docs = read_text((kDocTree / "docs" / "settings.md").string());
  ASSERT_FALSE(docs.empty());
  std::set<std::string> written;
  for (const std::string& name : entries(dir.path())) {
    if (given.count(name) || fs::is_directory(dir.path() / name)) continue;
    written.insert(name);
    EXPECT_NE(docs.find("`" + name + "`"), std::string::npos) << name << " is written but not listed";
  }
  // The run did write what the test is about.
  for (const char* name : {"glob_res.xl", "AllAlleleFreqs.txt", "FSTdist.sum", "VCompdist.sum", "NM_value.sum",
                           "l_d_proIBD.sum", "randseed.txt"})
    EXPECT_EQ(written.count(name), 1u) << name;
}

}  // namespace
