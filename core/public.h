// Small shared helpers: the system's own parsers of integer and decimal text
// (the settings file and the older project readers depend on their exact
// digit rules), number-to-text conversions, two stream manipulators, text
// helpers, folder and file helpers, and the processor clock.
#pragma once

#include <cstddef>
#include <fstream>
#include <iosfwd>
#include <string>

class my_string;

// Integer text read from the last character to the first: a digit adds
// digit x place value (the place grows x10 per digit), a '-' negates the sum
// so far, anything else is skipped. "12-3" gives 117, "1.5" gives 15; the
// empty text (or null) gives 0. A value beyond the range of the result type
// saturates at the nearest limit.
int my_atoi(const char* text);
long my_atol(const char* text);

// Decimal text: optional leading '-', integer part up to '.', fraction part up
// to a lower-case 'd' or 'e', exponent part from that letter on; each part
// read with the digit rule above. Without a '.', a 'd' or 'e' ends the integer
// part. Blanks, tabs and line-end characters in the fraction do not count as
// decimal places.
double my_atof(const char* text);

// Decimal text of `value` ("%d") into `buffer`, which has room for `size`
// characters including the NUL; returns the buffer. A base other than 10, or
// a text that does not fit, leaves the buffer empty and returns null.
char* my_itoa(int value, char* buffer, std::size_t size, int base);
template <std::size_t N>
char* my_itoa(int value, char (&buffer)[N], int base) {
  return my_itoa(value, buffer, N, base);
}
// Same as text; empty for a base other than 10.
std::string my_itoa(int value, int base);

// Same for a float written with "%f" (six decimals).
char* my_ftoa(float value, char* buffer, std::size_t size, float base);
template <std::size_t N>
char* my_ftoa(float value, char (&buffer)[N], float base) {
  return my_ftoa(value, buffer, N, base);
}
std::string my_ftoa(float value, float base);

// Removes '0' characters from the end of the text but never its first
// character ("1200" -> "12", "1.500" -> "1.5", "000" -> "0"). 1 when the
// text is not empty, else 0.
int rm_in_zero(char* text);

// Reverses the text in place; empty texts and texts longer than 3000
// characters stay unchanged.
void my_strrev(char* text);

// Manipulator for the next number: precision 4, fixed notation, right
// aligned, blank fill, width 10 (the width applies to the next insertion).
std::ostream& real_8w_4p(std::ostream& os);
// Manipulator that writes nothing.
std::ostream& time_date(std::ostream& os);

// Adds fixed notation to the stream's flags. On a stream already in
// scientific notation the pair stands for general notation, never for
// hexadecimal output.
void add_fixed_notation(std::ostream& os);
// Adds scientific notation the same way: on a stream already in fixed
// notation the pair stands for general notation.
void add_scientific_notation(std::ostream& os);

// Every '\' becomes '/'.
void convert_to_slash(char* text);
// True when the name begins with '/'.
bool detectFullPathInFileName(const my_string& name);

// Creates the folder with mode 0755. 1 when it was made or is already a
// folder, else 0.
int MY_CreateDirectory(const char* path);
// Removes the file. 1 when it is gone (removed, or there was none), 0 when
// it stays.
int MY_DeleteFile(const char* path);
// Copies the bytes of `source` onto `destination` (created or replaced).
// 1 on success; 0 when the source cannot be read (the destination is left
// alone) or the copy cannot be written.
int MY_CopyFile(const char* destination, const char* source);

// Opens `path` for binary reading when it names a regular file (or a link
// to one). Folders, devices and FIFOs are refused before they are opened: a
// folder reads as an empty file, /dev/zero as one line without end, and a
// FIFO blocks until a writer comes. False when nothing was opened.
bool open_regular_file(const char* path, std::ifstream& file);

// Processor time of the process, in clock ticks.
long get_sys_clock();
// Whole milliseconds of processor time since `start` (a get_sys_clock value),
// truncated, as the log's timing lines show them.
long elapsed_ms(long start);
