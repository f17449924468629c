#include "core/public.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <limits>
#include <ostream>
#include <string_view>
#include <vector>

#include "core/cstring.h"
#include "core/plainfile.h"

namespace {

// ln(10) as the decimal reader has always used it; keeping the constant keeps
// every value read from a settings file bit for bit.
constexpr double kLn10 = 2.302585092994046;

// The digit rule evaluated exactly, however long the text. Later digits can
// bring a large partial sum back into range ("1-99...912" is 10^22 minus
// 99...912), so nothing saturates on the way: each digit is kept with its
// sign and the sum is normalised at the end; only a final value beyond the
// range of long long saturates.
long long exact_digit_rule(std::string_view text) {
  std::vector<int> places;  // signed digit of each place, units first
  bool negated = false;     // odd number of '-' met so far (right of the digit)
  for (auto it = text.rbegin(); it != text.rend(); ++it) {
    const char c = *it;
    if (c >= '0' && c <= '9') places.push_back(negated ? '0' - c : c - '0');
    else if (c == '-') negated = !negated;
  }
  // A digit's sign is set by the '-' on its left: flip by the total count.
  if (negated)
    for (int& d : places) d = -d;
  std::size_t top = places.size();
  while (top > 0 && places[top - 1] == 0) --top;
  if (top == 0) return 0;
  // The highest non-zero place outweighs all the places below it together.
  const int sign = places[top - 1] > 0 ? 1 : -1;
  // The magnitude in ordinary digits, borrowing upwards from the units.
  std::vector<int> digits(top);
  int carry = 0;
  for (std::size_t p = 0; p < top; ++p) {
    const int t = sign * places[p] + carry;
    const int d = ((t % 10) + 10) % 10;
    carry = (t - d) / 10;
    digits[p] = d;
  }
  std::size_t length = top;
  while (length > 0 && digits[length - 1] == 0) --length;
  const unsigned long long limit =
      sign > 0 ? static_cast<unsigned long long>(LLONG_MAX) : static_cast<unsigned long long>(LLONG_MAX) + 1;
  unsigned long long magnitude = 0;
  for (std::size_t p = length; p-- > 0;) {
    if (magnitude > (limit - static_cast<unsigned>(digits[p])) / 10) return sign > 0 ? LLONG_MAX : LLONG_MIN;
    magnitude = magnitude * 10 + static_cast<unsigned>(digits[p]);
  }
  if (sign > 0) return static_cast<long long>(magnitude);
  return magnitude == limit ? LLONG_MIN : -static_cast<long long>(magnitude);
}

// Digit-rule sum in doubles, for the parts of a decimal text.
class RealSum {
public:
  void digit(int d) {
    if (d != 0) {
      // A term with an infinite place value outweighs the rest (and 0 x inf
      // must not turn the sum into NaN).
      if (std::isinf(place_)) sum_ = place_;
      else sum_ += d * place_;
    }
    place_ *= 10.0;
  }
  void negate() { sum_ = -sum_; }
  double value() const { return sum_; }

private:
  double sum_ = 0.0;
  double place_ = 1.0;
};

// The digit rule: characters from the last to the first; a digit adds
// digit x place value, a '-' negates the sum so far, the rest is skipped.
template <class Sum>
auto digit_rule(std::string_view text) {
  Sum sum;
  for (auto it = text.rbegin(); it != text.rend(); ++it) {
    const char c = *it;
    if (c >= '0' && c <= '9') sum.digit(c - '0');
    else if (c == '-') sum.negate();
  }
  return sum.value();
}

template <class T>
T saturating_atoi(const char* text) {
  if (text == nullptr) return 0;
  const long long v = exact_digit_rule(text);
  return static_cast<T>(std::clamp<long long>(v, std::numeric_limits<T>::min(),
                                              std::numeric_limits<T>::max()));
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Writes printf output into a bounded buffer; an unsupported base or a text
// that would not fit leaves the buffer empty and gives null.
template <class V>
char* format_into(char* buffer, std::size_t size, bool base10, const char* format, V value) {
  if (buffer == nullptr || size == 0) return nullptr;
  buffer[0] = '\0';
  if (!base10) return nullptr;
  const int n = std::snprintf(buffer, size, format, value);
  if (n < 0 || static_cast<std::size_t>(n) >= size) {
    buffer[0] = '\0';
    return nullptr;
  }
  return buffer;
}

}  // namespace

int my_atoi(const char* text) { return saturating_atoi<int>(text); }

long my_atol(const char* text) { return saturating_atoi<long>(text); }

double my_atof(const char* text) {
  if (text == nullptr || *text == '\0') return 0.0;
  std::string_view s(text);
  double sign = 1.0;
  if (s.front() == '-') {
    sign = -1.0;
    s.remove_prefix(1);
  }

  std::string_view integerPart;
  std::string_view fractionPart;
  std::string_view exponentPart;
  const std::size_t dot = s.find('.');
  if (dot == std::string_view::npos) {
    const std::size_t e = s.find_first_of("de");
    integerPart = s.substr(0, e);
    if (e != std::string_view::npos) exponentPart = s.substr(e);
  } else {
    integerPart = s.substr(0, dot);
    const std::string_view rest = s.substr(dot + 1);
    const std::size_t e = rest.find_first_of("de");
    fractionPart = rest.substr(0, e);
    if (e != std::string_view::npos) exponentPart = rest.substr(e);
  }

  const double whole = digit_rule<RealSum>(integerPart);
  double magnitude = whole;
  const auto places = std::count_if(fractionPart.begin(), fractionPart.end(),
                                    [](char c) { return !is_space(c); });
  if (places > 0) {
    const double fraction = digit_rule<RealSum>(fractionPart) *
                            std::exp(-static_cast<double>(places) * kLn10);
    // The sign bit, not "< 0": a blank before "-0.5" leaves the integer
    // part at minus zero, and the fraction must follow it.
    magnitude = std::signbit(whole) ? whole - fraction : whole + fraction;
  }
  const double exponent = digit_rule<RealSum>(exponentPart);
  if (exponent != 0.0) magnitude *= std::exp(exponent * kLn10);
  return sign * magnitude;
}

char* my_itoa(int value, char* buffer, std::size_t size, int base) {
  return format_into(buffer, size, base == 10, "%d", value);
}

std::string my_itoa(int value, int base) {
  return base == 10 ? std::to_string(value) : std::string();
}

char* my_ftoa(float value, char* buffer, std::size_t size, float base) {
  return format_into(buffer, size, base == 10.0f, "%f", static_cast<double>(value));
}

std::string my_ftoa(float value, float base) {
  // Longest "%f" of a float: 39 digits, point, six decimals, sign.
  char buffer[64];
  return my_ftoa(value, buffer, base) ? std::string(buffer) : std::string();
}

int rm_in_zero(char* text) {
  if (text == nullptr || *text == '\0') return 0;
  std::size_t n = std::strlen(text);
  while (n > 1 && text[n - 1] == '0') text[--n] = '\0';
  return 1;
}

void my_strrev(char* text) {
  if (text == nullptr) return;
  const std::size_t n = std::strlen(text);
  if (n == 0 || n > 3000) return;
  std::reverse(text, text + n);
}

void add_fixed_notation(std::ostream& os) {
  if (os.flags() & std::ios::scientific) os.unsetf(std::ios::floatfield);
  else os.setf(std::ios::fixed);
}

void add_scientific_notation(std::ostream& os) {
  if (os.flags() & std::ios::fixed) os.unsetf(std::ios::floatfield);
  else os.setf(std::ios::scientific);
}

std::ostream& real_8w_4p(std::ostream& os) {
  os.precision(4);
  add_fixed_notation(os);
  os.setf(std::ios::right);
  os.unsetf(std::ios::left);
  os.fill(' ');
  os.width(10);
  return os;
}

std::ostream& time_date(std::ostream& os) { return os; }

void convert_to_slash(char* text) {
  if (text == nullptr) return;
  std::replace(text, text + std::strlen(text), '\\', '/');
}

bool detectFullPathInFileName(const my_string& name) { return name[0] == '/'; }

int MY_CreateDirectory(const char* path) {
  if (path == nullptr || *path == '\0') return 0;
  if (::mkdir(path, 0755) == 0) return 1;
  if (errno != EEXIST) return 0;
  struct stat st {};
  return (::stat(path, &st) == 0 && S_ISDIR(st.st_mode)) ? 1 : 0;
}

int MY_DeleteFile(const char* path) {
  if (path == nullptr || *path == '\0') return 0;
  if (::unlink(path) == 0) return 1;
  return errno == ENOENT ? 1 : 0;
}

int MY_CopyFile(const char* destination, const char* source) {
  if (destination == nullptr || source == nullptr) return 0;
  std::ifstream in(source, std::ios::binary);
  if (!in) return 0;
  // Copying a file onto itself would truncate it before it is read.
  std::error_code ec;
  if (std::filesystem::equivalent(destination, source, ec)) return 1;
  PlainOFStream out(destination, std::ios::binary | std::ios::trunc);
  if (!out) return 0;

  char chunk[1 << 16];
  while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
    out.write(chunk, in.gcount());
    if (!out) return 0;
  }
  if (in.bad()) return 0;
  out.close();
  return out ? 1 : 0;
}

bool open_regular_file(const char* path, std::ifstream& file) {
  file.close();
  file.clear();
  std::error_code ec;
  if (path == nullptr || !std::filesystem::is_regular_file(path, ec)) return false;
  file.open(path, std::ios::binary);
  return file.is_open();
}

long get_sys_clock() { return static_cast<long>(std::clock()); }

long elapsed_ms(long start) {
  return static_cast<long>(static_cast<double>(get_sys_clock() - start) / 1000000.0 * 1000.0);
}
