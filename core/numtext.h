// Numbers of the result tables written straight into the stream buffer:
// the characters a stream gives in fixed notation with the decimal point
// shown, right-aligned in the stream's fill character, without the cost of
// the stream's per-number formatting; or a whole line built in memory.
#pragma once

#include <algorithm>
#include <cstring>
#include <ostream>
#include <string>
#include <string_view>

// `value` with `decimals` digits after the point, right-aligned in `width`
// (as os << std::fixed << std::showpoint << std::right
//     << std::setprecision(decimals) << std::setw(width) << value,
// which leaves the stream's flags and precision untouched).
void put_fixed(std::ostream& os, double value, int width, int decimals);
// As os << value, the stream's own formatting left for the states that
// tables do not use (left or internal alignment, a forced sign, capitals,
// scientific notation, general notation with the point forced).
void put_double(std::ostream& os, double value);
// A double in a chain of insertions, written by put_double.
struct StreamDouble {
  double value;
};
inline std::ostream& operator<<(std::ostream& os, StreamDouble d) {
  put_double(os, d.value);
  return os;
}
// `value` right-aligned in `width` (as os << std::right << std::setw(width) << value).
void put_integer(std::ostream& os, long long value, int width);
// As os.write(text): nothing on a stream in error, a tied stream flushed first.
void put_text(std::ostream& os, std::string_view text);

// The whole number written right-aligned in [first, last) counted up by one
// in place, a carry past its first digit taking a `pad` before it; false,
// changing nothing, where it would need more room than the field has.
inline bool count_up_digits(char* first, char* last, char pad) {
  if (first != last && last[-1] >= '0' && last[-1] < '9') {  // most counts: no carry
    ++last[-1];
    return true;
  }
  char* k = last;
  while (k != first && k[-1] == '9') --k;
  if (k == first || !(k[-1] == pad || (k[-1] >= '0' && k[-1] < '9'))) return false;
  k[-1] = k[-1] == pad ? '1' : static_cast<char>(k[-1] + 1);
  std::fill(k, last, '0');
  return true;
}

// A line of text built in memory and written at once; keeps its room when
// cleared, so a writer that holds one allocates only for its longest line.
class TextLine {
public:
  // `text` right-aligned in `width`, padded with `fill`.
  void right(std::string_view text, int width, char fill);
  // The texts of put_fixed and put_integer, padded with `fill`.
  void fixed(double value, int width, int decimals, char fill);
  void integer(long long value, int width, char fill);
  void append(std::string_view text) {
    if (text.empty()) return;
    std::memcpy(room(text.size()), text.data(), text.size());
    used_ += text.size();
  }
  // Room for `n` characters at the end, counted as written: the caller fills it.
  char* extend(std::size_t n) {
    char* p = room(n);
    used_ += n;
    return p;
  }
  // The last `n` characters taken back.
  void shrink(std::size_t n) { used_ -= n; }
  std::string_view view() const { return {text_.data(), used_}; }
  void clear() { used_ = 0; }

private:
  char* room(std::size_t n) {
    if (used_ + n > text_.size()) grow(n);
    return text_.data() + used_;
  }
  void grow(std::size_t n);
  std::string text_;
  std::size_t used_ = 0;
};
