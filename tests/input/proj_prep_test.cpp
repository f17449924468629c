/*
 * Checks the step that turns a project and the data files it names into cleaned copies for the
 * readers. The first tests feed text to the helpers: cleaning a line, recognising a separator
 * declaration, scanning the layout. The Cleaner tests write projects into a private folder, run
 * execute(), and compare the copies in the ".res" folder with the expected text to the byte. An
 * external copy is looked up with cleaned_path_of() under the name written after EXTERN.
 * rm_clean_files() deletes copies, so a test reads them before it calls that.
 */
#include "input/proj_prep.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "input/keyvalue.h"
#include "support/log_fixture.h"

namespace {

using vs_test::LogFixture;
namespace fs = std::filesystem;

const fs::path kFixtures = fs::path(VS_TEST_DATA_DIR) / "input" / "proj_prep";

// Binary mode keeps carriage returns and line ends as they are on disk. A file that cannot be
// opened reads as an empty string.
std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(CleanLine, Rules) {
  struct Case {
    const char* in;
    char sep;
    const char* out;
  };
  // A run of blanks, tabs and carriage returns becomes one blank, also inside quotes. A run at the
  // start leaves one blank, a run at the end leaves nothing. A separator other than '\0' is folded
  // like a blank.
  const Case cases[] = {
      {"  Title = \"My   project\"   # note", '\0', " Title = \"My project\""},
      {"1 1 A,B,C", ',', "1 1 A B C"},
      {"1 1 A,B,C", '\0', "1 1 A,B,C"},
      {"\t\tSampleSize=3\r", '\0', " SampleSize=3"},
      {"a \t\r b", '\0', "a b"},
      {"Title=\"a # b\"", '\0', "Title=\"a"},  // quotes get no special treatment
      {"1 A#B#C", '#', "1 A B C"},             // the separator wins over the comment
      {"# only a comment", '\0', ""},
      {" \t \r", '\0', ""},
      {"", ';', ""},
  };
  for (const Case& c : cases) EXPECT_EQ(clean_line(c.in, c.sep), c.out) << c.in;
}

TEST(CleanLine, LongLinesAreCleanedToo) {
  std::string line;
  std::string expected;
  for (int i = 0; i < 6000; ++i) {
    // Comma and tab fold into one blank, so five characters become four: 30000 characters before
    // the comment shrink to 23999, the first group having no blank in front.
    line += "ACG,\t";
    expected += i ? " ACG" : "ACG";
  }
  line += "  # a comment\r";
  // Keeps the test honest if the loop is changed: the line has to stay longer than 10000
  // characters.
  ASSERT_GT(line.size(), 10000u);
  EXPECT_EQ(clean_line(line, ','), expected);
}

TEST(LocusSeparatorDeclaration, Values) {
  struct Case {
    const char* line;
    bool declaration;
    char value;
  };
  const Case cases[] = {
      {"LocusSeparator=TAB", true, '\t'},
      {"  locusseparator = whitespace", true, ' '},
      {"LocusSeparator=NONE", true, '\0'},
      {"LocusSeparator=\\0", true, '\0'},
      {"LocusSeparator=';'", true, ';'},
      {"LocusSeparator=\" , \"", true, ','},
      {"LocusSeparator='ab'", true, ' '},  // not one character: the default blank
      {"LocusSeparator", false, ' '},      // no '='
      {"Title=\"LocusSeparator=TAB\"", false, '\t'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // The declaration is recognised on an upper-case copy of the line, while the value is read
    // from the line as written.
    my_string upper(c.line);
    upper.Upper();
    EXPECT_EQ(is_locus_separator_declaration(upper), c.declaration);
    // The value column means nothing for rows that are no declaration; it is not looked at there.
    if (c.declaration) {
      EXPECT_EQ(locus_separator_value(c.line), c.value);
    }
  }
}

TEST(LocusSeparatorDeclaration, ProjectsOwn) {
  struct Case {
    const char* project;
    bool found;
    char value;
  };
  // Only a line that begins with the keyword counts, not a title that mentions it. Of two
  // declarations the later one is taken, and a declaration after [Data] is not seen.
  const Case cases[] = {
      {"[Profile]\nTitle=\"LocusSeparator demo\"\nLocusSeparator=','\n[Data]\n", true, ','},
      {"LocusSeparator=TAB\r\nLocusSeparator=';' # the last one wins\r\n", true, ';'},
      {"# LocusSeparator=TAB\nNbSamples=1\n", false, 'x'},
      {"[Data]\n[[Samples]]\nLocusSeparator=TAB\n", false, 'x'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.project);
    std::istringstream in(c.project);
    // When no declaration is found, sep has to keep what the caller put in; 'x' makes that
    // visible.
    char sep = 'x';
    EXPECT_EQ(project_locus_separator(in, sep), c.found);
    EXPECT_EQ(sep, c.value);
  }
}

TEST(ProjectLayout, GenotypicAsTheReaderTakesIt) {
  // The reader truncates the number: 1 up to 2 is genotypic.
  const std::vector<std::pair<const char*, bool>> cases = {
      {"GenotypicData=1\n", true},    {"GenotypicData=1.9\n", true}, {"GenotypicData=2\n", false},
      {"GenotypicData=1e300\n", false}, {"GenotypicData=-1e300\n", false}, {"GenotypicData=nan\n", false},
  };
  for (const auto& [project, genotypic] : cases) {
    SCOPED_TRACE(project);
    std::istringstream in(project);
    EXPECT_EQ(scan_project_layout(in).genotypic, genotypic);
  }
}

class Cleaner : public LogFixture {
protected:
  // A copy of the fixture project in the private folder.
  fs::path copy_fixture() {
    fs::copy(kFixtures, dir_ / "proj", fs::copy_options::recursive);
    return dir_ / "proj" / "p.vlp";
  }
};

TEST_F(Cleaner, CleansProjectAndExternFiles) {
  fs::path project = copy_fixture();
  fs::path res = dir_ / "proj" / "p.res";
  cleaner c;
  // The project declares ',' itself: the tab of a previous project is not used.
  ASSERT_EQ(c.execute('\t', project.string().c_str()), 1);
  // The result folder stands beside the project and has its name with ".res" in place of the
  // extension. Both folder names end in a slash so that a file name can be appended directly.
  EXPECT_EQ(std::string(c.get_orig_proj()), project.string());
  EXPECT_EQ(std::string(c.get_clean_proj()), (res / "p.vlp").string());
  EXPECT_EQ(std::string(c.get_proj_dir()), res.string() + "/");
  EXPECT_EQ(c.projectDir, (project.parent_path().string() + "/").c_str());
  EXPECT_EQ(c.locusSeparator, ',');

  // The loci in the copy are parted by blanks, so the declaration is rewritten from ',' to
  // WHITESPACE; left alone it would no longer describe the data. The EXTERN names stay as written,
  // which is what later lookups go by. The empty line at the end comes from the last read.
  EXPECT_EQ(read_all(res / "p.vlp"),
            "[Profile]\n"
            " Title = \"Two samples\"\n"
            " NbSamples=2\n"
            " DataType=STANDARD\n"
            " GenotypicData=0\n"
            "LocusSeparator=WHITESPACE\n"
            " MissingData='?'\n"
            "[Data]\n"
            " [[HaplotypeDefinition]]\n"
            " HaplListName=\"list1\"\n"
            " HaplList= EXTERN \"sub/hap.txt\"\n"
            " [[Samples]]\n"
            " SampleName=\"pop 1\"\n"
            " SampleSize=2\n"
            " SampleData= {\n"
            " h1 1 A B C\n"
            " h2 1 A A C\n"
            " }\n"
            " SampleName=\"pop 2\"\n"
            " SampleSize=3\n"
            " SampleData= EXTERN \"pop2.txt\"\n"
            "\n");

  // The EXTERN names start at index 1, in the order of the project, so two names give a count of
  // 3.
  ASSERT_EQ(c.sourceFiles.count(), 3);
  EXPECT_EQ(c.fileKinds[1], 1);
  EXPECT_EQ(c.sourceFiles[1], "sub/hap.txt");
  // The lookup returns null for a name without a copy, and building a std::string from null is
  // undefined, hence ASSERT before the strings are made.
  ASSERT_NE(c.cleaned_path_of("sub/hap.txt"), nullptr);
  ASSERT_NE(c.cleaned_path_of("pop2.txt"), nullptr);
  EXPECT_EQ(std::string(c.cleaned_path_of("sub/hap.txt")), (res / "hap.txt").string());
  EXPECT_EQ(std::string(c.cleaned_path_of("pop2.txt")), (res / "pop2.txt").string());
  // The name must match as written in the project; the bare file name finds nothing although the
  // copy is called that.
  EXPECT_EQ(c.cleaned_path_of("hap.txt"), nullptr);
  // Empty lines stay in external copies; the read at the end adds one more.
  EXPECT_EQ(read_all(res / "hap.txt"), "h1 A B C\nh2 A A C\n}\n\n");
  EXPECT_EQ(read_all(res / "pop2.txt"), "\nh1 2 A B C\n\nh3 1 B B C\n\n");

  // A file that the cleaner did not make is put among the copies. The removal has to take its own
  // copies and leave this file, the folder and the project.
  std::ofstream(res / "Velmora_log.txt") << "log\n";
  c.rm_clean_files();
  EXPECT_TRUE(fs::is_directory(res));
  EXPECT_FALSE(fs::exists(res / "p.vlp"));
  EXPECT_FALSE(fs::exists(res / "hap.txt"));
  EXPECT_FALSE(fs::exists(res / "pop2.txt"));
  EXPECT_TRUE(fs::exists(res / "Velmora_log.txt"));
  EXPECT_TRUE(fs::exists(project));
}

TEST_F(Cleaner, ExternDataReadAsInline) {
  // The same data with CRLF line ends, tabs and doubled blanks clean alike.
  write_file("plain.txt", "h1 2 A B C\nh2 1 A A C\n");
  // The two files differ only in tabs, doubled blanks and line ends, so their copies must be equal
  // to the byte.
  write_file("messy.txt", "h1\t2  A B C\r\nh2 \t1 A  A C   \r\n");
  fs::path project = write_file("p.vlp",
                                "[Profile]\nLocusSeparator=WHITESPACE\n[Data]\n[[Samples]]\n"
                                "SampleData= EXTERN \"plain.txt\"\nSampleData= EXTERN \"messy.txt\"\n");
  cleaner c;
  ASSERT_EQ(c.execute('\0', project.string().c_str()), 1);
  ASSERT_NE(c.cleaned_path_of("plain.txt"), nullptr);
  ASSERT_NE(c.cleaned_path_of("messy.txt"), nullptr);
  std::string plain = read_all(c.cleaned_path_of("plain.txt"));
  std::string messy = read_all(c.cleaned_path_of("messy.txt"));
  EXPECT_EQ(plain, "h1 2 A B C\nh2 1 A A C\n\n");
  EXPECT_EQ(messy, plain);
  c.rm_clean_files();
}

TEST_F(Cleaner, SeparatorOfTheProjectItself) {
  struct Case {
    const char* declaration;  // empty: none
    char given;
    const char* data;     // cleaned data line
    const char* declared; // cleaned declaration line
  };
  // The project's own declaration beats the given separator, even when it says NONE. TAB leaves
  // ';' and ',' alone, but the declaration still becomes WHITESPACE, as tabs are blanks in the
  // copy. Only without a declaration does the given one fold the data.
  const Case cases[] = {
      {"LocusSeparator=NONE", ';', "1 1 A;B,C", "LocusSeparator=NONE"},
      {"LocusSeparator=TAB", '\0', "1 1 A;B,C", "LocusSeparator=WHITESPACE"},
      {"LocusSeparator=';'", ',', "1 1 A B,C", "LocusSeparator=WHITESPACE"},
      {"", ',', "1 1 A;B C", ""},        // no declaration: the given one
      {"", '\0', "1 1 A;B,C", ""},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.declaration);
    std::string text = "[Profile]\nTitle=\"LocusSeparator kept\"\n";
    if (*c.declaration) text += std::string(c.declaration) + "\n";
    text += "[Data]\n[[Samples]]\nSampleData= {\n1 1 A;B,C\n}\n";
    // Each row gets its own folder, so no row meets the result folder of the one before.
    fs::path project = write_file("sep" + std::to_string(n++) + "/p.vlp", text);
    cleaner cl;
    ASSERT_EQ(cl.execute(c.given, project.string().c_str()), 1);
    std::string cleaned = read_all(cl.get_clean_proj());
    std::string expected = "[Profile]\nTitle=\"LocusSeparator kept\"\n";
    if (*c.declared) expected += std::string(c.declared) + "\n";
    expected += "[Data]\n[[Samples]]\nSampleData= {\n" + std::string(c.data) + "\n}\n\n";
    EXPECT_EQ(cleaned, expected);
  }
}

TEST_F(Cleaner, CopiesStayInsideTheResultFolder) {
  // Names that lead out of the result folder, collide, or name files that
  // are already there must neither overwrite nor delete anything.
  fs::path outside = write_file("outside/keep.txt", "1 A\n");
  // The project is written empty first to get its path; the real text follows below.
  fs::path project = write_file("run/p.vlp", "");
  write_file("run/a/hap.txt", "a\n");
  write_file("run/b/hap.txt", "b\n");
  write_file("run/p.res/hap.txt", "res\n");
  write_file("run/p.res/Velmora_log.txt", "the log\n");
  write_file("run/Velmora_log.txt", "data named like the log\n");
  // Four of these names end in a file name that is already taken: "../p.vlp" in that of the
  // project copy, and three in "hap.txt". "Velmora_log.txt" meets a file that was in the result
  // folder before.
  const std::string text = "[Data]\n[[Samples]]\n"
                           "SampleData= EXTERN \"../p.vlp\"\n"
                           "SampleData= EXTERN \"" + outside.string() + "\"\n"
                           "SampleData= EXTERN \"a/hap.txt\"\n"
                           "SampleData= EXTERN \"b/hap.txt\"\n"
                           "SampleData= EXTERN \"p.res/hap.txt\"\n"
                           "SampleData= EXTERN \"Velmora_log.txt\"\n";
  write_file("run/p.vlp", text);
  write_file("p.vlp", "original one level up\n");  // what "../p.vlp" names

  cleaner c;
  ASSERT_EQ(c.execute('\0', project.string().c_str()), 1);
  fs::path res = dir_ / "run" / "p.res";
  std::set<std::string> copies;
  // The absolute name is looked up separately below, as it is only known at run time.
  for (const char* name : {"../p.vlp", "a/hap.txt", "b/hap.txt", "p.res/hap.txt", "Velmora_log.txt"}) {
    SCOPED_TRACE(name);
    const char* copy = c.cleaned_path_of(name);
    ASSERT_NE(copy, nullptr);
    // Whatever folders the name contains, the copy lies directly in the result folder.
    EXPECT_EQ(fs::path(copy).parent_path(), res);
    copies.insert(copy);
  }
  const char* outsideCopy = c.cleaned_path_of(my_string(outside.string().c_str()));
  ASSERT_NE(outsideCopy, nullptr);  // an absolute name is read where it is
  EXPECT_EQ(read_all(outsideCopy), "1 A\n\n");
  copies.insert(outsideCopy);
  // A set drops duplicates, so two sources sharing one copy would bring the size below 6.
  EXPECT_EQ(copies.size(), 6u);  // every copy under its own name

  // Different names alone do not prove that each copy came from its own source; the contents do.
  EXPECT_EQ(read_all(c.cleaned_path_of("../p.vlp")), "original one level up\n\n");
  EXPECT_EQ(read_all(c.cleaned_path_of("a/hap.txt")), "a\n\n");
  EXPECT_EQ(read_all(c.cleaned_path_of("b/hap.txt")), "b\n\n");
  EXPECT_EQ(read_all(c.cleaned_path_of("p.res/hap.txt")), "res\n\n");
  EXPECT_EQ(read_all(c.cleaned_path_of("Velmora_log.txt")), "data named like the log\n\n");

  c.rm_clean_files();
  // After the removal all sources must be as they were, and the result folder must hold just the
  // two files that stood there before the run.
  EXPECT_EQ(read_all(dir_ / "p.vlp"), "original one level up\n");
  EXPECT_EQ(read_all(project), text);
  EXPECT_EQ(read_all(outside), "1 A\n");
  EXPECT_EQ(read_all(res / "hap.txt"), "res\n");
  EXPECT_EQ(read_all(res / "Velmora_log.txt"), "the log\n");
  std::set<std::string> left;
  for (const auto& e : fs::directory_iterator(res)) left.insert(e.path().filename().string());
  EXPECT_EQ(left, (std::set<std::string>{"hap.txt", "Velmora_log.txt"}));
}

TEST_F(Cleaner, ExternNamesAsTheReadersTakeThem) {
  write_file("my  data.txt", "1 A\n");
  write_file("twice.txt", "2 B\n");
  // Single and double quotes both name a file. The keyword in lower case registers nothing, and
  // neither does EXTERN without a name.
  fs::path project = write_file("p.vlp",
                                "SampleData= EXTERN \"my  data.txt\"\n"
                                "SampleData= EXTERN 'twice.txt'\n"
                                "SampleData= EXTERN \"twice.txt\"\n"
                                "SampleData= extern \"lower.txt\"\n"
                                "SampleData= EXTERN \"missing.txt\"\n"
                                "SampleData= EXTERN\n");
  cleaner c;
  ASSERT_EQ(c.execute('\0', project.string().c_str()), 1);
  // The file name keeps its blanks in the cleaned project.
  EXPECT_NE(read_all(c.get_clean_proj()).find("SampleData= EXTERN \"my  data.txt\"\n"), std::string::npos);
  ASSERT_NE(c.cleaned_path_of("my  data.txt"), nullptr);
  EXPECT_EQ(read_all(c.cleaned_path_of("my  data.txt")), "1 A\n\n");
  EXPECT_EQ(c.cleaned_path_of("my data.txt"), nullptr);
  // The same name twice is registered twice and shares one copy.
  EXPECT_EQ(c.sourceFiles.count(), 5);
  EXPECT_EQ(c.cleanedFiles[2], c.cleanedFiles[3]);
  ASSERT_NE(c.cleaned_path_of("twice.txt"), nullptr);
  EXPECT_EQ(read_all(c.cleaned_path_of("twice.txt")), "2 B\n\n");
  EXPECT_EQ(c.cleaned_path_of("lower.txt"), nullptr);
  EXPECT_EQ(c.cleaned_path_of("missing.txt"), nullptr);  // registered, not copied
  EXPECT_EQ(c.sourceFiles[4], "missing.txt");
  c.rm_clean_files();
  EXPECT_FALSE(fs::exists(c.cleanedFiles[2].text()));
}

TEST_F(Cleaner, NamesThatDifferOnlyInBlanksAreTwoFiles) {
  write_file("a b.txt", "h1 1 A\n");
  write_file("a  b.txt", "h2 1 C\n");
  // Tab and '#' are legal in a file name, though in ordinary text the one is folded and the other
  // starts a comment.
  write_file("c\t#d.txt", "h3 1 G\n");
  fs::path project = write_file("p.vlp",
                                "[Data]\n[[Samples]]\n"
                                "SampleData= EXTERN \"a b.txt\"\n"
                                "SampleData= EXTERN \"a  b.txt\"  # two blanks\n"
                                "SampleData= EXTERN \"c\t#d.txt\"\n");
  cleaner c;
  ASSERT_EQ(c.execute('\0', project.string().c_str()), 1);
  // Each EXTERN line of the cleaned project reads its own file.
  std::ifstream cleaned(c.get_clean_proj());
  // Walks the cleaned project as a reader would: take the quoted name from each EXTERN line, look
  // up its copy, read it. Had cleaning altered the blanks in a name, the lookup would miss or hit
  // the wrong file.
  std::vector<std::string> data;
  for (std::string line; std::getline(cleaned, line);) {
    if (line.find("EXTERN") == std::string::npos) continue;
    my_string name;
    ASSERT_EQ(quotedValue(my_string(line.c_str()), name), QuoteStatus::Closed) << line;
    const char* copy = c.cleaned_path_of(name);
    ASSERT_NE(copy, nullptr) << line;
    data.push_back(read_all(copy));
  }
  EXPECT_EQ(data, (std::vector<std::string>{"h1 1 A\n\n", "h2 1 C\n\n", "h3 1 G\n\n"}));
  // Both names would be equal after folding blanks, so this fails if the copies were matched by a
  // folded name.
  EXPECT_NE(c.cleanedFiles[1], c.cleanedFiles[2]);
}

TEST_F(Cleaner, OnlyRegularFilesAreData) {
  // A folder, a device and a FIFO are refused: no copy, and the readers'
  // opener refuses them as well (it would read /dev/zero for ever, and
  // block on a FIFO without a writer).
  fs::create_directories(dir_ / "folder.txt");
  // mkfifo makes a named pipe; if that fails the test has nothing to check and stops.
  ASSERT_EQ(::mkfifo((dir_ / "pipe.txt").c_str(), 0600), 0);
  fs::path project = write_file("p.vlp",
                                "[Data]\n[[Samples]]\n"
                                "SampleData= EXTERN \"folder.txt\"\n"
                                "SampleData= EXTERN \"/dev/zero\"\n"
                                "SampleData= EXTERN \"pipe.txt\"\n");
  cleaner c;
  ASSERT_EQ(c.execute('\0', project.string().c_str()), 1);
  for (const char* name : {"folder.txt", "/dev/zero", "pipe.txt"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(c.cleaned_path_of(name), nullptr);
    std::ifstream file;
    my_string path;
    // The cleaner is passed along, so the opener could take a copy from it; there is none, and it
    // must not fall back to opening the original.
    EXPECT_FALSE(open_extern_file(name, (dir_.string() + "/").c_str(), &c, file, path));
    EXPECT_FALSE(file.is_open());
  }
  // The cleaned project is the sole file left, so a refused source leaves no empty or partial copy
  // behind.
  std::set<std::string> left;
  for (const auto& e : fs::directory_iterator(dir_ / "p.res")) left.insert(e.path().filename().string());
  EXPECT_EQ(left, (std::set<std::string>{"p.vlp"})) << "no copy of what is no file";

  // A project that is no regular file is not cleaned either.
  cleaner device;
  // Reading /dev/zero has no end, so execute() has to refuse it before reading; otherwise the test
  // would hang here.
  EXPECT_EQ(device.execute('\0', "/dev/zero"), 0);
}

TEST_F(Cleaner, ExternNameTooLongForACopy) {
  // A name of 256 characters or more cannot name a file: no copy is made,
  // the reader then gives its message, and the naming loop ends.
  const std::string longName = std::string(300, 'n') + ".txt";
  fs::path project = write_file("p.vlp", "[Data]\n[[Samples]]\nSampleData= EXTERN \"" + longName + "\"\n");
  cleaner c;
  ASSERT_EQ(c.execute('\0', project.string().c_str()), 1);
  // The name is still registered and its entry in cleanedFiles is null, so the two lists keep the
  // same index for the same file.
  ASSERT_EQ(c.sourceFiles.count(), 2);
  EXPECT_TRUE(c.cleanedFiles[1].is_null());
  EXPECT_EQ(c.cleaned_path_of(my_string(longName.c_str())), nullptr);
}

TEST_F(Cleaner, LinkWhereTheProjectCopyGoesIsReplacedNotWrittenThrough) {
  // Both kinds of link are tried because they need different proof: a symbolic link can be seen as
  // one, a hard link looks like any regular file.
  for (const bool symbolic : {true, false}) {
    SCOPED_TRACE(symbolic ? "symbolic link" : "hard link");
    const fs::path folder = dir_ / (symbolic ? "s" : "h");
    fs::path project = write_file((symbolic ? "s" : "h") + std::string("/p.vlp"), "[Profile]\nTitle=\"t\"\n");
    fs::path victim = write_file("victim.txt", "keep me\n");
    fs::create_directories(folder / "p.res");
    if (symbolic)
      fs::create_symlink(victim, folder / "p.res" / "p.vlp");
    else
      fs::create_hard_link(victim, folder / "p.res" / "p.vlp");
    cleaner c;
    ASSERT_EQ(c.execute('\0', project.string().c_str()), 1);
    // Opening the existing path for writing would empty the linked file; an unchanged victim shows
    // that the link was taken away first.
    EXPECT_EQ(read_all(victim), "keep me\n");
    ASSERT_NE(c.get_clean_proj(), nullptr);
    EXPECT_EQ(std::string(c.get_clean_proj()), (folder / "p.res" / "p.vlp").string());
    // symlink_status looks at the path itself and does not follow a link, so this is false if a
    // symbolic link is still there.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(c.get_clean_proj())));
    EXPECT_EQ(read_all(c.get_clean_proj()), "[Profile]\nTitle=\"t\"\n\n");
    c.rm_clean_files();
    // Asked through symlink_status so that a leftover link would count even if its target were
    // gone.
    EXPECT_FALSE(fs::exists(fs::symlink_status(folder / "p.res" / "p.vlp")));
    EXPECT_EQ(read_all(victim), "keep me\n");
  }
}

TEST_F(Cleaner, ResultFolderFromTheFileNameOnly) {
  // A dot in a folder name is no extension: the result folder stays beside
  // the project, and two projects without extension keep apart.
  fs::path a = write_file("v1.2/proj", "[Profile]\nHaplList= EXTERN \"hap.txt\"\n");
  write_file("v1.2/hap.txt", "h1 A\n");
  fs::path b = write_file("x.d/proj", "[Profile]\n");
  cleaner ca;
  cleaner cb;
  ASSERT_EQ(ca.execute('\0', a.string().c_str()), 1);
  ASSERT_EQ(cb.execute('\0', b.string().c_str()), 1);
  // Cutting the whole path at its last dot would turn "v1.2/proj" into "v1.res". Only a dot in the
  // file name may be taken for an extension, and this name has none, so ".res" is added to it.
  EXPECT_EQ(std::string(ca.get_proj_dir()), (dir_ / "v1.2" / "proj.res").string() + "/");
  EXPECT_EQ(std::string(cb.get_proj_dir()), (dir_ / "x.d" / "proj.res").string() + "/");
  EXPECT_EQ(ca.projectDir.str(), (dir_ / "v1.2").string() + "/");
  EXPECT_EQ(std::string(ca.get_clean_proj()), (dir_ / "v1.2" / "proj.res" / "proj").string());
  ASSERT_NE(ca.cleaned_path_of("hap.txt"), nullptr);
  EXPECT_EQ(read_all(ca.cleaned_path_of("hap.txt")), "h1 A\n\n");
  EXPECT_FALSE(fs::exists(dir_ / "v1.res"));
  EXPECT_FALSE(fs::exists(dir_ / "x.res"));
}

TEST_F(Cleaner, SeparatorFoldedOnlyBetweenLoci) {
  // With '.' between loci, keyword values, frequencies, ids and distances
  // keep their dots; the loci of haplotype-list and sample lines are split.
  write_file("hap.txt", "h.1 A.B.C\nh.2\tA.A.C  # ext\n");
  write_file("pop.txt", "h.1 0.25 A.B.C\n");
  write_file("dist.txt", "h.1 h.2\n0\n0.5 0\n");
  // The same '.' stands in titles, thresholds, ids, a sample size, frequencies and distances, so
  // each section shows whether cleaning knows which columns hold loci.
  const std::string text =
      "[Profile]\n"
      "Title=\"Run 1.2\"\n"
      "GenotypicData=0\n"
      "LocusSeparator='.'\n"
      "Frequency=REL\n"
      "FrequencyThreshold=0.001\n"
      "EpsilonValue=1.5e-7\n"
      "[Data]\n"
      "[[HaplotypeDefinition]]\n"
      "HaplListName=\"list.1\"\n"
      "HaplList={\n"
      "h.1 A.B.C\n"
      "h.2 A.A.C }\n"
      "[[DistanceMatrix]]\n"
      "MatrixName=\"d.1\"\n"
      "MatrixSize=2\n"
      "MatrixData={\n"
      "h.1 h.2\n"
      "0\n"
      "0.5 0\n"
      "}\n"
      "MatrixData= EXTERN \"dist.txt\"\n"
      "HaplList= EXTERN \"hap.txt\"\n"
      "[[Samples]]\n"
      "SampleName=\"pop.1\"\n"
      "SampleSize=1.5\n"
      "SampleData={\n"
      "h.1 0.25 A.B.C\n"
      "h.2 0.75\n"
      "}\n"
      "SampleName=\"pop.2\"\n"
      "SampleData= EXTERN \"pop.txt\"\n"
      "[[Structure]]\n"
      "Group={\"pop.1\" \"pop.2\"}\n";
  fs::path project = write_file("p.vlp", text);
  cleaner c;
  ASSERT_EQ(c.execute('\0', project.string().c_str()), 1);
  // Only the data columns and the declaration change.
  std::string expected = text + "\n";
  // Four replacements turn the source text into the expected copy, so everything not listed must
  // come out unchanged. "h.2 0.75" is one such line: it has an id and a frequency but no loci.
  for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
           {"LocusSeparator='.'", "LocusSeparator=WHITESPACE"},
           {"h.1 A.B.C\n", "h.1 A B C\n"},
           {"h.2 A.A.C }", "h.2 A A C }"},
           {"h.1 0.25 A.B.C", "h.1 0.25 A B C"}}) {
    const std::size_t at = expected.find(from);
    // Stops before replace(), which throws when the position is npos.
    ASSERT_NE(at, std::string::npos) << from;
    expected.replace(at, from.size(), to);
  }
  EXPECT_EQ(read_all(c.get_clean_proj()), expected);
  // How an external file is folded depends on the keyword that names it: after HaplList the first
  // column is kept, after SampleData the first two, and after MatrixData nothing is folded at all.
  EXPECT_EQ(read_all(c.cleaned_path_of("hap.txt")), "h.1 A B C\nh.2 A A C\n\n");
  EXPECT_EQ(read_all(c.cleaned_path_of("pop.txt")), "h.1 0.25 A B C\n\n");
  EXPECT_EQ(read_all(c.cleaned_path_of("dist.txt")), "h.1 h.2\n0\n0.5 0\n\n");
}

TEST_F(Cleaner, GenotypesFoldTheirSecondLineWhole) {
  // A genotype takes two lines. The first has id and count before its loci; the second has loci
  // only, so there the fold starts at the first column and "C;D" becomes "C D".
  write_file("geno.txt", "i.1 1 A;B\nC;D\n\ni.2 2 A;A\nB;B\n");
  fs::path project = write_file("p.vlp",
                                "[Profile]\nGenotypicData=1\nLocusSeparator=';'\n[Data]\n[[Samples]]\n"
                                "SampleData={\ni.1 1 A;B\nC;D\n# a comment line\ni.2 2 A;A\nB;B }\n"
                                "SampleData= EXTERN \"geno.txt\"\n");
  cleaner c;
  ASSERT_EQ(c.execute('\0', project.string().c_str()), 1);
  // The comment line between two individuals vanishes without upsetting the pairing: "i.2 2" is
  // again treated as a first line. The closing brace behind the last loci is kept.
  EXPECT_EQ(read_all(c.get_clean_proj()),
            "[Profile]\nGenotypicData=1\nLocusSeparator=WHITESPACE\n[Data]\n[[Samples]]\n"
            "SampleData={\ni.1 1 A B\nC D\ni.2 2 A A\nB B }\n"
            "SampleData= EXTERN \"geno.txt\"\n\n");
  // The empty line stays in the external copy and does not count as a second line either.
  EXPECT_EQ(read_all(c.cleaned_path_of("geno.txt")), "i.1 1 A B\nC D\n\ni.2 2 A A\nB B\n\n");
}

TEST_F(Cleaner, InvalidSeparatorDeclarationIsKeptForTheReader) {
  fs::path project = write_file("p.vlp", "[Profile]\nLocusSeparator=\"ab\"\n[Data]\n");
  cleaner c;
  ASSERT_EQ(c.execute('\0', project.string().c_str()), 1);
  // A valid declaration would have become WHITESPACE. This one is copied as it stands, so the
  // mistake is not hidden from the reader.
  EXPECT_EQ(read_all(c.get_clean_proj()), "[Profile]\nLocusSeparator=\"ab\"\n[Data]\n\n");
}

TEST_F(Cleaner, ProjectInTheWorkingDirectory) {
  write_file("p.vlp", "HaplList= EXTERN \"hap.txt\"\n");
  write_file("hap.txt", "h1\tA\n");
  // The working directory belongs to the whole process. It is put back before the first ASSERT,
  // because a failing ASSERT leaves the function and the tests after it would run in the wrong
  // folder.
  fs::path saved = fs::current_path();
  fs::current_path(dir_);
  cleaner c;
  int done = c.execute('\0', "p.vlp");
  fs::current_path(saved);
  ASSERT_EQ(done, 1);
  // A project given without a folder gives relative paths and an empty projectDir; no "./" is put
  // in front.
  EXPECT_EQ(std::string(c.get_clean_proj()), "p.res/p.vlp");
  EXPECT_EQ(std::string(c.get_proj_dir()), "p.res/");
  EXPECT_EQ(c.projectDir, "");
  ASSERT_NE(c.cleaned_path_of("hap.txt"), nullptr);
  EXPECT_EQ(std::string(c.cleaned_path_of("hap.txt")), "p.res/hap.txt");
  // Read through dir_, since the relative path no longer leads there after the working directory
  // was restored.
  EXPECT_EQ(read_all(dir_ / "p.res" / "hap.txt"), "h1 A\n\n");
}

TEST_F(Cleaner, ProjectThatCannotBeCleaned) {
  {
    cleaner c;
    EXPECT_EQ(c.execute('\0', (dir_ / "absent.vlp").string().c_str()), 0);
    EXPECT_EQ(c.get_clean_proj(), nullptr);
    EXPECT_FALSE(fs::exists(dir_ / "absent.res"));
    // The removal has to be harmless after a failed run, when there is no copy to delete.
    c.rm_clean_files();
  }
  {
    // The result folder cannot be made: no copy, and the failure is told.
    fs::path project = write_file("blocked.vlp", "[Profile]\n");
    // A regular file that already has the name of the result folder keeps the folder from being
    // created.
    write_file("blocked.res", "a file in the way\n");
    cleaner c;
    EXPECT_EQ(c.execute('\0', project.string().c_str()), 0);
    EXPECT_EQ(c.get_clean_proj(), nullptr);
    c.rm_clean_files();
    // Neither the failed run nor the removal may touch the file that is in the way.
    EXPECT_EQ(read_all(dir_ / "blocked.res"), "a file in the way\n");
  }
}

TEST_F(Cleaner, NothingIsDropped) {
  // Lines of any length are cleaned, and every line is kept.
  std::string longSequence(1200000, 'A');
  std::string text = "[Data]\n[[Samples]]\nSampleData= {\nh1\t1\t" + longSequence + "\t# seq\r\n";
  const long lines = 5000010;
  std::string body;
  // Two bytes per line, about 10 MB; reserving them at once saves repeated copying while the body
  // grows.
  body.reserve(static_cast<std::size_t>(lines) * 2);
  for (long i = 0; i < lines; ++i) body += "1\n";
  fs::path project = write_file("big.vlp", text + body + "}\n");
  cleaner c;
  ASSERT_EQ(c.execute('\0', project.string().c_str()), 1);
  std::ifstream in(c.get_clean_proj());
  std::string line;
  long ones = 0;
  bool sequenceClean = false;
  while (std::getline(in, line)) {
    // The short lines are counted and the sequence is known by its length; headings, the brace and
    // the empty last line fall through both tests. A single lost or split line changes the count.
    if (line == "1")
      ++ones;
    else if (line.size() > 1000)
      sequenceClean = line == "h1 1 " + longSequence;
  }
  EXPECT_TRUE(sequenceClean);
  EXPECT_EQ(ones, lines);
  c.rm_clean_files();
}

}  // namespace
