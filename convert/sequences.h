// Sequence files: Phylip (a line of counts, then a ten-character name and
// the sequence on each line) and MEGA ("#" before each name, sequences that
// may come back in several blocks, optional distance rows after them).
// Both become one sample of haploid data.
#pragma once

#include <istream>
#include <ostream>

// Project text (after the header comment) of the Phylip file read from `in`.
void phylip_to_project(std::istream& in, std::ostream& out);

// Project text (after the header comment) of the MEGA file read from `in`.
void mega_to_project(std::istream& in, std::ostream& out);
