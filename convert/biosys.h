// Biosys files: fixed-column text whose format line (A text, X blanks, I
// integers, F decimals) places the fields of the data lines. Three kinds of
// data: individual genotypes (DATYP 1), genotype counts (2) and genotype
// frequencies (3) per locus; each becomes diploid standard data.
#pragma once

#include <cstddef>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

// A parsed format line: the name width n, the blanks k after it, and per
// data line of a record its loci r, blanks x, allele widths a and b and
// (counts and frequencies) the width q of the number.
struct BiosysFormat {
  struct Line {
    long long r = 0, x = 0, a = 0, b = 0, q = 0;
  };
  long long n = 0;
  long long k = 0;
  std::vector<Line> lines;
  bool failed = false;
};

// Parses `format` for data kind `datyp` (1, 2 or 3); a format it cannot
// take has `failed` set and keeps what was parsed before.
BiosysFormat parse_biosys_format(const std::string& format, int datyp);

// Individuals a file may be given by counts or frequencies, all samples
// together: a count of a few digits must not make a project larger than
// memory.
constexpr std::size_t kBiosysMaxIndividuals = 200000;

// Project text (after the header comment) of the Biosys file read from `in`.
void biosys_to_project(std::istream& in, std::ostream& out, std::size_t maxIndividuals = kBiosysMaxIndividuals);
