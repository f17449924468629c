/*
 * Reads a project's text from an input stream token by token: numbers, quoted characters, strings,
 * keywords and bracketed headers. The functions hand nothing to each other but the stream, so its
 * position and its fail flag carry the state from call to call, and a character that belongs to
 * the next reader is put back or only peeked at. position_after moves to a section, subsection or
 * keyword; get_next_ident takes a keyword with its '=' and leaves the value for a reader such as
 * get_int or get_qstring. Malformed text is reported through E, while a plain false often just
 * means that the wanted item does not come next.
 */
#include "input/tokens.h"

#include <cctype>
#include <ostream>
#include <string>

#include "config/errors.h"

// Entries are lower case because get_word and get_next_ident lower-case what they read before it
// is looked up here.
const my_string Identifiers[NUM_IDENTIFIERS] = {
    "recessiveallele", "datatype",       "distmat",        "distmatlabel",      "exthaplfile",
    "frequency",       "genotypicdata",  "group",          "gameticphase",      "hapllabels",
    "hapllistname",    "hapllist",       "individuallevel", "interleave",       "labelposition",
    "locilabels",      "locuslisting",   "locusseparator", "matrixname",        "matrixsize",
    "matrixdata",      "missingdata",    "nbgroups",       "nbloci",            "nbsamples",
    "sampledata",      "samplename",     "samplesize",     "structurename",     "title",
    "usedhapllist",    "recessivedata",  "compdistmatrix", "frequencythreshold", "epsilonvalue",
    "distmatmantel",   "usedymatrixlabels", "matrixnumber", "ymatrix",          "ymatrixlabels",
};

// The order matters: get_next_subsection returns the position in this table plus one, so moving an
// entry changes the numbers its callers receive.
const my_string SubSections[NUM_SUBSECTIONS] = {
    "distancematrix", "haplotypedefinition", "samples", "structure", "mantel",
};

namespace {

constexpr int kEof = std::char_traits<char>::eof();

// The end-of-file flag alone still counts as good: a token that runs up to the very end of the
// input is kept, and only a read beyond it fails.
bool good(const std::istream& in) { return !in.fail(); }

// The end mark is tested first in these helpers, since the cast would turn it into an ordinary
// character code.
bool is_print(int c) { return c != kEof && std::isprint(static_cast<unsigned char>(c)); }
bool is_graph(int c) { return c != kEof && std::isgraph(static_cast<unsigned char>(c)); }
bool is_alnum(int c) { return c != kEof && std::isalnum(static_cast<unsigned char>(c)); }
bool is_space(int c) { return c != kEof && std::isspace(static_cast<unsigned char>(c)); }
bool is_digit(int c) { return c >= '0' && c <= '9'; }

void put_back(std::istream& in, int c) {
  if (c != kEof) in.putback(static_cast<char>(c));
}

// Characters up to `delim` (consumed) or the line end (left in the stream);
// meeting the end of the input leaves the stream failed.
my_string read_until(std::istream& in, char delim) {
  std::string s;
  for (;;) {
    int c = in.peek();
    if (c == kEof) {
      // peek sets only the end-of-file flag; this further read sets the fail flag, by which
      // callers tell a missing delimiter at the end of the input from one missing at a line end.
      in.get();
      break;
    }
    if (c == '\n') break;
    in.get();
    if (c == delim) break;
    s.push_back(static_cast<char>(c));
  }
  return my_string(std::string_view(s));
}

// Drops the rest of the line through an 80-character buffer: a rest of more
// than 79 characters leaves the stream failed, which the caller then meets.
void discard_rest_of_line(std::istream& in) {
  char buf[80];
  in.getline(buf, sizeof buf);
}

void drop_comment(std::istream& in) {
  std::string rest;
  std::getline(in, rest);
}

// A bare word that starts with `first` (already read), as operator>> reads
// one: a blank or carriage return ends it and is consumed, a line end ends
// it and stays. A '}' also ends it and stays in the stream: it is never
// read, so nothing has to be put back (a put-back fails on a read-only
// stream). The end of the input also ends the word: the last name of a
// line handed over without its line end is a name like any other.
bool read_bare_word(std::istream& in, int first, my_string& word) {
  std::string text(1, static_cast<char>(first));
  for (;;) {
    const int c = in.peek();
    if (c == kEof || c == '\n' || c == '}') break;
    in.get();
    if (c == ' ' || c == '\r') break;
    // Characters past the string's limit are read and dropped.
    if (c != '\0' && text.size() < static_cast<std::size_t>(my_string::max_len)) text.push_back(static_cast<char>(c));
  }
  word = my_string::whole(text);
  return true;
}

// Leaves the string whole when the character does not occur in it.
void cut_at(my_string& s, char c) {
  int p = s.find_first_of(c);
  if (p >= 0) s.truncate(p);
}

bool position_failure(std::istream& in, int label) {
  // Cleared so that the caller can go on using the stream after the failed search. The label must
  // be a single digit, as it is added to '0'.
  in.clear();
  my_string where("position_after() (");
  where += static_cast<char>('0' + label);
  where += ")";
  E.error(ERROR, where, 102);
  return false;
}

}  // namespace

// Only unprintable characters such as tabs are passed over; a blank is printable, so it ends the
// search and, like a sign or a letter, gives false. The refused character stays consumed.
bool get_int(std::istream& ifs, int& value) {
  if (!good(ifs)) return false;
  int c;
  for (;;) {
    c = ifs.get();
    if (!good(ifs) || c == '\n') return false;
    if (is_print(c)) break;
  }
  if (!is_digit(c)) return false;
  put_back(ifs, c);
  // Digits that end with the input still succeed, while a number too large for an int sets the
  // fail flag and gives false.
  ifs >> value;
  return good(ifs);
}

// Takes one character between quotes on the current line. The closing quote may be of either kind,
// whatever the opening one was.
bool get_qchar(std::istream& ifs, char& c) {
  if (!good(ifs)) return false;
  int ch;
  for (;;) {
    ch = ifs.get();
    if (!good(ifs) || ch == '\n') return false;
    if (ch != ' ' && is_print(ch)) break;
  }
  if (ch != '\'' && ch != '"') {
    put_back(ifs, ch);
    return false;
  }
  int value = ifs.get();
  int close = ifs.get();
  if (!good(ifs)) return false;
  if (close == '\'' || close == '"') {
    c = static_cast<char>(value);
    return true;
  }
  // Steps back over both characters but not the opening quote: after 'ab' is refused, the next
  // read gives a.
  ifs.unget();
  ifs.unget();
  return false;
}

// True when nothing but blanks or a comment is left on the line, which is then consumed with its
// line end; the end of the input counts as a line end. Otherwise the first visible character stays
// for the next reader.
bool test_end_of_line(std::istream& ifs) {
  for (;;) {
    int c = ifs.get();
    if (!good(ifs)) return true;
    if (c == '\n') return true;
    if (!is_graph(c)) continue;
    if (c == '#') {
      drop_comment(ifs);
      return true;
    }
    put_back(ifs, c);
    return false;
  }
}

// Moves to the next character that can open an item and leaves it unread. Running into the end of
// the input gives false, but a stream already at its end or failed on entry gives true, so callers
// still have to test the stream.
bool skip_comments(std::istream& ifs) {
  if (ifs.eof() || !good(ifs)) return true;
  for (;;) {
    int c = ifs.get();
    if (!good(ifs)) return false;
    if (!is_graph(c)) continue;
    if (c == '#') {
      int next = ifs.get();
      if (!good(ifs)) return false;
      // An empty comment has just lost its line end; dropping a rest here would swallow the
      // following line.
      if (next == '\n') continue;
      put_back(ifs, next);
      drop_comment(ifs);
      if (!good(ifs)) return false;
      continue;
    }
    if (is_alnum(c) || c == '[' || c == '}' || c == '"' || c == '\'') {
      put_back(ifs, c);
      return true;
    }
    if (_AOS_)
      *_AOS_ << " ** a_public::skip_comments_l_253:the character is not the expected one c:"
             << static_cast<char>(c) << '\n';
    my_string where("skip_comments(ifstream& ifs) (\"");
    where += static_cast<char>(c);
    where += "\")";
    E.error(ERROR, where, 100);
    return false;
  }
}

// Reads a value in one of three forms: double-quoted text, a single-quoted text of at most one
// character, or a bare word starting with a letter or digit. Blanks, line ends and comments before
// it are skipped, so the value may stand on a later line.
bool get_qstring(std::istream& ifs, my_string& s) {
  int c = ifs.get();
  while (good(ifs) && (c == '\t' || c == ' ' || c == '\r')) c = ifs.get();
  while (good(ifs) && (is_space(c) || c == '#')) {
    if (c == '#') drop_comment(ifs);
    c = ifs.get();
  }
  if (!good(ifs)) return false;
  if (c == '"') {
    // Read into a temporary so that s keeps its former value when the input ends before the
    // closing quote. A line end also closes the text and stays in the stream.
    my_string value = read_until(ifs, '"');
    if (!good(ifs)) return false;
    s = value;
    return true;
  }
  if (c == '\'') {
    s = read_until(ifs, '\'');
    if (!good(ifs)) return false;
    if (s.len() >= 2) {
      E.error(ERROR, "get_qstring(ifstream& ifs, my_string& s)", 101);
      return false;
    }
    return true;
  }
  if (is_alnum(c)) {
    if (!read_bare_word(ifs, c, s)) return false;
    // A bare word stops at its first slash: A/G gives A, and the rest is dropped.
    cut_at(s, '/');
    return true;
  }
  put_back(ifs, c);
  return false;
}

// Returns the next visible character without consuming it, or the end mark. Unlike skip_comments
// it accepts any visible character and reports no error; a failed stream makes peek return the end
// mark, which ends the loop.
int skip_blanks_and_comments(std::istream& ifs) {
  for (;;) {
    const int c = ifs.peek();
    if (c == kEof || (is_graph(c) && c != '#')) return c;
    if (c == '#')
      drop_comment(ifs);
    else
      ifs.get();
  }
}

// Trailing blanks and comments count as success here, where skip_comments alone would return false
// on meeting the end.
bool skip_comments_to_end(std::istream& ifs) {
  return skip_blanks_and_comments(ifs) == kEof || skip_comments(ifs);
}

// A letter, digit or '[' before the brace means that other content follows; it is left unread so
// that the next reader finds it whole.
bool skip_to_closing_brace(std::istream& ifs) {
  for (int c = ifs.peek(); c != kEof; c = ifs.peek()) {
    if (is_alnum(c) || c == '[') return false;
    ifs.get();
    if (c == '}') return true;
  }
  return false;
}

// Finds the next word on the line and lower-cases it, passing over punctuation. Starting with c at
// 0 makes the first turn fall through to the read.
bool get_word(std::istream& ifs, my_string& s) {
  int c = 0;
  for (;;) {
    if (is_alnum(c)) {
      put_back(ifs, c);
      s.read_token(ifs);
      s.Lower();
      return true;
    }
    if (!good(ifs)) return false;
    if (c == '\n') {
      // The line end is left in place so that the caller can still see that the line is over.
      put_back(ifs, c);
      return false;
    }
    if (c == '#') {
      discard_rest_of_line(ifs);
    }
    c = ifs.get();
  }
}

bool is_identifier(const my_string& word) {
  for (const my_string& id : Identifiers)
    if (id == word) return true;
  return false;
}

// Gives the next keyword in lower case. False with s set to "*" means a read or syntax failure;
// false at a '[' leaves s alone and the bracket unread, so that a header reader can take over.
bool get_next_ident(std::istream& ifs, my_string& s) {
  while (good(ifs)) {
    if (!skip_comments(ifs)) {
      s = "*";
      return false;
    }
    int c = ifs.get();
    if (c == '[') {
      put_back(ifs, c);
      return false;
    }
    if (!is_alnum(c)) continue;
    put_back(ifs, c);
    // For "NbSamples = 3" this reads "NbSamples " and consumes the '='; the cut and the
    // lower-casing give "nbsamples", and " 3" is left for the value reader. Without an '=' the
    // text runs to the line end.
    my_string keyword = read_until(ifs, '=');
    if (!good(ifs)) {
      s = "*";
      return false;
    }
    cut_at(keyword, ' ');
    keyword.Lower();
    s = keyword;
    return true;
  }
  return false;
}

// Searches forward only, as a small state machine; an empty name skips its stage. On success the
// stream stands just after the header's brackets or the keyword's '='. When skip_comments fails,
// false is returned with the stream as it is, whereas position_failure clears it and reports a
// label telling which stage gave up.
bool position_after(std::istream& ifs, const my_string& section, const my_string& subsection,
                    const my_string& keyword) {
  my_string sec(section), sub(subsection), kw(keyword);
  sec.Lower();
  sub.Lower();
  kw.Lower();
  enum class Step { Start, Section, Subsection, SubsectionScan, Keyword };
  Step step = Step::Start;
  int last = 0;
  for (;;) {
    switch (step) {
      case Step::Start:
        if (!good(ifs)) return position_failure(ifs, 5);
        last = 0;
        step = sec.is_null() ? Step::Subsection : Step::Section;
        break;
      case Step::Section:
        if (!good(ifs)) return position_failure(ifs, 1);
        if (last == '[') {
          // A double-bracketed header such as [[Samples]] reads here as "[samples", so it cannot
          // match a section name and its line is skipped.
          my_string name = read_until(ifs, ']');
          name.Lower();
          if (name == sec) {
            step = Step::Subsection;
          } else {
            discard_rest_of_line(ifs);
            step = Step::Start;
          }
          break;
        }
        if (!skip_comments(ifs)) return false;
        last = ifs.get();
        // Skipping the whole line keeps a bracket inside a keyword's value from being taken for a
        // header.
        if (is_alnum(last)) discard_rest_of_line(ifs);
        break;
      case Step::Subsection:
        // A stream that failed in the keyword stage comes through here; it is still failed at
        // Start, which reports it with label 5.
        if (!good(ifs)) {
          discard_rest_of_line(ifs);
          step = Step::Start;
          break;
        }
        last = 0;
        step = sub.is_null() ? Step::Keyword : Step::SubsectionScan;
        break;
      case Step::SubsectionScan:
        if (!good(ifs)) return position_failure(ifs, 2);
        if (last == '[') {
          // A single bracket opens a new section, so the subsection search stops there instead of
          // running on into it.
          if (ifs.get() != '[') return position_failure(ifs, 3);
          my_string name = read_until(ifs, ']');
          name.Lower();
          if (name == sub) {
            if (ifs.peek() == ']') ifs.get();  // the header's second bracket
            step = Step::Keyword;
          } else {
            discard_rest_of_line(ifs);
            step = Step::Subsection;
          }
          break;
        }
        if (!skip_comments(ifs)) return false;
        last = ifs.get();
        if (is_alnum(last)) {
          discard_rest_of_line(ifs);
          last = ifs.get();
        }
        break;
      case Step::Keyword: {
        if (kw.is_null()) return true;
        if (!skip_comments(ifs)) return false;
        if (!good(ifs)) return position_failure(ifs, 4);
        // Headers are read as ordinary words here and do not match, so the keyword search runs on
        // past them into later sections.
        my_string word = read_until(ifs, '=');
        if (!good(ifs)) {
          step = Step::Subsection;
          break;
        }
        cut_at(word, ' ');
        word.Lower();
        if (word == kw) return true;
        discard_rest_of_line(ifs);
        break;
      }
    }
  }
}

bool go_to_section(std::istream& ifs, const my_string& section) {
  return position_after(ifs, section, my_string(), my_string());
}

// The stream must already be past the enclosing section's own header, since a single-bracketed
// header met on the way ends the search.
bool go_to_sub_section(std::istream& ifs, const my_string& subsection) {
  return position_after(ifs, my_string(), subsection, my_string());
}

// Moves past the next double-bracketed header and returns its number: [[Samples]] gives "samples",
// at index 2 of the table, hence 3. Zero means no further header or an unreadable one; only the
// latter is reported.
int get_next_subsection(std::istream& ifs, my_string& name) {
  int c = ifs.get();
  while (good(ifs) && (c == ' ' || c == '\t' || c == '\r')) c = ifs.get();
  if (good(ifs) && c == '[') put_back(ifs, c);
  for (;;) {
    c = ifs.get();
    while (good(ifs) && c == '#') {
      discard_rest_of_line(ifs);
      c = ifs.get();
    }
    if (!good(ifs)) {
      // Running out of input is the normal end of the search, so the stream is made usable again
      // and no error is raised.
      ifs.clear();
      return 0;
    }
    if (c == '[') break;
  }
  if (ifs.get() == '[') {
    my_string header = read_until(ifs, ']');
    // Takes the second closing bracket and the line end, leaving the stream at the first line of
    // the subsection.
    discard_rest_of_line(ifs);
    header.Lower();
    name = header;
  }
  if (!good(ifs)) {
    E.error(ERROR, "get_next_subsection()", 104);
    return 0;
  }
  for (int i = 0; i < NUM_SUBSECTIONS; ++i)
    if (SubSections[i] == name) return i + 1;
  // No subsection bears that name: the subsection id cannot be read.
  my_string where("get_next_subsection() (\"");
  where += name;
  where += "\"";
  E.error(ERROR, where, 104);
  return 0;
}
