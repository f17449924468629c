/*
 * Pins down how my_string behaves at its edges: length limits, searches that find nothing, edits
 * in place, and reading from streams. Many results differ from those of std::string, and code that
 * uses the class may depend on them, so a change that makes one of these tests fail changes the
 * contract. The stream tests make several reads in a row, where each read starts at the character
 * the previous one left. Their order therefore matters, and so do the single get() calls between
 * them.
 */
#include "core/cstring.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string big(std::size_t n, char c = 'x') { return std::string(n, c); }

TEST(MyString, LengthLimits) {
  std::string a = big(1001099);
  // The limits differ by one: the constructor takes up to 1,001,099 characters and assignment up
  // to 1,001,100. Past its limit the constructor gives a null string, while assignment keeps the
  // old text.
  EXPECT_EQ(my_string(a.c_str()).len(), 1001099);
  std::string b = big(1001100);
  EXPECT_TRUE(my_string(b.c_str()).is_null()) << "constructor refuses 1,001,100 characters";

  my_string target("keep");
  target = b.c_str();
  EXPECT_EQ(target.len(), 1001100) << "assignment accepts 1,001,100";
  std::string c = big(1001101);
  my_string other("keep");
  other = c.c_str();
  EXPECT_EQ(other, "keep") << "assignment past the limit leaves the target";

  target += "y";
  EXPECT_EQ(target.len(), 1001100) << "append past the limit changes nothing";
  target += 'y';
  EXPECT_EQ(target.len(), 1001100);

  std::string half = big(600000);
  my_string h(half.c_str());
  // Each half is within the limit but the 1,200,000 characters together are not, so the sum is
  // null rather than cut short.
  EXPECT_TRUE((h + h).is_null());
  EXPECT_TRUE((h + half.c_str()).is_null());

  my_string self("ab");
  self += self;
  EXPECT_EQ(self, "abab");
}

TEST(MyString, AppendsItsOwnCharacters) {
  // Long enough to live on the heap, so that growing the buffer frees the old one.
  const std::string text = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJ";
  my_string whole(text.c_str());
  whole += whole.text();
  EXPECT_EQ(whole.str(), text + text);

  my_string middle(text.c_str());
  // The argument points into the string's own buffer, 10 characters in. Its characters must be
  // copied before that buffer is freed, or the append would read released memory.
  middle += middle.text() + 10;
  EXPECT_EQ(middle.str(), text + text.substr(10));

  my_string self(text.c_str());
  self += self;
  EXPECT_EQ(self.str(), text + text);
}

TEST(MyString, WholeTextHasNoLengthLimit) {
  const std::string line = big(1200000, 'A');
  EXPECT_TRUE(my_string(std::string_view(line)).is_null()) << "the constructor keeps its limit";
  my_string w = my_string::whole(line);
  EXPECT_EQ(w.len(), 1200000);
  // The explicit length of 5 carries the NUL into the view; without it the literal would already
  // end at ab.
  EXPECT_EQ(my_string::whole(std::string_view("ab\0cd", 5)), "ab") << "cut at a NUL as every text";
  // A text handed over whole is taken as it stands, cut at a NUL the same way.
  EXPECT_EQ(my_string::whole(std::string(line)).len(), 1200000);
  EXPECT_EQ(my_string::whole(std::string("ab\0cd", 5)), "ab");
}

TEST(MyString, SearchQuirks) {
  struct Case {
    const char* text;
    char c;
    int start;
    int first_from;
    int last;
  };
  // find_first_of(c, start) and find_last_of(c); absent gives len() for the latter.
  const std::vector<Case> cases = {
      {"banana", 'a', 3, 3, 5},
      {"banana", 'a', 7, -1, 5},
      {"banana", 'a', 6, -1, 5},
      {"abc", '/', 0, -1, 3},
      {"", 'x', 0, -1, 0},
  };
  for (const auto& k : cases) {
    my_string s(k.text);
    // The start position is itself searched: from 3, banana gives 3. A start at or past the
    // length, 6 or 7 here, gives -1.
    EXPECT_EQ(s.find_first_of(k.c, k.start), k.first_from) << k.text << " " << k.start;
    // A missing character gives the length, 3 for abc and 0 for an empty text, so a caller cannot
    // test for -1 here.
    EXPECT_EQ(s.find_last_of(k.c), k.last) << k.text;
  }
  // The text matches at 2 and at 6, and the answer is 2, unlike rfind of std::string. An empty
  // pattern is never found.
  EXPECT_EQ(my_string("xxabyyab").rfind("ab"), 2) << "rfind gives the first match";
  EXPECT_EQ(my_string("xx").rfind("ab"), -1);
  EXPECT_EQ(my_string("ab").rfind(""), -1);
  EXPECT_EQ(my_string("ab").rfind("abc"), -1);
  EXPECT_FALSE(my_string("abc").contains(""));
  EXPECT_FALSE(my_string("abc").contains("abcd"));
  EXPECT_TRUE(my_string("abc").contains("bc"));
  EXPECT_TRUE(my_string("abc").contains('c'));
}

TEST(MyString, DerivedTexts) {
  struct Case {
    const char* in;
    const char* after_eq;
    const char* before_eq;
  };
  // The first separator decides, so a=b=c splits into a and b=c. Without a separator both calls
  // give the whole text, so the result alone does not tell whether one was there.
  const std::vector<Case> cases = {
      {"key=", "", "key"},
      {"key", "key", "key"},
      {"a=b=c", "b=c", "a"},
  };
  for (const auto& k : cases) {
    my_string s(k.in);
    EXPECT_EQ(s.extract_after('='), k.after_eq) << k.in;
    EXPECT_EQ(s.extract_before('='), k.before_eq) << k.in;
    EXPECT_EQ(s, k.in) << "the source is unchanged";
  }
  EXPECT_EQ(my_string("a b").convert_blank_to_html_blank(), "a%20b");
  EXPECT_EQ(my_string("a b").convert_blank_to_linux_blank(), "a\\ b");
  EXPECT_EQ(my_string("a b c").convert_blank_to_underline(), "a_b_c");
}

TEST(MyString, PathAndExtension) {
  struct Case {
    const char* in;
    const char* no_ext;
    const char* file;
    const char* dir;
  };
  // The extension runs from the first dot, so run.res.res becomes run and not run.res. Both kinds
  // of slash end a folder, and the folder part keeps its last separator.
  const std::vector<Case> cases = {
      {"run.res.res", "run", "run.res.res", ""},
      {"data", "data", "data", ""},
      {"a.b.", "a", "a.b.", ""},
      {"d/x.vlp", "d/x", "x.vlp", "d/"},
      {"c:\\w\\p.vlp", "c:\\w\\p", "p.vlp", "c:\\w\\"},
  };
  for (const auto& k : cases) {
    my_string s(k.in);
    s.remove_extension();
    EXPECT_EQ(s, k.no_ext) << k.in;
    // The length must follow the edit as well as the characters.
    EXPECT_EQ(s.len(), static_cast<int>(std::strlen(k.no_ext)));
    my_string f(k.in);
    f.rm_path();
    EXPECT_EQ(f, k.file) << k.in;
    my_string d(k.in);
    d.extract_path();
    EXPECT_EQ(d, k.dir) << k.in;
  }
  my_string u("a/b:c\\d");
  u.convert_to_underline();
  EXPECT_EQ(u, "a_b_c_d");
}

TEST(MyString, Editing) {
  my_string s("abcdef");
  // A count that runs past the end is cut to what is left. Below, a negative start, a start at the
  // length and a count of 0 each change nothing.
  s.remove(2, 10);
  EXPECT_EQ(s, "ab");
  s = "abcdef";
  s.remove(1, 2);
  EXPECT_EQ(s, "adef");
  s.remove(-1, 2);
  s.remove(4, 1);
  s.remove(0, 0);
  EXPECT_EQ(s, "adef");

  my_string r("xaby");
  EXPECT_TRUE(r.removes("ab"));
  EXPECT_EQ(r, "xy");
  EXPECT_FALSE(r.removes(""));

  my_string t(",,ab,cd");
  // Leading separators are skipped, the field is returned, and the source keeps everything from
  // the next separator on. That separator is then skipped by the next call. A text of separators
  // alone is used up and gives null.
  EXPECT_EQ(t.extract_sub_str(','), "ab");
  EXPECT_EQ(t, ",cd");
  EXPECT_EQ(t.extract_sub_str(','), "cd");
  EXPECT_TRUE(t.is_null());
  my_string only(",,,");
  EXPECT_TRUE(only.extract_sub_str(',').is_null());
  EXPECT_TRUE(only.is_null());

  my_string b(" a\tb \r\n");
  // Removes blanks and tabs anywhere in the text but leaves the line ending, which needs the call
  // after it.
  b.remove_blanks();
  EXPECT_EQ(b, "ab\r\n");
  b.remove_eol_and_lf();
  EXPECT_EQ(b, "ab");

  my_string c("aZ-\xe9");
  c.Upper();
  // The byte 0xE9 lies outside ASCII, so the case changes pass over it.
  EXPECT_EQ(c, "AZ-\xe9");
  c.Lower();
  EXPECT_EQ(c, "az-\xe9");
  c.reverse_string();
  EXPECT_EQ(c, "\xe9-za");

  my_string n;
  n = 'q';
  EXPECT_EQ(n, "q");
  n = -42;
  EXPECT_EQ(n, "-42");
  n = 1.5;
  // A double is written with six decimals, which makes 8 characters; appending a NUL then leaves
  // the length at 8.
  EXPECT_EQ(n, "1.500000");
  n += '\0';
  EXPECT_EQ(n.len(), 8);
}

TEST(MyString, WordReaders) {
  std::istringstream in("  ab\tx y\n   \nlast");
  my_string w;
  in >> w;
  EXPECT_EQ(w, "ab\tx") << "an inner tab stays in the word";
  in >> w;
  EXPECT_EQ(w, "y");
  in >> w;
  EXPECT_TRUE(w.is_null()) << "the newline is put back";
  EXPECT_EQ(in.peek(), '\n');
  // The operator never steps over a newline, so without this get() each further read would give an
  // empty word again.
  in.get();
  in >> w;
  EXPECT_TRUE(w.is_null()) << "a line of blanks gives an empty word";
  in.get();
  in >> w;
  EXPECT_EQ(w, "last") << "the last word of a stream without a newline";

  std::istringstream tokens(" one\ttwo\n\n three");
  my_string t;
  // Unlike the >> operator, read_token also splits at tabs and crosses line ends, empty lines
  // included.
  t.read_token(tokens);
  EXPECT_EQ(t, "one");
  t.read_token(tokens);
  EXPECT_EQ(t, "two");
  t.read_token(tokens);
  EXPECT_EQ(t, "three");
  t.read_token(tokens);
  EXPECT_TRUE(t.is_null());

  std::istringstream delim("key=value\nnext");
  my_string d;
  d.read_to_delim(delim, '=');
  EXPECT_EQ(d, "key");
  d.read_to_delim(delim, '=');
  EXPECT_EQ(d, "value") << "a newline also ends it";
  // The literal is split because a hex escape takes in all the hex digits that follow, and c, d
  // and e are such digits.
  std::istringstream high("ab\xE9" "cd\xFF" "ef");
  d.read_to_delim(high, '\xE9');
  EXPECT_EQ(d, "ab") << "a delimiter of 0x80 or above stops the read";
  // Where char is signed, 0xFF is -1, the usual value of EOF, so the delimiter and the end of the
  // stream have to be told apart.
  d.read_to_delim(high, '\xFF');
  EXPECT_EQ(d, "cd");
  std::istringstream words("a b\tc");
  // Without a delimiter argument both a blank and a tab end the word.
  d.read_to_delim(words);
  EXPECT_EQ(d, "a");
  d.read_to_delim(words);
  EXPECT_EQ(d, "b");
}

TEST(MyString, ReadLineKeepsCarriageReturn) {
  std::istringstream in("abc\r\nnext\n");
  my_string l;
  l.read_line(in);
  // The carriage return counts as the fourth character, so a file with such line ends leaves it to
  // the caller to remove.
  EXPECT_EQ(l.len(), 4);
  EXPECT_EQ(l, "abc\r");
  l.read_line(in);
  EXPECT_EQ(l, "next");
  l.read_line(in);
  EXPECT_TRUE(l.is_null());
  EXPECT_TRUE(in.fail());
}

TEST(MyString, ReadLineLimit) {
  std::string exact = big(1001099) + "\nz\n";
  std::istringstream in(exact);
  my_string l;
  l.read_line(in);
  EXPECT_EQ(l.len(), 1001099);
  EXPECT_FALSE(in.fail());
  l.read_line(in);
  EXPECT_EQ(l, "z");

  std::string longer = big(1001100) + "\n";
  std::istringstream in2(longer);
  l.read_line(in2);
  // A line one character too long is cut to 1,001,099 and sets the stream's fail state, so a
  // caller can tell it from a line that just fits.
  EXPECT_EQ(l.len(), 1001099);
  EXPECT_TRUE(in2.fail());
  my_string::release_line_buffer();
}

TEST(MyString, GetNextQuota) {
  std::istringstream broken("\"ab\nrest");
  my_string q;
  // A newline before the closing quote makes the call fail, but the characters read so far are
  // kept. The end of the stream, below, counts as a closing quote instead.
  EXPECT_FALSE(q.GetNextQuota(broken));
  EXPECT_EQ(q, "ab");

  std::istringstream open_end("\"ab");
  my_string q2;
  EXPECT_TRUE(q2.GetNextQuota(open_end));
  EXPECT_EQ(q2, "ab");

  // One quoted label per line: the call that starts on the newline crosses it.
  std::istringstream labels("\"x\"\n\"y\"\n");
  my_string a, b;
  EXPECT_TRUE(a.GetNextQuota(labels));
  EXPECT_TRUE(b.GetNextQuota(labels));
  EXPECT_EQ(a, "x");
  EXPECT_EQ(b, "y");

  std::istringstream none("abc\n\"z\"");
  my_string c("pre");
  // The search for an opening quote gives up at the end of the line, so the z on the next line is
  // not reached.
  EXPECT_FALSE(c.GetNextQuota(none));
  EXPECT_EQ(c, "pre") << "nothing is appended when no quote is found";
}

TEST(MyString, StrtokRight) {
  // A writable array, since the function cuts the text in place. It cuts at the last dot only,
  // whereas remove_extension cuts at the first.
  char a[] = "name.a.b";
  my_strtok_right(a, '.');
  EXPECT_STREQ(a, "name.a");
  char b[] = "name";
  my_strtok_right(b, '.');
  EXPECT_STREQ(b, "name");
  char e[] = "";
  my_strtok_right(e, '.');
  EXPECT_STREQ(e, "");
}

}  // namespace
