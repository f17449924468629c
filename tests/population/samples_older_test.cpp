// The [[Samples]] subsection in the older token form: samples, their
// keywords, inline and EXTERN blocks of haplotypes and genotypes, and the
// listing of the sample names.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "config/settings.h"
#include "input/hapldb.h"
#include "population/pop_support.h"
#include "population/popdna.h"
#include "population/popmic.h"
#include "population/samples.h"
#include "support/log_fixture.h"

namespace {

using vs_test::DataKind;

// Each test passes the text of a subsection to read(), which hands it to Samples::Read() and keeps
// the line where the stream stopped. The samples land in samples_, the haplotype definitions in
// list_ and the messages in the log, and the tests compare all three with the text. Data type and
// separator come from a DataKind that each test declares before it reads. list_ outlives a single
// read(), so a later subsection can name haplotypes defined by an earlier one.
class OlderSamples : public vs_test::LogFixture {
protected:
  void SetUp() override {
    LogFixture::SetUp();
    options_.result_dir = my_string((dir_.string() + "/").c_str());
    // The profile keeps a pointer to options_, not a copy. options_ is declared before profile_,
    // so it is destroyed after it.
    profile_.runSettings = &options_;
  }

  // Sets all three profile fields on each call, so a second read() in the same test falls back to
  // haplotypic data and absolute frequencies unless told otherwise. The result is that of
  // Samples::Read(): the tests expect 1 for success and 0 for a refused subsection.
  int read(const std::string& section, int nbSamples, int genotypic = 0, int relative = 0) {
    profile_.NbSamples = nbSamples;
    profile_.GenotypicData = genotypic;
    profile_.Frequency = relative;
    auto in = stream_of(section);
    const int ok = samples_.Read(in, profile_, list_);
    // std::getline leaves the string untouched when the stream is already at its end, so without
    // this the line from an earlier read() would survive.
    rest_.clear();
    in >> std::ws;
    std::getline(in, rest_);
    return ok;
  }
  // Whether the message was logged after the log held `from` characters.
  bool logged_after(std::size_t from, const std::string& where, int msgNo) const {
    // Rebuilds the log entry character by character: function name in quotes, then the message
    // text. The closing newline keeps a longer message that merely starts the same way from
    // matching.
    const std::string entry = "from function \"" + where + "\" : " + E.message_text(msgNo).str() + "\n";
    return log_text().find(entry, from) != std::string::npos;
  }
  const PHaploDef& entry(int s, int i) const { return *samples_[s]->haplotypes[i]; }

  settings options_;
  ProfileSettings profile_;
  Samples samples_;
  Haplo_DB list_;
  std::string rest_;  // the line where the reader left the stream
};

// Three samples are in the text and two are announced. The data may start on the line of the
// opening brace, and a # comment may follow a sequence.
TEST_F(OlderSamples, ReadsTheAnnouncedNumberOfSamples) {
  DataKind kind(DNA, '\0');
  ASSERT_EQ(read("SampleName=\"north\" SampleSize=5\n  SampleData={\n    h1 3 ACGTA # three\n    h2 2 ACGTT\n  }\n"
                 "SampleName=\"south\" SampleData={ h2 1\n h3 3 ACGCA\n}\n"
                 "SampleName=\"east\" SampleData={ h1 1\n}\n",
                 2),
            1);
  ASSERT_EQ(samples_.count(), 2);
  EXPECT_NE(dynamic_cast<PopulDNA*>(samples_[0]), nullptr);
  EXPECT_EQ(samples_[0]->name, "north");
  EXPECT_EQ(samples_[1]->sampleIndex, 1);
  EXPECT_DOUBLE_EQ(samples_[0]->sampleSize, 5.0);
  // h2 has no sequence in the second sample. Its entry must point to the definition that the first
  // sample put in the list.
  EXPECT_EQ(entry(1, 0).def, list_.find_id("h2"));
  EXPECT_EQ(entry(1, 1).count, 3);
  // 2 copies in north and 1 in south make 3. h1, h2 and h3 give the three definitions.
  EXPECT_EQ(list_.find_id("h2")->totalCount, 3);
  EXPECT_EQ(list_.count(), 3);
  // The third sample is left unread.
  EXPECT_EQ(rest_, "SampleName=\"east\" SampleData={ h1 1");
}

TEST_F(OlderSamples, SizeAndLocation) {
  DataKind kind(STANDARD, ' ');
  // A negative size is reported but does not stop the reading, whereas the unreadable size in
  // RejectedSubsections does. The location may have spaces around the equals sign, and a comment
  // may follow it.
  ASSERT_EQ(read("SampleName=\"a\" SampleSize=-5 SampleLocation = (12.5, 47.25)\nSampleData={\nx 2 A\n}\n"
                 "SampleName=\"b\" SampleLocation=(1.5, 2) # place\nSampleSize=2 SampleData={\nx 2\n}\n",
                 2),
            1);
  EXPECT_TRUE(logged("Samples::Read()", 66));
  EXPECT_DOUBLE_EQ(samples_[0]->coordX, 12.5);
  EXPECT_DOUBLE_EQ(samples_[0]->coordY, 47.25);
  EXPECT_DOUBLE_EQ(samples_[1]->coordX, 1.5);
  EXPECT_DOUBLE_EQ(samples_[1]->coordY, 2.0);
  // The negative size was ignored: the size is the sum read, with the warning.
  EXPECT_TRUE(logged("Population::read_gametic_data() (SampleSize=0; Sum. Freq.=2)", 141));
  // The second sample announces 2 and its single line sums to 2, so no warning is due.
  EXPECT_FALSE(logged("Population::read_gametic_data() (SampleSize=2; Sum. Freq.=2)", 141));
}

TEST_F(OlderSamples, ProfileKeywordsHoldForTheSamplesAfter) {
  DataKind kind(MICROSAT, ' ');
  // MissingData stands after the name of the first sample. That sample still keeps '?', and the
  // new character shows from the second one on.
  ASSERT_EQ(read("SampleName=\"a\" MissingData='-' SampleData={\nm1 1 102 98\n}\n"
                 "SampleName=\"b\" SampleData={\nm1 1\n}\n",
                 2),
            1);
  EXPECT_EQ(samples_[0]->profile.MissingData, '?');
  EXPECT_EQ(samples_[1]->profile.MissingData, '-');
  EXPECT_NE(dynamic_cast<PopulMicrosat*>(samples_[1]), nullptr);
  // Each allele is stored with the separator in front of it, so the content begins with a space.
  EXPECT_EQ(list_[0]->content, " 102 98");
}

TEST_F(OlderSamples, RepeatedNamesAreRenamed) {
  DataKind kind(FREQUENCY, '\0');
  ASSERT_EQ(read("SampleName=p SampleData={f1 2\n}\nSampleName=p SampleData={f1 1\n}\n", 2), 1);
  // The second p gets a digit appended and a message is logged, yet the read succeeds.
  EXPECT_EQ(samples_[1]->name, "p0");
  EXPECT_TRUE(logged("Samples::Read()", 65));
  // With frequency data an id needs no content: the definition exists and its content stays null.
  EXPECT_TRUE(list_[0]->content.is_null());
}

TEST_F(OlderSamples, FrequenciesAsTheCurrentReaderTakesThem) {
  DataKind kind(DNA, '\0');
  // A leading decimal point belongs to the number: .5 of 4 copies is 2.
  ASSERT_EQ(read("SampleName=\"a\" SampleSize=4 SampleData={\nh1 .5 ACGT\nh2 0.5 ACGA\n}\n", 1, 0, 1), 1);
  // Both lines work out at 0.5 * 4 = 2 copies, which together give back the announced size of 4.
  EXPECT_EQ(entry(0, 0).count, 2);
  EXPECT_DOUBLE_EQ(samples_[0]->sampleSize, 4.0);
  // A haplotype of frequency 0 is defined and makes no entry.
  ASSERT_EQ(read("SampleName=\"b\" SampleData={\nh5 0 ACGG\nh1 1\n}\n", 1), 1);
  // h1 is listed here without a sequence and is found because list_ still holds it from the first
  // read(). h5 adds a definition but no entry, which leaves one entry.
  EXPECT_EQ(samples_[0]->haplotypes.count(), 1);
  EXPECT_EQ(list_.find_id("h5")->content, "ACGG");
}

TEST_F(OlderSamples, ExternalBlocks) {
  DataKind kind(MICROSAT, ' ');
  // A data file has no braces, may open with a comment and may lack a final newline. Its two lines
  // sum to 2 + 1 = 3 copies.
  write_file("north.txt", "# alleles\nm1 2 102 98\nm2 1 104 98");
  write_file("geno.txt", "i1 1 102 98\n     104 98\n");
  // The keyword is accepted in either case, and the file name with or without quotes. Both samples
  // use the same file, so its definitions are met twice with equal content.
  ASSERT_EQ(read("SampleName=\"n\" SampleData=EXTERN \"north.txt\" # in the result folder\n"
                 "SampleName=\"s\" SampleData=extern north.txt\n",
                 2),
            1);
  EXPECT_TRUE(logged("Samples::Read()", 191));
  EXPECT_EQ(samples_[0]->haplotypes.count(), 2);
  EXPECT_DOUBLE_EQ(samples_[1]->sampleSize, 3.0);

  ASSERT_EQ(read("SampleName=\"g\" SampleData=EXTERN \"geno.txt\"\n", 1, 1), 1);
  ASSERT_EQ(samples_[0]->phenotypes.count(), 1);
  EXPECT_EQ(samples_[0]->phenotypes.items[0]->content[1], " 104 98");
  // One individual of frequency 1 counts as two gene copies.
  EXPECT_DOUBLE_EQ(samples_[0]->sampleSize, 2.0);

  // A file that cannot be found makes the whole read fail, unlike message 191 above, which leaves
  // the result at 1.
  EXPECT_EQ(read("SampleName=\"x\" SampleData=EXTERN \"missing.txt\"\n", 1), 0);
  EXPECT_TRUE(logged("Samples::Read()", 192));
}

TEST_F(OlderSamples, Genotypes) {
  DataKind kind(STANDARD, ';');
  // A genotype takes two lines: id, frequency and first chromosome, then the second chromosome.
  // Here the closing brace may share the line of the last chromosome, while a brace right after a
  // haplotype's frequency is refused below.
  ASSERT_EQ(read("SampleName=\"in\" SampleSize=3 SampleData={\n g1 2 A;B;xx # first\n    A;C;D\n"
                 " g2 1 A;A;D\n    B;C;D }\n",
                 1, 1),
            1);
  const Population& p = *samples_[0];
  ASSERT_EQ(p.phenotypes.count(), 2);
  EXPECT_EQ(p.phenotypes.items[0]->name, "g1");
  EXPECT_DOUBLE_EQ(p.phenotypes.items[0]->count, 2.0);
  EXPECT_EQ(p.phenotypes.items[0]->content[0], ";A;B;xx");
  EXPECT_EQ(p.phenotypes.items[1]->content[1], ";B;C;D");
  // Each record counts as two haplotypes whatever its frequency, so 2 records give 4. The sample
  // size weighs them by frequency: 2 * (2 + 1) = 6.
  EXPECT_EQ(p.numHaplotypes, 4);
  EXPECT_DOUBLE_EQ(p.sampleSize, 6.0);
}

TEST_F(OlderSamples, RejectedSubsections) {
  struct Case {
    const char* name;
    TDataType type;
    int genotypic;
    const char* text;
    const char* where;
    int message;
  };
  // The rows run from the keywords to the haplotype block and then the genotype block. The
  // function text must match the log exactly, including the haplotype id that one of the messages
  // carries.
  const Case cases[] = {
      {"no name first", DNA, 0, "SampleSize=2 SampleData={h1 2 A\n}\n", "Samples::Read()", 61},
      {"unreadable name", DNA, 0, "SampleName= {\n", "Samples::Read()", 62},
      {"unknown keyword", DNA, 0, "SampleName=a Colour=red\n", "Samples::Read()", 67},
      {"no data", DNA, 0, "SampleName=a SampleSize=2\n", "Samples::Read()", 67},
      {"unreadable size", DNA, 0, "SampleName=a SampleSize=x\n", "Samples::Read()", 66},
      {"data neither block nor file", DNA, 0, "SampleName=a SampleData=(h1 1 A)\n", "Samples::Read()", 63},
      {"data file not EXTERN", DNA, 0, "SampleName=a SampleData=FILE \"x\"\n", "Samples::Read()", 63},
      {"negative frequency", DNA, 0, "SampleName=a SampleData={h1 -2 ACGT\n}\n", "Population::read_gametic_data()",
       144},
      {"frequency not on the id's line", DNA, 0, "SampleName=a SampleData={h1\n2 ACGT\n}\n",
       "Population::read_gametic_data()", 144},
      {"brace after the frequency", DNA, 0, "SampleName=a SampleData={h1 2 ACGT\nh1 1 }\n",
       "Population::read_gametic_data()", 100},
      {"block not closed", DNA, 0, "SampleName=a SampleData={h1 2 ACGT\n", "Population::read_gametic_data()", 100},
      {"undefined haplotype", DNA, 0, "SampleName=a SampleData={h1 2\n}\n",
       "Population::read_gametic_data() (Hapl h1)", 145},
      {"repeated content differs", DNA, 0, "SampleName=a SampleData={h1 2 ACGT\nh1 1 ACGA\n}\n",
       "Population::read_gametic_data()", 31},
      {"genotype of frequency 0", STANDARD, 1, "SampleName=a SampleData={g1 0 A\n B\n}\n",
       "Population::read_genotypic_data()", 149},
      {"genotype without chromosome", STANDARD, 1, "SampleName=a SampleData={g1 1 # none\n A\n B\n}\n",
       "Population::read_genotypic_data()", 150},
      {"genotype without second line", STANDARD, 1, "SampleName=a SampleData={g1 1 A\n}\n",
       "Population::read_genotypic_data()", 150},
      {"genotype block not closed", STANDARD, 1, "SampleName=a SampleData={g1 1 A\nB\n",
       "Population::read_genotypic_data()", 64},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DataKind kind(c.type, ' ');
    // Several rows define h1. Left in the list, that definition would let the row with an
    // undefined haplotype succeed.
    list_.reset();
    // Some rows expect the same function and message, such as the two for 67. Searching from this
    // offset stops an earlier row's entry from passing for the current one.
    const std::size_t from = log_text().size();
    EXPECT_EQ(read(c.text, 1, c.genotypic), 0);
    EXPECT_TRUE(logged_after(from, c.where, c.message));
  }
}

TEST_F(OlderSamples, RepeatedDnaContentWithSeparator) {
  DataKind kind(DNA, ' ');
  // The separator is dropped from DNA before it is stored, and the repeated sequence must still
  // count as equal to the stored one. It is then accepted with a message, whereas a differing
  // repeat is refused.
  ASSERT_EQ(read("SampleName=a SampleData={\nh1 2 ACG TAC\nh1 1 ACG TAC\n}\n", 1), 1);
  EXPECT_EQ(list_.find_id("h1")->content, "ACGTAC");
  EXPECT_TRUE(logged("Population::read_gametic_data(),  h1 : ", 146));
  // The two lines for h1 are not merged: each makes its own entry, both for one definition.
  EXPECT_EQ(samples_[0]->haplotypes.count(), 2);
}

// The listing writes into the current folder.
class SampleListing : public OlderSamples {
protected:
  // The base class must run first, because dir_ belongs to it and is needed for the change of
  // folder.
  void SetUp() override {
    OlderSamples::SetUp();
    here_ = std::make_unique<ScopedCurrentDir>(dir_);
  }
  void TearDown() override {
    // Undoes SetUp in reverse order: the scoped folder object goes before the base fixture cleans
    // up.
    here_.reset();
    OlderSamples::TearDown();
  }
  std::unique_ptr<ScopedCurrentDir> here_;
};

TEST_F(SampleListing, NamesLowerCasedWithoutQuotes) {
  profile_.NbSamples = 2;
  // The keyword is recognised in capitals and with spaces around the equals sign, and the size and
  // data between the names are passed over.
  auto in = stream_of("SampleName=\"North Coast\" SampleSize=3\nSampleData={\nh1 3\n}\nSAMPLENAME = South\n");
  EXPECT_TRUE(samples_.explore(in, profile_));
  // The announced number comes first, then one name per line. The unquoted name keeps the space
  // that followed its equals sign.
  EXPECT_EQ(read_text((dir_ / "samples.txt").string()), "2\nnorth coast\n south\n");
}

TEST_F(SampleListing, MissingNamesFail) {
  profile_.NbSamples = 3;
  auto in = stream_of("SampleName=\"a\"\nSampleName=\"b\"\n");
  EXPECT_FALSE(samples_.explore(in, profile_));
  // The file is written even though the call fails, and its first line is the announced 3, not the
  // 2 names found.
  EXPECT_EQ(read_text((dir_ / "samples.txt").string()), "3\na\nb\n");
  EXPECT_TRUE(logged("Samples::explore(): Unable to extract all population names", 207));

  // With none announced an empty stream is a success, and the file is written anew instead of
  // being extended.
  profile_.NbSamples = 0;
  auto none = stream_of("");
  EXPECT_TRUE(samples_.explore(none, profile_));
  EXPECT_EQ(read_text((dir_ / "samples.txt").string()), "0\n");
}

}  // namespace
