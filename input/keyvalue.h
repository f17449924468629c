// Helpers that take apart one "keyword = value" line of the project file, so
// that every reader judges keyword lines alike. Each complaint is a WARNING
// in the log followed by the line "\tProject file, Line #<n> : ..." on the
// log stream, naming the caller's line number and keyword.
#pragma once

#include <climits>

#include "core/cstring.h"

// Removes everything from the first '#' to the end of the line.
void clearLineAfterPoundSign(my_string& line);

// Position of the first '=' of the line; 0 when there is none, after the
// complaint (an '=' in the first column counts as missing, silently).
int checkForPresenceOfEqualSign(const my_string& line, const char* keyword, int lineNo);

// The text after the first '=' as a decimal number, stored in `value` even
// when it is bad. Bad: infinite or NaN, or anything left after the number
// (a trailing blank included). 1 when good, 0 after the complaint.
int getValue(const my_string& line, double& value, const char* keyword, int lineNo);

// The complaint of a bad value after `keyword` on line `lineNo`, for callers
// whose own check refuses a number that getValue took.
void complainBadValue(const char* keyword, int lineNo);

// The value of an integer keyword: the number after '=' must be finite,
// whole and within [minValue, maxValue]. 1 when good (`value` set); 0 after
// getValue's complaint otherwise (`value` untouched).
int getIntValue(const my_string& line, int& value, const char* keyword, int lineNo,
                int minValue = INT_MIN, int maxValue = INT_MAX);

// The text between quotes: the double quote when the value holds one, else
// the single quote. 1 when found and closed. On 0 (after the complaint)
// `out` holds the text after '=' (no quote) or everything after the opening
// quote (not closed).
int getQuotedString(const my_string& line, my_string& out, const char* keyword, int lineNo);

// The text after the first '=' (the whole line without one); always 1.
int getUnQuotedString(const my_string& line, my_string& out, const char* keyword, int lineNo);

// Outcome of quotedValue.
enum class QuoteStatus { Closed, NoOpenQuote, NotClosed };

// getQuotedString without the complaint, for callers that only peek at a
// line. `out` is set as getQuotedString sets it.
QuoteStatus quotedValue(const my_string& line, my_string& out);
