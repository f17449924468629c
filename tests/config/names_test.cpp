/*
 * Checks the file names derived from a project's path or the process id, and the exact text of
 * generated project files. Such a file is written in pieces: a profile head that ends by opening
 * the samples section, then a header and a footer around the data of a sample. The data type
 * passed to the head decides both the type word and the locus separator.
 */
#include "config/names.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

TEST(RunNames, RunFileNameCarriesTheProcessId) {
  // The process id keeps runs working side by side from sharing one file.
  EXPECT_EQ(getVelRunString().str(), "vel_run_" + std::to_string(getpid()) + ".txt");
}

TEST(RunNames, ResultPageAndLogOfAProject) {
  struct Case {
    const char* project;
    const char* page;
    const char* log;
  };
  // The extension is cut from the end, repeatedly for "a.vlp.vlp", while a ".vlp" in a folder name
  // stays. The remaining name serves twice, for the result folder and for the page in it. These
  // are joined with a slash even when the path itself uses backslashes.
  const std::vector<Case> cases = {
      {"data/pop.vlp", "data/pop.res/pop_main.htm", "data/pop.res/Velmora_log.txt"},
      {"pop.vlp", "pop.res/pop_main.htm", "pop.res/Velmora_log.txt"},
      {"a.vlp.vlp", "a.res/a_main.htm", "a.res/Velmora_log.txt"},
      {"/x.vlp/b.vlp", "/x.vlp/b.res/b_main.htm", "/x.vlp/b.res/Velmora_log.txt"},
      {"C:\\runs\\pop.vlp", "C:\\runs\\pop.res/pop_main.htm", "C:\\runs\\pop.res/Velmora_log.txt"},
      {"data/pop.txt", "data/pop.res/pop_main.htm", "data/pop.res/Velmora_log.txt"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(buildVelmoraResultFileName(c.project), c.page) << c.project;
    EXPECT_EQ(buildVelmoraLogFileName(c.project), c.log) << c.project;
  }
}

TEST(GeneratedProject, HeadOfASeriesOfSimulatedSamples) {
  std::ostringstream out;
  write_Velmora_header(3, MICROSAT, out);
  EXPECT_EQ(out.str(),
            "\n[Profile]\n"
            "\tTitle=\"A series of simulated samples\"\n"
            "\tNbSamples=3\n"
            "\tGenotypicData=1\n"
            "\tGameticPhase=0\n"
            "\tRecessiveData=0\n"
            "\tDataType=MICROSAT\n"
            "\tLocusSeparator=TAB\n"
            "\tMissingData='?'\n"
            "\n[Data]\n"
            "\t[[Samples]]\n\n");
}

TEST(GeneratedProject, PhaseProjectHeadHasTitleAndKnownPhase) {
  std::ostringstream out;
  // Unlike write_Velmora_header, this one takes the title from the caller and sets GameticPhase to
  // 1.
  write_Velmora_header_gibbs("Modal phase estimated with the ELB algorithm", 12, DNA, out);
  EXPECT_EQ(out.str(),
            "\n[Profile]\n"
            "\tTitle=\"Modal phase estimated with the ELB algorithm\"\n"
            "\tNbSamples=12\n"
            "\tGenotypicData=1\n"
            "\tGameticPhase=1\n"
            "\tRecessiveData=0\n"
            "\tDataType=DNA\n"
            "\tLocusSeparator=NONE\n"
            "\tMissingData='?'\n"
            "\n[Data]\n"
            "\t[[Samples]]\n\n");
}

TEST(GeneratedProject, DataTypeWordAndSeparator) {
  const std::vector<std::pair<TDataType, std::string>> cases = {
      {DNA, "\tDataType=DNA\n\tLocusSeparator=NONE\n"},
      {RFLP, "\tDataType=RFLP\n\tLocusSeparator=NONE\n"},
      {MICROSAT, "\tDataType=MICROSAT\n\tLocusSeparator=TAB\n"},
      {STANDARD, "\tDataType=STANDARD\n\tLocusSeparator=TAB\n"},
      {FREQUENCY, "\tDataType=FREQUENCY\n\tLocusSeparator=TAB\n"},
  };
  for (const auto& [type, lines] : cases) {
    std::ostringstream out;
    write_Velmora_header(1, type, out);
    // The searched text reaches from the line before to the line after, so it also fixes where the
    // two lines stand.
    EXPECT_NE(out.str().find("\tRecessiveData=0\n" + lines + "\tMissingData='?'\n"), std::string::npos) << type;
  }
}

TEST(GeneratedProject, SampleBlocks) {
  std::ostringstream plain;
  // The first number goes into the sample's name, the second is its size. The header leaves a
  // brace open that the matching footer closes.
  write_Velmora_sample_header(2, 40, plain);
  write_Velmora_sample_footer(plain);
  EXPECT_EQ(plain.str(), "\t\tSampleName=\"Sample 2\"\n\t\tSampleSize=40\n\t\tSampleData= {\n}\n");

  std::ostringstream gibbs;
  write_Velmora_sample_header_gibbs("pop A", 17, gibbs);
  write_Velmora_sample_footer_gibbs(gibbs);
  EXPECT_EQ(gibbs.str(), "\t\tSampleName=\"pop A\"\n\t\tSampleSize=17\n\t\tSampleData= {\n\n\t\t}\n");
}

TEST(ProjectDataKind, StartsAsStandardDataWithoutSeparator) {
  // Reads shared static values, so it holds only while nothing earlier in the process has changed
  // them.
  EXPECT_EQ(ProjectDataKind::DataType, STANDARD);
  EXPECT_EQ(ProjectDataKind::LocusSeparator, 0);
}

}  // namespace
