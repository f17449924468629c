/*
 * Checks the scanners that read a project file piece by piece: quoted strings, numbers, words,
 * keywords, headers and comments. Most tests run a table of short texts through one scanner and
 * compare its return value, the value it stores and the place where it leaves the stream, which
 * rest_of_line reads back. The place matters because scanners follow each other on one stream, so
 * a character too many or too few upsets the next call. The fixture supplies streams and log
 * queries, which tell a silent refusal from a reported one.
 */
#include "input/tokens.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "support/log_fixture.h"

namespace {

using vs_test::LogFixture;

const std::string kTokenProject = std::string(VS_TEST_DATA_DIR) + "/input/tokens/token_form.vlp";

// The rest of the stream's current line, to see where a scanner left it.
std::string rest_of_line(std::istream& in) {
  std::string s;
  // getline drops the line end, so an empty result can mean that the scanner stopped at the line
  // end, at the end of the input or on a failed stream.
  std::getline(in, s);
  return s;
}

class Tokens : public LogFixture {};

TEST(KeywordTables, Contents) {
  EXPECT_EQ(Identifiers[0], "recessiveallele");
  EXPECT_EQ(Identifiers[17], "locusseparator");
  EXPECT_EQ(Identifiers[19], "matrixsize");
  EXPECT_EQ(Identifiers[32], "compdistmatrix");
  EXPECT_EQ(Identifiers[39], "ymatrixlabels");
  // The order matters as well as the words: get_next_subsection returns the index here plus 1, so
  // "distancematrix" at 0 gives code 1 and "mantel" at 4 gives code 5.
  EXPECT_EQ(SubSections[0], "distancematrix");
  EXPECT_EQ(SubSections[4], "mantel");
  EXPECT_TRUE(is_identifier("title"));
  EXPECT_TRUE(is_identifier("usedymatrixlabels"));
  EXPECT_FALSE(is_identifier("Title"));    // words must already be lower case
  EXPECT_FALSE(is_identifier("samples"));  // a subsection, not a keyword
  EXPECT_FALSE(is_identifier("titl"));
}

TEST_F(Tokens, GetQstring) {
  struct Case {
    const char* text;
    bool ok;
    const char* value;
    const char* left;  // rest of the line after the scan
  };
  // A closing quote leaves the blank after it unread (" tail"), while a bare word takes the blank
  // that ends it ("next"). A brace ends a word but stays in the stream, and a slash ends it and
  // drops the rest of the line. Rows that fail expect "old", so a refusal must not touch the
  // caller's string.
  const Case cases[] = {
      {"'x' tail\n", true, "x", " tail"},
      {"\"two words\" tail\n", true, "two words", " tail"},
      {" \t# comment\n\n  word next\n", true, "word", "next"},
      {"abc}def more\n", true, "abc", "}def more"},
      {"abc}\n", true, "abc", "}"},
      {"a/b\n", true, "a", ""},
      {"''\n", true, "", ""},
      {"}\n", false, "old", "}"},
      {"=x\n", false, "old", "=x"},
      {"\"never closed", false, "old", ""},
      {"word-at-end", true, "word-at-end", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto in = stream_of(c.text);
    my_string s("old");
    EXPECT_EQ(get_qstring(in, s), c.ok);
    if (c.ok || std::string(c.value) != "") {
      EXPECT_EQ(s, c.value);
    }
    if (in) {
      EXPECT_EQ(rest_of_line(in), c.left);
    }
  }
  // The refusals in the table must not raise message 101, which belongs to the overlong
  // single-quoted value tested below.
  EXPECT_FALSE(logged("get_qstring(ifstream& ifs, my_string& s)", 101));
}

TEST(TokensOnAnyStream, GetQstringLeavesTheBraceOnAReadOnlyStream) {
  // A string stream opened for input only accepts a character put back if it equals the one just
  // read; a different one would need write access. The brace must therefore go back unchanged.
  std::istringstream in("h3} next", std::ios::in);
  my_string s;
  ASSERT_TRUE(get_qstring(in, s));
  EXPECT_EQ(s, "h3");
  EXPECT_EQ(in.get(), '}') << "the brace that closes the list";
  std::istringstream tab("a\tb c");
  ASSERT_TRUE(get_qstring(tab, s));
  EXPECT_EQ(s, "a\tb") << "a tab stays inside a word";
  EXPECT_EQ(tab.get(), 'c');
}

TEST_F(Tokens, GetQstringRefusesLongSingleQuotedValue) {
  auto in = stream_of("'xy'\n");
  my_string s;
  // Single quotes hold one character at most: '' and 'x' pass in the table above, 'xy' does not.
  EXPECT_FALSE(get_qstring(in, s));
  EXPECT_TRUE(logged("get_qstring(ifstream& ifs, my_string& s)", 101));
}

TEST_F(Tokens, GetIntAndGetQchar) {
  struct IntCase {
    const char* text;
    bool ok;
    int value;
  };
  // A leading tab or carriage return is skipped, but a leading space, a sign or a line end is
  // refused. The -1 in the failing rows is the preset value of v left untouched, not a parsed
  // number, even for "-3".
  const IntCase ints[] = {
      {"12 rest\n", true, 12}, {"\t\r7\n", true, 7}, {" 12\n", false, -1},
      {"-3\n", false, -1},     {"x1\n", false, -1},  {"\n5\n", false, -1},
      {"", false, -1},
  };
  for (const IntCase& c : ints) {
    SCOPED_TRACE(c.text);
    auto in = stream_of(c.text);
    int v = -1;
    EXPECT_EQ(get_int(in, v), c.ok);
    EXPECT_EQ(v, c.value);
  }

  struct CharCase {
    const char* text;
    bool ok;
    char value;
    const char* left;
  };
  // On failure the output keeps its preset '-'. What was read goes back only in part: "'ab'" loses
  // its opening quote and leaves "ab'", and a line end met before any quote is consumed, so the
  // next read starts on the following line.
  const CharCase chars[] = {
      {"  'a' x\n", true, 'a', " x"},
      {"\"b' x\n", true, 'b', " x"},  // either kind of quote closes either
      {"  x\n", false, '-', "x"},
      {"'ab'\n", false, '-', "ab'"},  // both characters read go back
      {"  \n'a'\n", false, '-', "'a'"},
  };
  for (const CharCase& c : chars) {
    SCOPED_TRACE(c.text);
    auto in = stream_of(c.text);
    char v = '-';
    EXPECT_EQ(get_qchar(in, v), c.ok);
    EXPECT_EQ(v, c.value);
    EXPECT_EQ(rest_of_line(in), c.left);
  }
}

TEST_F(Tokens, TestEndOfLine) {
  struct Case {
    const char* text;
    bool end;
    const char* left;  // the next line, or the rest of this one
  };
  // When the line holds nothing more, its line end is consumed too and the next read yields
  // "next". Otherwise only the blanks go, and the value is left whole for its own scanner. Empty
  // input counts as the end of a line.
  const Case cases[] = {
      {"   \nnext\n", true, "next"},
      {" \t # a comment\nnext\n", true, "next"},
      {"   value\n", false, "value"},
      {"", true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto in = stream_of(c.text);
    EXPECT_EQ(test_end_of_line(in), c.end);
    EXPECT_EQ(rest_of_line(in), c.left);
  }
}

TEST_F(Tokens, SkipComments) {
  struct Case {
    const char* text;
    bool ok;
    const char* left;
  };
  const Case cases[] = {
      {"  # one\n#\n\t[Data]\n", true, "[Data]"},
      {"\n\n  \"quoted\"\n", true, "\"quoted\""},
      {"  }\n", true, "}"},
      {"   ", false, ""},  // the input ends before any token
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto in = stream_of(c.text);
    EXPECT_EQ(skip_comments(in), c.ok);
    // The last row leaves the stream at its end. Clearing the state first makes the empty
    // remainder show that the blanks were really consumed, not just that a failed stream returns
    // nothing.
    in.clear();
    EXPECT_EQ(rest_of_line(in), c.left);
  }
  EXPECT_EQ(log_text(), "");
}

TEST_F(Tokens, SkipCommentsRefusesAndConsumesAnEqualSign) {
  auto in = stream_of("  = value\n");
  EXPECT_FALSE(skip_comments(in));
  // The equal sign is gone although the call failed, so a caller cannot read it again.
  EXPECT_EQ(rest_of_line(in), " value");
  EXPECT_TRUE(log_has(" ** a_public::skip_comments_l_253:the character is not the expected one c:=\n"));
  EXPECT_TRUE(logged("skip_comments(ifstream& ifs) (\"=\")", 100));
}

TEST_F(Tokens, SkipCommentsAtEndOrOnFailedStream) {
  auto in = stream_of("x");
  std::string word;
  in >> word;  // at the end: eof set, not failed
  // A stream already at its end gives true, unlike "   " above, where the end is met during the
  // scan and gives false. A true result therefore does not promise that a token follows.
  EXPECT_TRUE(skip_comments(in));
  in.setstate(std::ios::failbit);
  EXPECT_TRUE(skip_comments(in));
}

TEST_F(Tokens, GetWord) {
  struct Case {
    const char* text;
    bool ok;
    const char* word;
    const char* left;
  };
  const std::string longComment = "#" + std::string(90, 'c') + "\nword\n";
  // Words come back in lower case, and the blank that ends one is consumed. In the third row the
  // remainder is "" and not "later", so the line end that stopped the search is still unread.
  const Case cases[] = {
      {"  Hello World\n", true, "hello", "World"},
      {"# note\nNext one\n", true, "next", "one"},
      {"  \nlater\n", false, "old", ""},  // a word is looked for on this line only
      {"=,; x\n", true, "x", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto in = stream_of(c.text);
    my_string w("old");
    EXPECT_EQ(get_word(in, w), c.ok);
    EXPECT_EQ(w, c.word);
    EXPECT_EQ(rest_of_line(in), c.left);
  }
  // A comment of more than 79 characters leaves the stream failed.
  auto in = stream_of(longComment);
  my_string w;
  EXPECT_FALSE(get_word(in, w));
}

TEST_F(Tokens, GetNextIdent) {
  {
    auto in = stream_of("  # profile\n  Title = \"A title\"\n");
    my_string k;
    EXPECT_TRUE(get_next_ident(in, k));
    EXPECT_EQ(k, "title");
    EXPECT_EQ(rest_of_line(in), " \"A title\"");
  }
  {
    auto in = stream_of("\n[Data]\n");
    my_string k("kept");
    // The two kinds of failure differ in the key: a header leaves it untouched and stays unread
    // for the section scanners, while a missing '=' or a missing name sets it to "*".
    EXPECT_FALSE(get_next_ident(in, k));
    EXPECT_EQ(k, "kept");
    EXPECT_EQ(rest_of_line(in), "[Data]");
  }
  {
    auto in = stream_of("NbLoci");  // the input ends before any '='
    my_string k("kept");
    EXPECT_FALSE(get_next_ident(in, k));
    EXPECT_EQ(k, "*");
  }
  {
    auto in = stream_of("  = 3\n");
    my_string k("kept");
    EXPECT_FALSE(get_next_ident(in, k));
    EXPECT_EQ(k, "*");
    EXPECT_TRUE(logged("skip_comments(ifstream& ifs) (\"=\")", 100));
  }
}

TEST_F(Tokens, PositionAfterFindsSectionsSubsectionsAndKeywords) {
  std::ifstream in(kTokenProject);
  ASSERT_TRUE(in);
  // Names match whatever their case, and an empty name, as in the next search, skips that level.
  ASSERT_TRUE(position_after(in, "DATA", "structure", "NbGroups"));
  int groups = 0;
  EXPECT_TRUE(get_int(in, groups));
  EXPECT_EQ(groups, 1);

  // seekg does nothing on a failed stream, so the state is cleared before rewinding.
  in.clear();
  in.seekg(0);
  ASSERT_TRUE(position_after(in, "Profile", "", "title"));
  my_string title;
  EXPECT_TRUE(get_qstring(in, title));
  EXPECT_EQ(title, "Token form demo");

  in.seekg(0);
  ASSERT_TRUE(position_after(in, "Data", "Samples", "SampleName"));
  my_string name;
  EXPECT_TRUE(get_qstring(in, name));
  EXPECT_EQ(name, "pop 1");

  in.seekg(0);
  ASSERT_TRUE(go_to_section(in, "Data"));
  ASSERT_TRUE(go_to_sub_section(in, "Structure"));
  EXPECT_EQ(rest_of_line(in), "");  // just after the header
  my_string key;
  EXPECT_TRUE(get_next_ident(in, key));
  EXPECT_EQ(key, "structurename");
  EXPECT_EQ(log_text(), "");
}

TEST_F(Tokens, PositionAfterFailures) {
  struct Case {
    const char* text;
    const char* section;
    const char* subsection;
    const char* keyword;
    int label;  // 0: fails without a message of its own
  };
  const std::string longLine = "x = " + std::string(100, 'v') + "\n";
  const std::string longKeyLine = "[P]\nOther = " + std::string(100, 'v') + "\nKey = 1\n";
  const std::string longDataLine = "[[S]]\n" + longLine;
  // The rows keep only pointers, so the long strings above are named variables that outlive the
  // loop. The first and last rows differ just in the final line end, which decides whether message
  // 1 appears. In the fourth, the wanted Key line stands behind one of 108 characters and is not
  // reached.
  const Case cases[] = {
      {"[Profile]\nTitle = x", "Data", "", "", 1},  // last line without line end
      {longDataLine.c_str(), "", "T", "", 2},
      {"[Data]\n", "", "Samples", "", 3},
      {longKeyLine.c_str(), "P", "", "key", 4},
      {"[Profile]\nTitle = x\n", "Data", "", "", 0},  // the scan meets the end
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    E.error(ERROR, "reset", -1);
    auto in = stream_of(c.text);
    EXPECT_FALSE(position_after(in, c.section, c.subsection, c.keyword));
    if (c.label == 0) continue;
    EXPECT_TRUE(in.good() || in.eof());  // cleared before the report
    EXPECT_TRUE(logged("position_after() (" + std::to_string(c.label) + ")", 102));
  }
  auto in = stream_of("");
  // Reading from an empty stream sets both the end and the fail state, so the search starts on a
  // stream that has already failed and reports label 5.
  in.get();
  EXPECT_FALSE(go_to_section(in, "Data"));
  EXPECT_TRUE(logged("position_after() (5)", 102));
}

TEST_F(Tokens, GetNextSubsection) {
  struct Case {
    const char* text;
    int code;
    const char* name;
  };
  const Case cases[] = {
      {"  [[SaMpLeS]]  # the samples\n", 3, "samples"},
      {"# a comment\n[[DistanceMatrix]]\n", 1, "distancematrix"},
      {"\t[[Mantel]]\n", 5, "mantel"},
      {"\n\n", 0, "old"},  // end of the input: no message
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto in = stream_of(c.text);
    my_string name("old");
    EXPECT_EQ(get_next_subsection(in, name), c.code);
    EXPECT_EQ(name, c.name);
  }
  EXPECT_EQ(log_text(), "");
}

TEST_F(Tokens, GetNextSubsectionRejects) {
  {
    auto in = stream_of("[[Groups]]\n");
    my_string name;
    // An unknown name gives the same 0 as the end of the input. Only message 104 tells them apart,
    // and the name is still stored in lower case.
    EXPECT_EQ(get_next_subsection(in, name), 0);
    EXPECT_EQ(name, "groups");
    EXPECT_TRUE(logged("get_next_subsection() (\"groups\"", 104));
  }
  {
    auto in = stream_of("[[Samples");
    my_string name;
    EXPECT_EQ(get_next_subsection(in, name), 0);
    EXPECT_TRUE(logged("get_next_subsection()", 104));
  }
}

}  // namespace
