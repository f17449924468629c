// Allele-frequency export: the sample names, the table of each locus and
// the long table of all loci, their folders and append modes.
#include "driver/allfreq_export.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "config/settings.h"
#include "driver_support.h"
#include "pass_alleles.h"

namespace {

TEST(AlleleFrequencyLayouts, LocusTableAndLongTable) {
  std::ostringstream names, locus, all;
  write_pop_names(names, {"North", "South"});
  EXPECT_EQ(names.str(), "Pop_1\tNorth\nPop_2\tSouth\n");
  write_locus_header(locus, 2);
  write_locus_row(locus, "A", {0.25, 1.0 / 3});
  // A name longer than the column is written whole.
  write_locus_row(locus, "AlleleNameOf15", {1.0, 0.0});
  EXPECT_EQ(locus.str(),
            "      Allele       Pop_1       Pop_2\n"
            "           A     0.25000     0.33333\n"
            "AlleleNameOf15     1.00000     0.00000\n");
  write_all_freqs_row(all, 3, "A", {0.25, 1.0 / 3, 1.0, 0.0});
  EXPECT_EQ(all.str(), "Locus_3\tA\t0.25\t0.33333\t1\t0\t\n");
}

// The project file lies in the current folder; the result folder is proj.res/.
class AlleleFrequencyExport : public InTempDir {
protected:
  void SetUp() override {
    InTempDir::SetUp();
    std::filesystem::create_directories(here("proj.res"));
    options.result_file_name = my_string(std::string_view(here("proj.res/proj.xml")));
    options.project_dir = "";
    options.append_results = 0;
    pass.attach(options);
    pass.add_sample("North", 4.0);
    pass.add_sample("South", 3.0);
    pass.add_locus({{"B", {0.75, 2.0 / 3}}, {"A", {0.25, 1.0 / 3}}});
    pass.add_locus({});
  }
  void run() { compute_and_output_allele_freqs_per_pop(pass.samples, options); }
  std::string result(const std::string& name) const { return read_text(here("proj.res/" + name)); }

  settings options;
  vs_test::PassAlleles pass;
};

const std::string kHeader = "      Allele       Pop_1       Pop_2\n";
const std::string kLocus1 = kHeader +
                            "           A     0.25000     0.33333\n"
                            "           B     0.75000     0.66667\n";
const std::string kAll = "Locus_1\tA\t0.25\t0.33333\t\nLocus_1\tB\t0.75\t0.66667\t\n";

TEST_F(AlleleFrequencyExport, FilesOfAPass) {
  run();
  EXPECT_EQ(result("PopNames.txt"), "Pop_1\tNorth\nPop_2\tSouth\n");
  // Alleles sorted by name; the locus without alleles has its header only.
  EXPECT_EQ(result("AllFreqLocus_1.txt"), kLocus1);
  EXPECT_EQ(result("AllFreqLocus_2.txt"), kHeader);
  // A project without a folder: the long table goes to the current folder.
  EXPECT_EQ(read_text(here("AllAlleleFreqs.txt")), kAll);
  EXPECT_EQ(pass.pooled_names(0), (std::vector<std::string>{"A", "B"}));
}

TEST_F(AlleleFrequencyExport, AppendModeAndProjectFolder) {
  options.project_dir = my_string(std::string_view(here("data/")));
  std::filesystem::create_directories(here("data"));
  options.append_results = 1;
  run();
  run();
  EXPECT_EQ(result("PopNames.txt"), "Pop_1\tNorth\nPop_2\tSouth\n");
  EXPECT_EQ(result("AllFreqLocus_1.txt"), kLocus1 + kLocus1);
  EXPECT_EQ(read_text(here("data/AllAlleleFreqs.txt")), kAll + kAll);
  EXPECT_FALSE(std::filesystem::exists(here("AllAlleleFreqs.txt")));

  options.append_results = 0;
  run();
  EXPECT_EQ(result("AllFreqLocus_1.txt"), kLocus1);
  EXPECT_EQ(read_text(here("data/AllAlleleFreqs.txt")), kAll);
}

TEST_F(AlleleFrequencyExport, AlleleUnknownToTheProjectHasZeroFrequencies) {
  PopGenetics::globalAllelicDB.locus_at(1)->append_allele("Z", 1.0, 1);
  run();
  EXPECT_EQ(result("AllFreqLocus_2.txt"), kHeader + "           Z     0.00000     0.00000\n");
  EXPECT_EQ(read_text(here("AllAlleleFreqs.txt")), kAll + "Locus_2\tZ\t0\t0\t\n");
}

}  // namespace
