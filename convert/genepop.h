// GenePop files: a title line, locus names up to the first "pop" line, then
// one block of individuals per population, each line a name, a comma and one
// genotype token per locus (two alleles of two or three digits, or one in a
// haploid file; 0 missing).
#pragma once

#include <istream>
#include <ostream>
#include <string>
#include <string_view>

// A line that opens a population: no comma, and "pop" (any case) as its
// first word.
bool is_genepop_separator(std::string_view line);

// The genotype tokens met: read, rejected, and the first rejected one with
// its line.
struct GenePopTokens {
  long read = 0;
  long rejected = 0;
  long firstLine = 0;
  std::string firstToken;
};

// Project text (after the header comment) of the GenePop file read from
// `in`, which is read twice (the populations are counted first). Diploid:
// both alleles of every genotype are kept; otherwise a token may also be a
// single code of two or three digits.
GenePopTokens genepop_to_project(std::istream& in, std::ostream& out, bool diploid);
