// Exact test of linkage disequilibrium between two loci of known haplotypes:
// a Markov chain on two-locus contingency tables with fixed margins, whose
// probability is proportional to 1 / prod n(i, j)! (Slatkin 1994; the chain
// of Guo and Thompson 1992).
#pragma once

#include <vector>

// Rows: alleles of the first locus; columns: alleles of the second.
using TwoLocusTable = std::vector<std::vector<int>>;

// One step: draws rows i1 != i2 and columns j1 != j2, proposes to move one
// copy each from (i1, j1) and (i2, j2) to (i1, j2) and (i2, j1), and accepts
// with the ratio rho of the new to the current table (a deviate is drawn only
// when rho < 1). Returns rho when the move is made, 1 otherwise.
double ld_swap_step(TwoLocusTable& table, int rows, int columns, long& seed);
