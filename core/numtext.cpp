#include "core/numtext.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <ios>
#include <sstream>

namespace {

constexpr int kMaxDecimals = 40;
// Room for the padding that goes into the same write as the number.
constexpr long kPadRoom = 64;
// The integer part of a finite double has at most 309 digits.
constexpr long kFixedRoom = 320 + kMaxDecimals;
// Numbers up to this length are copied as one block of it.
constexpr std::size_t kShortText = 32;

// Forms the stream spells itself: non-finite values, unusual precisions.
bool stream_spelled(double value, int decimals) {
  return !std::isfinite(value) || decimals < 0 || decimals > kMaxDecimals;
}

constexpr double kPow10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};

// The fixed-notation text of a finite value of table size (at most nine
// decimals) from the value scaled to whole units of its last decimal: the
// correctly rounded digits wherever the scaled value lies clearly off a
// halfway point, as the exact conversion gives them at a fraction of its
// cost. Null, writing nothing, where the exact conversion must decide.
char* rounded_digits(char* p, double value, int decimals) {
  if (decimals > 9) return nullptr;
  const double scaled = std::fabs(value) * kPow10[decimals];
  // Below 2^52 the fraction of the scaled value is exact; the product is
  // off the exact one by at most half a unit of its last place.
  if (!(scaled < 4e15)) return nullptr;
  std::uint64_t units = static_cast<std::uint64_t>(scaled);
  const double fraction = scaled - static_cast<double>(units);
  if (std::fabs(fraction - 0.5) <= scaled * 1e-15) return nullptr;
  if (fraction > 0.5) ++units;
  if (std::signbit(value)) *p++ = '-';
  const std::uint64_t scale = static_cast<std::uint64_t>(kPow10[decimals]);
  const std::uint64_t whole = units / scale;
  if (whole < 10)
    *p++ = static_cast<char>('0' + whole);  // most values of a table
  else
    p = std::to_chars(p, p + 24, whole).ptr;
  *p++ = '.';
  std::uint64_t rest = units % scale;
  for (int i = decimals; i > 0; --i) {
    p[i - 1] = static_cast<char>('0' + rest % 10);
    rest /= 10;
  }
  return p + decimals;
}

// The fixed-notation text of a finite value at p (room kFixedRoom); returns its end.
char* fixed_digits(char* p, double value, int decimals) {
  char* const end = p + kFixedRoom;
  if (std::fabs(value) < 9007199254740992.0 && value == static_cast<double>(static_cast<long long>(value))) {
    // A whole number (most cells of the per-locus tables): its digits, the
    // point and zeros, with no rounding to decide. -0 keeps its sign.
    if (std::signbit(value)) *p++ = '-';
    p = std::to_chars(p, end, static_cast<long long>(std::fabs(value))).ptr;
    *p++ = '.';
    return std::fill_n(p, decimals, '0');
  }
  if (char* q = rounded_digits(p, value, decimals)) return q;
  p = std::to_chars(p, end - 1, value, std::chars_format::fixed, decimals).ptr;
  if (decimals == 0) *p++ = '.';  // the point is shown even without decimals
  return p;
}

// The number text starts at text + kPadRoom; the padding goes before it.
void put_padded(std::ostream& os, char* text, const char* end, int width) {
  char* start = text + kPadRoom;
  long pad = width - (end - start);
  const char fill = os.fill();
  for (; pad > kPadRoom; pad -= kPadRoom) {
    std::fill_n(text, kPadRoom, fill);
    put_text(os, {text, static_cast<std::size_t>(kPadRoom)});
  }
  if (pad > 0) {
    start -= pad;
    std::fill_n(start, pad, fill);
  }
  put_text(os, {start, static_cast<std::size_t>(end - start)});
}

}  // namespace

void put_text(std::ostream& os, std::string_view text) {
  const auto n = static_cast<std::streamsize>(text.size());
  if (os.good() && !os.tie() && !(os.flags() & std::ios::unitbuf)) {
    if (os.rdbuf()->sputn(text.data(), n) != n) os.setstate(std::ios::badbit);
    return;
  }
  os.write(text.data(), n);
}

void put_fixed(std::ostream& os, double value, int width, int decimals) {
  if (stream_spelled(value, decimals) || (os.flags() & std::ios::showpos)) {
    const std::ios::fmtflags flags = os.flags();
    const std::streamsize precision = os.precision();
    os.setf(std::ios::fixed, std::ios::floatfield);
    os.setf(std::ios::right, std::ios::adjustfield);
    os.setf(std::ios::showpoint);
    os.precision(decimals);
    os.width(width);
    os << value;
    os.flags(flags);
    os.precision(precision);
    return;
  }
  char text[kPadRoom + kFixedRoom];
  put_padded(os, text, fixed_digits(text + kPadRoom, value, decimals), width);
}

void put_double(std::ostream& os, double value) {
  const std::ios::fmtflags flags = os.flags();
  const std::ios::fmtflags field = flags & std::ios::floatfield;
  const std::streamsize precision = os.precision();
  const bool plain = !(flags & (std::ios::showpos | std::ios::uppercase | std::ios::left | std::ios::internal));
  if (plain && os.good() && std::isfinite(value) && precision >= 0 && precision <= kMaxDecimals) {
    const int width = static_cast<int>(os.width());
    if (field == std::ios::fixed && (precision > 0 || (flags & std::ios::showpoint))) {
      os.width(0);
      put_fixed(os, value, width, static_cast<int>(precision));
      return;
    }
    if (field == std::ios::fmtflags{} && !(flags & std::ios::showpoint)) {
      // General notation: the shorter of fixed and scientific in `precision`
      // significant digits, trailing zeros dropped.
      char text[kPadRoom + kFixedRoom];
      const std::to_chars_result r = std::to_chars(text + kPadRoom, text + sizeof text, value,
                                                   std::chars_format::general, static_cast<int>(precision));
      os.width(0);
      put_padded(os, text, r.ptr, width);
      return;
    }
  }
  os << value;
}

void put_integer(std::ostream& os, long long value, int width) {
  char text[kPadRoom + 24];
  const std::to_chars_result r = std::to_chars(text + kPadRoom, text + sizeof text, value);
  put_padded(os, text, r.ptr, width);
}

void TextLine::grow(std::size_t n) { text_.resize(std::max(2 * text_.size(), used_ + n)); }

void TextLine::right(std::string_view text, int width, char fill) {
  const std::size_t pad = width > static_cast<long>(text.size()) ? static_cast<std::size_t>(width) - text.size() : 0;
  char* p = room(pad + text.size());
  std::memset(p, fill, pad);
  if (!text.empty()) std::memcpy(p + pad, text.data(), text.size());
  used_ += pad + text.size();
}

void TextLine::fixed(double value, int width, int decimals, char fill) {
  if (stream_spelled(value, decimals)) {
    std::ostringstream os;
    os.fill(fill);
    put_fixed(os, value, width, decimals);
    right(os.str(), 0, fill);
    return;
  }
  char text[kFixedRoom];
  const std::size_t n = static_cast<std::size_t>(fixed_digits(text, value, decimals) - text);
  if (n > kShortText) {
    right({text, n}, width, fill);
    return;
  }
  // A short number (all a table holds): the padding written eight
  // characters at a time and the text in one fixed-size copy, each
  // overwriting what passes its end.
  const std::size_t total = width > static_cast<long>(n) ? static_cast<std::size_t>(width) : n;
  char* p = room(total + kShortText + 8);
  const std::uint64_t pattern = 0x0101010101010101ULL * static_cast<unsigned char>(fill);
  const std::size_t pad = total - n;
  for (std::size_t i = 0; i < pad; i += 8) std::memcpy(p + i, &pattern, 8);
  std::memcpy(p + pad, text, kShortText);
  used_ += total;
}

void TextLine::integer(long long value, int width, char fill) {
  if (value >= 0 && value < 1000000000) {
    // The common case (a locus number, a count): the digits written in place.
    int n = 1;
    for (long long bound = 10; n < 9 && value >= bound; bound *= 10) ++n;
    const int total = width > n ? width : n;
    // Room for the padding written eight at a time; the digits then
    // overwrite what passes them.
    char* p = room(static_cast<std::size_t>(total) + 8);
    const std::uint64_t pattern = 0x0101010101010101ULL * static_cast<unsigned char>(fill);
    for (int i = 0; i < total - n; i += 8) std::memcpy(p + i, &pattern, 8);
    char* digit = p + total;
    do {
      *--digit = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value != 0);
    used_ += static_cast<std::size_t>(total);
    return;
  }
  char text[24];
  const std::to_chars_result r = std::to_chars(text, text + sizeof text, value);
  right({text, static_cast<std::size_t>(r.ptr - text)}, width, fill);
}
