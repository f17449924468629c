#include "input/hapdef.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "config/settings.h"
#include "input/alldb.h"
#include "input/dmat.h"
#include "input/hapldb.h"
#include "input/keyvalue.h"
#include "support/log_fixture.h"
#include "input/proj_prep.h"

namespace {

namespace fs = std::filesystem;
using vs_test::LogFixture;

const fs::path kFixtures = fs::path(VS_TEST_DATA_DIR) / "input" / "hapdef";

using IdContent = std::vector<std::pair<std::string, std::string>>;

IdContent contents_of(const Haplo_DB& list) {
  IdContent out;
  for (int i = 0; i < list.count(); ++i) out.emplace_back(list[i]->id.str(), list[i]->content.str());
  return out;
}

// The reader's outcome: its result, the line counter after the list (the
// project's for an inline list, the external file's otherwise) and the
// project line that follows.
struct SectionRead {
  bool ok = false;
  int lineNo = 0;
  std::string next;
};

// The data type and locus separator statics are run-wide; every test sets
// its own and gets the old ones back.
class Haplotypes : public LogFixture {
protected:
  void SetUp() override {
    LogFixture::SetUp();
    savedType_ = ProfileSettings::DataType;
    savedSeparator_ = ProfileSettings::LocusSeparator;
  }
  void TearDown() override {
    ProfileSettings::DataType = savedType_;
    ProfileSettings::LocusSeparator = savedSeparator_;
    LogFixture::TearDown();
  }

  static void use(TDataType type, char separator) {
    ProfileSettings::DataType = type;
    ProfileSettings::LocusSeparator = separator;
  }

  // Reads the [[HaplotypeDefinition]] section of a project file as the
  // project reader hands it over: DataType and LocusSeparator taken from
  // the profile, the list read from the line after HaplList, or from the
  // EXTERN file it names.
  SectionRead read_section(Haplo_DB& list, const fs::path& project, const cleaner* prepared = nullptr) {
    runSettings_.project_dir = my_string((project.parent_path().string() + "/").c_str());
    list.profile = profile_;
    list.profile.runSettings = &runSettings_;
    use(STANDARD, '\0');  // the statics before a project sets them
    std::ifstream in(project, std::ios::binary);
    std::string text;
    int n = 0;
    while (std::getline(in, text)) {
      ++n;
      my_string line{std::string_view(text)};
      clearLineAfterPoundSign(line);
      my_string upper(line);
      upper.Upper();
      if (upper.contains("DATATYPE")) {
        const char* names[] = {"DNA", "RFLP", "MICROSAT", "STANDARD", "FREQUENCY"};
        for (int t = 0; t < 5; ++t)
          if (upper.contains(names[t])) ProfileSettings::DataType = static_cast<TDataType>(t);
      } else if (upper.contains("LOCUSSEPARATOR")) {
        ProfileSettings::LocusSeparator = locus_separator_value(line);
      } else if (upper.contains("HAPLLIST") && !upper.contains("HAPLLISTNAME") &&
                 !upper.contains("USEDHAPLLIST")) {
        SectionRead r;
        if (line.contains("EXTERN")) {
          my_string name;
          quotedValue(line, name);
          std::ifstream ext;
          if (!list.OpenExternHaplotypeList(name, n, ext, prepared)) return r;
          r.ok = list.NewReadHaplotypeList(ext, profile_, true, r.lineNo);
        } else {
          r.lineNo = n;
          r.ok = list.NewReadHaplotypeList(in, profile_, false, r.lineNo);
        }
        std::getline(in, r.next);
        return r;
      }
    }
    ADD_FAILURE() << "no HaplList line in " << project;
    return {};
  }

  // A copy of the named fixtures in the test's own folder.
  fs::path copy_fixtures(const std::vector<std::string>& names) {
    for (const std::string& name : names) fs::copy_file(kFixtures / name, dir_ / name);
    return dir_ / names.front();
  }

  ProfileSettings profile_;
  settings runSettings_;
  TDataType savedType_ = STANDARD;
  char savedSeparator_ = 0;
};

// --- content validation --------------------------------------------------

TEST_F(Haplotypes, ContentValidationByDataType) {
  struct Case {
    TDataType type;
    char separator;
    const char* text;
    int ok;
    const char* content;  // stored content when ok
    int message;          // invalid-data message, 0 for none
  };
  const Case cases[] = {
      {DNA, 0, "AC-TN?", 1, "AC-TN?", 0},
      {DNA, 0, "AC T", 1, "ACT", 0},
      {DNA, 0, "ACGT # note", 1, "ACGT", 0},
      {DNA, 0, "acgt0123", 1, "acgt0123", 0},
      {DNA, 0, "ACG\r\nTT", 1, "ACG", 0},  // a line end stops the examination
      {DNA, 0, "AC*T", 0, "", 26},
      {DNA, 0, "ACGT # n*te", 0, "", 26},  // the comment is still examined
      {DNA, 0, "AC4T", 0, "", 26},
      {DNA, 0, "", 0, "", 0},
      // Long runs, examined eight characters at a time.
      {DNA, 0, "ACGTACGTACGTACGTACG TT", 1, "ACGTACGTACGTACGTACGTT", 0},
      {DNA, 0, "ACGTACGTACGTACGTAC*TT", 0, "", 26},
      {DNA, 0, "ACGTACGTACGTACGTACGTACG#ACGTACGT", 1, "ACGTACGTACGTACGTACGTACG", 0},
      {DNA, 0, "ACGTACGTACGTACGTA\rCGT", 1, "ACGTACGTACGTACGTA", 0},
      // Words of capitals taken whole; a neighbour of the range, or a byte
      // above 0x7F, in such a word is still found.
      {DNA, 0, "ACGTACGT@CGTACGTACGT", 0, "", 26},
      {DNA, 0, "ACGTACGTAC[TACGTACGT", 0, "", 26},
      {DNA, 0, "ACGTACGT\xFF@CGTACGTACGT", 0, "", 26},
      {DNA, 0, "acgtacgtACGTACGTacgt-?NN", 1, "acgtacgtACGTACGTacgt-?NN", 0},
      // Blocks of sixteen capitals: a character out of range is found in the
      // first or second half of a block of thirty-two, or after the blocks.
      {DNA, 0, "ACGTACGTACGTACGTACGTACGTACGTACGTACGTACGTACGTACGTACGTAC", 1,
       "ACGTACGTACGTACGTACGTACGTACGTACGTACGTACGTACGTACGTACGTAC", 0},
      {DNA, 0, "ACGTACGTACGTACGTACGTACGTACG*ACGTACGTACGTACGT", 0, "", 26},
      {DNA, 0, "ACGTACGTACGTACGTACGTACGTACGTACGTACGTACGTAC@T", 0, "", 26},
      {DNA, 0, "ACGTACGTACGTACGTACGTACGTACGTACGTACGTACGTACGTACGTA{", 0, "", 26},
      {DNA, 0, "ACGTACGTACGTACGTACGTACGTACGTACGTACGTACGTACGTACGT\xC1", 0, "", 26},
      {DNA, 0, "ACGTACGTACGTACGTACGTACGTAC GTACGTACGTACGTACGTACGTACGT", 1,
       "ACGTACGTACGTACGTACGTACGTACGTACGTACGTACGTACGTACGTACGT", 0},
      {DNA, 0, "  # only a note", 0, "", 0},
      {RFLP, 0, "0110-1", 1, "0110-1", 0},
      {RFLP, 0, "01 1?", 1, "011?", 0},
      {RFLP, 0, "0120", 0, "", 25},
      {MICROSAT, ' ', " 12 134 9", 1, " 12 134 9", 0},
      {MICROSAT, ' ', " 12 134 ", 1, " 12 134", 0},
      {MICROSAT, ';', ";12;134;?", 1, ";12;134;?", 0},
      {MICROSAT, ';', ";12 ;134", 1, ";12;134", 0},
      {MICROSAT, ' ', "12 A", 0, "", 27},
      {MICROSAT, ';', "1234567890123456;78", 1, "1234567890123456;78", 0},
      {MICROSAT, ';', "12345678901:345678", 0, "", 27},
      {MICROSAT, ';', "1234567890/2345678", 0, "", 27},
      {STANDARD, ' ', "xyz  ", 1, "xyz", 0},
      {STANDARD, ' ', "xyz\t", 1, "xyz\t", 0},
      {STANDARD, ' ', "x y\t ", 1, "x y", 0},
      {STANDARD, ' ', "*&!", 1, "*&!", 0},
      {STANDARD, ' ', "", 1, "", 0},
      {FREQUENCY, 0, "AC*T", 1, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    use(c.type, c.separator);
    const std::size_t logged_before = log_text().size();
    HaploDef h;
    h.content = "before";
    EXPECT_EQ(h.read_data(my_string(c.text), profile_), c.ok);
    EXPECT_EQ(h.content, c.ok ? c.content : "before");
    if (c.message)
      EXPECT_TRUE(logged("HaploDef::read_data()", c.message));
    else
      EXPECT_EQ(log_text().size(), logged_before);  // an empty content is refused silently
  }
}

TEST_F(Haplotypes, ContentEndsAtANul) {
  // Whatever follows a NUL is not examined, even when invalid.
  const std::string tail = std::string("ACGTACGTACGTACGTACGTACGTACGTACGTACGT\0**", 39);
  for (const TDataType type : {DNA, STANDARD}) {
    use(type, 0);
    for (const std::string& text : {std::string("AC\0*T", 5), std::string("AC \0 *", 6), tail}) {
      HaploDef h;
      EXPECT_EQ(h.read_data(std::string(text), profile_), 1);
      EXPECT_EQ(h.content.str(), text.substr(0, text.find_first_of(std::string_view(" \0", 2))));
    }
  }
}

TEST_F(Haplotypes, ContentValidationUsesTheProfilesMissingCharacter) {
  use(DNA, 0);
  profile_.MissingData = '*';
  HaploDef h;
  EXPECT_EQ(h.read_data(my_string("AC*T"), profile_), 1);
  EXPECT_EQ(h.read_data(my_string("AC?T"), profile_), 0);
}

TEST_F(Haplotypes, StreamFormReadsTheRestOfTheLine) {
  use(DNA, 0);
  std::istringstream in("AC GT # x\nTTTT");
  HaploDef h;
  EXPECT_EQ(h.read_data(in, profile_), 1);
  EXPECT_EQ(h.content, "ACGT");
  // A last line without its line end is still a line.
  EXPECT_EQ(h.read_data(in, profile_), 1);
  EXPECT_EQ(h.content, "TTTT");
  EXPECT_EQ(h.read_data(in, profile_), 0);  // nothing left
  EXPECT_EQ(log_text(), "");

  use(MICROSAT, ' ');
  std::istringstream empty("");
  EXPECT_EQ(h.read_data(empty, profile_), 0);
  EXPECT_TRUE(logged("HaploDef::read_data()", 27));

  use(STANDARD, ' ');
  std::istringstream standard("a b \nrest");
  EXPECT_EQ(h.read_data(standard, profile_), 1);
  EXPECT_EQ(h.content, "a b");

  use(FREQUENCY, 0);
  std::istringstream freq("   # note\n\n  h2 12\n");
  EXPECT_EQ(h.read_data(freq, profile_), 1);
  EXPECT_EQ(h.content, "");
  std::string word;
  freq >> word;
  EXPECT_EQ(word, "h2");  // blank space and comments were passed over
}

// --- allele vectors ------------------------------------------------------

HaploDef def_of(const char* id, const char* content) {
  HaploDef h;
  h.id = id;
  h.content = content;
  return h;
}

TEST(HaploDefAlleles, OneAllelePerCharacterWithoutSeparator) {
  TAlleleDB db;
  HaploDef h1 = def_of("h1", "ACGT");
  HaploDef h2 = def_of("h2", "ACGA");
  h1.build_haplovect(&db, 0, 0, 0.1);
  h2.build_haplovect(&db, 0, 0, 0.1);
  ASSERT_EQ(db.num_loci(), 4);
  ASSERT_EQ(h1.num_loci(), 4);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(h1.haplovect[i], h2.haplovect[i]) << i;
    EXPECT_DOUBLE_EQ(h1.haplovect[i]->count, 0.2);
    EXPECT_EQ(h1.haplovect[i]->locus, i);
  }
  EXPECT_EQ(h1.haplovect[3], db(3, 0));
  EXPECT_EQ(h2.haplovect[3], db(3, 1));
  EXPECT_EQ(db(3, 1)->name, "A");
  EXPECT_DOUBLE_EQ(db(3, 1)->count, 0.1);
}

TEST(HaploDefAlleles, OneAllelePerPieceWithSeparator) {
  TAlleleDB db;
  HaploDef m = def_of("m", " 12  134");
  m.build_haplovect(&db, ' ', 0, 1.0);
  ASSERT_EQ(m.num_loci(), 2);
  EXPECT_EQ(m.haplovect[0], db(0, my_string("12")));
  EXPECT_EQ(m.haplovect[1], db(1, my_string("134")));

  // Leading and doubled separators use no locus; a line end ends a piece.
  HaploDef s = def_of("s", ";12;;136\n9");
  s.build_haplovect(&db, ';', 0, 1.0);
  ASSERT_EQ(s.num_loci(), 3);
  EXPECT_EQ(s.haplovect[0], m.haplovect[0]);
  EXPECT_DOUBLE_EQ(db(0, 0)->count, 2);
  EXPECT_EQ(s.haplovect[1]->name, "136");
  EXPECT_EQ(s.haplovect[2]->name, "9");
  EXPECT_EQ(s.haplovect[2]->locus, 2);

  // Building again replaces the pointers.
  m.content = "12";
  m.build_haplovect(&db, ' ', 0, 0.0);
  EXPECT_EQ(m.num_loci(), 1);
}

TEST(HaploDefAlleles, SameContentMeansTheSameAlleleRecords) {
  TAlleleDB db;
  HaploDef a = def_of("a", "ACGT");
  HaploDef b = def_of("b", "ACGT");  // another id, same alleles
  HaploDef c = def_of("c", "ACGA");
  HaploDef shortDef = def_of("s", "ACG");
  for (HaploDef* h : {&a, &b, &c, &shortDef}) h->build_haplovect(&db, 0, 0, 0.1);
  EXPECT_EQ(a.hasSameAllelicContent(b), 1);
  EXPECT_EQ(a.hasSameAllelicContent(a), 1);
  EXPECT_EQ(a.hasSameAllelicContent(c), 0);
  EXPECT_EQ(a.hasSameAllelicContent(shortDef), 0);
  EXPECT_EQ(shortDef.hasSameAllelicContent(a), 0);

  // Equal names in another database are other alleles.
  TAlleleDB other;
  HaploDef elsewhere = def_of("a", "ACGT");
  elsewhere.build_haplovect(&other, 0, 0, 0.1);
  EXPECT_EQ(a.hasSameAllelicContent(elsewhere), 0);

  // Definitions without allele records (frequency data) are told apart.
  HaploDef f1 = def_of("f1", "");
  HaploDef f2 = def_of("f2", "");
  f1.build_haplovect(&db, 0, 0, 0.1);
  f2.build_haplovect(&db, 0, 0, 0.1);
  EXPECT_EQ(f1.hasSameAllelicContent(f2), 0);
  EXPECT_EQ(f1.hasSameAllelicContent(f1), 1);
}

TEST(HaploDefAlleles, CopiesShareTheAlleleRecords) {
  TAlleleDB db;
  HaploDef h = def_of("h1", "ACGT");
  h.matrixIndex = 3;
  h.totalCount = 7;
  h.build_haplovect(&db, 0, 0, 0.1);
  HaploDef copy(h);
  EXPECT_EQ(copy.id, "h1");
  EXPECT_EQ(copy.content, "ACGT");
  EXPECT_EQ(copy.matrixIndex, 3);
  EXPECT_EQ(copy.totalCount, 7);
  EXPECT_EQ(copy.haplovect.capacity(), 5);
  EXPECT_EQ(copy.hasSameAllelicContent(h), 1);
  EXPECT_EQ(db.num_loci(), 4);  // no allele was added or copied

  HaploDef target = def_of("x", "TT");
  target = h;
  EXPECT_EQ(target.haplovect[2], h.haplovect[2]);
  HaploDef& same = target;
  target = same;
  EXPECT_EQ(target.num_loci(), 4);
  EXPECT_TRUE(copy == def_of("h1", "other"));
  EXPECT_FALSE(copy == def_of("h2", "ACGT"));
}

TEST(HaploDefWriter, IdTabContentOrBlankId) {
  std::ostringstream out;
  out << def_of("h1", "ACGT") << '|' << def_of("f1", "");
  EXPECT_EQ(out.str(), "h1\tACGT| f1");
}

// --- the list section ----------------------------------------------------

TEST_F(Haplotypes, ListsOfEveryDataType) {
  struct Case {
    const char* project;
    IdContent defs;
    int lineNo;
  };
  const Case cases[] = {
      {"dna_inline.vlp", {{"h1", "ACGT-A?"}, {"h2", "ACGTTA?"}, {"h3", "acgtta?"}}, 17},
      {"rflp_inline.vlp", {{"r1", "0110-1"}, {"r2", "0110?1"}, {"r3", "1110-1"}}, 12},
      {"microsat_inline.vlp", {{"m1", " 12 134 9"}, {"m2", " 12 136 ?"}, {"m3", " 14 134 10"}}, 13},
      {"frequency_inline.vlp", {{"f1", ""}, {"f2", ""}}, 10},
      // Read as written, the separator ';' is inside one word: one locus.
      {"standard_inline.vlp", {{"s1", ";A;B;C"}, {"s2", ";A;b;null"}}, 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.project);
    Haplo_DB list;
    SectionRead r = read_section(list, kFixtures / c.project);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(contents_of(list), c.defs);
    EXPECT_EQ(r.lineNo, c.lineNo);  // the closing brace is the last line taken
    EXPECT_EQ(r.next, "[[Samples]]");
    for (int i = 0; i < list.count(); ++i) {
      EXPECT_EQ(list[i]->matrixIndex, -1);
      EXPECT_EQ(list[i]->totalCount, 0);
      EXPECT_EQ(list[i]->num_loci(), 0);
    }
  }
  EXPECT_EQ(log_text(), "");
}

TEST_F(Haplotypes, ExternListsReadAsTheSameDataInline) {
  struct Case {
    const char* inlineProject;
    const char* externProject;
    const char* listFile;
    IdContent defs;
    bool rawFileToo;  // whether the raw file, without the cleaned copy, reads alike
  };
  const Case cases[] = {
      {"dna_inline.vlp", "dna_extern.vlp", "dna_list.txt",
       {{"h1", "ACGT-A?"}, {"h2", "ACGTTA?"}, {"h3", "acgtta?"}}, true},
      {"microsat_inline.vlp", "microsat_extern.vlp", "microsat_list.txt",
       {{"m1", " 12 134 9"}, {"m2", " 12 136 ?"}, {"m3", " 14 134 10"}}, true},
      // The project's own separator becomes blanks in the cleaned copies.
      {"standard_inline.vlp", "standard_extern.vlp", "standard_list.txt",
       {{"s1", " A B C"}, {"s2", " A b null"}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.externProject);
    fs::remove_all(dir_ / "case");
    fs::create_directories(dir_ / "case");
    for (const char* f : {c.inlineProject, c.externProject, c.listFile})
      fs::copy_file(kFixtures / f, dir_ / "case" / f);

    cleaner inlineClean;
    ASSERT_EQ(inlineClean.execute('\0', (dir_ / "case" / c.inlineProject).string().c_str()), 1);
    Haplo_DB inlineList;
    EXPECT_TRUE(read_section(inlineList, inlineClean.get_clean_proj()).ok);
    EXPECT_EQ(contents_of(inlineList), c.defs);

    cleaner externClean;
    ASSERT_EQ(externClean.execute('\0', (dir_ / "case" / c.externProject).string().c_str()), 1);
    Haplo_DB externList;
    SectionRead r = read_section(externList, externClean.get_clean_proj(), &externClean);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(contents_of(externList), c.defs);
    EXPECT_EQ(r.next, "[[Samples]]");

    if (c.rawFileToo) {
      // The project as written: the list file is found in the project's folder.
      Haplo_DB rawList;
      EXPECT_TRUE(read_section(rawList, dir_ / "case" / c.externProject).ok);
      EXPECT_EQ(contents_of(rawList), c.defs);
    }
    inlineClean.rm_clean_files();
    externClean.rm_clean_files();
  }
  EXPECT_FALSE(log_has("#["));  // not one message
}

TEST_F(Haplotypes, ExternFileCountsItsOwnLines) {
  Haplo_DB list;
  SectionRead r = read_section(list, kFixtures / "dna_extern.vlp");
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.lineNo, 5);  // every line of the file, comments and empty ones too
  Haplo_DB msat;
  r = read_section(msat, kFixtures / "microsat_extern.vlp");
  EXPECT_EQ(r.lineNo, 6);  // up to its closing brace
}

TEST_F(Haplotypes, RejectedLists) {
  struct Case {
    const char* project;
    std::vector<std::pair<const char*, int>> messages;  // origin, number
    const char* detail;                                 // log line, without tab and line end
    IdContent kept;
  };
  const char* kList = "Haplo_DB::NewReadHaplotypeList()";
  const char* kData = "HaploDef::read_data()";
  const Case cases[] = {
      {"reject_duplicate.vlp", {{kList, 31}},
       "Haplotype \"h1\" listed on line 10 is already defined previously, aborting reading procedure...", {}},
      {"reject_loci.vlp", {{kList, 69}},
       "Number of loci for haplotype \"h2\" is different (3) from that previously defined (4) on line 9",
       {{"h1", "ACGT"}}},
      {"reject_dna_char.vlp", {{kData, 26}, {kList, 33}},
       "Unable to read haplotype definition on line 9, aborting reading procedure", {}},
      {"reject_rflp_char.vlp", {{kData, 25}, {kList, 33}},
       "Unable to read haplotype definition on line 9, aborting reading procedure", {}},
      {"reject_microsat_char.vlp", {{kData, 27}, {kList, 33}},
       "Unable to read haplotype definition on line 9, aborting reading procedure", {}},
      {"reject_brace_in_content.vlp", {{kData, 26}, {kList, 33}},
       "Unable to read haplotype definition on line 9, aborting reading procedure", {}},
      {"reject_no_brace.vlp", {{kList, 194}},
       "Missing closing brace in Haplotype definition list, aborting reading procedure",
       {{"h1", "ACGT"}, {"h2", "ACGA"}}},
      {"reject_eof.vlp", {{kList, 194}},
       "Missing closing brace in Haplotype definition list, aborting reading procedure",
       {{"h1", "ACGT"}, {"h2", "ACGA"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.project);
    E.init_log_file(my_string(log_.string().c_str()), false);
    Haplo_DB list;
    EXPECT_FALSE(read_section(list, kFixtures / c.project).ok);
    for (const auto& [where, number] : c.messages) EXPECT_TRUE(logged(where, number)) << number;
    EXPECT_TRUE(log_has(std::string("\t").append(c.detail).append("\n"))) << log_text();
    EXPECT_EQ(contents_of(list), c.kept);
  }
}

TEST_F(Haplotypes, DetailLineComesBeforeItsMessage) {
  Haplo_DB list;
  read_section(list, kFixtures / "reject_dna_char.vlp");
  std::string log = log_text();
  std::size_t invalid = log.find("invalid DNA data");
  std::size_t detail = log.find("\tUnable to read haplotype definition on line 9");
  std::size_t unable = log.find("unable to read haplotype data");
  EXPECT_LT(invalid, detail);
  EXPECT_LT(detail, unable);
  EXPECT_NE(unable, std::string::npos);
}

TEST_F(Haplotypes, MissingExternFile) {
  Haplo_DB list;
  EXPECT_FALSE(read_section(list, kFixtures / "reject_extern_missing.vlp").ok);
  EXPECT_TRUE(logged("Project::newOpen()", 36));
  std::string path = (kFixtures / "no_such_list.txt").string();
  EXPECT_TRUE(log_has("\tWarning: External file \"" + path +
                      "\" listed on line 7 cannot be open. Check that it exists. Aborting reading project\n"))
      << log_text();
}

TEST_F(Haplotypes, ExternNameWithFullPathIsUsedAsItStands) {
  use(DNA, 0);
  fs::path file = write_file("lists/full.txt", "h1 ACGT\n");
  Haplo_DB list;
  runSettings_.project_dir = "/nowhere/";
  list.profile.runSettings = &runSettings_;
  std::ifstream in;
  ASSERT_TRUE(list.OpenExternHaplotypeList(my_string(file.string().c_str()), 3, in));
  int lineNo = 0;
  EXPECT_TRUE(list.NewReadHaplotypeList(in, profile_, true, lineNo));
  EXPECT_EQ(contents_of(list), (IdContent{{"h1", "ACGT"}}));
  EXPECT_TRUE(log_has("\tReading haplotype list in external file \"" + file.string() + "\"\n"));

  // A folder is no list file.
  std::ifstream folder;
  EXPECT_FALSE(list.OpenExternHaplotypeList(my_string(dir_.string().c_str()), 3, folder));
  EXPECT_TRUE(logged("Project::newOpen()", 36));
}

TEST_F(Haplotypes, OnlyRegularFilesAreLists) {
  // /dev/zero would read as one line without end, and a FIFO blocks the
  // opening until a writer comes: both are refused as files that cannot be
  // opened, by the list's and the matrix's openers alike.
  ASSERT_EQ(::mkfifo((dir_ / "pipe.txt").c_str(), 0600), 0);
  runSettings_.project_dir = my_string((dir_.string() + "/").c_str());
  Haplo_DB list;
  list.profile.runSettings = &runSettings_;
  DistMat matrix;
  matrix.profile.runSettings = &runSettings_;
  for (const char* name : {"/dev/zero", "pipe.txt"}) {
    SCOPED_TRACE(name);
    E.init_log_file(my_string(log_.string().c_str()), false);
    std::ifstream in;
    EXPECT_FALSE(list.OpenExternHaplotypeList(name, 4, in));
    EXPECT_TRUE(logged("Project::newOpen()", 36));
    EXPECT_FALSE(in.is_open());
    EXPECT_EQ(matrix.OpenExternMatrix(name, 5, in), 0);
    EXPECT_TRUE(logged("Project::newOpen()", 200));
  }

  // The older reader's EXTERN path, whatever the case of the word.
  settings run;
  run.result_dir = my_string((dir_.string() + "/").c_str());
  for (const char* text : {"MatrixSize=2\nMatrixData = extern \"/dev/zero\"\n",
                           "MatrixSize=2\nMatrixData = EXTERN \"pipe.txt\"\n"}) {
    SCOPED_TRACE(text);
    E.init_log_file(my_string(log_.string().c_str()), false);
    DistMat old;
    old.profile.runSettings = &run;
    std::ifstream in = stream_of(text);
    EXPECT_EQ(old.get_settings(in), 0);
    EXPECT_TRUE(logged("DistMat::read_id_content()", 18)) << log_text();
  }
}

TEST_F(Haplotypes, LinesOfAnyLengthAreReadWhole) {
  // A megabase sequence and a panel of 600,000 loci each stand on one line,
  // longer than the string type takes in one piece.
  const std::string sequence(1200000, 'A');
  std::string panel;
  for (int i = 0; i < 600000; ++i) panel += i % 2 ? " 1" : " 0";
  ASSERT_GT(panel.size(), static_cast<std::size_t>(my_string::max_len));
  {
    use(DNA, '\0');
    std::ifstream in = stream_of("h1 " + sequence + "\nh2 " + sequence + "\n}\n");
    Haplo_DB list;
    int lineNo = 0;
    EXPECT_TRUE(list.NewReadHaplotypeList(in, profile_, false, lineNo));
    ASSERT_EQ(list.count(), 2);
    EXPECT_EQ(list[0]->content.str(), sequence);
    EXPECT_EQ(list[1]->content.len(), 1200000);
  }
  {
    use(STANDARD, ' ');
    std::ifstream in = stream_of("p1" + panel + "\n");
    Haplo_DB list;
    int lineNo = 0;
    EXPECT_TRUE(list.NewReadHaplotypeList(in, profile_, true, lineNo));
    ASSERT_EQ(list.count(), 1);
    EXPECT_EQ(list[0]->content.str(), panel);
  }
  {
    use(DNA, '\0');
    std::istringstream in(sequence + "\n");
    HaploDef h;
    EXPECT_EQ(h.read_data(in, profile_), 1);
    EXPECT_EQ(h.content.len(), 1200000);
  }
  EXPECT_FALSE(log_has("#["));
}

TEST_F(Haplotypes, ExternListKeepsTheSeparatorInItsIds) {
  // Read without the cleaner's copy: the separator splits the loci only.
  use(STANDARD, '.');
  std::ifstream in = stream_of("h.1 A.B.C\nh.2\tA.b.null # two\n");
  Haplo_DB list;
  int lineNo = 0;
  EXPECT_TRUE(list.NewReadHaplotypeList(in, profile_, true, lineNo));
  EXPECT_EQ(contents_of(list), (IdContent{{"h.1", ".A.B.C"}, {"h.2", ".A.b.null"}}));
}

TEST_F(Haplotypes, ListEdges) {
  use(DNA, 0);
  {
    // A failed stream is refused at once.
    Haplo_DB list;
    std::ifstream closed((dir_ / "no_such_file").string());
    int lineNo = 4;
    EXPECT_FALSE(list.NewReadHaplotypeList(closed, profile_, false, lineNo));
    EXPECT_EQ(lineNo, 4);
    EXPECT_TRUE(logged("Haplo_DB::NewReadHaplotypeList()", 40));
    EXPECT_TRUE(log_has("\tUnable to read haplotype list, aborting reading procedure\n"));
  }
  {
    // An external file ends at a section header without complaint.
    Haplo_DB list;
    std::istringstream in("h1 ACGT\n[[DistanceMatrix]]\nh2 TTTT\n");
    int lineNo = 0;
    EXPECT_TRUE(list.NewReadHaplotypeList(in, profile_, true, lineNo));
    EXPECT_EQ(list.count(), 1);
    EXPECT_EQ(lineNo, 2);
  }
  {
    // A brace with blanks before it ends the list; the next line is not read.
    Haplo_DB list;
    std::istringstream in("h1 ACGT\n   }\nh2 TTTT\n");
    int lineNo = 0;
    EXPECT_TRUE(list.NewReadHaplotypeList(in, profile_, false, lineNo));
    std::string rest;
    std::getline(in, rest);
    EXPECT_EQ(rest, "h2 TTTT");
  }
  {
    // With standard data a brace after a definition belongs to its content.
    use(STANDARD, ' ');
    Haplo_DB list;
    std::istringstream in("s1 A B}\ns2 C D\n");
    int lineNo = 0;
    EXPECT_TRUE(list.NewReadHaplotypeList(in, profile_, false, lineNo));
    EXPECT_EQ(contents_of(list), (IdContent{{"s1", " A B}"}}));
  }
  {
    // Raw blanks in a row stand for one more separator each.
    use(MICROSAT, ' ');
    Haplo_DB list;
    std::istringstream in("m1 12  134\nm2\t12\t134 \n}\n");
    int lineNo = 0;
    EXPECT_TRUE(list.NewReadHaplotypeList(in, profile_, false, lineNo));
    EXPECT_EQ(contents_of(list), (IdContent{{"m1", " 12  134"}, {"m2", " 12 134"}}));
  }
}

TEST_F(Haplotypes, FindComparesContentNotId) {
  Haplo_DB list;
  ASSERT_TRUE(read_section(list, kFixtures / "rflp_inline.vlp").ok);
  EXPECT_EQ(list.find(my_string("0110?1")), list[1]);
  EXPECT_EQ(list.find(my_string("r2")), nullptr);
  EXPECT_EQ(list.find(my_string("0110?")), nullptr);
  EXPECT_EQ(list.find_id(my_string("r3")), list[2]);
  EXPECT_EQ(list.find_id(my_string("R3")), nullptr);

  list.rm_separators('?');
  EXPECT_EQ(list[1]->content, "01101");
  list.listName = "rflp";
  list.reset();
  EXPECT_EQ(list.count(), 0);
  EXPECT_EQ(list.listName, "no_name");
  list.rm_separators('-');  // nothing to do on an empty list
}

// --- linking to the distance matrix --------------------------------------

// A list of definitions with the given ids.
void fill(Haplo_DB& list, const std::vector<const char*>& ids) {
  for (const char* id : ids) {
    auto* h = new HaploDef;
    h->id = id;
    list.add(h);
  }
}

DistMat labelled(const std::vector<const char*>& labels) {
  DistMat m;
  m.initializeMatrixAndArrays(static_cast<int>(labels.size()));
  for (std::size_t i = 0; i < labels.size(); ++i) m.labels[i] = labels[i];
  return m;
}

TEST_F(Haplotypes, LinkByLabel) {
  Haplo_DB list;
  fill(list, {"h1", "h2", "h3"});
  EXPECT_TRUE(list.associate_with1(labelled({"h3", "h1", "h2"})));
  EXPECT_EQ(list[0]->matrixIndex, 1);
  EXPECT_EQ(list[1]->matrixIndex, 2);
  EXPECT_EQ(list[2]->matrixIndex, 0);
  EXPECT_EQ(log_text(), "");

  // Extra labels are reported and counted, the link still holds.
  EXPECT_TRUE(list.associate_with1(labelled({"h1", "x9", "h2", "h3", "x8"})));
  EXPECT_EQ(list[2]->matrixIndex, 3);
  EXPECT_TRUE(logged("Haplo_DB::associate_with1()", 28));
  EXPECT_TRUE(log_has("\tHaplotype \"x9\" defined in the labels of the user-defined\n"
                      "\tdistance matrix was not found in any population sample\n"));
  EXPECT_TRUE(log_has("      During the association of the Distance matrix LABELS and \n"
                      "      the haplotype list, 2 LABELS where found\n"
                      "      that did not correspond to any haplotype defined in the samples.\n"
                      "      To be sure that there is no error in the data input file\n"
                      "      check if all LABELS or Haplotype names are valid.\n"));
}

TEST_F(Haplotypes, LinkByLabelFailures) {
  Haplo_DB list;
  fill(list, {"h1", "h2"});
  list[0]->matrixIndex = 5;
  EXPECT_FALSE(list.associate_with1(DistMat()));
  EXPECT_TRUE(logged("Haplo_DB::associate_with1()", 29));
  EXPECT_EQ(list[0]->matrixIndex, -1);

  EXPECT_FALSE(list.associate_with1(labelled({"h1", "H2"})));
  EXPECT_TRUE(logged("Haplo_DB::associate_with1()", 173));
  EXPECT_EQ(list[0]->matrixIndex, 0);
  EXPECT_EQ(list[1]->matrixIndex, -1);
}

TEST_F(Haplotypes, LinkByPosition) {
  Haplo_DB list;
  fill(list, {"h1", "h2", "h3"});
  EXPECT_FALSE(list.associate_with2(labelled({"a", "b", "c", "d"})));
  EXPECT_TRUE(logged("Haplo_DB::associate_with2()", 30));
  EXPECT_EQ(list[2]->matrixIndex, -1);

  EXPECT_TRUE(list.associate_with2(labelled({"a", "b", "c"})));
  EXPECT_EQ(list[2]->matrixIndex, 2);

  // The conventional-FST matrix fits any number of definitions.
  DistMat fst;
  fst.matrix.uniform = 1;
  fill(list, {"h4"});
  EXPECT_TRUE(list.associate_with2(fst));
  EXPECT_EQ(list[3]->matrixIndex, 3);
}

// --- writing the section -------------------------------------------------

TEST(HaploListWriter, SectionInProjectForm) {
  Haplo_DB list;
  std::ostringstream empty;
  empty << list;
  EXPECT_EQ(empty.str(), "");

  fill(list, {"h1", "f2"});
  list[0]->content = "ACGT";
  list.listName = "my list";
  std::ostringstream out;
  out << list;
  EXPECT_EQ(out.str(),
            "\n\t[[HaplotypeDefinition]]\n\n"
            "\t\tHaplListName=\"my list\"\n"
            "\t\tHaplList={\n"
            "h1\tACGT\n"
            " f2\n"
            "\t\t}\n\n");

  list.listName = "UNKNOWN";
  std::ostringstream unknown;
  unknown << list;
  EXPECT_NE(unknown.str().find("\t\tHaplListName=\"generated by velmora\"\n"), std::string::npos);

  std::ostringstream one;
  Print(*list[0], &one);
  EXPECT_EQ(one.str(), "h1\tACGT\n");
}

}  // namespace

// The same alleles at every locus, with the same counts to the bit (the
// same sums, in the same order).
static void expect_same_alleles(const TAlleleDB& a, const TAlleleDB& b) {
  ASSERT_EQ(a.num_loci(), b.num_loci());
  for (int l = 0; l < b.num_loci(); ++l) {
    ASSERT_EQ(a.loci[l]->num_alleles(), b.loci[l]->num_alleles()) << l;
    for (int k = 0; k < b.loci[l]->num_alleles(); ++k) {
      EXPECT_EQ(a(l, k)->name, b(l, k)->name) << l << " " << k;
      EXPECT_EQ(a(l, k)->count, b(l, k)->count) << l << " " << k;
    }
  }
}

// Building many definitions at once, locus block by locus block, gives the
// same database and records as building them one by one.
TEST(HaploDefAlleles, BuildingAllAtOnceMatchesOneByOne) {
  std::string a(1300, 'A'), b(700, 'C'), c;
  for (int i = 0; i < 1300; ++i) c += "ACGT-?"[i % 6];
  a[600] = 'G';
  b[5] = 'T';
  const std::vector<std::string> texts = {a, b, c, "", a.substr(0, 513)};
  std::vector<HaploDef> one(texts.size()), all(texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) {
    one[i] = def_of("h", texts[i].c_str());
    all[i] = def_of("h", texts[i].c_str());
  }
  TAlleleDB dbOne, dbAll;
  for (HaploDef& h : one) h.build_haplovect(&dbOne, 0, 0, 0.1);
  std::vector<HaploDef*> defs;
  for (HaploDef& h : all) defs.push_back(&h);
  build_haplovects(defs, &dbAll, 0, 0.1);

  expect_same_alleles(dbAll, dbOne);
  for (std::size_t i = 0; i < texts.size(); ++i) {
    ASSERT_EQ(all[i].num_loci(), one[i].num_loci());
    for (int l = 0; l < one[i].num_loci(); ++l)
      ASSERT_EQ(all[i].haplovect[l]->name, one[i].haplovect[l]->name) << i << " " << l;
  }
  EXPECT_EQ(all[0].hasSameAllelicContent(all[4]), 0);
}

// The texts built one by one and all at once, each time into a database
// first given `fill`, with a count of 0.1: the same database to the bit,
// and every definition the same records.
struct BuiltBothWays {
  TAlleleDB dbOne, dbAll;
  std::vector<HaploDef> one, all;
};

template <class Fill>
static void build_both_ways(const std::vector<std::string>& texts, Fill fill, BuiltBothWays& b) {
  fill(b.dbOne);
  fill(b.dbAll);
  b.one.resize(texts.size());
  b.all.resize(texts.size());
  std::vector<HaploDef*> defs;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    b.one[i] = def_of("h", texts[i].c_str());
    b.all[i] = def_of("h", texts[i].c_str());
    b.one[i].build_haplovect(&b.dbOne, 0, 0, 0.1);
    defs.push_back(&b.all[i]);
  }
  build_haplovects(defs, &b.dbAll, 0, 0.1);

  expect_same_alleles(b.dbAll, b.dbOne);
  for (std::size_t i = 0; i < texts.size(); ++i) {
    ASSERT_EQ(b.all[i].num_loci(), b.one[i].num_loci());
    for (int l = 0; l < b.one[i].num_loci(); ++l) {
      TAllele* mine = b.all[i].haplovect[l];
      TAllele* theirs = b.one[i].haplovect[l];
      ASSERT_TRUE(mine && theirs) << i << " " << l;
      ASSERT_EQ(b.dbAll.loci[l]->get_allele_index(mine), b.dbOne.loci[l]->get_allele_index(theirs)) << i << " " << l;
    }
  }
}

// The same into databases that already hold alleles: a blank allele of no
// count that some definitions name, an allele with a count of its own, and a
// locus of more alleles than a byte can number. Many copies of a few
// sequences, so that most sites are met again and again.
TEST(HaploDefAlleles, BuildingAllAtOnceIntoAFilledDatabase) {
  const std::string base = std::string(600, 'A') + std::string(500, 'C');
  std::vector<std::string> texts;
  for (int i = 0; i < 40; ++i) {
    std::string t = base;
    if (i % 3 == 0) t[1] = '0';  // the blank allele
    if (i % 5 == 0) t[9] = 'G';
    if (i % 7 == 0) t[2] = 'T';
    if (i % 4 == 0) t[700 + i] = 'T';
    if (i == 17) t.resize(555);
    texts.push_back(t);
  }
  BuiltBothWays b;
  build_both_ways(texts, [](TAlleleDB& db) {
    for (int a = 0; a < 300; ++a) db.InsertAllPos(0, my_string(("~" + std::to_string(a)).c_str()), 1.0);
    db.InsertAllPos(1, my_string("0"), 0.0);
    db.InsertAllPos(2, my_string("A"), 5.0);
  }, b);
  // 40 additions of 0.1 one by one, which is not 40 * 0.1 to the bit.
  double sum = 0;
  for (int i = 0; i < 40; ++i) sum += 0.1;
  EXPECT_EQ(b.dbAll(3, 0)->count, sum);
  EXPECT_EQ(b.dbAll(0, 300)->name, "A");
  EXPECT_EQ(b.all[1].hasSameAllelicContent(b.all[11]), 1);
  EXPECT_EQ(b.all[0].hasSameAllelicContent(b.all[1]), 0);
}

// Sequences with missing data: a site meets its reference and then a second
// allele again and again (the missing-data symbol, or the base where the
// reference is missing), some sites a third. Built at once or one by one:
// the same records and counts to the bit, also where the database held the
// second allele already, without a count or with one of its own. More
// sequences than a byte counts, the second allele met by most of them.
TEST(HaploDefAlleles, BuildingAllAtOnceWithMissingData) {
  std::vector<std::string> texts;
  for (int i = 0; i < 600; ++i) {
    std::string t;
    for (int k = 0; k < 700; ++k) {
      const int r = (i * 31 + k * 17 + i * k) % 10;
      t += r < 3 ? '?' : r == 3 && k % 5 == 0 ? '-' : "ACGT"[k % 4];
    }
    texts.push_back(t);
  }
  BuiltBothWays b;
  build_both_ways(texts, [](TAlleleDB& db) {
    for (int l = 0; l < 6; ++l) db.InsertAllPos(l, '?', l == 1 ? 2.0 : 0.0);
  }, b);
  for (int site : {1, 3, 600}) {
    double sum = site == 1 ? 2.0 : 0.0;
    for (const std::string& t : texts)
      if (t[static_cast<std::size_t>(site)] == '?') sum += 0.1;
    const TAllele* missing = b.dbAll(site, my_string("?"));
    ASSERT_NE(missing, nullptr) << site;
    EXPECT_EQ(missing->count, sum) << site;
  }
}

// Sequences built together keep a position of their own only where they
// differ; the records read, compare, copy and grow as those of sequences
// built one by one.
TEST(HaploDefAlleles, SequencesBuiltTogetherShareTheSitesTheyAgreeOn) {
  const std::vector<std::string> texts = {"ACGTA", "ACGTT", "ACCTA", "ACG"};
  std::vector<HaploDef> all(texts.size());
  std::vector<HaploDef*> defs;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    all[i] = def_of("h", texts[i].c_str());
    defs.push_back(&all[i]);
  }
  TAlleleDB db;
  build_haplovects(defs, &db, 0, 1.0);
  ASSERT_NE(all[0].haplovect.shared_positions(), nullptr);
  for (std::size_t i = 0; i < texts.size(); ++i) {
    ASSERT_EQ(all[i].num_loci(), static_cast<int>(texts[i].size()));
    for (int l = 0; l < all[i].num_loci(); ++l)
      EXPECT_EQ(all[i].haplovect[l]->name, std::string(1, texts[i][static_cast<std::size_t>(l)]).c_str());
  }
  EXPECT_EQ(all[1].haplovect[1], all[2].haplovect[1]);
  EXPECT_NE(all[1].haplovect[2], all[2].haplovect[2]);
  HaploDef copy = all[0];
  EXPECT_EQ(copy.hasSameAllelicContent(all[0]), 1);
  EXPECT_EQ(all[0].hasSameAllelicContent(all[1]), 0);
  EXPECT_EQ(all[0].hasSameAllelicContent(all[2]), 0);

  // A locus added afterwards, and a record added by itself.
  copy.haplovect.add(&db, db.InsertAllPos(5, 'G', 1.0));
  EXPECT_EQ(copy.haplovect.shared_positions(), nullptr);
  ASSERT_EQ(copy.num_loci(), 6);
  for (int l = 0; l < 5; ++l) EXPECT_EQ(copy.haplovect[l], all[0].haplovect[l]) << l;
  EXPECT_EQ(copy.haplovect[5]->name, "G");
  HaploDef mixed = all[2];
  mixed.haplovect.Add(db(0, 0));
  ASSERT_EQ(mixed.num_loci(), 6);
  for (int l = 0; l < 5; ++l) EXPECT_EQ(mixed.haplovect[l], all[2].haplovect[l]) << l;
  EXPECT_EQ(mixed.haplovect[5], db(0, 0));
  EXPECT_EQ(all[2].num_loci(), 5);
}

// More alleles at a locus than a byte can number: the records stay exact.
TEST(HaploDefAlleles, LociOfManyAlleles) {
  TAlleleDB db;
  std::vector<HaploDef> defs(300);
  for (int i = 0; i < 300; ++i) {
    defs[static_cast<std::size_t>(i)] = def_of("h", (std::to_string(i) + " 7 " + std::to_string(1000 + i)).c_str());
    defs[static_cast<std::size_t>(i)].build_haplovect(&db, ' ', 0, 1.0);
  }
  for (int i = 0; i < 300; ++i) {
    const HaploDef& h = defs[static_cast<std::size_t>(i)];
    ASSERT_EQ(h.num_loci(), 3);
    EXPECT_EQ(h.haplovect[0]->name, std::to_string(i).c_str());
    EXPECT_EQ(h.haplovect[1], db(1, 0));
    EXPECT_EQ(h.haplovect[2]->name, std::to_string(1000 + i).c_str());
  }
  EXPECT_DOUBLE_EQ(db(1, 0)->count, 300);
  HaploDef copy(defs[299]);
  EXPECT_EQ(copy.hasSameAllelicContent(defs[299]), 1);
  EXPECT_EQ(copy.hasSameAllelicContent(defs[298]), 0);
}

// A record added by itself (a one-locus copy of another locus's allele)
// stays that very record, and the records before it keep theirs.
TEST(HaploDefAlleles, RecordsAddedByThemselves) {
  TAlleleDB db;
  HaploDef h = def_of("h", "ACGT");
  h.build_haplovect(&db, 0, 0, 1.0);
  HaploDef one;
  one.haplovect.Add(db(2, 0));
  ASSERT_EQ(one.num_loci(), 1);
  EXPECT_EQ(one.haplovect[0], db(2, 0));
  EXPECT_EQ(one.haplovect[0]->name, "G");

  HaploDef mixed = h;
  mixed.haplovect.Add(db(0, 0));
  ASSERT_EQ(mixed.num_loci(), 5);
  for (int l = 0; l < 4; ++l) EXPECT_EQ(mixed.haplovect[l], h.haplovect[l]) << l;
  EXPECT_EQ(mixed.haplovect[4], db(0, 0));
  EXPECT_EQ(HaploDef(one).hasSameAllelicContent(one), 1);
  EXPECT_EQ(mixed.hasSameAllelicContent(h), 0);
}

// The look-up by content goes through an index kept beside the list: it must
// follow every change of the list, never answer from a stale state.
TEST(HaploListFind, FollowsEveryChangeOfTheList) {
  auto def = [](const char* id, const char* content) {
    auto d = std::make_unique<HaploDef>();
    d->id = id;
    d->content = content;
    return d.release();
  };
  Haplo_DB list;
  EXPECT_EQ(list.find(my_string("ACGT")), nullptr);
  list.add(def("h1", "ACGT"));
  list.add(def("h2", "ACGA"));
  list.add(def("h3", "ACGT"));  // the same content again: the first one answers
  EXPECT_EQ(list.find(my_string("ACGT")), list[0]);
  EXPECT_EQ(list.find(my_string("ACGA")), list[1]);
  EXPECT_EQ(list.find(my_string("ACG")), nullptr);
  // Appended after a look-up.
  list.add(def("h4", "TTTT"));
  EXPECT_EQ(list.find(my_string("TTTT")), list[3]);

  // Emptied and refilled with other contents, as many as before.
  list.clear_definitions();
  EXPECT_EQ(list.find(my_string("ACGT")), nullptr);
  for (const char* c : {"CCCC", "ACGT", "GGGG", "ACGA"}) list.add(def("x", c));
  EXPECT_EQ(list.find(my_string("ACGT")), list[1]);
  EXPECT_EQ(list.find(my_string("TTTT")), nullptr);

  // Contents rewritten in place.
  Haplo_DB spaced;
  spaced.add(def("m1", "12 134"));
  EXPECT_EQ(spaced.find(my_string("12 134")), spaced[0]);
  spaced.rm_separators(' ');
  EXPECT_EQ(spaced.find(my_string("12 134")), nullptr);
  EXPECT_EQ(spaced.find(my_string("12134")), spaced[0]);

  // Exchanged with another list: each answers for its own definitions.
  list.swap_definitions(spaced);
  EXPECT_EQ(list.find(my_string("12134")), list[0]);
  EXPECT_EQ(list.find(my_string("GGGG")), nullptr);
  EXPECT_EQ(spaced.find(my_string("GGGG")), spaced[2]);

  list.reset();
  EXPECT_EQ(list.count(), 0);
  EXPECT_EQ(list.find(my_string("12134")), nullptr);
}
