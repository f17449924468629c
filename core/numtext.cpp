#include "core/numtext.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <ios>

namespace {

constexpr int kMaxDecimals = 40;
// Room for the padding that goes into the same write as the number.
constexpr long kPadRoom = 64;

// The number text starts at text + kPadRoom; the padding goes before it.
void put_padded(std::ostream& os, char* text, const char* end, int width) {
  char* start = text + kPadRoom;
  long pad = width - (end - start);
  const char fill = os.fill();
  for (; pad > kPadRoom; pad -= kPadRoom) {
    std::fill_n(text, kPadRoom, fill);
    os.write(text, kPadRoom);
  }
  if (pad > 0) {
    start -= pad;
    std::fill_n(start, pad, fill);
  }
  os.write(start, end - start);
}

}  // namespace

void put_fixed(std::ostream& os, double value, int width, int decimals) {
  if (!std::isfinite(value) || decimals < 0 || decimals > kMaxDecimals) {
    // Rare forms keep the stream's own spelling.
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
  // The integer part of a finite double has at most 309 digits.
  char text[kPadRoom + 320 + kMaxDecimals];
  const std::to_chars_result r =
      std::to_chars(text + kPadRoom, text + sizeof text - 1, value, std::chars_format::fixed, decimals);
  char* end = r.ptr;
  if (decimals == 0) *end++ = '.';  // the point is shown even without decimals
  put_padded(os, text, end, width);
}

void put_integer(std::ostream& os, long long value, int width) {
  char text[kPadRoom + 24];
  const std::to_chars_result r = std::to_chars(text + kPadRoom, text + sizeof text, value);
  put_padded(os, text, r.ptr, width);
}
