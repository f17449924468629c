/*
 * Follows the batch summary files from the flag file to the closed stream. A test writes
 * glbstreams.txt, lets start() read the switches and set up the global streams, and calls
 * write_waiting_batch_lines(), which brings the waiting text into the files. Switches, streams and
 * batch folder are globals shared by the whole process, and by default the files lie in the
 * current directory. The fixture therefore gives each test a folder of its own and closes the
 * streams before it leaves.
 */
#include "config/glbobj.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;

// Opens the expected header block of files such as theta.sum; amovares.sum and
// only_mismatch_sp.txt are expected without it.
const std::string kBanner =
    "\n\n-------------------------------------------------------------------\n"
    "Velmora batch run summary file\n";

// Binary mode keeps line ends as they lie on disk. A file that cannot be opened gives an empty
// string, the same as an empty file.
std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs each test in a private current directory, restored afterwards.
class BatchFiles : public ::testing::Test {
protected:
  void SetUp() override {
    saved_ = fs::current_path();
    // Test name and process id together keep test processes running side by side out of each
    // other's folder.
    dir_ = fs::temp_directory_path() /
           ("vs_batch_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
            "_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    fs::current_path(dir_);
  }
  void TearDown() override {
    // The order matters: streams are closed while their folder still exists, and the old current
    // directory is restored before the folder that was current is deleted.
    close_all_global_streams();
    fs::current_path(saved_);
    fs::remove_all(dir_);
  }

  static void write_flags(const std::string& text, const fs::path& where = "glbstreams.txt") {
    // The temporary stream is destroyed at the end of this statement, so the text is on disk
    // before start() reads it. An earlier flag file is overwritten.
    std::ofstream(where) << text;
  }

  // Summary files present in `folder` (the flag file excepted).
  static std::set<std::string> files_in(const fs::path& folder = ".") {
    // Directory iteration has no fixed order; a set makes the comparison independent of it.
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
      if (e.path().filename() != "glbstreams.txt") names.insert(e.path().filename().string());
    return names;
  }

  static void start(const char* dir = "") {
    // The flags come first because they decide which streams the second call sets up. An empty
    // folder text means the current directory.
    read_global_flags(dir);
    initialize_velmora_global_objects();
  }

  fs::path saved_;
  fs::path dir_;
};

TEST_F(BatchFiles, SwitchesFromTheFlagFile) {
  struct Case {
    const char* flags;
    std::set<std::string> files;
  };
  // The cases fix the reading rules: the title line does not count, case is ignored, a name may
  // stand among other words, and one switch can open several files.
  const Case cases[] = {
      {"_GENE_DIVERSITY_ _TAJIMA_\n", {}},  // the first line is never examined
      {"title\ngen div _gene_diversity_ and _tajima_\n", {"gen_div.sum", "tajima.sum"}},
      {"title\n_MISMATCH_",  // last line without line end
       {"mismatch.sum", "mismatch_sp3.sum", "mismatch_sp4.sum", "only_mismatch_sp.txt"}},
      {"title\n_pairwise_dist_\n",
       {"pairdist.sum", "FSTdist.sum", "VCompdist.sum", "pairdiff.sum", "tau_uneq.sum",
        "coanst_c.sum", "slatkin.sum", "NM_value.sum"}},
      {"title\n_LINKAGE_DISEQUILIBRIUM_\n",
       {"link_dis.sum", "l_d_pro.sum", "l_d_proIBD.sum", "l_d_val.sum"}},
      {"title\n_GENE_DIV\nERSITY_\n", {}},  // a name split over two lines
      {"title\n_theta_\n\n_FU_FS_\n", {"theta.sum", "fu_fs.sum"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    write_flags(c.flags);
    start();
    // Made when a project settles its blocks, its header blocks at least.
    EXPECT_EQ(files_in(), std::set<std::string>{});
    write_waiting_batch_lines();
    EXPECT_EQ(files_in(), c.files);
    EXPECT_EQ(_GENE_DIVERSITY_, c.files.count("gen_div.sum") ? 1 : 0);
    EXPECT_EQ(ofs_tajima != nullptr, c.files.count("tajima.sum") == 1);
    EXPECT_EQ(ofs_mismatch_sp4 != nullptr, _MISMATCH_ == 1);
    // Closing also sets the stream pointers back to null, so the next pass starts from the same
    // state as the first.
    close_all_global_streams();
    EXPECT_EQ(ofs_tajima, nullptr);
    // Files left over from this pass would show up in the next pass's files_in().
    for (const auto& f : c.files) fs::remove(f);
  }
}

TEST_F(BatchFiles, EverySwitchOpensItsFiles) {
  write_flags(
      "flags\n_GENE_DIVERSITY_ _NUCLEOTIDE_COMPOSITION_ _MOLECULAR_DIVERSITY_ _MISMATCH_\n"
      "_THETA_ _LINKAGE_DISEQUILIBRIUM_ _HARDY_WEINBERG_ _TAJIMA_ _FU_FS_\n"
      "_EWENS_WATTERSON_ _CHAKRABORTY_ _PAIRWISE_DIST_ _AMOVA_RES_ _ALLELE_FREQS_ "
      "_DETECT_SELECTION_\n");
  start();
  write_waiting_batch_lines();
  // Of the fifteen switches, mismatch opens 4 files, linkage disequilibrium 4 and pairwise
  // distance 8. The other twelve add one each: 4 + 4 + 8 + 12 = 28.
  EXPECT_EQ(files_in().size(), 28u);
  for (const BatchStream* s : {&ofs_gen_div, &ofs_nuc_comp, &ofs_mol_div, &ofs_HW, &ofs_ewens_watt,
                               &ofs_chakra, &ofs_amova_res, &ofs_selection_res, &ofs_allele_freqs,
                               &ofs_link_dis_pro_inbreeding, &ofs_NM_vals})
    EXPECT_NE(*s, nullptr);
}

TEST_F(BatchFiles, HeaderBlocks) {
  write_flags("flags\n_THETA_ _HARDY_WEINBERG_ _PAIRWISE_DIST_ _AMOVA_RES_ _MISMATCH_ _TAJIMA_\n");
  start();
  // The header blocks wait for the first project that settles.
  write_waiting_batch_lines();
  close_all_global_streams();
  EXPECT_EQ(read_all("theta.sum"), kBanner + "\tfile_name\n");
  EXPECT_EQ(read_all("hw.sum"), kBanner + "Hardy-Weinberg equilibrium indices\tfile_name\tpop_name\n");
  EXPECT_EQ(read_all("VCompdist.sum"), kBanner + "\n");
  EXPECT_EQ(read_all("amovares.sum"), "\nAMOVA computations ...\nfile_name\n");
  EXPECT_EQ(read_all("only_mismatch_sp.txt"), "Mismatch distributions\n");
  // The fit columns in the order the lines hold them: sudden θ0, τ, θ1;
  // spatial θ0, τ, θ (after the expansion), M.
  EXPECT_EQ(read_all("mismatch.sum"),
            kBanner +
                "Mismatch distribution\nfile_name\tpop_name\tDistance\tgamma_a\tmean\tvariance\ttheta0\ttau\t"
                "theta1\tMismatch distribution starting from the zero difference class\n");
  // The spatial files share the columns up to tau, then have theta and M where mismatch.sum has
  // theta1.
  for (const char* spatial : {"mismatch_sp3.sum", "mismatch_sp4.sum"})
    EXPECT_EQ(read_all(spatial),
              kBanner +
                  "Mismatch distribution\nfile_name\tpop_name\tDistance\tgamma_a\tmean\tvariance\ttheta0\ttau\t"
                  "theta\tM\tMismatch distribution starting from the zero difference class\n");
  EXPECT_EQ(read_all("tajima.sum"),
            kBanner +
                "Tajima's D indices:\nfile_name\tpop_name\tnum gene copies\tnum polym sites\ttheta_S\t"
                "theta_pi\tTajima's D\tP-value beta approx.\tP-value simul.\tProb(Simulated D <= 0)\t"
                "Num. simulations\n");
}

// The header block waits with the project's records and reaches the file
// with them, at the end of the project, an unended record too: nothing is
// left for the closing to write.
TEST_F(BatchFiles, HeaderBlockAndRecordsReachTheFileTogether) {
  write_flags("flags\n_GENE_DIVERSITY_\n");
  start();
  const std::string head =
      kBanner +
      "Gene diversity indices:\nfile_name\tpop_name\tnb_gene_copies\tnb_haplotypes\t"
      "[orig_nb_haplotypes]\tnum_loci\t_nb_usable_loci\t_nb_pol_sites\tgene_diversity\n";
  *ofs_gen_div << "p.vlp\tpop 1\n" << std::flush << "p.vlp\tpop 2\n" << "p.vlp";
  // The std::flush between the records must not push anything out: the text is held until
  // write_waiting_batch_lines().
  EXPECT_EQ(read_all("gen_div.sum"), "");
  write_waiting_batch_lines();
  EXPECT_EQ(read_all("gen_div.sum"), head + "p.vlp\tpop 1\np.vlp\tpop 2\np.vlp");
  close_all_global_streams();
  // Reading again after the close shows that no record is written twice.
  EXPECT_EQ(read_all("gen_div.sum"), head + "p.vlp\tpop 1\np.vlp\tpop 2\np.vlp");
}

TEST_F(BatchFiles, SecondRunAppends) {
  write_flags("flags\n_FU_FS_\n");
  start();
  *ofs_fu_fs << "run1.vlp\tpop\n";
  write_waiting_batch_lines();
  close_all_global_streams();
  // The second run gets no record, yet its header block is added below the first run's text, so
  // the file is opened for appending and not emptied.
  start();
  write_waiting_batch_lines();
  close_all_global_streams();
  const std::string head =
      kBanner +
      "file_name\tpop_name\tNo. of Genes copies\tNo. of Haplotypes\tTheta\tFs\t"
      "Prob(sim_Fs <=obs_Fs)\tP( Fs <= 0\tNo. Simulations\n";
  EXPECT_EQ(read_all("fu_fs.sum"), head + "run1.vlp\tpop\n" + head);
}

TEST_F(BatchFiles, OnlyTwoHundredLinesAfterTheTitle) {
  std::string flags = "title\n";
  for (int line = 2; line <= 200; ++line) flags += "nothing\n";
  flags += "_chakraborty_\n";  // line 201: read
  flags += "_tajima_\n";       // line 202: never read
  write_flags(flags);
  start();
  EXPECT_EQ(_CHAKRABORTY_, 1);
  EXPECT_EQ(_TAJIMA_, 0);
  write_waiting_batch_lines();
  EXPECT_EQ(files_in(), std::set<std::string>{"chakra.sum"});
}

TEST_F(BatchFiles, NoFlagFileSwitchesEverythingOff) {
  // The first start switches _TAJIMA_ on, so the second one has to reset it and not merely leave
  // it alone.
  write_flags("title\n_TAJIMA_\n");
  start();
  close_all_global_streams();
  fs::remove("glbstreams.txt");
  // fs::remove returns false for a file that does not exist, so this works whether or not the
  // first start made one.
  fs::remove("tajima.sum");
  start();
  EXPECT_EQ(_TAJIMA_, 0);
  EXPECT_EQ(ofs_tajima, nullptr);
  EXPECT_TRUE(files_in().empty());
}

TEST_F(BatchFiles, BatchFolderHoldsFlagsAndFiles) {
  // A long folder text is no limit.
  fs::path deep = fs::path(std::string(120, 'a')) / std::string(120, 'b') / std::string(120, 'c');
  fs::create_directories(deep);
  write_flags("title\n_ewens_watterson_\n", deep / "glbstreams.txt");
  // Three names of 120 characters and two slashes make 362, and the closing slash 363. Each single
  // name stays below the usual limit of 255 for one path component.
  std::string folder = deep.string() + "/";
  ASSERT_GT(folder.size(), 350u);
  start(folder.c_str());
  EXPECT_EQ(_batch_dir, folder.c_str());
  write_waiting_batch_lines();
  EXPECT_EQ(files_in(deep), std::set<std::string>{"ewens.sum"});
  close_all_global_streams();
  // Closing also forgets the batch folder, so a later start without one is not sent to this
  // folder.
  EXPECT_EQ(_batch_dir, "");
}

TEST_F(BatchFiles, DistanceNamesAndLogStream) {
  write_flags("title\n");
  start();
  EXPECT_EQ(DistanceNames[0], "Pairwise difference");
  EXPECT_EQ(DistanceNames[2], "Kimura 2P");
  EXPECT_EQ(DistanceNames[6], "Tamura and Nei");
  EXPECT_EQ(DistanceNames[7], "No. of different alleles (FST)");
  EXPECT_EQ(DistanceNames[8], "Sum of squared size difference (RST)");
  EXPECT_EQ(DistanceNames[9], "");
  // Compares addresses: _AOS_ has to point to the very stream that E.log owns.
  EXPECT_EQ(_AOS_, E.log.get());
}

}  // namespace
