// Small readers of the older project-file module: a directive word and a
// directive number from a stream.
#pragma once

#include <istream>
#include <string>

// One blank-delimited word, lower-cased, into `out`; whether the stream is
// still good.
bool read_directive_my_string(std::istream& in, std::string& out);
// A long integer, or -1 when none can be read.
long read_directive_value(std::istream& in);
