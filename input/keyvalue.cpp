/*
 * Cuts a "keyword = value" line at its first '=' and turns the rest into a number, a quoted string
 * or plain text. The functions share no state of their own and answer 1 or 0, or a position for
 * the equal sign. The stricter readers build on the plainer ones: getIntValue on getValue,
 * getQuotedString on quotedValue. Comments should be cut off beforehand, since getValue refuses
 * text left after the number.
 */
#include "input/keyvalue.h"

#include <cmath>
#include <cstdlib>
#include <ostream>

#include "config/errors.h"

namespace {

// The WARNING and the line-numbered detail line that every complaint makes.
void complain(int msgNo, const char* where, int lineNo, const char* what, const char* keyword,
              const char* tail) {
  E.error(WARNING, where, msgNo);
  // Without a log stream only the detail line is dropped; the numbered warning is still raised.
  if (_AOS_)
    *_AOS_ << "\tProject file, Line #" << lineNo << " : " << what << " keyword '"
           << (keyword ? keyword : "") << "'" << tail << "\n";
}

}  // namespace

void complainBadValue(const char* keyword, int lineNo) {
  complain(190, "readStringContent(...)", lineNo, "Bad value after", keyword, "");
}

void clearLineAfterPoundSign(my_string& line) {
  int pound = line.find_first_of('#');
  if (pound >= 0) line.truncate(pound);
}

int checkForPresenceOfEqualSign(const my_string& line, const char* keyword, int lineNo) {
  int eq = line.find_first_of('=');
  if (eq < 0) {
    complain(188, "checkForPresenceOfEqualSign(...)", lineNo, "Missing equal sign after", keyword,
             "");
    return 0;
  }
  return eq;
}

int getValue(const my_string& line, double& value, const char* keyword, int lineNo) {
  my_string text = line.extract_after('=');
  char* end = nullptr;
  // strtod skips leading blanks and leaves `end` at the first character it could not use: "12abc"
  // stops at 'a' and is refused. An overflow such as 1e999 comes back infinite and fails the
  // isfinite test.
  value = std::strtod(text.text(), &end);
  // A NaN or an infinity is no usable value, whatever its spelling.
  if (!std::isfinite(value) || (end && *end != '\0')) {
    complainBadValue(keyword, lineNo);
    return 0;
  }
  return 1;
}

int getIntValue(const my_string& line, int& value, const char* keyword, int lineNo, int minValue,
                int maxValue) {
  double number = 0;
  if (!getValue(line, number, keyword, lineNo)) return 0;
  // The range is checked while the number is still a double, because casting one outside int is
  // undefined. So 1e3 gives 1000, while 2.5 and 3e9 are refused.
  if (number != std::floor(number) || number < minValue || number > maxValue) {
    complainBadValue(keyword, lineNo);
    return 0;
  }
  value = static_cast<int>(number);
  return 1;
}

QuoteStatus quotedValue(const my_string& line, my_string& out) {
  out = line.extract_after('=');
  char quote = '"';
  // A double quote anywhere in the value wins over a single one: 'a "b" c' yields b.
  if (!out.contains('"')) {
    if (!out.contains('\'')) return QuoteStatus::NoOpenQuote;
    quote = '\'';
  }
  out = line.extract_after(quote);
  int close = out.find_first_of(quote);
  if (close < 0) return QuoteStatus::NotClosed;
  out.truncate(close);
  return QuoteStatus::Closed;
}

int getQuotedString(const my_string& line, my_string& out, const char* keyword, int lineNo) {
  switch (quotedValue(line, out)) {
    case QuoteStatus::Closed:
      return 1;
    case QuoteStatus::NoOpenQuote:
      complain(190, "readStringContent(...)", lineNo, "No open quote after", keyword, "");
      return 0;
    case QuoteStatus::NotClosed:
      complain(190, "readStringContent(...)", lineNo, "Opened quote not closed after", keyword,
               ". Unable to assign value to key...");
      return 0;
  }
  return 0;
}

int getUnQuotedString(const my_string& line, my_string& out, const char* /*keyword*/,
                      int /*lineNo*/) {
  out = line.extract_after('=');
  return 1;
}
