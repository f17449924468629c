// GenePop files: a title line (which may be empty), locus names up to the
// first "pop" line, then one block of individuals per population, each line
// a name (which may be blank), a comma and one genotype token per locus (two
// alleles of two or three digits, or one in a haploid file; 0 missing). The
// locus names come one per line or several on a line, separated by commas.
#pragma once

#include <istream>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class LabelledCopies;

// A line that opens a population: no comma, and "pop" (any case) as its
// first word.
bool is_genepop_separator(std::string_view line);

// Genotype tokens of one kind met in a file: how many, and the first with
// its line.
struct TokensMet {
  long count = 0;
  long line = 0;
  std::string token;

  void add(long atLine, std::string_view text);
  // "line <line>, genotype "<token>"".
  std::string first() const;
};

// The genotype tokens met: read (holding an allele; a missing genotype is
// neither read nor rejected), rejected, those of two alleles (a diploid
// genotype, read or not) and the pairs with one allele missing, which may
// be either; the loci that the locus names declare, and the first
// individual holding another number of genotypes; the individuals without
// a name, by line, and the label each was given.
struct GenePopTokens {
  long read = 0;
  TokensMet rejected;
  TokensMet twoAlleles;
  TokensMet oneOfPair;
  long declaredLoci = 0;
  long unevenLine = 0;  // 0: every individual holds the declared loci
  long unevenFound = 0;
  std::vector<std::pair<long, std::string>> unnamed;
};

// Project text (after the header comment) of the GenePop file read from
// `in`, which is read twice (the populations are counted and the names
// gathered first). Diploid: a genotype holds two alleles of two or three
// digits each, and both are kept; haploid: one allele of two or three
// digits, or a pair of which one allele is missing, the other being the
// haploid allele. A pair of two alleles in a haploid file, a single code in
// a diploid one and any other token are rejected and their locus kept as
// missing. An individual without a name is named after its line, unlike
// every other name of the file. The haploid individuals written go to
// `copies` when given.
GenePopTokens genepop_to_project(std::istream& in, std::ostream& out, bool diploid,
                                 LabelledCopies* copies = nullptr);
