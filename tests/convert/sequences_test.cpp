// Phylip and MEGA files read into project text: hand-written files and the
// project text expected of each.
#include "convert/sequences.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

struct Case {
  const char* what;
  std::string file;
  std::string project;
};

std::string phylip_head(const char* separator, int size) {
  return std::string("[Profile]\n\t Title=\"File translated from  PHYLIP\"\n\t NbSamples=1\n\t GenotypicData=0\n"
                     "\t MissingData=\"?\"\n\t DataType=STANDARD\n\t LocusSeparator=") +
         separator + "\n\n[Data]\n\t [[Samples]]\n\t\t SampleName= \"Population1\"\n\t\t SampleSize= " +
         std::to_string(size) + "\n\t\t SampleData={\n";
}

TEST(PhylipReader, FilesGiveTheirProjectText) {
  const Case cases[] = {
      {"lines of exactly 10 + s characters: no separator", "3 4\nseq1      ACGT\nseq2      ACGA\nseq3      TCGA\n",
       phylip_head("NONE", 3) + "seq1       1 ACGT\nseq2       1 ACGA\nseq3       1 TCGA\n}\n"},
      {"100 and 50 after blanks and a tab, separated loci, an empty line", "  100\t50\na         A C\n\nb         C A\n",
       phylip_head("WHITESPACE", 100) + "a          1 A C\n 1 \nb          1 C A\n}\n"},
      {"a trailing blank on the third sequence line keeps the later ones apart",
       "4 4\ns1        ACGT\ns2        ACGA\ns3        ACGG \ns4        ACGC\n",
       phylip_head("NONE", 4) + "s1         1 ACGT\ns2         1 ACGA\ns3         1 ACGG \ns4         1 ACGC\n}\n"},
      {"a sequence going on over the next line", "2 6\ns1        ACGTAC\ns2        ACG\nTAC\n",
       phylip_head("NONE", 2) + "s1         1 ACGTAC\ns2         1 ACGTAC\n}\n"},
      {"carriage returns and a short name", "2 3\r\nab        AC-\r\nc\"d}      ?CA\r\n",
       phylip_head("NONE", 2) + "ab         1 AC-\nc_d_       1 ?CA\n}\n"},
      {"nothing but counts", "\n5", phylip_head("WHITESPACE", 5) + "}\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::istringstream in(c.file);
    std::ostringstream out;
    phylip_to_project(in, out);
    EXPECT_EQ(out.str(), c.project);
  }
}

std::string mega_tail(const std::string& sampleName, int size, const std::string& data) {
  return "\t NbSamples=1\n\t GenotypicData=0\n\t DataType=STANDARD\n\t MissingData=\"?\"\n\t LocusSeparator=NONE\n\n"
         "[Data]\n\t [[Samples]]\n\t\t SampleName=\"" +
         sampleName + "\"\n\t\t SampleSize=" + std::to_string(size) + "\n\t\t SampleData={\n" + data +
         "       }\n\n";
}

TEST(MegaReader, FilesGiveTheirProjectText) {
  const Case cases[] = {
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
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::istringstream in(c.file);
    std::ostringstream out;
    mega_to_project(in, out);
    EXPECT_EQ(out.str(), c.project);
  }
}

}  // namespace
