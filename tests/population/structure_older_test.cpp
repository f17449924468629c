// The [[Structure]] subsection in the older token form, and its listing.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "population/popsta.h"
#include "population/samples.h"
#include "population/structure.h"
#include "support/log_fixture.h"

namespace {

using Names = std::vector<std::string>;

// Gives [[Structure]] text in token form to Structure::open, which resolves group members by name,
// and to Structure::explore, which lists the groups in a file. SetUp supplies the samples north,
// south and east that open() looks names up in. The open() helper also keeps the first unread line
// in rest_, which shows where the parser stopped. The log grows throughout a test, so
// logged_after() searches from a given offset.
class OlderStructure : public vs_test::LogFixture {
protected:
  void SetUp() override {
    LogFixture::SetUp();
    for (const char* name : {"north", "south", "east"}) {
      auto* sample = new PopulStandard;
      sample->name = name;
      samples_.populations.Add(sample);
    }
  }

  bool open(const std::string& text) {
    auto in = stream_of(text);
    const bool ok = structure_.open(in, profile_, samples_);
    in >> std::ws;
    // At the end of the input getline fails before it touches the string, so without this rest_
    // would keep the line of an earlier call.
    rest_.clear();
    std::getline(in, rest_);
    return ok;
  }
  Names members(int g) const {
    Names out;
    const Structure::GroupList* list = structure_.group(g);
    // A null list, for a group that does not exist, gives an empty result instead of a crash.
    for (long k = 0; list && k < list->count(); ++k) out.push_back((*list)[k]->name.str());
    return out;
  }
  bool logged_after(std::size_t from, const std::string& where, int msgNo) const {
    // The closing newline makes the entry match to its end, so a longer message that merely starts
    // alike does not pass.
    const std::string entry = "from function \"" + where + "\" : " + E.message_text(msgNo).str() + "\n";
    return log_text().find(entry, from) != std::string::npos;
  }

  ProfileSettings profile_;
  // Declared before structure_, whose groups point to these samples, so that the samples are
  // destroyed last.
  Samples samples_;
  Structure structure_;
  std::string rest_;
};

TEST_F(OlderStructure, GroupsUpToTheNextSubsection) {
  // Tokens may share a line, a # comment is skipped, and a member may be quoted or bare, as east
  // is.
  ASSERT_TRUE(open("StructureName=\"coasts\" NbGroups=2 # two\n  Group={\"north\" \"south\"}\n"
                   "  Group={\n    east\n  }\n  DistMatLabel=\"d\"\n[[Mantel]]\n"));
  EXPECT_EQ(structure_.name, "coasts");
  EXPECT_EQ(structure_.nbGroups, 2);
  EXPECT_EQ(members(0), (Names{"north", "south"}));
  EXPECT_EQ(members(1), (Names{"east"}));
  // Two members and one add up to the three populations checked next.
  EXPECT_EQ(structure_.groupSizes, (std::vector<int>{2, 1}));
  EXPECT_EQ(structure_.nbPopulations, 3);
  EXPECT_EQ(NbGroupsRead, 2);
  EXPECT_EQ(structure_.profile.DistMatLabel, "d");
  // The next header is left in the stream for the caller.
  EXPECT_EQ(rest_, "[[Mantel]]");
}

TEST_F(OlderStructure, ExternalStructureFileIsOnlyChecked) {
  const auto path = write_file("groups.txt", "anything");
  // The file holds no group list at all, so success here means that its content was not parsed.
  // The group comes from the project text.
  ASSERT_TRUE(open("StructureName=EXTERN \"" + path.string() + "\" NbGroups=1 Group={\"north\"}\n"));
  EXPECT_EQ(structure_.name.str(), path.string());
  EXPECT_TRUE(log_has("\t\tMust read External AMOVA Group file...\n"));
  // The check is for existence: a missing file fails the read.
  EXPECT_FALSE(open("StructureName=EXTERN \"" + (dir_ / "none.txt").string() + "\"\n"));
  EXPECT_TRUE(logged("Structure::read_id_content()", 45));
}

TEST_F(OlderStructure, NumberOfGroupsOutOfRangeIsReportedAndIgnored) {
  ASSERT_TRUE(open("NbGroups=1 NbGroups=1001 Group={\"north\"}\n"));
  EXPECT_TRUE(logged("Structure::read_id_content()", 47));
  // The refused 1001 leaves the earlier 1 in force, and the one group that follows still fits it.
  EXPECT_EQ(structure_.nbGroups, 1);
}

TEST_F(OlderStructure, RejectedSubsections) {
  struct Case {
    const char* name;
    const char* text;
    // Function name, with the detail in parentheses where the log entry carries one.
    const char* where;
    int message;
  };
  // The unknown sample appears in two rows because one failure makes two entries: the inner reader
  // reports the name, then open() reports the keyword it was reading.
  const Case cases[] = {
      {"fewer groups than announced", "NbGroups=2 Group={\"north\"}\n", "Structure::open()", 47},
      {"more groups than announced", "NbGroups=1 Group={\"north\"} Group={\"south\"}\n", "Structure::read_id_content()",
       53},
      {"unknown sample", "NbGroups=1 Group={\"west\"}\n", "Structure::read_id_content() (\"west\")", 51},
      {"the failed keyword is named", "NbGroups=1 Group={\"west\"}\n", "Structure::open() (\"group\")", 55},
      {"group before the number", "Group={\"north\"}\n", "Structure::read_id_content()", 49},
      {"group not closed", "NbGroups=1 Group={\"north\" +\n", "Structure::read_id_content() (group#1)", 52},
      {"no name", "StructureName=\n=", "Structure::read_id_content()", 46},
      {"not a keyword", "Groups={\"north\"}\n", "Structure::open()", 54},
      {"keyword of another section", "SampleName=\"x\"\n", "Structure::read_id_content()", 54},
      // A sample belongs to one group, once; a group holds a sample.
      {"sample twice", "NbGroups=2 Group={\"north\"} Group={\"south\" \"north\"}\n",
       "Structure::read_id_content() (group#2)", 206},
      {"empty group", "NbGroups=1 Group={}\n", "Structure::read_id_content() (group#1)", 205},
  };
  // All rows use the same structure_, so open() must forget the previous count. "Group before the
  // number" follows rows with NbGroups=1 and would pass if that 1 were kept.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Taken before the call, so that an entry from an earlier row cannot satisfy this one.
    const std::size_t from = log_text().size();
    EXPECT_FALSE(open(c.text));
    EXPECT_TRUE(logged_after(from, c.where, c.message));
  }
}

// Listing: the groups written to a file, as the caller reads them back.
TEST_F(OlderStructure, ListingWritesTheGroups) {
  const std::string file = (dir_ / "groups.txt").string();
  auto in = stream_of("StructureName=\"s\" NbGroups=2\nGroup={\"north\" \"south\"}\nGroup={\"east\"}\n[[Mantel]]\n");
  // No samples are passed: the listing copies names without looking them up.
  ASSERT_TRUE(structure_.explore(in, file.c_str()));
  // First the number of groups, then one name per line between braces, unquoted. The structure
  // name is left out.
  EXPECT_EQ(read_text(file), "2\n{\nnorth\nsouth\n}\n{\neast\n}\n");
}

TEST_F(OlderStructure, ListingOfMissingGroupFails) {
  const std::string file = (dir_ / "groups.txt").string();
  auto in = stream_of("NbGroups=2\nGroup={\"north\"}\n");
  EXPECT_FALSE(structure_.explore(in, file.c_str()));
  // Groups are written as they are read, so a failed listing leaves a partial file. The caller has
  // to go by the return value.
  EXPECT_EQ(read_text(file), "2\n{\nnorth\n}\n");
  EXPECT_TRUE(logged("Structure::explore_content()", 47));

  auto unknown = stream_of("NbGroups=1\nColour=\"red\"\n");
  EXPECT_FALSE(structure_.explore(unknown, file.c_str()));
  EXPECT_TRUE(logged("Structure::explore(ifstream& ifs)", 54));

  // The bare x is read as one more name, and the text then ends before a closing brace.
  auto unclosed = stream_of("NbGroups=1\nGroup={\"north\" x\n");
  EXPECT_FALSE(structure_.explore(unclosed, file.c_str()));
  EXPECT_TRUE(logged("Structure::explore_content() (group#1)", 52));
  EXPECT_TRUE(logged("Structure::explore(ifstream& ifs) (\"group\")", 55));
}

}  // namespace
