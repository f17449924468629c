// Numbers of the result tables written straight into the stream buffer:
// the characters a stream gives in fixed notation with the decimal point
// shown, right-aligned in the stream's fill character, without the cost of
// the stream's per-number formatting.
#pragma once

#include <ostream>

// `value` with `decimals` digits after the point, right-aligned in `width`
// (as os << std::fixed << std::showpoint << std::right
//     << std::setprecision(decimals) << std::setw(width) << value,
// which leaves the stream's flags and precision untouched).
void put_fixed(std::ostream& os, double value, int width, int decimals);
// `value` right-aligned in `width` (as os << std::right << std::setw(width) << value).
void put_integer(std::ostream& os, long long value, int width);
