// The listing mode, run as a calling program runs it: a run file in the
// "explore" mode, and the three files it reads back.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "config/errors.h"
#include "config/names.h"
#include "driver/driver_support.h"
#include "driver/project.h"
#include "driver/velstart.h"

namespace {

namespace fs = std::filesystem;

const char* const kTwoCoasts =
    "# two samples in two groups\n"
    "[Profile]\n"
    "  Title=\"Two coasts\" NbSamples=2 NbGroups=2\n"
    "  GenotypicData=0 DataType=DNA LocusSeparator=NONE MissingData='?'\n"
    "  EpsilonValue=1e-6\n"
    "[Data]\n"
    "  [[HaplotypeDefinition]]\n"
    "    HaplList={ h1 ACGT\n    }\n"
    "  [[Samples]]\n"
    "    SampleName=\"North\" SampleSize=2 SampleData={ h1 2\n    }\n"
    "    SampleName=\"South\"\n    SampleData={ h1 1\n    }\n"
    "  [[Structure]]\n"
    "    StructureName=\"coasts\" NbGroups=2\n"
    "    Group={\"North\"} Group={\n \"South\" }\n";

class Listing : public InTempDir {
protected:
  void SetUp() override {
    InTempDir::SetUp();
    program_ = dir_.path().string() + "/";
  }
  void TearDown() override {
    E.CloseLog_file();
    PPP.reset();
    InTempDir::TearDown();
  }

  // Lists the projects (written as given) with a run file in the explore mode.
  int list(const std::vector<std::string>& projects) {
    std::string runFile = program_ + "\nexplore\n";
    for (std::size_t i = 0; i < projects.size(); ++i) {
      const std::string path = here("p" + std::to_string(i) + ".vlp");
      write_text(path, projects[i]);
      runFile += path + "\n0\n0\n";
    }
    write_text(here(getVelRunString().str()), runFile + "end\n");
    return velstart(program_.c_str(), nullptr);
  }
  std::string file(const char* name) const { return read_text(here(name)); }
  std::string log(int project) const { return read_text(here("p" + std::to_string(project) + ".res/Velmora_log.txt")); }

  std::string program_;
};

TEST_F(Listing, ProfileSamplesAndGroups) {
  ASSERT_EQ(list({kTwoCoasts}), 1);
  EXPECT_EQ(file("samples.txt"), "2\nnorth\nsouth\n");
  EXPECT_EQ(file("groups.txt"), "2\n{\nNorth\n}\n{\nSouth\n}\n");
  EXPECT_EQ(file("vel_pro.txt"),
            "Two coasts=Title;\n2=NbSamples;\n2=NbGroups; \n0=GenotypicData;\n1=GameticPhase;\nDNA=DataType;\n"
            "NONE=LocusSeparator;\n?=MissingData;\n=DistMatLabel;\nNONE=UsedHaplList; \n=ExtHaplFile; \n"
            "0=Interleave; \n0=IndividualLevel;\n0=Frequency; \n0=RecessiveData; \nnull=RecessiveAllele;\n"
            "1=GivenDistMat; \n1e-06=EpsilonValue;\n1e-05=FrequencyThreshold;\n");
  const std::string text = log(0);
  EXPECT_NE(text.find("Exploring  " + here("p0.vlp") + " ...\n"), std::string::npos);
  EXPECT_NE(text.find("Reading general settings in input file ...\ndone ! \n\tExploring Samples...\n\tdone ! \n"
                      "\tExploring genetic structure...\n\tdone ! \ndone ! \ndone!\n"),
            std::string::npos);
}

TEST_F(Listing, ProjectWithoutStructureHasNoGroups) {
  ASSERT_EQ(list({"[Profile]\nNbSamples=1 DataType=STANDARD LocusSeparator=';'\n[Data]\n[[Samples]]\n"
                  "SampleName=\"Only\" SampleData={ a 1 x;y\n}\n"}),
            1);
  EXPECT_EQ(file("groups.txt"), "0\n");
  EXPECT_EQ(file("samples.txt"), "1\nonly\n");
  const std::string profile = file("vel_pro.txt");
  EXPECT_NE(profile.find("\nSTANDARD=DataType;\n;=LocusSeparator;\n"), std::string::npos);
}

TEST_F(Listing, FiveSubsectionsFailAfterListing) {
  const std::string project = std::string(kTwoCoasts) +
                              "  [[DistanceMatrix]]\n    MatrixName=\"d\"\n"
                              "  [[Mantel]]\n    MatrixSize=2\n";
  EXPECT_EQ(list({project}), 0);
  EXPECT_EQ(file("samples.txt"), "2\nnorth\nsouth\n");
  EXPECT_EQ(file("groups.txt"), "2\n{\nNorth\n}\n{\nSouth\n}\n");
  EXPECT_EQ(file("vel_pro.txt"), "error\n");
  EXPECT_NE(log(0).find("from function \"Project::explore()\" : too many sub-sections found (max=4)"),
            std::string::npos);
}

TEST_F(Listing, FailuresLeaveTheErrorMarker) {
  // Three samples announced, two named.
  EXPECT_EQ(list({"[Profile]\nNbSamples=3\n[Data]\n[[Samples]]\nSampleName=\"a\"\nSampleName=\"b\"\n"}), 0);
  EXPECT_EQ(file("samples.txt"), "3\na\nb\n");
  EXPECT_EQ(file("vel_pro.txt"), "error\n");

  // Two groups announced, one defined: that group is listed.
  EXPECT_EQ(list({"[Profile]\nNbSamples=1\n[Data]\n[[Samples]]\nSampleName=\"a\"\n"
                  "[[Structure]]\nNbGroups=2 Group={\"a\"}\n"}),
            0);
  EXPECT_EQ(file("groups.txt"), "2\n{\na\n}\n");
  EXPECT_NE(log(0).find("from function \"Structure::explore_content()\" : invalid value assigned to \"NbGroups\""),
            std::string::npos);

  // A profile that cannot be read, a project without subsections.
  EXPECT_EQ(list({"[Profile]\nTitel=\"x\"\n"}), 0);
  EXPECT_NE(log(0).find("unable to read Profile Settings"), std::string::npos);
  EXPECT_EQ(list({"[Profile]\nNbSamples=1\n[Data]\n"}), 0);
  EXPECT_NE(log(0).find("from function \"Project::explore()\" : no subsections found"), std::string::npos);
}

// The profile of a listing is the project's own, not what the project listed
// before it declared.
TEST_F(Listing, EachProjectListsItsOwnProfile) {
  ASSERT_EQ(list({kTwoCoasts, "[Profile]\nNbSamples=1\n[Data]\n[[Samples]]\nSampleName=\"z\"\n"}), 1);
  const std::string profile = file("vel_pro.txt");
  EXPECT_EQ(profile.substr(0, profile.find('\n')), "=Title;");
  EXPECT_NE(profile.find("\n0=NbGroups; \n"), std::string::npos);
  EXPECT_NE(profile.find("\nSTANDARD=DataType;\nNONE=LocusSeparator;\n"), std::string::npos);
  EXPECT_NE(profile.find("\n1e-07=EpsilonValue;\n"), std::string::npos);
  EXPECT_EQ(file("groups.txt"), "0\n");
}

}  // namespace
