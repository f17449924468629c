// The translator frame: format codes, the header comment, the small helpers
// no conversion calls, and the private folder of a conversion.
#include "convert/translation.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <sstream>
#include <string>

#include "convert/imp_exp.h"
#include "core/report.h"
#include "support/log_fixture.h"

namespace {

namespace fs = std::filesystem;

TEST(TranslatorFormats, NamesGiveTheirCodesAndNoOtherNameIsTaken) {
  // Code 0 stands for a name that is not known. The match is exact, so another case or a trailing
  // blank also gives 0. The codes have a gap: Velmora is 7 and no name here gives 6.
  const std::pair<const char*, int> table[] = {{"Genepop", 1}, {"Phylip", 2}, {"Mega", 3},   {"Biosys", 4},
                                               {"Quelvar", 5}, {"Velmora", 7}, {"genepop", 0}, {"GENEPOP", 0},
                                               {"Genepop ", 0}, {"", 0},        {"Fasta", 0}};
  for (const auto& [name, code] : table) EXPECT_EQ(translator_format_code(name), code) << name;
  EXPECT_EQ(translator_format_names(), "Genepop, Phylip, Mega, Biosys, Quelvar, Velmora");
}

// The header prints a local time, so the fixture pins the time zone to UTC for each test and puts
// the caller's zone back afterwards.
class HeaderComment : public ::testing::Test {
protected:
  void SetUp() override {
    const char* tz = std::getenv("TZ");
    hadTz_ = tz != nullptr;
    // The text is copied because the pointer from getenv may no longer hold once setenv has
    // changed the variable.
    if (tz) savedTz_ = tz;
    setenv("TZ", "UTC", 1);
    tzset();
  }
  void TearDown() override {
    // A variable that was unset is removed again rather than set to an empty text, which is a
    // different state.
    if (hadTz_)
      setenv("TZ", savedTz_.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
  bool hadTz_ = false;
  std::string savedTz_;
};

TEST_F(HeaderComment, NamesTheTimeTheInputAndItsFormat) {
  imp_exp conversion;
  std::ostringstream out;
  conversion.out = &out;
  conversion.input_name = "data/in.gen";
  // 1,000,000,000 s after the epoch: 9 September 2001, 01:46:40 UTC.
  conversion.clock = [] { return static_cast<std::time_t>(1000000000); };
  // Each name carries its own closing quote and blank. Code 7 has no name in the header, so the
  // line ends right after the word format and its blank.
  const std::pair<int, const char*> formats[] = {
      {1, "\"GenePop\" "}, {2, "\"Phylip\" "}, {3, "\"Mega\" "}, {4, "\"Biosys\" "}, {5, "\"Quelvar\" "}, {7, ""}};
  for (const auto& [code, name] : formats) {
    // Empties the stream so that each pass compares only the header it has just written.
    out.str("");
    conversion.format_code = code;
    conversion.create_header();
    EXPECT_EQ(out.str(), std::string("#File created by Velmora translator on 09/09/01 at 01:46:40\n") +
                             "#The input file was \"data/in.gen\"  with format " + name + "\n\n");
  }
  out.str("");
  conversion.create_header2();
  EXPECT_EQ(out.str(), "");
}

TEST(TranslatorHelpers, BlankLines) {
  struct Row {
    const char* text;
    bool blank;
    const char* afterRm;  // a blank text stays as it was
  };
  // Only blanks and tabs count as blank; a lone carriage return does not. The trimming helper cuts
  // at the end only, so the leading blank of the last row stays.
  const Row table[] = {{"", true, ""},           {" \t ", true, " \t "}, {"a", false, "a"},
                       {" a\t", false, " a"},    {"\r", false, "\r"},   {" a b \t \t", false, " a b"}};
  for (const Row& row : table) {
    EXPECT_EQ(imp_exp::is_line_blank(row.text), row.blank) << row.text;
    std::string copy = row.text;
    EXPECT_EQ(imp_exp::is_line_blank_rm(copy), row.blank) << row.text;
    EXPECT_EQ(copy, row.afterRm);
  }
}

class TranslatorFiles : public vs_test::LogFixture {};

TEST_F(TranslatorFiles, OwnStreamOnTheOutputName) {
  imp_exp conversion;
  conversion.output_name = (dir_ / "own.txt").string();
  conversion.open_of_str();
  ASSERT_NE(conversion.out, nullptr);
  EXPECT_EQ(conversion.owns_stream, 1);
  *conversion.out << "written\n";
  conversion.close_of_str();
  EXPECT_EQ(conversion.out, nullptr);
  EXPECT_EQ(conversion.owns_stream, 0);
  // The text is read back only after close_of_str, since closing is what flushes it to the file.
  EXPECT_EQ(read_text((dir_ / "own.txt").string()), "written\n");

  // A stream the caller owns is closed, not deleted.
  std::ofstream theirs((dir_ / "theirs.txt").string());
  // This stream lives on the stack, so deleting it would be an error. The owns_stream flag, back
  // at 0 after the previous close, is what tells the two cases apart.
  conversion.out = &theirs;
  conversion.close_of_str();
  EXPECT_FALSE(theirs.is_open());
  EXPECT_EQ(conversion.out, nullptr);
}

TEST_F(TranslatorFiles, PrivateFolderHoldsOnlyItsOwnFilesAndGoesAway) {
  const fs::path parent = dir_ / "program";
  fs::create_directories(parent);
  // Declared outside the inner block so that the path is still known once the destructor of work
  // has removed the folder.
  std::string folder;
  {
    TranslationFolder work(parent.string());
    ASSERT_TRUE(work.made());
    folder = work.path();
    struct stat info {};
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    // The mask drops the file type bits of st_mode; what remains must give access to the owner
    // alone.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    const std::string file = work.create("dum_vel.vlp");
    // The folder's path ends with its separator, so a file name is appended directly.
    ASSERT_EQ(file, folder + "dum_vel.vlp");
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // A name already taken is never reused.
    EXPECT_EQ(work.create("dum_vel.vlp"), "");
  }
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_TRUE(fs::is_empty(parent));

  // An existing file or link is never opened as a new private file.
  write_file("taken", "x");
  // The link points to a file that does not exist. A creation that followed links would make
  // victim appear, which the last check rules out.
  fs::create_symlink(dir_ / "victim", dir_ / "link");
  EXPECT_FALSE(create_private_file((dir_ / "taken").string()));
  EXPECT_FALSE(create_private_file((dir_ / "link").string()));
  EXPECT_FALSE(fs::exists(dir_ / "victim"));
}

// A project whose reading runs out of memory.
class ExhaustedProject : public TranslatedProject {
public:
  // Keeps the path before failing, so that the test can see where the intermediate file was to go.
  // There is no return statement because the report leaves by an exception.
  int open(const std::string& resultFile) override {
    resultFile_ = resultFile;
    report_out_of_memory("ExhaustedProject::open()");
  }
  int prepare() override { return 1; }
  void clean() override { ++cleaned_; }
  // None of these accessors may be reached once open() has failed, so a call to one ends the test
  // program.
  const ProfileSettings& profile() const override { std::abort(); }
  Samples& samples() override { std::abort(); }
  TAlleleDB& alleleDB() override { std::abort(); }
  Haplo_DB& haplotypeList() override { std::abort(); }
  DistMat& distMat() override { std::abort(); }
  Structure& structure() override { std::abort(); }

  std::string resultFile_;
  int cleaned_ = 0;
};

TEST_F(TranslatorFiles, NothingIsLeftBehindWhenMemoryRunsOut) {
  const fs::path program = dir_ / "program";
  fs::create_directories(program);
  Translation job;
  job.inCode = 1;
  job.outCode = 7;
  job.inFile = write_file("in.gen", "t\nl\npop\na, 01\n").string();
  // The output file already has contents, which must survive a translation that fails halfway.
  job.outFile = write_file("out.vlp", "before\n").string();
  ExhaustedProject project;
  EXPECT_THROW(translate(job, program.string() + "/", project), ExceptionType);
  EXPECT_EQ(project.cleaned_, 1);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test; the
  // rest of the folder's name is left open.
  EXPECT_EQ(project.resultFile_.rfind(program.string() + "/velmora_translation_", 0), 0u) << project.resultFile_;
  EXPECT_TRUE(fs::is_empty(program));
  EXPECT_EQ(read_text(job.outFile), "before\n");
}

}  // namespace
