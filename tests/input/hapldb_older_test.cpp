// The [[HaplotypeDefinition]] subsection in the older token form.
#include <gtest/gtest.h>

#include <string>

#include "config/settings.h"
#include "input/hapldb.h"
#include "support/log_fixture.h"

namespace {

// Each test hands a subsection to list_ as text through open(), then looks at the entries, at the
// stream position or at the log.
class OlderHaplotypeList : public vs_test::LogFixture {
protected:
  // DataType and LocusSeparator are static, so a value set by one test would still hold in the
  // next; both get a fixed start here.
  void SetUp() override {
    LogFixture::SetUp();
    ProfileSettings::DataType = DNA;
    ProfileSettings::LocusSeparator = '\0';
    options_.project_dir = my_string((dir_.string() + "/").c_str());
    // profile_ keeps a plain pointer to options_. Members are destroyed in reverse order, so
    // options_ has to stay declared before profile_ to outlive it.
    profile_.runSettings = &options_;
  }

  bool open(const std::string& text) {
    auto in = stream_of(text);
    const bool ok = list_.open(in, profile_);
    // getline leaves its string as it was when the stream has already hit its end, so without the
    // clear rest_ could show a line from an earlier open().
    rest_.clear();
    std::getline(in, rest_);
    return ok;
  }

  settings options_;
  ProfileSettings profile_;
  Haplo_DB list_;
  std::string rest_;  // the line where the reader left the stream
};

TEST_F(OlderHaplotypeList, InlineListUpToTheNextSubsection) {
  ASSERT_TRUE(open("  HaplListName=\"coast\" # name\n  HaplList={\n    h1 ACGTA\n    \"h2\"  ACG TT # two\n"
                   "  }\n[[Samples]]\n"));
  EXPECT_EQ(list_.listName, "coast");
  ASSERT_EQ(list_.count(), 2);
  EXPECT_EQ(list_[0]->id, "h1");
  EXPECT_EQ(list_[0]->content, "ACGTA");
  EXPECT_EQ(list_[1]->id, "h2");
  // With DNA and no separator the pieces "ACG" and "TT" are joined into one sequence.
  EXPECT_EQ(list_[1]->content, "ACGTT");
  EXPECT_EQ(rest_, "[[Samples]]");
}

// Contents are those the current reader builds from the same lines: each
// locus after the separator, which the file may write as itself.
TEST_F(OlderHaplotypeList, ContentsFollowTheLocusSeparator) {
  ProfileSettings::DataType = MICROSAT;
  ProfileSettings::LocusSeparator = ' ';
  ASSERT_TRUE(open("HaplList={\n m1 102  98\n m2 104 98 }\n"));
  // The two blanks in the file count as one separator. In the m2 row the brace closes the list on
  // the data line itself.
  EXPECT_EQ(list_[0]->content, " 102 98");
  EXPECT_EQ(list_[1]->content, " 104 98");

  ProfileSettings::DataType = STANDARD;
  ProfileSettings::LocusSeparator = ';';
  ASSERT_TRUE(open("HaplList={\n s1 A;B;xx\n}\n"));
  EXPECT_EQ(list_[0]->content, ";A;B;xx");
}

TEST_F(OlderHaplotypeList, ProfileKeywordsInsideTheSubsection) {
  ASSERT_TRUE(open("MissingData='-' HaplList={\nh1 AC-T\n}\n"));
  EXPECT_EQ(list_.profile.MissingData, '-');
  EXPECT_EQ(list_[0]->content, "AC-T");
}

TEST_F(OlderHaplotypeList, ExternalList) {
  // The last line has no line end and must still give an entry.
  write_file("coast.txt", "# the list\nh1 ACGTA\nh2 ACGTT");
  ASSERT_TRUE(open("HaplList=EXTERN \"coast.txt\"\n"));  // in the project folder
  ASSERT_EQ(list_.count(), 2);
  EXPECT_EQ(list_[1]->content, "ACGTT");
  EXPECT_TRUE(logged("Haplo_DB::read_id_content()", 35));

  EXPECT_FALSE(open("HaplList=EXTERN \"none.txt\"\n"));
  EXPECT_TRUE(logged("Haplo_DB::read_id_content()", 36));
  // The failed open must not leave the two entries of the list read before.
  EXPECT_EQ(list_.count(), 0);

  my_string path;
  list_.build_ext_name(path, "coast.txt");
  EXPECT_EQ(path.str(), dir_.string() + "/coast.txt");
  // A name that carries a folder, here with a backslash, is expected back without the project
  // folder in front.
  list_.build_ext_name(path, "sub\\coast.txt");
  EXPECT_EQ(path, "sub\\coast.txt");
}

TEST_F(OlderHaplotypeList, RejectedLists) {
  struct Case {
    const char* text;
    const char* where;
    int message;
  };
  const Case cases[] = {
      {"HaplList={\nh1 ACGT\nh1 ACGA\n}\n", "Haplo_DB::read_haplotype() (\"h1\")", 31},
      {"HaplList={\nh1 ACGT\nh2\n}\n", "Haplo_DB::read_haplotype() (\"h2\")", 32},
      {"HaplList={\nh1 AC!T\n}\n", "Haplo_DB::read_haplotype()", 33},
      {"HaplList={\nh1 ACGT\n", "Haplo_DB::read_id_content()", 40},
      {"HaplList=FILE \"x\"\n", "Haplo_DB::read_id_content()", 38},
      {"HaplList=(h1 ACGT)\n", "Haplo_DB::read_id_content()", 39},
      {"HaplListName=\n", "Haplo_DB::read_id_content()", 34},
      {"HaplName=\"x\"\n", "Haplo_DB::get_settings(ifstream& ifs)", 41},
      {"SampleName=\"x\"\n", "Haplo_DB::get_settings(ifstream& ifs)", 41},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The last two rows expect the very same entry, so the search starts where the log ended
    // before this row; otherwise the earlier entry would satisfy the later one.
    const std::size_t from = log_text().size();
    EXPECT_FALSE(open(c.text));
    EXPECT_EQ(list_.count(), 0);
    const std::string entry = "from function \"" + std::string(c.where) + "\" : " + E.message_text(c.message).str();
    EXPECT_NE(log_text().find(entry, from), std::string::npos);
  }
}

}  // namespace
