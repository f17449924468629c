// my_string: the system's own string type. A NUL-free byte text with a hard
// length limit and the search, case, path and line-reading operations that
// the readers and writers of the system rely on. Several operations differ
// on purpose from std::string (rfind gives the FIRST match, find_last_of
// gives len() when absent, read_line keeps a carriage return, ...).
#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>

class my_string {
public:
  // Longest text a string may hold.
  static constexpr int max_len = 1001100;
  // Longest text the constructor from a character array accepts.
  static constexpr int max_ctor_len = 1001099;
  // Slack kept by appends (characters).
  static constexpr int delta = 100;

  my_string() = default;
  my_string(const char* s);  // NOLINT: implicit by design
  explicit my_string(std::string_view s);
  // The text up to its first NUL, of any length: data lines and allelic
  // contents read whole (a megabase sequence, a SNP panel) pass the limits of
  // the constructors and appends.
  static my_string whole(std::string_view s);
  // The same, taking over the storage of s.
  static my_string whole(std::string&& s);
  // whole(s) into this string, reusing its storage.
  void assign_whole(std::string_view s);
  my_string(const my_string& s) = default;
  my_string(my_string&& s) noexcept = default;
  ~my_string() = default;

  my_string& operator=(const my_string& s);
  my_string& operator=(my_string&& s) noexcept;
  my_string& operator=(const char* s);
  my_string& operator=(const char& c);
  my_string& operator=(int v);
  my_string& operator=(double v);

  my_string& operator+=(const my_string& s);
  my_string& operator+=(const char* s);
  my_string& operator+=(char c);

  friend my_string operator+(const my_string& a, const my_string& b);
  friend my_string operator+(const my_string& a, const char* b);

  // Text and length (the text is NUL-terminated and never null).
  const char* text() const { return s_.c_str(); }
  int len() const { return static_cast<int>(s_.size()); }
  std::string_view view() const { return s_; }
  const std::string& str() const { return s_; }
  // Character at i; NUL at and beyond len().
  char operator[](int i) const { return (i >= 0 && i < len()) ? s_[static_cast<std::size_t>(i)] : '\0'; }
  // Cuts the text to its first n characters (no effect when n >= len()).
  void truncate(int n);

  bool operator==(const char* s) const;
  bool operator==(const my_string& s) const { return s_ == s.s_; }
  bool is_null() const { return s_.empty(); }
  bool contains(const char* s) const;
  bool contains(const my_string& s) const;
  bool contains(char c) const;
  int find_first_of(const char& c) const;
  int find_first_of(const char& c, int start) const;
  int find_last_of(const char& c) const;
  int rfind(const my_string& s) const;

  void remove(int start, int n);
  bool removes(const my_string& s);
  my_string extract_sub_str(char c);
  void remove_blanks();
  void remove_eol_and_lf();
  void Lower();
  void to_lower() { Lower(); }
  void Upper();
  void to_upper() { Upper(); }
  void reverse_string();
  void rm_path();
  void extract_path();
  void remove_extension();
  void convert_to_slash();
  void convert_to_html_slash() { convert_to_slash(); }
  void convert_to_backslash();
  void convert_to_underline();
  void convert_dot_to_underline();

  my_string extract_after(char c) const;
  my_string extract_before(char c) const;
  my_string convert_blank_to_html_blank() const;
  my_string convert_blank_to_linux_blank() const;
  my_string convert_blank_to_underline() const;

  bool read_line(std::istream& in);
  bool read_to_delim(std::istream& in, char c);
  bool read_to_delim(std::istream& in);
  bool read_token(std::istream& in);
  bool GetNextQuota(std::istream& in);
  friend std::istream& operator>>(std::istream& in, my_string& s);

  // Frees the shared line buffer of read_line (the run loop calls it at its end).
  static void release_line_buffer();

private:
  // Appends n characters unless the result would pass max_len.
  void append(const char* p, std::size_t n);
  // Adds one character read by a word reader; ignored past max_len.
  void push_read(char c);
  void replace_char(char from, char to);
  my_string replace_blank(std::string_view with) const;

  std::string s_;
};

std::ostream& operator<<(std::ostream& out, const my_string& s);

// Cuts the character array s at its last c (that character becomes the NUL).
void my_strtok_right(char* s, char c);
