// Phylip and MEGA files read into project text: hand-written files and the
// project text expected of each.
#include "convert/sequences.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

// The refusal test uses the project field for the message that phylip_to_project must return.
struct SequenceCase {
  const char* what;
  std::string file;
  std::string project;
};

// Ends right after SampleSize=, so each case adds the number of sequences and then its own data
// block. It is a std::string so that + can join it to a literal.
const std::string kPhylipHead =
    "[Profile]\n\t Title=\"File translated from  PHYLIP\"\n\t NbSamples=1\n\t GenotypicData=0\n"
    "\t MissingData=\"?\"\n\t DataType=STANDARD\n\t LocusSeparator=NONE\n\n[Data]\n\t [[Samples]]\n"
    "\t\t SampleName= \"Population1\"\n\t\t SampleSize= ";

TEST(PhylipReader, FilesGiveTheirProjectText) {
  // The first ten characters of a sequence's first line are its name, padding included. In the
  // second case beta gamma fills all ten and its blank becomes an underscore; alpha takes 10 + 10
  // sites from its own line and 4 from the next, the 24 announced.
  const SequenceCase cases[] = {
      {"one line per sequence", "3 4\nseq1      ACGT\nseq2      ACGA\nseq3      TCGA\n",
       kPhylipHead + "3\n\t\t SampleData={\nseq1 1 ACGT\nseq2 1 ACGA\nseq3 1 TCGA\n}\n"},
      {"blocks of ten sites, a sequence going on over the next line, a blank inside a name",
       "2 24\nalpha     ACGTACGTAC GTACGTACGT\n          ACGT\nbeta gamma ACGTACGTAC GTACGTACGT ACGA\n",
       kPhylipHead + "2\n\t\t SampleData={\nalpha 1 ACGTACGTACGTACGTACGTACGT\nbeta_gamma 1 ACGTACGTACGTACGTACGTACGA\n}\n"},
      {"carriage returns, a blank line, unsafe characters in a name", "  2\t3\r\n\r\nab        AC-\r\nc\"d}      ?CA\r\n",
       kPhylipHead + "2\n\t\t SampleData={\nab 1 AC-\nc_d_ 1 ?CA\n}\n"},
  };
  for (const SequenceCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::istringstream in(c.file);
    std::ostringstream out;
    // An empty return value means success; a refusal comes back as its message.
    EXPECT_EQ(phylip_to_project(in, out), "");
    EXPECT_EQ(out.str(), c.project);
  }
}

TEST(PhylipReader, FilesOfOtherLayoutsOrLengthsAreRefused) {
  const std::string forty = "ACGTACGTAC GTACGTACGT ACGTACGTAC GTACGTACGT";
  // Lengths are compared in both directions, so 40 sites fail against 50 and against 30. The
  // interleaved case has only 4 of its 8 sites when the next name starts. In the relaxed case the
  // ten-character cut falls inside the name, after sample_lon.
  const SequenceCase cases[] = {
      {"no counts", "\n5\n", "the first line must give the number of sequences and the number of sites, each at least 1"},
      {"fewer sites than announced", "2 50\na         " + forty + "\nb         " + forty + "\n",
       "sequence 1 (\"a\", line 2) has 40 sites where the header announces 50"},
      {"more sites than announced", "1 30\na         " + forty + "\n",
       "sequence 1 (\"a\", line 2) has 40 sites where the header announces 30"},
      {"fewer sequences than announced", "3 4\na         ACGT\nb         ACGA\n",
       "the file holds 2 sequences, the header announces 3"},
      {"more lines than announced", "1 4\na         ACGT\nb         ACGA\n",
       "line 3 follows the 1 sequences that the header announces"},
      {"interleaved", "2 8\na         ACGT\nb         ACGA\n\nTTTT\nGGGG\n",
       "the file is in the interleaved layout, which is not read here: write each sequence whole after its name"},
      {"relaxed names", "2 4\nsample_long_one ACGT\nsample_long_two ACGA\n",
       "the names are not ten characters wide (the relaxed layout), which is not read here: give each name the "
       "first ten characters of its line"},
  };
  for (const SequenceCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::istringstream in(c.file);
    std::ostringstream out;
    EXPECT_EQ(phylip_to_project(in, out), c.project);
    // A refused file must leave the stream untouched, so that no half-written project ends up in
    // it.
    EXPECT_EQ(out.str(), "");
  }
}

// Gives the text expected after the title line. The size counts sequences, not sites, and data
// must end with its own newline because the closing brace line follows directly. DataType comes
// before MissingData here, the reverse of kPhylipHead.
std::string mega_tail(const std::string& sampleName, int size, const std::string& data) {
  return "\t NbSamples=1\n\t GenotypicData=0\n\t DataType=STANDARD\n\t MissingData=\"?\"\n\t LocusSeparator=NONE\n\n"
         "[Data]\n\t [[Samples]]\n\t\t SampleName=\"" +
         sampleName + "\"\n\t\t SampleSize=" + std::to_string(size) + "\n\t\t SampleData={\n" + data +
         "       }\n\n";
}

TEST(MegaReader, FilesGiveTheirProjectText) {
  // Sites are gathered by name across the blocks: one gets ACG and T around the dropped quotation,
  // then GG, which makes ACGTGG. Two names give a matrix of size 2, where the single 0.5 becomes
  // the second row and the diagonal zeros are added.
  const SequenceCase cases[] = {
      {"interleaved names, quoted parts dropped, an empty line then distance rows: the first row names the "
       "sample and stays in the matrix",
       "#mega\nTitle: My data\nfree text line\n\n#one ACG\"comment\"T\n#two ACGA\n  CC\n#one GG\n#two TT\n\n0.5\n",
       "# A data file tranlated from #mega\n[Profile]\n\t Title= \" : My data \"\n#free text line\n" +
           mega_tail("0.5", 2, "one 1 ACGTGG\ntwo 1 ACGACCTT\n") +
           "\t\t[[DistanceMatrix]] \n\t\t     MatrixName=\"Generic Distmat\"\n\t\t     MatrixSize=2\n"
           "\t\t     LabelPosition=LINE \n\t\t     MatrixData={ \none two \n0.0\n0.5 0.0\n}\n"},
      {"an empty line, then the block goes on with a name", "#m\nTitle\n#a A\n\n#a C\n#b{x GT\n",
       "# A data file tranlated from #m\n[Profile]\n\t Title= \"  \"\n" + mega_tail("", 2, "a 1 AC\nb_x 1 GT\n")},
      {"two empty lines, then distance rows: the second empty line ends the block",
       "#mega\nTITLE: t\n#a AC\n#b AG\n\n\n1.0\n",
       "# A data file tranlated from #mega\n[Profile]\n\t Title= \" : t \"\n" + mega_tail("", 2, "a 1 AC\nb 1 AG\n") +
           "\t\t[[DistanceMatrix]] \n\t\t     MatrixName=\"Generic Distmat\"\n\t\t     MatrixSize=2\n"
           "\t\t     LabelPosition=LINE \n\t\t     MatrixData={ \na b \n0.0\n1.0 0.0\n}\n"},
  };
  for (const SequenceCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::istringstream in(c.file);
    std::ostringstream out;
    mega_to_project(in, out);
    EXPECT_EQ(out.str(), c.project);
  }
}

}  // namespace
