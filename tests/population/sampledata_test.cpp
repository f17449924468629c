// The data blocks of one sample: haplotype lines and genotype line pairs,
// inline or in an EXTERN file, with every rejection of a line.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "input/hapldb.h"
#include "population/pop_support.h"
#include "population/popbase.h"
#include "support/log_fixture.h"

namespace {

using vs_test::DataKind;

// Feeds small text blocks to the haplotype and genotype readers of a sample and checks what they
// leave behind: entries, definitions, sizes, line count and log messages. Each test first creates
// a DataKind for the data type and locus separator, then calls a read helper, which fills in the
// sample's profile, name and declared size before handing the text over as a stream. The sample,
// the definition list and the line counter outlive a single read, so a test that reads again into
// the same sample first replaces it with a fresh one, while the definitions stay until the list is
// reset.
class SampleData : public vs_test::LogFixture {
protected:
  // Reads `block` as the data of a sample with SampleSize `size`.
  int read_haplotypes(const std::string& block, double size, bool external = false, int relative = 0) {
    sample_.profile.Frequency = relative;
    sample_.name = "pop";
    // This is the declared size on the way in; the reader overwrites it with the sum it has read,
    // so a declared 4 over an empty block ends as 0.
    sample_.sampleSize = size;
    auto in = stream_of(block);
    lineNo_ = external ? 0 : 10;
    return sample_.New_read_gametic_data(in, list_, external, lineNo_, line_);
  }
  int read_genotypes(const std::string& block, double size, bool external = false) {
    // Stays set on the sample, so a later haplotype read needs a fresh one.
    sample_.profile.GenotypicData = 1;
    sample_.name = "pop";
    sample_.sampleSize = size;
    auto in = stream_of(block);
    lineNo_ = external ? 0 : 10;
    return sample_.New_read_genotypic_data(in, external, lineNo_, line_);
  }
  const PHaploDef& entry(int i) const { return *sample_.haplotypes[i]; }

  Population sample_;
  // Entries of the sample point at definitions held here, so one definition can serve several
  // entries.
  Haplo_DB list_;
  int lineNo_ = 0;
  my_string line_;
};

TEST_F(SampleData, HaplotypesMakeEntriesOnSharedDefinitions) {
  DataKind kind(DNA, '\0');
  // The block has four lines up to the brace: h1 comes twice, h2 has leading blanks and a trailing
  // comment, and h9 lies beyond the end. The counts 3 + 2 + 1 match the declared 6.
  ASSERT_EQ(read_haplotypes("h1 3 ACGT\n  h2 2 AC-T # gap\nh1 1\n}\nh9 4 TTTT\n", 6), 1);
  ASSERT_EQ(list_.count(), 2);
  EXPECT_EQ(list_[0]->content, "ACGT");
  EXPECT_EQ(list_[1]->content, "AC-T");
  ASSERT_EQ(sample_.haplotypes.count(), 3);
  EXPECT_EQ(entry(2).def, list_[0]);
  EXPECT_EQ(entry(2).count, 1);
  // The definition adds up the copies of its entries: 3 + 1.
  EXPECT_EQ(list_[0]->totalCount, 4);
  // Entries are counted here, not distinct definitions: 3, although the list holds 2.
  EXPECT_EQ(sample_.numHaplotypes, 3);
  EXPECT_DOUBLE_EQ(sample_.sampleSize, 6.0);
  EXPECT_DOUBLE_EQ(sample_.invSampleSize, 1.0 / 6.0);
  EXPECT_EQ(lineNo_, 14);  // nothing after the brace is read
  EXPECT_FALSE(logged("Population::New_read_gametic_data() (SampleSize=6; Sum. Freq.=6)", 141));
}

TEST_F(SampleData, EdgeCasesOfTheBlock) {
  {
    // An empty block: no entries, size 0, inverse 1, and the sum check.
    DataKind kind(DNA, '\0');
    ASSERT_EQ(read_haplotypes("}\n", 4), 1);
    EXPECT_EQ(sample_.haplotypes.count(), 0);
    EXPECT_DOUBLE_EQ(sample_.sampleSize, 0.0);
    EXPECT_DOUBLE_EQ(sample_.invSampleSize, 1.0);
    // A sum that differs from the declared size is reported, yet the read still returns 1.
    EXPECT_TRUE(logged("Population::New_read_gametic_data() (SampleSize=4; Sum. Freq.=0)", 141));
  }
  {
    // A comment cuts the content; a brace first on a line ends the block.
    Population fresh;
    sample_ = fresh;
    DataKind kind(DNA, '\0');
    ASSERT_EQ(read_haplotypes("h5 5 AC#GT\n} h6 3 ACGT\n", 5), 1);
    EXPECT_EQ(list_.find_id("h5")->content, "AC");
    // The rest of the brace's own line is ignored too, so h6 is not even defined.
    EXPECT_EQ(list_.find_id("h6"), nullptr);
  }
}

TEST_F(SampleData, RelativeFrequenciesBecomeCounts) {
  DataKind kind(STANDARD, ' ');
  ASSERT_EQ(read_haplotypes("a 0.5 x\nb 0.5 y\n}\n", 9, false, 1), 1);
  EXPECT_EQ(entry(0).count, 5);  // 0.5 * 9 + 0.5 = 5
  EXPECT_EQ(entry(1).count, 5);
  // The size becomes the sum of the rounded counts, 5 + 5, and not the declared 9.
  EXPECT_DOUBLE_EQ(sample_.sampleSize, 10.0);
  EXPECT_FALSE(log_has("sum of Relative frequencies"));
}

TEST_F(SampleData, RelativeFrequenciesThatDoNotSumToOneAreReported) {
  DataKind kind(STANDARD, ' ');
  // The fractions add up to 0.75; that is logged as message 174 but does not fail the read.
  ASSERT_EQ(read_haplotypes("a 0.5 x\nb 0.25 y\n}\n", 8, false, 1), 1);
  EXPECT_TRUE(logged("Population::New_read_gametic_data() sum of Relative frequencies=0.750000", 174));
}

// Each count fits an int, their total does not: the sample is refused with
// its total, haplotypes and genotypes (two gene copies per individual) alike.
TEST_F(SampleData, TotalGeneCopiesBeyondWhatTheAnalysesCount) {
  DataKind kind(DNA, '\0');
  // 2000000000 is below the int limit of 2147483647, so each line passes by itself and the refusal
  // comes from the sum.
  EXPECT_EQ(read_haplotypes("h1 2000000000 ACGT\nh2 2000000000 ACGA\n}\n", 2000000000), 0);
  EXPECT_TRUE(logged("Population::New_read_gametic_data() (Sum. Freq.=4000000000)", 144));
  EXPECT_TRUE(log_has("Sample \"pop\": 4000000000 gene copies, more than the 2147483647"));
  Population fresh;
  sample_ = fresh;
  // 1100000000 individuals would fit an int, but they carry 2200000000 gene copies, which do not.
  EXPECT_EQ(read_genotypes("g1 1100000000 ACGT\n ACGA\n}\n", 1100000000), 0);
  EXPECT_TRUE(logged("Population::New_read_genotypic_data() (Sum. Freq.=2200000000)", 149));
  // Right at the limit the sample is read.
  Population last;
  sample_ = last;
  EXPECT_EQ(read_haplotypes("h1 2147483647 ACGT\n}\n", 2147483647), 1);
}

TEST_F(SampleData, FractionalCountIsTruncatedForTheEntryOnly) {
  DataKind kind(DNA, '\0');
  ASSERT_EQ(read_haplotypes("h1 2.7 ACGT\n}\n", 2), 1);
  // Truncation gives 2 where rounding would give 3; the sample size keeps the full 2.7.
  EXPECT_EQ(entry(0).count, 2);
  EXPECT_DOUBLE_EQ(sample_.sampleSize, 2.7);
  // The sizes 2 and 2.7 differ, so the message appears even though its text shows both as 2.
  EXPECT_TRUE(logged("Population::New_read_gametic_data() (SampleSize=2; Sum. Freq.=2)", 141));
}

TEST_F(SampleData, ZeroFrequencyDefinesWithoutEntry) {
  DataKind kind(DNA, '\0');
  // A count of 0 still adds the definition to the list, where its content can be found by id, but
  // the sample gets no entry for it.
  ASSERT_EQ(read_haplotypes("h7 0 ACGT\n}\n", 0), 1);
  ASSERT_NE(list_.find_id("h7"), nullptr);
  EXPECT_EQ(list_.find_id("h7")->content, "ACGT");
  EXPECT_EQ(sample_.haplotypes.count(), 0);
}

TEST_F(SampleData, FrequencyDataNeedNoContent) {
  DataKind kind(FREQUENCY, '\0');
  // The same form of line, an id and a count alone, is refused for DNA when the id has no
  // definition.
  ASSERT_EQ(read_haplotypes("h9 12\n}\n", 12), 1);
  ASSERT_NE(list_.find_id("h9"), nullptr);
  EXPECT_TRUE(list_.find_id("h9")->content.is_null());
  EXPECT_EQ(entry(0).count, 12);
}

TEST_F(SampleData, ContentTextsAndLocusCounts) {
  {
    DataKind kind(DNA, ' ');
    ASSERT_EQ(read_haplotypes("h1 3 ACG TAC\n}\n", 3), 1);
    // For DNA the separators are dropped and the sequence is stored joined.
    EXPECT_EQ(list_[0]->content, "ACGTAC");
  }
  {
    DataKind kind(MICROSAT, ' ');
    // A list and a sample of their own keep these loci apart from the DNA definition already in
    // the fixture's list.
    Haplo_DB other;
    Population sample;
    sample.sampleSize = 3;
    auto in = stream_of("m1 3 102 98\n}\n");
    int n = 0;
    ASSERT_EQ(sample.New_read_gametic_data(in, other, 0, n, line_), 1);
    // Microsatellite loci keep their separators, with one in front of the first locus as well.
    EXPECT_EQ(other[0]->content, " 102 98");
  }
}

TEST_F(SampleData, RepeatedContentMustMatch) {
  DataKind kind(MICROSAT, ' ');
  ASSERT_EQ(read_haplotypes("m1 1 102 98\nm1 2 102 98\n}\n", 3), 1);
  EXPECT_TRUE(logged("Population::New_read_gametic_data(),  m1 : ", 146));
  // The repeat is logged as message 146 but accepted, and it makes a second entry instead of
  // adding to the first.
  EXPECT_EQ(sample_.haplotypes.count(), 2);
}

// DNA with a locus separator: a sequence first given in the sample data is
// stored joined; the same sequence given again, with its separators, matches
// it and counts the same loci, and so does a repeat of a list definition
// that keeps its separators.
TEST_F(SampleData, RepeatedDnaContentWithSeparatorMatchesJoinedSequence) {
  DataKind kind(DNA, ' ');
  auto def = std::make_unique<HaploDef>();
  def->id = "L1";
  def->content = " ACG TAA";  // as the haplotype list keeps it
  // The list takes over the pointer, hence the release.
  list_.add(def.release());
  ASSERT_EQ(read_haplotypes("h1 2 ACG TAC\nh1 1 ACG TAC\nL1 1 ACG TAA\n}\n", 4), 1);
  EXPECT_EQ(list_.find_id("h1")->content, "ACGTAC");
  EXPECT_EQ(entry(0).count, 2);
  EXPECT_EQ(entry(1).count, 1);
  EXPECT_EQ(entry(2).def, list_.find_id("L1"));
  EXPECT_TRUE(logged("Population::New_read_gametic_data(),  h1 : ", 146));
  EXPECT_FALSE(logged("Population::New_read_gametic_data()", 70));
  // This has to be checked before the next read, which logs the same message on purpose.
  EXPECT_FALSE(logged("Population::New_read_gametic_data()", 31));

  // A repeat that differs is still refused.
  Population fresh;
  // The list is kept: its h1, stored as ACGTAC, is what the new ACG TAG is compared with.
  sample_ = fresh;
  ASSERT_EQ(read_haplotypes("h1 1 ACG TAG\n}\n", 1), 0);
  EXPECT_TRUE(logged("Population::New_read_gametic_data()", 31));
}

TEST_F(SampleData, ExternalFileEndsTheBlock) {
  DataKind kind(DNA, '\0');
  // Without a closing brace the end of the stream is a normal end here, even with no final
  // newline. Tabs, repeated blanks and a carriage return are accepted, and the empty second line
  // is skipped but counted, giving 3.
  ASSERT_EQ(read_haplotypes("h1\t2  ACGT\r\n\r\nh2 1 AAAA", 3, true), 1);
  EXPECT_EQ(sample_.haplotypes.count(), 2);
  EXPECT_EQ(lineNo_, 3);
}

// Each malformed block: the detail line and the numbered message, and the
// reader fails.
struct Rejection {
  const char* name;
  TDataType type;
  const char* block;
  const char* detail;
  int msgNo;
};

TEST_F(SampleData, HaplotypeLinesThatAreRejected) {
  // With no separator each DNA character is a locus, hence 4 against 3 in the locus count case.
  // Invalid content gives message 63 when it is a first definition and 33 when it repeats a known
  // id. Keywords are found in either case and even inside an id.
  const std::vector<Rejection> cases = {
      {"no frequency", DNA, "h1\n}\n", "Unable to read haplotype \"h1\" frequency on line 11", 144},
      {"bad frequency", DNA, "h1 x2 ACGT\n}\n", "Problem reading haplotype frequency (\"x2\") on line 11 .", 144},
      {"negative frequency", DNA, "h1 -1 ACGT\n}\n", "Problem reading haplotype frequency (\"-1\")", 144},
      {"NaN frequency", DNA, "h1 nan ACGT\n}\n", "Problem reading haplotype frequency (\"nan\")", 144},
      {"count past an int", DNA, "h1 3e9 ACGT\n}\n", "Problem reading haplotype frequency (\"3e9\")", 144},
      {"undefined haplotype", DNA, "h1 2\n}\n", "Haplotype \"h1\" listed on line 11 is undefined.", 63},
      {"invalid content", DNA, "h1 2 AC*T\n}\n", "Unable to read haplotype definition on line 11, aborting", 63},
      {"locus count", DNA, "h1 2 ACGT\nh2 1 ACG\n}\n",
       "Number of loci for haplotype \"h2\" is different (3) from that previously defined (4) on line 12", 70},
      {"repeated content differs", DNA, "h1 2 ACGT\nh1 1 ACGA\n}\n",
       "Definition of haplotype h1 defined on line 12 does not match its previous definition", 31},
      {"repeated content invalid", RFLP, "r1 2 0 1\nr1 1 0 2\n}\n", "Unable to read haplotype definition on line 12.",
       33},
      {"next sample before the brace", DNA, "h1 2 ACGT\nSampleName=\"b\"\n",
       "New section found on line 12 before finding closing brace", 194},
      {"id holding samplename", DNA, "mySampleName 2 ACGT\n}\n", "New section found on line 11", 194},
      {"section keyword in lower case", DNA, "h1 2 ACGT\n[[structure]]\n", "New section found on line 12", 194},
      {"sample keyword in lower case", DNA, "h1 2 ACGT\nsamplename=\"b\"\n", "New section found on line 12", 194},
      {"end of the project", DNA, "h1 2 ACGT\n", "Missing closing brace for sample \"pop\", aborting", 194},
  };
  for (const Rejection& c : cases) {
    SCOPED_TRACE(c.name);
    // The RFLP block writes its loci with blanks between them, so it needs the separator that the
    // DNA blocks go without.
    DataKind kind(c.type, c.type == DNA ? '\0' : ' ');
    Population fresh;
    sample_ = fresh;
    // The cases reuse ids such as h1, and a definition kept from one case would be compared with
    // the content of the next. The sample is replaced first because its entries point into this
    // list.
    list_.reset();
    EXPECT_EQ(read_haplotypes(c.block, 2), 0);
    EXPECT_TRUE(log_has(c.detail)) << log_text();
    EXPECT_TRUE(logged("Population::New_read_gametic_data()", c.msgNo));
  }
}

TEST_F(SampleData, MismatchedContentEmptiesTheEntries) {
  DataKind kind(DNA, '\0');
  EXPECT_EQ(read_haplotypes("h1 2 ACGT\nh1 1 ACGA\n}\n", 3), 0);
  // The first line was valid by itself, but a failed read does not leave its entry behind.
  EXPECT_EQ(sample_.haplotypes.count(), 0);
}

TEST_F(SampleData, GenotypesTakeTwoLines) {
  DataKind kind(MICROSAT, ' ');
  // The first line of a pair holds id, count and one chromosome, the second just the other
  // chromosome. The last brace follows content on the same line: it ends the block and is cut from
  // the content.
  ASSERT_EQ(read_genotypes("i1 2 102 98\n   104 98\ni2 1 100 96 # note\n100 96 }\n", 3), 1);
  ASSERT_EQ(sample_.phenotypes.count(), 2);
  const TPhenotype& first = *sample_.phenotypes.items[0];
  EXPECT_EQ(first.name, "i1");
  EXPECT_DOUBLE_EQ(first.count, 2.0);
  EXPECT_EQ(first.content[0], " 102 98");
  EXPECT_EQ(first.content[1], " 104 98");
  EXPECT_EQ(sample_.phenotypes.items[1]->content[1], " 100 96");
  // Two per genotype, whatever its count: 2 x 2.
  EXPECT_EQ(sample_.numHaplotypes, 4);
  // The declared 3 counts individuals, the result gene copies: 2 x (2 + 1) = 6. That doubling is
  // not reported as a mismatch.
  EXPECT_DOUBLE_EQ(sample_.sampleSize, 6.0);
  EXPECT_FALSE(log_has("SampleSize="));
}

TEST_F(SampleData, GenotypesInAnExternalFile) {
  DataKind kind(DNA, '\0');
  // Comment and empty lines are skipped even between the two lines of a genotype, but they count,
  // so the last line is number 6.
  ASSERT_EQ(read_genotypes("# two individuals\nd1 1 ACGT\n\nACGA\nd2 1 AC?T\nACGT", 2, true), 1);
  ASSERT_EQ(sample_.phenotypes.count(), 2);
  EXPECT_EQ(sample_.phenotypes.items[0]->content[1], "ACGA");
  EXPECT_EQ(lineNo_, 6);
}

TEST_F(SampleData, GenotypeLinesThatAreRejected) {
  const std::vector<Rejection> cases = {
      {"only blanks after the id", DNA, "d1   \nACGT\n}\n", "Unable to read read genotype frequency on line 11", 149},
      {"bad frequency", DNA, "d1 one ACGT\nACGT\n}\n", "Problem reading genotype frequency (\"one\") on line 11 .",
       149},
      {"no first chromosome", DNA, "d1 1\nACGT\n}\n", "Unable to read genotype \"d1\" definition on line 11.", 150},
      {"blank first chromosome", DNA, "d1 1   \nACGT\n}\n", "Unable to read phenotype \"d1\" definition on line 11.",
       150},
      // The second line is the closing brace: the individual would be
      // dropped while its frequency counts in the sample size.
      {"second chromosome missing", DNA, "d1 1 ACGT\n}\n", "Unable to read genotype \"d1\" definition on line 12,",
       150},
      {"second chromosome at the end", DNA, "d1 1 ACGT\n", "Unable to read genotype \"d1\" definition on line 11,", 150},
      {"locus count of a chromosome", DNA, "d1 1 ACGT\nACG\n}\n",
       "Number of loci for genotype \"d1\" is different (3) from that previously defined (4) on line 12", 69},
      {"next section in a genotype", DNA, "d1 1 ACGT\n[[Structure]]\n", "New section found on line 12", 194},
  };
  for (const Rejection& c : cases) {
    SCOPED_TRACE(c.name);
    DataKind kind(c.type, '\0');
    Population fresh;
    sample_ = fresh;
    EXPECT_EQ(read_genotypes(c.block, 1), 0);
    EXPECT_TRUE(log_has(c.detail)) << log_text();
    // This one message is logged under an origin without the class prefix. The case is picked by
    // its name, so renaming it in the table means changing it here as well.
    const bool shortOrigin = c.msgNo == 149 && std::string(c.name) == "only blanks after the id";
    EXPECT_TRUE(logged(shortOrigin ? "New_read_genotypic_data()" : "Population::New_read_genotypic_data()", c.msgNo));
  }
}

TEST_F(SampleData, GenotypeWithoutFrequencyFailsWithoutNumberedMessage) {
  DataKind kind(DNA, '\0');
  // With no blank after the id the line fails as an unreadable id; the same id followed by blanks
  // gets as far as the frequency and message 149.
  EXPECT_EQ(read_genotypes("d1\nACGT\n}\n", 1), 0);
  EXPECT_TRUE(log_has("\tUnable to read genotype ID on line 11, aborting reading procedure"));
}

TEST_F(SampleData, GenotypeLocusCountWithSeparatorAddsAnEmptyLine) {
  DataKind kind(MICROSAT, ' ');
  EXPECT_EQ(read_genotypes("i1 1 102 98\n102 98\ni2 1 102\n102\n}\n", 2), 0);
  EXPECT_TRUE(log_has("from that previously defined (2) on line 13\n\n"));
}

}  // namespace
