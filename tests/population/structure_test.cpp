// The genetic structure: the [[Structure]] reader with every rejection, the
// writer read back, membership by object, and the rebuild over other samples.
#include "population/structure.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "population/popsta.h"
#include "population/samples.h"
#include "support/log_fixture.h"

namespace {

// Samples named as given, without data.
void add_samples(Samples& samples, const std::vector<std::string>& names) {
  // Samples are added in the order given, so names[i] is found at samples[i]. Tests that compare
  // members by index rely on this.
  for (const std::string& name : names) {
    auto* sample = new PopulStandard;
    sample->name = my_string(name.c_str());
    samples.populations.Add(sample);
  }
}

// Fixture for the line-based reader, NewReadStructure. Unlike the token form, it reports line
// numbers and hands back the line it stopped on. read() returns the reader's verdict and leaves
// the groups in structure_. The groups point to the objects in samples_, so tests can compare
// members by name or by address.
class StructureSection : public vs_test::LogFixture {
protected:
  void SetUp() override {
    LogFixture::SetUp();
    // "West" has a capital so that a group naming "west" can show that sample names are matched
    // with their case.
    add_samples(samples_, {"north", "south", "east", "West"});
  }

  bool read(const std::string& section) {
    auto in = stream_of(section);
    lineNo_ = 40;
    // Some tests read several sections, and the reader gets these flags by reference, so they must
    // start as false each time.
    nameSeen_ = nbGroupsSeen_ = levelSeen_ = groupSeen_ = false;
    return structure_.NewReadStructure(in, profile_, samples_, lineNo_, line_, nameSeen_, nbGroupsSeen_, levelSeen_,
                                       groupSeen_);
  }
  // Names of the members of group g.
  std::vector<std::string> members(const Structure& s, int g) const {
    std::vector<std::string> out;
    const Structure::GroupList* list = s.group(g);
    // The null test comes first, so a group that does not exist gives no names.
    for (long k = 0; list && k < list->count(); ++k) out.push_back((*list)[k]->name.str());
    return out;
  }

  ProfileSettings profile_;
  Samples samples_;
  Structure structure_;
  int lineNo_ = 0;
  my_string line_;
  bool nameSeen_ = false, nbGroupsSeen_ = false, levelSeen_ = false, groupSeen_ = false;
};

using Names = std::vector<std::string>;

TEST_F(StructureSection, GroupsOnOneLineOrOverSeveral) {
  ASSERT_TRUE(read("StructureName=\"coasts\"\nNbGroups=2\nGroup={\"north\" \"south\"}\n\n"
                   "Group={\n  \"east\"   # a comment\n\n \"West\"\n}\n"));
  EXPECT_EQ(structure_.name, "coasts");
  EXPECT_EQ(structure_.nbGroups, 2);
  EXPECT_EQ(structure_.nbPopulations, 4);
  EXPECT_EQ(members(structure_, 0), (Names{"north", "south"}));
  EXPECT_EQ(members(structure_, 1), (Names{"east", "West"}));
  // Kept beside the lists and expected to agree with them: 2 + 2 gives the four populations above.
  EXPECT_EQ(structure_.groupSizes, (std::vector<int>{2, 2}));
  // The text has nine lines, two of them empty: 40 + 9 = 49.
  EXPECT_EQ(lineNo_, 49);  // empty lines count too
  EXPECT_TRUE(nameSeen_ && nbGroupsSeen_ && groupSeen_);
  EXPECT_FALSE(levelSeen_);
}

// A bare name closes the group line as well as a quoted one does; a
// misspelt one there is reported.
TEST_F(StructureSection, BareNameAtTheEndOfAGroupLine) {
  // Each of the two lines opens with a quoted name and ends in a bare one. A group with bare names
  // alone is refused, as the table of rejections shows.
  ASSERT_TRUE(read("NbGroups=1\nGroup={\"north\" south\n\"east\" West\n}\n"));
  EXPECT_EQ(members(structure_, 0), (Names{"north", "south", "east", "West"}));
  EXPECT_EQ(structure_.nbPopulations, 4);
  EXPECT_FALSE(read("NbGroups=1\nGroup={\"north\" sotuh\n}\n"));
  EXPECT_TRUE(log_has("Sample \"sotuh\" defined in Group #1"));
  EXPECT_TRUE(logged("Structure::NewReadStructure", 51));
}

TEST_F(StructureSection, NameOnlyIsAStructureWithoutGroups) {
  ASSERT_TRUE(read("StructureName=\"none\"\n"));
  // With NbGroups absent, zero groups are expected and zero found, so the final count agrees and
  // the read succeeds.
  EXPECT_EQ(structure_.nbGroups, 0);
  EXPECT_TRUE(structure_.groups.empty());
}

TEST_F(StructureSection, GroupBeyondTheAnnouncedNumberEndsTheSection) {
  // A surplus group is no error here, while the older token form rejects it with message 53.
  ASSERT_TRUE(read("NbGroups=2\nGroup={\"north\"}\nGroup={\"south\"}\nGroup={\"east\"}\n"));
  EXPECT_EQ(structure_.groups.size(), 2u);
  // The surplus line is handed back unread, and "east" joins no group.
  EXPECT_EQ(line_, "Group={\"east\"}");
}

TEST_F(StructureSection, ObsoleteKeywordsAreReported) {
  ASSERT_TRUE(read("DistMatLabel=\"x\"\nIndividualLevel=1\nNbGroups=1\nGroup={\"north\"}\n"));
  EXPECT_TRUE(log_has("\tWarning: Keyword \"DistMatLabel\" is obsolete. Skipping keyword.\n"));
  // The second line of the text, hence 42.
  EXPECT_TRUE(log_has("\tWarning: Keyword \"IndividualLevel\" defined on line 42 is obsolete."));
  // The keyword has no effect beyond its warning, but its flag is still raised.
  EXPECT_TRUE(levelSeen_);
}

TEST_F(StructureSection, MantelHeaderInsideAnUnfinishedGroupEndsIt) {
  // The closing brace is missing. The header stands in for it, and the one group begun satisfies
  // NbGroups=1, so the read succeeds with both members kept.
  ASSERT_TRUE(read("NbGroups=1\nGroup={\"north\"\n\"south\"\n[[Mantel]]\nMatrixSize=2\n"));
  EXPECT_EQ(line_, "[[Mantel]]");
  EXPECT_EQ(members(structure_, 0), (Names{"north", "south"}));
}

struct StructureRejection {
  const char* name;
  const char* section;
  // Part of the text expected in the log, often with the group and line number, so a row also
  // checks where the fault was located.
  const char* detail;
  int msgNo;
  // Default for the rows that leave it out. The external structure row gives its own, since that
  // message is logged with "()" after the function name.
  const char* where = "Structure::NewReadStructure";
};

TEST_F(StructureSection, SectionsThatAreRejected) {
  const std::vector<StructureRejection> cases = {
      {"unknown member", "NbGroups=1\nGroup={\"north\" \"nowhere\"}\n",
       "\tError: Sample \"nowhere\" defined in Group #1 on line 42 has not been defined in the [Samples] section.\n"
       "\tAborting reading project.\n",
       51},
      {"member of the wrong case", "NbGroups=1\nGroup={\"west\"}\n", "Sample \"west\" defined in Group #1", 51},
      {"member twice in one group", "NbGroups=1\nGroup={\"north\" \"north\"}\n",
       "has been alredy included in group #1.\n", 206},
      {"member of two groups", "NbGroups=2\nGroup={\"north\"}\nGroup={\"south\" \"north\"}\n",
       "\tError: Sample \"north\" defined in Group #2 on line 43 has been alredy included in group #1.\n", 206},
      {"unquoted members", "NbGroups=1\nGroup={north south}\n",
       "\t\tError while exploring structure of Group # 1. It does not contain any population sample\n"
       "\t\t\tCheck your [[Structure]] section, for unquoted sample names\n",
       205},
      {"group without equal sign", "NbGroups=1\nGroup {\"north\"}\n", "Group # 1. It does not contain", 205},
      {"fewer groups than announced", "NbGroups=3\nGroup={\"north\"}\nGroup={\"south\"}\n",
       "\tInvalid number of groups defined. 3were expected, while 2 have been found!\n"
       "\tCheck your [[Structure]] section, for missing group or unquoted sample names\n"
       "\tAborting reading project.\n",
       47},
      {"fewer groups before the Mantel section", "NbGroups=2\nGroup={\"north\"}\n[[Mantel]]\n",
       "2were expected, while 1 have been found!", 47},
      {"group before NbGroups", "Group={\"north\"}\nNbGroups=1\n",
       "\tError: Unexpected \"Group\" section found on line 41. Expected number of group is zero.", 49},
      {"closing brace before the opening one", "NbGroups=1\nGroup=\n\"north\" }\n",
       "\tError: Missing opening brace in Group #1. Aborting reading project\n", 50},
      {"external structure", "NbGroups=1\nStructureName=EXTERN \"s.txt\"\nGroup={\"north\"}\n",
       "External definition of the GENETIC STRUCTURE is not possible anymore.", 195, "Structure::NewReadStructure()"},
      // A value the reader cannot take would leave the rest of the project
      // unread behind a structure that looks complete.
      {"unquoted structure name", "NbGroups=1\nGroup={\"north\"}\nStructureName=coasts\n",
       "\tWarning: Bad value assigned to StructureName on line 43\n", 46},
      {"unreadable group count", "NbGroups=two\nGroup={\"north\"}\n", "Bad value assigned to NbGroups on line 41", 47},
      {"negative group count", "NbGroups=-2\nGroup={\"north\"}\n", "Bad value assigned to NbGroups", 47},
  };
  for (const StructureRejection& c : cases) {
    SCOPED_TRACE(c.name);
    // Every row reads into the same structure_, so the reader has to drop what the previous row
    // left. "Group before NbGroups" expects a count of zero right after a row that announced 2.
    EXPECT_FALSE(read(c.section));
    EXPECT_TRUE(log_has(c.detail)) << log_text();
    EXPECT_TRUE(logged(c.where, c.msgNo));
  }
}

TEST_F(StructureSection, HugeGroupCountReservesNothing) {
  // The largest 32-bit signed integer. The count is accepted as a number and the read fails at the
  // final comparison, 1 group against 2147483647. Setting aside room for the announced groups
  // would exhaust memory first.
  EXPECT_FALSE(read("NbGroups=2147483647\nGroup={\"north\"}\n"));
  EXPECT_TRUE(log_has("2147483647were expected, while 1 have been found!"));
}

TEST_F(StructureSection, WrittenSectionReadsBack) {
  ASSERT_TRUE(read("StructureName=\"coasts\"\nNbGroups=2\nGroup={\"north\" \"south\"}\nGroup={\"West\"}\n"));
  std::ostringstream written;
  written << structure_;
  // Each name stands on its own line in quotes, the form that NewReadStructure accepts.
  EXPECT_EQ(written.str(),
            "\n\t[[Structure]]\n\n\t\tStructureName = \"coasts\"\n\t\tNbGroups = 2\n"
            "\t#Group1\n\t\tGroup={\n\t\t\"north\"\n\t\t\"south\"\n\t\t}\n\n"
            "\t#Group2\n\t\tGroup={\n\t\t\"West\"\n\t\t}\n\n");
  Structure again;
  auto in = stream_of(written.str());
  int n = 0;
  bool a = false, b = false, c = false, d = false;
  // The written text still has its header and its #Group lines, so the reader must pass over both
  // to get here.
  ASSERT_TRUE(again.NewReadStructure(in, profile_, samples_, n, line_, a, b, c, d));
  EXPECT_EQ(again.name, "coasts");
  // Two members and one. "east" is in no group and is not counted.
  EXPECT_EQ(again.nbPopulations, 3);
  EXPECT_EQ(members(again, 0), (Names{"north", "south"}));
  EXPECT_EQ(members(again, 1), (Names{"West"}));

  std::ostringstream report;
  // The report puts the same written section between its headings, so written.str() serves as part
  // of the expected text.
  again.print_structure(report);
  const std::string rule(65, '=');
  EXPECT_EQ(report.str(), "\n" + rule + "\n  AMOVA ANALYSIS\n" + rule +
                              "\n\n\n---------------------------\nGenetic structure to test :\n"
                              "---------------------------\n\nNo. of Groups = 2\n\n" +
                              written.str() + "---------------------------\n\n");
}

TEST_F(StructureSection, NothingIsWrittenWithoutGroups) {
  std::ostringstream written;
  written << structure_;
  // Not even the section header is written, so a project without groups gets no empty
  // [[Structure]] section.
  EXPECT_EQ(written.str(), "");
}

TEST_F(StructureSection, MembershipIsByObject) {
  ASSERT_TRUE(read("NbGroups=1\nGroup={\"north\"}\n"));
  EXPECT_TRUE(structure_.has_population(samples_[0]));
  EXPECT_FALSE(structure_.has_population(samples_[1]));
  // Same name but another object. Membership compares addresses, so a sample from another Samples
  // list never counts as a member.
  PopulStandard namesake;
  namesake.name = "north";
  EXPECT_FALSE(structure_.has_population(&namesake));
}

TEST_F(StructureSection, CopiesShareTheSamplesAndOwnNone) {
  ASSERT_TRUE(read("StructureName=\"s\"\nNbGroups=2\nGroup={\"north\" \"east\"}\nGroup={\"south\"}\n"));
  {
    // The inner braces end the copy's life before the samples are checked again below.
    Structure copy(structure_);
    EXPECT_EQ(copy.group(0)->count(), 2);
    // The very same object as in samples_, not a duplicate of it.
    EXPECT_EQ((*copy.group(1))[0], samples_[1]);
    // If the copied list owned its elements, destroying the copy would delete samples that
    // samples_ and structure_ still use.
    EXPECT_FALSE(copy.group(0)->ownsElements);
  }
  EXPECT_EQ(samples_.count(), 4);  // the copy freed no sample
  EXPECT_EQ(samples_[0]->name, "north");
  structure_.reset();
  EXPECT_EQ(structure_.nbGroups, 0);
  // A reset drops the groups but keeps the name.
  EXPECT_EQ(structure_.name, "s");
}

TEST_F(StructureSection, RebuiltOverSamplesOfTheSameNames) {
  ASSERT_TRUE(read("StructureName=\"s\"\nNbGroups=2\nGroup={\"north\" \"east\"}\nGroup={\"south\"}\n"));
  Samples oneLocus;
  // Listed in another order than in samples_, so that a rebuild by position would pick the wrong
  // objects. By name, north is found at index 2 and east at index 1.
  add_samples(oneLocus, {"south", "east", "north"});
  Structure rebuilt;
  ASSERT_TRUE(rebuilt.build_one_loci_str(&oneLocus, &structure_));
  // The member must belong to oneLocus and not to the samples of the structure copied from.
  EXPECT_EQ((*rebuilt.group(0))[0], oneLocus[2]);
  EXPECT_EQ((*rebuilt.group(0))[1], oneLocus[1]);
  EXPECT_EQ(rebuilt.nbPopulations, 3);
  EXPECT_EQ(rebuilt.name, "s");

  Samples partial;
  // The first group needs north and east, and east is missing, so the rebuild has to fail partway.
  add_samples(partial, {"north"});
  Structure incomplete;
  EXPECT_FALSE(incomplete.build_one_loci_str(&partial, &structure_));
  EXPECT_TRUE(log_has("\tStructure::build_one_loci_str(): impossible to reproduce structure\n"));
  // Sizes tell what the lists hold.
  EXPECT_EQ(incomplete.groupSizes[0], 1);
  EXPECT_EQ(incomplete.nbPopulations, 1);
  Samples none;
  Structure empty;
  // With no samples at all, not even the first member can be placed.
  EXPECT_FALSE(empty.build_one_loci_str(&none, &structure_));
}

TEST_F(StructureSection, ProfileConstructorTakesTheGroupCount) {
  ProfileSettings profile;
  // The count comes from the profile before any group has been read, so nbGroups can be 3 while
  // groups is empty. Code that loops up to nbGroups cannot assume that the lists exist.
  profile.NbGroups = 3;
  Structure s(profile);
  EXPECT_EQ(s.nbGroups, 3);
  EXPECT_TRUE(s.groups.empty());
  // A null profile is accepted and sets the count back to zero.
  s.initialize(nullptr);
  EXPECT_EQ(s.nbGroups, 0);
}

}  // namespace
