/*
 * Implements a text class over a std::string member, s_, with length limits and fixed answers for
 * null, overlong or absent input in place of exceptions of its own. Most operations edit s_ in
 * place; the extracting and converting ones build a new object. The stream readers clear s_ and
 * fill it byte by byte, mostly through push_read, which applies the length limit, while read_line
 * goes through one large buffer shared by the process. What happens to overlong text differs by
 * entry point: it may yield an empty text, leave the old text alone, or be cut, so check the one
 * in use.
 */
#include "core/cstring.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <istream>
#include <memory>
#include <ostream>

namespace {
// Shared line buffer of read_line: allocated at first use, one per process.
std::unique_ptr<char[]> g_line_buffer;
constexpr std::streamsize kLineBufferSize = my_string::max_len + 1;  // 1,001,101 bytes
}  // namespace

// A null or overlong argument gives an empty text, not a shortened one.
my_string::my_string(const char* s) {
  if (!s) return;
  std::size_t n = std::strlen(s);
  if (n > static_cast<std::size_t>(max_ctor_len)) return;
  s_.assign(s, n);
}

namespace {

// The length of the text up to its first NUL; 0 beyond the constructor's
// limit. Short texts (names of loci and alleles) are scanned in place.
std::size_t constructor_length(std::string_view s) {
  std::size_t n = 0;
  // Example for 11 characters: head covers bytes 0 to 7 and tail bytes 3 to 10, so every byte is
  // tested. Below 8 characters the two loads would leave the text, hence the plain loop.
  if (s.size() <= 16) {
    if (s.size() >= 8) {
      // Two words covering the text (overlapping): without a NUL in either
      // the text is whole.
      constexpr std::uint64_t ones = 0x0101010101010101ULL;
      // A zero byte minus 1 becomes 0xFF and keeps its top bit through the mask, while ~w clears
      // that bit for bytes of 0x80 and above. A borrow can only start at a zero byte, so the yes
      // or no answer for the whole word is exact.
      const auto has_nul = [](std::uint64_t w) { return ((w - ones) & ~w & (ones << 7)) != 0; };
      std::uint64_t head, tail;
      // memcpy because the text may start at any address; reading through a cast pointer would
      // need alignment.
      std::memcpy(&head, s.data(), 8);
      std::memcpy(&tail, s.data() + s.size() - 8, 8);
      if (!has_nul(head) && !has_nul(tail)) return s.size();
    }
    while (n < s.size() && s[n] != '\0') ++n;
  } else {
    // find gives npos when there is no NUL, and min turns that into the full size.
    n = std::min(s.find('\0'), s.size());
  }
  return n > static_cast<std::size_t>(my_string::max_ctor_len) ? 0 : n;
}

}  // namespace

my_string::my_string(std::string_view s) : s_(s.data(), constructor_length(s)) {}

// Cuts at the first NUL like the constructor but applies no length limit.
my_string my_string::whole(std::string_view s) {
  my_string r;
  r.s_.assign(s.data(), std::min(s.find('\0'), s.size()));
  return r;
}

void my_string::assign_whole(std::string_view s) { s_.assign(s.data(), std::min(s.find('\0'), s.size())); }

// Takes over the storage of s instead of copying it, then cuts at the first NUL.
my_string my_string::whole(std::string&& s) {
  my_string r;
  r.s_ = std::move(s);
  const std::size_t nul = r.s_.find('\0');
  if (nul != std::string::npos) r.s_.resize(nul);
  return r;
}

my_string& my_string::operator=(const my_string& s) {
  if (this != &s) s_ = s.s_;
  return *this;
}

// The source is left holding the former text of this object, not an empty one. Moving onto itself
// changes nothing.
my_string& my_string::operator=(my_string&& s) noexcept {
  s_.swap(s.s_);
  return *this;
}

// Null clears the text, but an overlong s leaves the old text in place, unlike the constructor,
// which gives an empty one.
my_string& my_string::operator=(const char* s) {
  if (!s) {
    s_.clear();
    return *this;
  }
  std::size_t n = std::strlen(s);
  if (n > static_cast<std::size_t>(max_len)) return *this;
  s_.assign(s, n);
  return *this;
}

my_string& my_string::operator=(const char& c) {
  s_.clear();
  if (c != '\0') s_.push_back(c);
  return *this;
}

my_string& my_string::operator=(int v) {
  s_ = std::to_string(v);
  return *this;
}

my_string& my_string::operator=(double v) {
  char buf[512];  // "%f" of any double needs at most 317 characters
  int n = std::snprintf(buf, sizeof buf, "%f", v);
  s_.assign(buf, static_cast<std::size_t>(n > 0 ? n : 0));
  return *this;
}

// All or nothing: when the result would pass max_len, the text stays as it was and the caller gets
// no sign of it. Each growth reserves delta characters beyond the need, so that a run of short
// appends seldom reallocates.
void my_string::append(const char* p, std::size_t n) {
  if (n == 0) return;
  if (s_.size() + n > static_cast<std::size_t>(max_len)) return;
  if (s_.size() + n + 1 >= s_.capacity()) {
    // Growing moves the text: characters taken from it must be copied first.
    const bool own = std::less_equal<const char*>()(s_.data(), p) &&
                     std::less<const char*>()(p, s_.data() + s_.size());
    // Reached by s += s, for one: reserve would free the characters p points at. std::less is used
    // above because it orders unrelated pointers, which the built-in < need not do.
    if (own) {
      const std::string copy(p, n);
      s_.reserve(s_.size() + n + delta + 1);
      s_.append(copy);
      return;
    }
    s_.reserve(s_.size() + n + delta + 1);
  }
  s_.append(p, n);
}

my_string& my_string::operator+=(const my_string& s) {
  append(s.s_.data(), s.s_.size());
  return *this;
}

my_string& my_string::operator+=(const char* s) {
  if (s) append(s, std::strlen(s));
  return *this;
}

my_string& my_string::operator+=(char c) {
  if (c != '\0') append(&c, 1);
  return *this;
}

// A sum beyond max_len gives an empty result, where += would keep the left operand.
my_string operator+(const my_string& a, const my_string& b) {
  my_string r;
  if (a.s_.size() + b.s_.size() > static_cast<std::size_t>(my_string::max_len)) return r;
  r.s_.reserve(a.s_.size() + b.s_.size());
  r.s_ = a.s_;
  r.s_ += b.s_;
  return r;
}

my_string operator+(const my_string& a, const char* b) {
  if (!b) return a;
  std::size_t n = std::strlen(b);
  my_string r;
  if (a.s_.size() + n > static_cast<std::size_t>(my_string::max_len)) return r;
  r.s_.reserve(a.s_.size() + n);
  r.s_ = a.s_;
  r.s_.append(b, n);
  return r;
}

void my_string::truncate(int n) {
  if (n < 0) n = 0;
  if (n < len()) s_.resize(static_cast<std::size_t>(n));
}

// Null equals nothing, not even an empty text.
bool my_string::operator==(const char* s) const { return s && s_ == s; }

// An empty pattern counts as not contained, contrary to std::string::find, which would find it at
// 0.
bool my_string::contains(const char* s) const {
  if (!s || !*s) return false;
  return s_.find(s) != std::string::npos;
}

bool my_string::contains(const my_string& s) const {
  if (s.s_.empty() || s.s_.size() > s_.size()) return false;
  return s_.find(s.s_) != std::string::npos;
}

bool my_string::contains(char c) const { return c != '\0' && s_.find(c) != std::string::npos; }

int my_string::find_first_of(const char& c) const { return find_first_of(c, 0); }

int my_string::find_first_of(const char& c, int start) const {
  if (start < 0) start = 0;
  if (start > len()) return -1;
  std::size_t p = s_.find(c, static_cast<std::size_t>(start));
  return p == std::string::npos ? -1 : static_cast<int>(p);
}

// Absence is reported as len(), not as the -1 of find_first_of; the result is then no valid
// position of a character.
int my_string::find_last_of(const char& c) const {
  std::size_t p = s_.rfind(c);
  return p == std::string::npos ? len() : static_cast<int>(p);
}

int my_string::rfind(const my_string& s) const {
  if (s.s_.empty() || s.s_.size() > s_.size()) return -1;
  std::size_t p = s_.find(s.s_);  // the first occurrence: readers rely on it
  return p == std::string::npos ? -1 : static_cast<int>(p);
}

// A count reaching past the end removes up to the end; a start outside the text removes nothing.
void my_string::remove(int start, int n) {
  if (n <= 0 || start < 0 || start >= len()) return;
  s_.erase(static_cast<std::size_t>(start), static_cast<std::size_t>(n));
}

bool my_string::removes(const my_string& s) {
  if (s.s_.empty()) return false;
  std::size_t p = s_.find(s.s_);
  if (p == std::string::npos) return false;
  s_.erase(p, s.s_.size());
  return true;
}

// Skips leading c, returns the run up to the next c and leaves that c in the text for the next
// call to skip. With ';', ";;ab;cd" gives "ab" and leaves ";cd", then gives "cd" and leaves
// nothing. A text of c alone is cleared, so a loop that runs until the text is empty ends, though
// its last token may be empty ("ab;").
my_string my_string::extract_sub_str(char c) {
  my_string token;
  if (s_.empty()) return token;
  std::size_t first = s_.find_first_not_of(c);
  if (first == std::string::npos) {
    s_.clear();
    return token;
  }
  std::size_t end = s_.find(c, first);
  if (end == std::string::npos) end = s_.size();
  token.s_ = s_.substr(first, end - first);
  s_.erase(0, end);
  return token;
}

void my_string::remove_blanks() {
  std::erase_if(s_, [](char ch) { return ch == ' ' || ch == '\t'; });
}

void my_string::remove_eol_and_lf() {
  std::erase_if(s_, [](char ch) { return ch == '\n' || ch == '\r'; });
}

void my_string::Lower() {
  for (char& ch : s_)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
}

// The unsigned difference makes one comparison serve both bounds: 'z' gives 25 and is converted,
// while 'A' gives -32, which wraps to 224 and is left alone.
void my_string::Upper() {
  // Without a branch, so that whole sequences are converted many bytes at a time.
  for (char& ch : s_) ch = static_cast<char>(ch - (static_cast<unsigned char>(ch - 'a') < 26u ? 'a' - 'A' : 0));
}

void my_string::reverse_string() { std::reverse(s_.begin(), s_.end()); }

void my_string::rm_path() {
  std::size_t p = s_.find_last_of("/\\");
  if (p != std::string::npos) s_.erase(0, p + 1);
}

// Counterpart of rm_path: "dir/run.res" becomes "dir/" here and "run.res" there. Without a
// separator this one empties the text and rm_path keeps it.
void my_string::extract_path() {
  std::size_t p = s_.find_last_of("/\\");
  if (p == std::string::npos)
    s_.clear();
  else
    s_.resize(p + 1);
}

void my_string::remove_extension() {
  std::size_t dot = s_.rfind('.');
  if (dot == std::string::npos) return;
  // Cut at the first occurrence of the extension text, which is the last dot
  // unless the same text stands earlier ("run.res.res" gives "run").
  std::string ext = s_.substr(dot);
  // The search cannot fail, since ext stands at dot at the latest.
  s_.resize(s_.find(ext));
}

void my_string::replace_char(char from, char to) { std::replace(s_.begin(), s_.end(), from, to); }

void my_string::convert_to_slash() { replace_char('\\', '/'); }
void my_string::convert_to_backslash() { replace_char('/', '\\'); }
void my_string::convert_to_underline() {
  for (char& ch : s_)
    if (ch == '/' || ch == ':' || ch == '\\') ch = '_';
}
void my_string::convert_dot_to_underline() { replace_char('.', '_'); }

// Splits at the first c: "a=b=c" gives "b=c" here and "a" from extract_before. Without c both
// return the whole text.
my_string my_string::extract_after(char c) const {
  std::size_t p = s_.find(c);
  if (p == std::string::npos) return *this;
  my_string r;
  r.s_ = s_.substr(p + 1);
  return r;
}

my_string my_string::extract_before(char c) const {
  my_string r;
  r.s_ = s_.substr(0, s_.find(c));
  return r;
}

// Replaces spaces only, not tabs. The length is checked once the result is built, and one beyond
// max_len gives an empty text.
my_string my_string::replace_blank(std::string_view with) const {
  std::string out;
  out.reserve(s_.size());
  for (char ch : s_) {
    if (ch == ' ')
      out.append(with);
    else
      out.push_back(ch);
  }
  my_string r;
  if (out.size() <= static_cast<std::size_t>(max_len)) r.s_.swap(out);
  return r;
}

my_string my_string::convert_blank_to_html_blank() const { return replace_blank("%20"); }
my_string my_string::convert_blank_to_linux_blank() const { return replace_blank("\\ "); }
my_string my_string::convert_blank_to_underline() const { return replace_blank("_"); }

// Returns true even at the end of input, so callers must test the stream to end a loop. A '\r'
// before the newline stays in the text, and a NUL in the line ends it.
bool my_string::read_line(std::istream& in) {
  s_.clear();
  // Not zeroed: getline terminates what it stores, and untouched pages of
  // the large buffer then cost nothing on every short run.
  if (!g_line_buffer) g_line_buffer = std::make_unique_for_overwrite<char[]>(kLineBufferSize);
  g_line_buffer[0] = '\0';
  // At most max_ctor_len characters; a longer line leaves the stream failed.
  in.getline(g_line_buffer.get(), kLineBufferSize - 1, '\n');
  s_.assign(g_line_buffer.get(), std::strlen(g_line_buffer.get()));
  return true;
}

void my_string::release_line_buffer() { g_line_buffer.reset(); }

// The caller has already taken c from the stream, so an overlong field is cut but still read to
// its end.
void my_string::push_read(char c) {
  if (c == '\0') return;
  if (s_.size() >= static_cast<std::size_t>(max_len)) return;  // read and dropped
  s_.push_back(c);
}

// Leading spaces and tabs are skipped, but a tab inside the token is kept. The newline is put
// back, so at the end of a line each further call gives an empty text without advancing. A token
// ended by the end of input leaves the stream failed although s holds it.
std::istream& operator>>(std::istream& in, my_string& s) {
  s.s_.clear();
  int ch = in.get();
  while (ch == ' ' || ch == '\t') ch = in.get();
  if (ch == '\n') {
    in.putback('\n');
    return in;
  }
  while (ch != std::char_traits<char>::eof() && in) {
    if (ch == ' ' || ch == '\r') break;  // consumed
    if (ch == '\n') {
      in.putback('\n');
      break;
    }
    s.push_read(static_cast<char>(ch));
    ch = in.get();
  }
  return in;
}

// Consumes the delimiter, so "a;;b" read with ';' gives "a", "" and "b". True means only that the
// stream was usable at the start; the text may be empty.
bool my_string::read_to_delim(std::istream& in, char c) {
  s_.clear();
  if (in.fail() || in.bad()) return false;
  for (;;) {
    int ch = in.get();
    if (ch == std::char_traits<char>::eof() || !in) break;
    // get() gives the byte as unsigned; a delimiter of 0x80 or above is a negative char.
    if (ch == static_cast<unsigned char>(c) || ch == '\n' || ch == '\0') break;
    push_read(static_cast<char>(ch));
  }
  return true;
}

// A single blank ends the field, so two blanks in a row give an empty field; read_token skips such
// runs instead.
bool my_string::read_to_delim(std::istream& in) {
  s_.clear();
  if (in.fail() || in.bad()) return false;
  for (;;) {
    int ch = in.get();
    if (ch == std::char_traits<char>::eof() || !in) break;
    if (ch == ' ' || ch == '\t' || ch == '\n' || ch == '\0') break;
    push_read(static_cast<char>(ch));
  }
  return true;
}

bool my_string::read_token(std::istream& in) {
  s_.clear();
  int ch = in.get();
  while (in && (ch == ' ' || ch == '\t' || ch == '\n')) ch = in.get();
  while (in && ch != std::char_traits<char>::eof()) {
    if (ch == ' ' || ch == '\t' || ch == '\n') break;
    if (ch != '\0') s_.push_back(static_cast<char>(ch));  // no length limit here
    ch = in.get();
  }
  return !s_.empty();
}

// Adds the characters between the next pair of double quotes to the text already held, which is
// not cleared here. A newline before the closing quote gives false, with what was read so far
// kept.
bool my_string::GetNextQuota(std::istream& in) {
  if (in.fail()) return false;
  // The first character is not tested for a newline, so a call made at the
  // end of a line reads on into the next one.
  int ch = in.get();
  bool first = true;
  while (true) {
    if (ch == std::char_traits<char>::eof() || !in) return false;
    if (!first && ch == '\n') return false;
    if (ch == '"') break;
    first = false;
    ch = in.get();
  }
  for (;;) {
    ch = in.get();
    // The end of input closes an open quotation as a quote would.
    if (ch == std::char_traits<char>::eof() || !in) return true;
    if (ch == '\n') return false;
    if (ch == '"') return true;
    push_read(static_cast<char>(ch));
  }
}

std::ostream& operator<<(std::ostream& out, const my_string& s) { return out << s.str(); }

// Cuts s in place at the last c: "a.b.c" with '.' becomes "a.b". Without c, s is unchanged.
void my_strtok_right(char* s, char c) {
  if (!s) return;
  char* p = std::strrchr(s, c);
  if (p && c != '\0') *p = '\0';
}
