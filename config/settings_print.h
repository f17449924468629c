// Settings printed in words: the pieces of the settings summary, the
// distance names, the table of significant linkage disequilibrium and the
// progress line, as functions over plain values (the settings members of
// settings_print.cpp delegate to them).
#pragma once

#include <functional>
#include <ostream>
#include <string>

#include "config/datatype.h"
#include "core/cstring.h"

// True in a silent run: the progress hook shows nothing. Set by the run
// driver from the command line.
extern bool silentVelmora;

// Hook of an interactive front end; does nothing here.
void Listen2World();

// Digits shown for frequencies down to `threshold` (> 0): log10(threshold)
// - 0.1 truncated toward zero, without its sign (5 for 1e-5, 1 for 0.05).
int significant_digits_for_output(double threshold);

// Name of distance `code` for data of `type`, or null when it has none.
const char* distance_method_name(TDataType type, int code);

// Table of significant linkage disequilibrium between the `numLoci` loci
// numbered `loci[0..numLoci-1]`; pValue(r, c) gives the p-value of the pair at
// positions r and c. Mode 1 prints p-values, 2 "+" (significant at `level`)
// or "-", any other only the diagonal. Leaves the stream's precision at 4.
void write_diseq_table(std::ostream& out, int mode, double level, int numLoci, const int* loci,
                       const std::function<double(int, int)>& pValue);

// Progress line: "<p>% : " (p = 100 done / toDo, at most 100; no prefix when
// no work is expected), then the task text.
std::string progress_text(double done, double toDo, const my_string& task);
