/*
 * Checks the number readers and writers, text helpers, stream manipulators and file helpers of
 * core/public.h against exact results. The plain tests hand a helper a literal or local buffer and
 * compare its return value and, where it writes, the text it leaves. The file tests run on a
 * fixture that creates an empty scratch folder before the test body and removes it afterwards.
 * Refused input is expected to show as a fixed result such as 0, nullptr or an empty string.
 */
#include "core/public.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "core/cstring.h"

namespace {

namespace fs = std::filesystem;

// The text is read from right to left: a digit adds its value at the next decimal place, a '-'
// negates the sum so far, and other characters are skipped without using up a place. So "1.5"
// gives 5 + 10 = 15, and the '-' in "4-" negates 0 before the 4 is added. Clamping must wait for
// the whole text, because digits further left can bring the sum back into range.
TEST(DigitRule, IntegerTable) {
  struct Case {
    const char* text;
    int value;
  };
  const std::vector<Case> cases = {
      {"", 0},
      {"-", 0},
      {"007", 7},
      {"-12", -12},
      {"12-3", 117},  // 3, then -3, then -3 + 20 + 100
      {"1.5", 15},
      {" 42", 42},
      {"a1b2\r", 12},
      {"--5", 5},
      {"4-", 4},
      {"2147483647", INT_MAX},
      {"-2147483648", INT_MIN},
      // Beyond the range: the nearest limit.
      {"2147483648", INT_MAX},
      {"-99999999999", INT_MIN},
      {"123456789012345678901234567890", INT_MAX},
      // Zeros at places beyond the range add nothing.
      {"00000000000000000000000000042", 42},
      // Later digits bring a sum beyond the range back: 10^22 - 9999999999999999999912.
      {"1-9999999999999999999912", 88},
      {"-1-9999999999999999999912", -88},
      {"1-0000000000000000000000", INT_MAX},
      {"10-99999999999999999999999999999999999999999999", INT_MAX},  // 9 x 10^44 + 1
      {"1-99999999999999999999999999999999999999999999", 1},
  };
  for (const auto& k : cases) EXPECT_EQ(my_atoi(k.text), k.value) << '"' << k.text << '"';
  EXPECT_EQ(my_atoi(nullptr), 0);
}

// The last four rows sit on the edge of the range: 10^19 - 776627963145224193 is exactly LONG_MAX,
// while subtracting one less must be clamped. The negation of that larger sum is exactly LONG_MIN,
// so clamping before the leading '-' is applied would give LONG_MIN + 1 instead.
TEST(DigitRule, LongTable) {
  struct Case {
    const char* text;
    long value;
  };
  const std::vector<Case> cases = {
      {"", 0L},
      {"12-3", 117L},
      {"123456789012", 123456789012L},
      {"-4294967296", -4294967296L},
      {"9223372036854775807", LONG_MAX},
      {"-9223372036854775808", LONG_MIN},
      {"9223372036854775808", LONG_MAX},
      {"10000000000000000000000000", LONG_MAX},
      {"-10000000000000000000000000", LONG_MIN},
      {"000000000000000000000000000000000000000000000000000000007", 7L},
      {"1-9999999999999999999999999999999999999999999999999999999999", 1L},
      {"-1-9999999999999999999999999999999999999999999999999999999999", -1L},
      // 10^19 - 776627963145224192 is LONG_MAX + 1.
      {"1-0776627963145224193", LONG_MAX},
      {"1-0776627963145224192", LONG_MAX},
      {"-1-0776627963145224192", LONG_MIN},
      {"-1-0776627963145224193", LONG_MIN + 1},
  };
  for (const auto& k : cases) EXPECT_EQ(my_atol(k.text), k.value) << '"' << k.text << '"';
}

// Digits behind the '.' form an integer F over n places, worth F x 10^-n, and a d or e starts a
// power of ten. For "12.5d2" that is (12 + 5 x 10^-1) x 10^2 = 1250. The sign applies to the whole
// value: in "-0.5" the integer part is 0 and could not carry it to the fraction.
TEST(DecimalReader, Table) {
  struct Case {
    const char* text;
    double value;
  };
  const std::vector<Case> cases = {
      {"", 0.0},
      {"3", 3.0},
      {"0.05", 0.05},
      {"1.000000e-07", 1e-7},  // as the settings writer writes "%e"
      {"12.5d2", 1250.0},
      {".5", 0.5},
      {"5.", 5.0},
      {"-0.5", -0.5},
      {"-12.25", -12.25},
      {"1.0e+05", 100000.0},  // the '+' is skipped
      {"2.5e0", 2.5},         // E = 0 leaves the value alone
      {"-1.5e-2", -0.015},
      {"0.100000", 0.1},
      // Only lower-case d and e end a fraction: fraction "5E3", n = 3, F = 53.
      {"1.5E3", 1.053},
      // Other characters are skipped but count as places: F = 25, n = 3.
      {"1.2x5", 1.025},
      // Without a '.', the exponent letter still starts the exponent.
      {"1e-07", 1e-7},
      {"5d3", 5000.0},
      {"-2e2", -200.0},
      // Trailing blanks or a carriage return are no decimal places.
      {"0.05 ", 0.05},
      {"0.05\r", 0.05},
      {"2.5\t\r\n", 2.5},
      // A blank (or any other character) before the sign keeps the sign.
      {" -0.5", -0.5},
      {"(-0.25", -0.25},
      {" -12.5", -12.5},
      {" 7.5", 7.5},
  };
  // Scaling by exp(n x 2.302585092994046) is off by a few units in the last
  // place, so compare to 1e-13 relative.
  for (const auto& k : cases) {
    EXPECT_NEAR(my_atof(k.text), k.value, 1e-13 * std::fabs(k.value)) << '"' << k.text << '"';
  }
  // Here F = 100000 and n = 6. The comparison is exact, so scaling in another way, such as
  // dividing by 10^6, may change the last bits and fail this line.
  EXPECT_EQ(my_atof("0.100000"), 100000.0 * std::exp(-6 * 2.302585092994046))
      << "the reader's own scaling, not a correctly rounded parse";
  EXPECT_EQ(my_atof(nullptr), 0.0);
  EXPECT_EQ(my_atof("3"), 3.0) << "no fraction and no exponent: exact";
  EXPECT_EQ(my_atof("2.5e0"), 2.5) << "a zero exponent multiplies by nothing";
}

TEST(DecimalReader, LongFractionsAndHugeTexts) {
  // 21 decimal places: the fraction sum must not saturate.
  EXPECT_NEAR(my_atof("0.123456789012345678901"), 0.123456789012345678901, 1e-15);
  // With 400 zeros the place values leave the range of a double. The tiny fraction must vanish and
  // the huge integer part must become infinite, but a zero digit must not be multiplied by an
  // infinite place value, because 0 x infinity is NaN.
  const std::string zeros(400, '0');
  EXPECT_NEAR(my_atof(("0." + zeros + "1").c_str()), 0.0, 1e-300);
  const double big = my_atof(("1" + zeros + ".5").c_str());
  EXPECT_TRUE(std::isinf(big) && big > 0);
  EXPECT_FALSE(std::isnan(my_atof((zeros + "1" + zeros).c_str())));
}

// On success the writer returns the buffer it was given, so the pointer is compared as well as the
// text. INT_MIN is a case of its own because its magnitude does not fit an int.
TEST(NumberToText, Integers) {
  char buffer[16];
  EXPECT_EQ(my_itoa(-42, buffer, 10), buffer);
  EXPECT_STREQ(buffer, "-42");
  EXPECT_EQ(my_itoa(INT_MIN, buffer, 10), buffer);
  EXPECT_STREQ(buffer, "-2147483648");

  std::strcpy(buffer, "old");
  EXPECT_EQ(my_itoa(5, buffer, 16), nullptr);
  EXPECT_STREQ(buffer, "") << "another base leaves the buffer empty";

  // With its terminator 1234 needs five bytes and small has four, while 123 fits exactly. A
  // refused number leaves an empty text, not its leading digits.
  char small[4];
  EXPECT_EQ(my_itoa(1234, small, 10), nullptr) << "a text that does not fit is refused";
  EXPECT_STREQ(small, "");
  EXPECT_EQ(my_itoa(123, small, 10), small);
  EXPECT_STREQ(small, "123");
  EXPECT_EQ(my_itoa(1, nullptr, 0, 10), nullptr);

  EXPECT_EQ(my_itoa(2024, 10), "2024");
  EXPECT_EQ(my_itoa(2024, 8), "");
}

TEST(NumberToText, Floats) {
  char buffer[32];
  EXPECT_EQ(my_ftoa(1.5f, buffer, 10.0f), buffer);
  EXPECT_STREQ(buffer, "1.500000");
  EXPECT_EQ(my_ftoa(-0.25f, buffer, 10.0f), buffer);
  EXPECT_STREQ(buffer, "-0.250000");
  EXPECT_EQ(my_ftoa(1.5f, buffer, 2.0f), nullptr);
  EXPECT_STREQ(buffer, "");
  char small[8];
  EXPECT_EQ(my_ftoa(12.5f, small, 10.0f), nullptr);
  EXPECT_STREQ(small, "");
  // The largest float takes 46 characters with its six decimals, more than the 32-byte buffer
  // above could hold.
  EXPECT_EQ(my_ftoa(3.4028234e38f, 10.0f), "340282346638528859811704183484516925440.000000");
  EXPECT_EQ(my_ftoa(1.0f, 16.0f), "");
}

// Zeros are cut from the end until another character or the start of the text is reached, so "000"
// keeps one zero and "10.0" keeps its point. No decimal point is required: "1200" becomes "12".
// The result is 1 even when nothing was cut, and 0 for an empty or null text.
TEST(TextHelpers, TrailingZeros) {
  struct Case {
    const char* in;
    const char* out;
    int result;
  };
  const std::vector<Case> cases = {
      {"1200", "12", 1}, {"1.500", "1.5", 1}, {"000", "0", 1},   {"0", "0", 1},
      {"10.0", "10.", 1}, {"7", "7", 1},      {"", "", 0},
  };
  for (const auto& k : cases) {
    char text[16];
    std::strcpy(text, k.in);
    EXPECT_EQ(rm_in_zero(text), k.result) << k.in;
    EXPECT_STREQ(text, k.out) << k.in;
  }
  EXPECT_EQ(rm_in_zero(nullptr), 0);
}

TEST(TextHelpers, Reverse) {
  char text[] = "abcd";
  my_strrev(text);
  EXPECT_STREQ(text, "dcba");
  char empty[] = "";
  my_strrev(empty);
  EXPECT_STREQ(empty, "");

  // The differing last character shows whether the text was turned round; the longest text that is
  // reversed has 3000 characters.
  std::string limit = std::string(2999, 'a') + 'b';
  my_strrev(limit.data());
  EXPECT_EQ(limit.front(), 'b') << "3000 characters are still reversed";

  std::string longer = std::string(3000, 'a') + 'b';
  my_strrev(longer.data());
  EXPECT_EQ(longer.back(), 'b') << "3001 characters stay unchanged";
}

// A leading '/' is what marks a full path here; the drive letter form is not recognised. The
// conversion swaps separators in place, so it needs a writable array and not a literal.
TEST(TextHelpers, Paths) {
  char path[] = "C:\\data\\run\\x.vlp";
  EXPECT_FALSE(detectFullPathInFileName(my_string(path)));
  convert_to_slash(path);
  EXPECT_STREQ(path, "C:/data/run/x.vlp");
  EXPECT_TRUE(detectFullPathInFileName(my_string("/tmp/x.vlp")));
  EXPECT_FALSE(detectFullPathInFileName(my_string("")));
  EXPECT_FALSE(detectFullPathInFileName(my_string("data/x.vlp")));
}

// The field is ten characters wide: four blanks and the six of 3.1416. A stream drops its width
// after a formatted output, which is why 2.5000 has no padding.
TEST(Manipulators, Real8w4p) {
  std::ostringstream os;
  os << std::left << real_8w_4p << 3.14159 << '|' << 2.5 << '|';
  // The width serves the next number only; precision and flags stay.
  EXPECT_EQ(os.str(), "    3.1416|2.5000|");
  EXPECT_TRUE(os.flags() & std::ios::right);
  EXPECT_FALSE(os.flags() & std::ios::left);

  std::ostringstream fill;
  fill << std::setfill('*') << real_8w_4p << 1.0;
  EXPECT_EQ(fill.str(), "    1.0000");

  // A stream already in scientific notation gets general notation, not hex.
  std::ostringstream sci;
  // In general notation the precision of four counts significant digits, hence 3.142 and not
  // 3.1416, and trailing zeros are dropped, hence 0.5.
  sci << std::scientific << real_8w_4p << 3.14159;
  EXPECT_EQ(sci.str(), "     3.142");
  sci << '|' << 0.5;
  EXPECT_EQ(sci.str(), "     3.142|0.5") << "and keeps it for later numbers";

  std::ostringstream nothing;
  nothing << "a" << time_date << "b";
  EXPECT_EQ(nothing.str(), "ab");
}

// A scratch folder of its own per test, also across parallel test processes.
class FileHelpers : public ::testing::Test {
protected:
  // Process ids are reused, so a folder of the same name may remain from an earlier run and is
  // removed before a new one is created.
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("vs_public_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  // Owner rights are restored first, because a folder without them could not be emptied. Passing
  // an error code keeps a failed clean-up from throwing.
  void TearDown() override {
    std::error_code ec;
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(dir_, ec);
  }
  // A file that cannot be opened also reads as an empty string, so an expected empty file needs
  // its own existence check.
  static std::string bytes_of(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  static void write(const fs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary);
    out << bytes;
  }
  fs::path dir_;
};

TEST_F(FileHelpers, CreateDirectory) {
  const fs::path made = dir_ / "x.res";
  EXPECT_EQ(MY_CreateDirectory(made.c_str()), 1);
  EXPECT_TRUE(fs::is_directory(made));
  struct stat st {};
  ASSERT_EQ(::stat(made.c_str(), &st), 0);
  // The octal mask covers the set-user-id, set-group-id and sticky bits besides write permission
  // for group and others.
  EXPECT_EQ(st.st_mode & 07022, 0u) << "never group or world writable";

  EXPECT_EQ(MY_CreateDirectory(made.c_str()), 1) << "an existing folder is a success";
  EXPECT_EQ(MY_CreateDirectory((dir_ / "missing" / "sub").c_str()), 0);
  write(dir_ / "plain", "x");
  EXPECT_EQ(MY_CreateDirectory((dir_ / "plain").c_str()), 0) << "a file in the way is a failure";
  EXPECT_EQ(MY_CreateDirectory(""), 0);
  EXPECT_EQ(MY_CreateDirectory(nullptr), 0);
}

TEST_F(FileHelpers, DeleteFile) {
  const fs::path file = dir_ / "old.js";
  write(file, "tree");
  EXPECT_EQ(MY_DeleteFile(file.c_str()), 1);
  EXPECT_FALSE(fs::exists(file));

  EXPECT_EQ(MY_DeleteFile(file.c_str()), 1) << "a missing file is no error";
  EXPECT_FALSE(fs::exists(file)) << "and nothing is left behind";

  // The folder is empty, which is the case where the C function remove would delete it; the helper
  // has to refuse it all the same.
  const fs::path folder = dir_ / "folder";
  fs::create_directory(folder);
  EXPECT_EQ(MY_DeleteFile(folder.c_str()), 0) << "a folder is not a file";
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_EQ(MY_DeleteFile(nullptr), 0);
}

// MY_CopyFile takes the destination first and the source second. The sources cover what a copy
// made line by line or with string functions would change: NUL bytes, carriage returns, an
// unterminated last line, a very long line and a file without bytes.
TEST_F(FileHelpers, CopyKeepsEveryByte) {
  const fs::path source = fs::path(VS_TEST_DATA_DIR) / "core" / "copy_source.bin";
  const std::string original = bytes_of(source);
  ASSERT_FALSE(original.empty());
  ASSERT_NE(original.back(), '\n') << "fixture ends without a line feed";

  const fs::path copy = dir_ / "copy.vlp";
  write(copy, std::string(500, 'z'));  // replaced, not merged
  EXPECT_EQ(MY_CopyFile(copy.c_str(), source.c_str()), 1);
  EXPECT_EQ(bytes_of(copy), original) << "CR, NUL and the missing final line feed survive";

  // A line far longer than any line buffer.
  std::string longLine(250000, 'A');
  longLine += "\nend";
  const fs::path longSource = dir_ / "long.txt";
  write(longSource, longLine);
  const fs::path longCopy = dir_ / "long_copy.txt";
  EXPECT_EQ(MY_CopyFile(longCopy.c_str(), longSource.c_str()), 1);
  EXPECT_EQ(bytes_of(longCopy), longLine);

  const fs::path empty = dir_ / "empty.txt";
  write(empty, "");
  const fs::path emptyCopy = dir_ / "empty_copy.txt";
  EXPECT_EQ(MY_CopyFile(emptyCopy.c_str(), empty.c_str()), 1);
  EXPECT_TRUE(fs::exists(emptyCopy));
  EXPECT_EQ(fs::file_size(emptyCopy), 0u);
}

TEST_F(FileHelpers, CopyFailures) {
  const fs::path target = dir_ / "target.txt";
  write(target, "keep me");
  // The source has to be opened before the destination is truncated, otherwise the failed copy
  // would already have emptied the target.
  EXPECT_EQ(MY_CopyFile(target.c_str(), (dir_ / "absent.txt").c_str()), 0);
  EXPECT_EQ(bytes_of(target), "keep me") << "an unreadable source leaves the destination alone";

  EXPECT_EQ(MY_CopyFile((dir_ / "no" / "such" / "dir.txt").c_str(), target.c_str()), 0)
      << "a destination that cannot be created is a failure";

  // Opening one file for reading and then for writing would truncate it before a byte is copied,
  // so equal paths need their own handling.
  EXPECT_EQ(MY_CopyFile(target.c_str(), target.c_str()), 1);
  EXPECT_EQ(bytes_of(target), "keep me") << "a copy onto itself loses nothing";
  EXPECT_EQ(MY_CopyFile(nullptr, target.c_str()), 0);
}

TEST(Clock, ProcessorTimeAdvances) {
  const long start = get_sys_clock();
  EXPECT_GE(start, 0L);
  // The volatile sink keeps the loop from being optimised away. An equal reading still passes,
  // since the clock may be coarser than the time the loop takes.
  volatile double sink = 0.0;
  for (int i = 0; i < 2000000; ++i) sink = sink + std::sqrt(static_cast<double>(i));
  EXPECT_GE(get_sys_clock(), start);
}

}  // namespace
