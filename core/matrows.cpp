/*
 * Decodes the counts and cells of binary matrix files. Both readers assemble their values through
 * read_le, while holds_doubles looks ahead and then restores the read position.
 */
#include "core/matrows.h"

#include <bit>
#include <cstddef>
#include <istream>

namespace {

// Little-endian bytes to an unsigned value, whatever the byte order of the host.
template <class U>
bool read_le(std::istream& is, U& out) {
  unsigned char b[sizeof(U)];
  if (!is.read(reinterpret_cast<char*>(b), sizeof(U))) return false;
  out = 0;
  // Starts from the last byte, the most significant: 02 01 00 00 gives 258.
  for (std::size_t i = sizeof(U); i-- > 0;) out = static_cast<U>((out << 8) | b[i]);
  return true;
}

}  // namespace

namespace matfile {

bool read_counts(std::istream& is, std::int32_t& rows, std::int32_t& cols) {
  std::uint32_t r = 0;
  std::uint32_t c = 0;
  if (!read_le(is, r) || !read_le(is, c)) return false;
  rows = static_cast<std::int32_t>(r);
  cols = static_cast<std::int32_t>(c);
  // A stored count above 2^31 - 1 has turned negative here and is refused. The outputs are already
  // set even when this gives false.
  return rows >= 0 && cols >= 0 && cols <= rows && (cols > 0 || rows == 0);
}

bool holds_doubles(std::istream& is, long long n) {
  const std::streampos here = is.tellg();
  if (here == std::streampos(-1)) return true;
  is.seekg(0, std::ios::end);
  const std::streampos end = is.tellg();
  is.seekg(here);
  if (end == std::streampos(-1) || !is) {
    // seekg does nothing on a failed stream, so the flags are cleared first.
    is.clear();
    is.seekg(here);
    return true;
  }
  const long long left = static_cast<long long>(end - here);
  // Dividing avoids the overflow 8 * n could cause; 17 bytes left hold 2 doubles.
  return n <= left / 8;
}

bool read_double(std::istream& is, double& v) {
  std::uint64_t bits = 0;
  if (!read_le(is, bits)) return false;
  v = std::bit_cast<double>(bits);
  return true;
}

std::ifstream open_binary(const my_string& path, ErrorType severity, const char* where, int msgNo) {
  std::ifstream is(path.text(), std::ios::binary);
  if (!is.is_open()) report(severity, my_string(where), msgNo);
  return is;
}

}  // namespace matfile
