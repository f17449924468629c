// The [[Samples]] section: samples of the data type's class in section
// order, their names and sizes, EXTERN blocks, the count against NbSamples,
// and the writer.
#include "population/samples.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "config/settings.h"
#include "input/hapldb.h"
#include "input/proj_prep.h"
#include "population/pop_support.h"
#include "population/popdna.h"
#include "population/popmic.h"
#include "population/popsta.h"
#include "support/log_fixture.h"

namespace {

using vs_test::DataKind;

// Runs the [[Samples]] reader on short section texts and checks what it leaves behind: the
// samples, the line counter, the keyword flags, the line it stopped on and the log. A test passes
// its text to read(), which resets the flags and the counter, calls NewReadSamples and returns its
// 1 or 0. The tests then look at the fixture's members. Data type and locus separator are static
// members of ProfileSettings, shared by the whole program, so a test that reads declares a
// DataKind first. The last tests turn to the writers and to the building of file names.
class SamplesSection : public vs_test::LogFixture {
protected:
  void SetUp() override {
    LogFixture::SetUp();
    // The profile holds a pointer, so settings a test changes later, such as cleaned_copies, reach
    // the reader without being passed again.
    profile_.runSettings = &options_;
    options_.project_dir = my_string((dir_.string() + "/").c_str());
  }

  // Reads `section` (the lines after the [[Samples]] header).
  int read(const std::string& section, int nbSamples, int genotypic = 0) {
    // The count the section is held against. A test may give a wrong one on purpose, for example 3
    // for a text with two samples.
    profile_.NbSamples = nbSamples;
    profile_.GenotypicData = genotypic;
    // Several tests read more than once, and a flag left over from the first text would hide a
    // keyword missing from the second.
    nameSeen_ = sizeSeen_ = dataSeen_ = false;
    auto in = stream_of(section);
    lineNo_ = 20;
    // The samples are not cleared here. The reader has to replace those of an earlier read, as
    // ClassOfEveryDataType shows: samples_[0] has a new class after its second read.
    return samples_.NewReadSamples(in, profile_, list_, lineNo_, line_, nameSeen_, sizeSeen_, dataSeen_);
  }
  std::string name(int i) const { return samples_[i]->name.str(); }

  // Declared before profile_, which points to it, and so destroyed after it.
  settings options_;
  ProfileSettings profile_;
  Samples samples_;
  Haplo_DB list_;
  int lineNo_ = 0;
  my_string line_;
  bool nameSeen_ = false, sizeSeen_ = false, dataSeen_ = false;
};

// Ten lines, five for each sample. The second name keyword is in lower case, so finding sample "b"
// also shows that the case of this keyword does not matter.
const char* const kTwoSamples =
    "SampleName=\"a\"\nSampleSize=3\nSampleData={\nh1 3 ACGT\n}\n"
    "samplename=\"b\"\nSampleSize=2\nSampleData={\nh2 2 ACGA\n}\n";

TEST_F(SamplesSection, SamplesOfTheDataTypeInSectionOrder) {
  DataKind kind(DNA, ' ');
  ASSERT_EQ(read(kTwoSamples, 2), 1);
  ASSERT_EQ(samples_.count(), 2);
  EXPECT_NE(dynamic_cast<PopulDNA*>(samples_[0]), nullptr);
  EXPECT_EQ(name(0), "a");
  EXPECT_EQ(name(1), "b");
  // Indices count from 0 in section order.
  EXPECT_EQ(samples_[1]->sampleIndex, 1);
  EXPECT_DOUBLE_EQ(samples_[1]->sampleSize, 2.0);
  EXPECT_TRUE(nameSeen_ && sizeSeen_ && dataSeen_);
  // 20 at the start plus the ten lines of the text.
  EXPECT_EQ(lineNo_, 30);
  // The text ended without another section header, so no line is left for the caller to go on
  // with.
  EXPECT_TRUE(line_.is_null());
  // DNA sequences carry no locus separator once read.
  EXPECT_EQ(ProfileSettings::LocusSeparator, '\0');
  // Two samples announced and two found: the count warning has to stay out of the log.
  EXPECT_FALSE(log_has("samples are actually listed"));
}

// Samples that each fit but together pass what the pooled analyses of the
// structure count: the project is refused, with the total.
TEST_F(SamplesSection, GeneCopiesOfAllSamplesBeyondWhatTheAnalysesCount) {
  DataKind kind(DNA, ' ');
  // Each size is below 2147483647, the largest 32-bit signed integer, but 1500000000 + 1500000000
  // = 3000000000 is above it. The total therefore needs a wider type to be reported correctly.
  EXPECT_EQ(read("SampleName=\"a\"\nSampleSize=1500000000\nSampleData={\nh1 1500000000 ACGT\n}\n"
                 "SampleName=\"b\"\nSampleSize=1500000000\nSampleData={\nh2 1500000000 ACGA\n}\n",
                 2),
            0);
  EXPECT_TRUE(logged("Samples::NewRead() (Sum. Freq.=3000000000)", 144));
  EXPECT_TRUE(log_has("The samples of the project: 3000000000 gene copies"));
}

TEST_F(SamplesSection, ClassOfEveryDataType) {
  DataKind kind(MICROSAT, ' ');
  ASSERT_EQ(read("SampleName=\"m\"\nSampleSize=1\nSampleData={\nm1 1 102 98\n}\n", 1), 1);
  EXPECT_NE(dynamic_cast<PopulMicrosat*>(samples_[0]), nullptr);
  // Changes the static data type directly between two reads, so the class must be chosen anew at
  // each read and not kept from the first.
  ProfileSettings::DataType = FREQUENCY;
  ASSERT_EQ(read("SampleName=\"f\"\nSampleSize=1\nSampleData={\nf1 1\n}\n", 1), 1);
  EXPECT_NE(dynamic_cast<PopulStandard*>(samples_[0]), nullptr);
  // Unlike DNA, frequency data leave the separator as it was.
  EXPECT_EQ(ProfileSettings::LocusSeparator, ' ');
}

TEST_F(SamplesSection, CountDifferentFromNbSamplesIsAdjustedAtTheEnd) {
  DataKind kind(DNA, '\0');
  // A wrong count is a warning and not a failure: the read still returns 1.
  ASSERT_EQ(read(kTwoSamples, 3), 1);
  EXPECT_TRUE(logged("Samples::NewRead()", 95));
  EXPECT_TRUE(log_has("Warning: 2 samples are actually listed in project file, while \n3 are defined in the "
                      "[[Profile]] section. Adjusting no. of samples...\n"));
  // The corrected count is found in the profile held by the samples, which later code consults.
  EXPECT_EQ(samples_.profile.NbSamples, 2);
}

TEST_F(SamplesSection, CountDifferentFromNbSamplesIsAdjustedAtTheNextSection) {
  // Code that loops to NbSamples must not reach samples that were never read.
  DataKind kind(DNA, ' ');
  ASSERT_EQ(read(std::string(kTwoSamples) + "[[Structure]]\nNbGroups=1\n", 3), 1);
  // The header that ended the section stays in line_, so the caller can tell which section comes
  // next.
  EXPECT_EQ(line_, "[[Structure]]");
  EXPECT_TRUE(logged("Samples::NewRead()", 95));
  EXPECT_EQ(samples_.profile.NbSamples, 2);
  EXPECT_EQ(ProfileSettings::LocusSeparator, '\0');
}

TEST_F(SamplesSection, SectionEndsAtMantelWithTheCountRight) {
  DataKind kind(STANDARD, ' ');
  ASSERT_EQ(read("SampleName=\"s\"\nSampleData={\nx 1 A\n}\n[[Mantel]]\nMatrixSize=1\n", 1), 1);
  EXPECT_EQ(line_, "[[Mantel]]");
  // Four lines of the sample and the header itself: 20 + 5 = 25. The MatrixSize line has not been
  // read.
  EXPECT_EQ(lineNo_, 25);
  EXPECT_FALSE(sizeSeen_);
  EXPECT_EQ(ProfileSettings::LocusSeparator, ' ');
}

TEST_F(SamplesSection, DuplicateNamesAreRenamed) {
  DataKind kind(STANDARD, ' ');
  const std::string block = "SampleData={\nx 1 A\n}\n";
  // The second "pop" becomes "pop0". The third becomes "pop0" as well, which is taken by then, and
  // so "pop01".
  ASSERT_EQ(read("SampleName=\"pop\"\n" + block + "SampleName=\"pop\"\n" + block + "SampleName=\"pop\"\n" + block, 3),
            1);
  EXPECT_EQ(name(1), "pop0");
  EXPECT_EQ(name(2), "pop01");
  const std::string log = log_text();
  const std::string warning = "from function \"Samples::NewRead()\" : " + E.message_text(65).str();
  int renamings = 0;
  // Starting one character past the last hit keeps the same entry from being counted twice.
  for (std::size_t at = log.find(warning); at != std::string::npos; at = log.find(warning, at + 1)) ++renamings;
  // One renaming for the second sample and two for the third, each with its own warning.
  EXPECT_EQ(renamings, 3);
}

TEST_F(SamplesSection, SampleSizeCarriesOverToTheNextSample) {
  DataKind kind(STANDARD, ' ');
  ASSERT_EQ(read("SampleName=\"a\"\nSampleData={\nx 1 A\n}\nSampleName=\"b\"\nSampleSize=4\nSampleData={\nx 4 A\n}\n"
                 "SampleName=\"c\"\nSampleData={\nx 4 A\n}\n",
                 3),
            1);
  // No size has been given before the first sample's data, so 0 is compared with the one copy
  // found. The difference is logged and the read goes on.
  EXPECT_TRUE(logged("Population::New_read_gametic_data() (SampleSize=0; Sum. Freq.=1)", 141));
  EXPECT_FALSE(logged("Population::New_read_gametic_data() (SampleSize=4; Sum. Freq.=4)", 141));
  EXPECT_EQ(samples_.count(), 3);
}

TEST_F(SamplesSection, DataWithoutANameFailTheProject) {
  DataKind kind(STANDARD, ' ');
  EXPECT_EQ(read("SampleSize=1\nSampleData={\nx 1 A\n}\n", 1), 0);
  EXPECT_TRUE(logged("Samples::NewRead()", 207));
  EXPECT_TRUE(log_has("Warning: Keyword \"SampleName\" not found while data is defined for population #1"));
  // A name serves one data block: the second block has none of its own, and the error names
  // population #2.
  EXPECT_EQ(read("SampleName=\"a\"\nSampleData={\nx 1 A\n}\nSampleData={\nx 1 A\n}\n", 2), 0);
  EXPECT_TRUE(log_has("data is defined for population #2"));
}

TEST_F(SamplesSection, UnreadableNameOrSizeRejectsTheProject) {
  // Reading on would run the project on part of its data.
  DataKind kind(STANDARD, ' ');
  // Two data blocks follow the bad value, so a reader that merely skipped it would still find data
  // to run on.
  const std::string rest = "SampleData={\nx 1 A\n}\nSampleName=\"b\"\nSampleData={\nx 1 A\n}\n";
  EXPECT_EQ(read("SampleName=a\n" + rest, 2), 0);
  EXPECT_TRUE(logged("Samples::NewRead()", 62));
  EXPECT_EQ(read("SampleName=\"a\"\nSampleSize=many\n" + rest, 2), 0);
  EXPECT_TRUE(logged("Samples::NewRead()", 66));
  EXPECT_EQ(read("SampleName=\"a\"\nSampleSize=-4\n" + rest, 2), 0);
  // A well-formed number can still be refused for its size, as the negative one above is for its
  // sign.
  EXPECT_EQ(read("SampleName=\"a\"\nSampleSize=1e12\n" + rest, 2), 0);
}

TEST_F(SamplesSection, LowerCaseExternIsAnInlineBlock) {
  DataKind kind(STANDARD, ' ');
  // The test writes no x.txt, so the one haplotype found can come just from the line before the
  // closing brace.
  ASSERT_EQ(read("SampleName=\"a\"\nSampleData=extern \"x.txt\"\nx 2 A\n}\n", 1), 1);
  EXPECT_EQ(samples_[0]->haplotypes.count(), 1);
}

TEST_F(SamplesSection, ExternBlocks) {
  DataKind kind(STANDARD, ' ');
  // Double space, tab, carriage returns and an empty line: the reader has to take all of them
  // without counting an extra haplotype.
  write_file("data/a.txt", "x  2\tA\r\n\r\ny 1 B\r\n");
  ASSERT_EQ(read("SampleName=\"a\"\nSampleSize=3\nSampleData=EXTERN \"data/a.txt\"\n"
                 "SampleName=\"b\"\nSampleSize=2\nSampleData=EXTERN \"missing.txt\"\n",
                 2),
            1);
  EXPECT_TRUE(logged("Samples::NewRead()", 191));
  EXPECT_EQ(samples_[0]->haplotypes.count(), 2);
  // The tab before the allele is stored as a single space.
  EXPECT_EQ(list_.find_id("x")->content, " A");
  EXPECT_EQ(lineNo_, 26);  // the lines of an EXTERN file are not the project's
  // A file that cannot be opened gives an empty sample.
  EXPECT_TRUE(log_has("missing.txt\" listed on line 26 cannot be open. Check that it exists...\n"));
  EXPECT_EQ(samples_[1]->haplotypes.count(), 0);
  EXPECT_TRUE(logged("Population::New_read_gametic_data() (SampleSize=2; Sum. Freq.=0)", 141));
}

TEST_F(SamplesSection, ExternBlockFromTheCleanedCopy) {
  DataKind kind(STANDARD, ';');
  write_file("p.vlp", "[Profile]\nLocusSeparator=';'\n[Data]\n[[Samples]]\nSampleName=\"a\"\n"
                      "SampleData=EXTERN \"g.txt\"\n");
  write_file("g.txt", "x 1 A;B\n");
  cleaner copies;
  // Makes the copies while g.txt still holds A;B. The content expected below, " A B", shows the
  // separator replaced by a space.
  ASSERT_EQ(copies.execute(';', (dir_ / "p.vlp").string().c_str()), 1);
  options_.cleaned_copies = &copies;
  write_file("g.txt", "x 1 C;D\n");  // the copy was made before
  // The copies are separated by spaces, so the reader must split on a space and no longer on ';'.
  ProfileSettings::LocusSeparator = ' ';
  ASSERT_EQ(read("SampleName=\"a\"\nSampleData=EXTERN \"g.txt\"\n", 1), 1);
  // C and D here would mean that the file itself had been read instead of its copy.
  EXPECT_EQ(list_.find_id("x")->content, " A B");
  copies.rm_clean_files();
}

TEST_F(SamplesSection, FailedBlockFailsTheSection) {
  DataKind kind(DNA, '\0');
  EXPECT_EQ(read("SampleName=\"a\"\nSampleData={\nh1 2 AC*T\n}\n", 1), 0);
  EXPECT_TRUE(logged("Samples::NewRead()", 63));
  // The sample whose block failed is not kept, although its name had been read.
  EXPECT_EQ(samples_.count(), 0);
}

TEST_F(SamplesSection, WritersOfTheSection) {
  DataKind kind(STANDARD, ' ');
  ASSERT_EQ(read("SampleName=\"a\"\nSampleSize=3\nSampleData={\nx 2 A\ny 1 B\n}\n", 1), 1);
  std::ostringstream block;
  Print(*samples_[0], &block);
  // Haplotypes are written by name and count, without their alleles.
  EXPECT_EQ(block.str(),
            "\t\tSampleName=\"a\"\n\t\tSampleSize=3\n\t\tSampleData={\n"
            "               x         2\n               y         1\n\t\t}\n");
  std::ostringstream names;
  PrintName(*samples_[0], &names);
  EXPECT_EQ(names.str(), "a");
  std::ostringstream section;
  section << samples_;
  // Searching backwards from position 0 can match just at the start, which makes this a test of
  // how the text begins.
  EXPECT_EQ(section.str().rfind("\n\t[[Samples]]\n\n\t\tSampleName=\"a\"\n", 0), 0u);
  EXPECT_EQ(section.str().substr(section.str().size() - 2), "\n\n");
}

TEST_F(SamplesSection, GenotypesAreWrittenAsRecordsAndHalved) {
  DataKind kind(STANDARD, ' ');
  // The last argument makes the data genotypic, so record i takes two lines, "A B" and "A A".
  ASSERT_EQ(read("SampleName=\"g\"\nSampleSize=2\nSampleData={\ni 2 A B\nA A\n}\n", 1, 1), 1);
  std::ostringstream block;
  Print(*samples_[0], &block);
  EXPECT_NE(block.str().find("\t\tSampleSize=2\n"), std::string::npos);
  // The record's count is written with three decimals, and equals the 2 that was read.
  EXPECT_NE(block.str().find("              i        2.000"), std::string::npos);
}

TEST_F(SamplesSection, NamesOfExternalFilesOfTheOlderForm) {
  options_.result_dir = "/res/";
  my_string out;
  // Nothing is read in this test, so the profile inside samples_ has to be given its settings
  // directly.
  samples_.profile.runSettings = &options_;
  samples_.build_ext_name(out, "pop.txt");
  EXPECT_EQ(out, "/res/pop.txt");
  // A name that holds a backslash is taken as a path already, and no directory is put before it.
  samples_.build_ext_name(out, "sub\\pop.txt");
  EXPECT_EQ(out, "sub\\pop.txt");
  // Without settings the name comes back unchanged and the error goes to the log.
  samples_.profile.runSettings = nullptr;
  samples_.build_ext_name(out, "pop.txt");
  EXPECT_EQ(out, "pop.txt");
  EXPECT_TRUE(log_has("Pointer to project dir is not initialized. ERROR"));
}

}  // namespace
