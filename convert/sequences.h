// Sequence files: Phylip (a line of counts, then a ten-character name and
// the sequence of each) and MEGA ("#" before each name, sequences that
// may come back in several blocks, optional distance rows after them).
// Both become one sample of haploid data.
#pragma once

#include <istream>
#include <ostream>
#include <string>

class LabelledCopies;

// Project text (after the header comment) of the Phylip file read from
// `in`, in the strict sequential layout: a line of counts, then each
// sequence on a new line after a name of ten characters, going on over the
// next lines as needed; blanks inside a sequence are dropped. Empty on
// success; otherwise the reason, and nothing written. The sequences
// written go to `copies` when given.
std::string phylip_to_project(std::istream& in, std::ostream& out, LabelledCopies* copies = nullptr);

// Project text (after the header comment) of the MEGA file read from `in`;
// the sequences written go to `copies` when given.
void mega_to_project(std::istream& in, std::ostream& out, LabelledCopies* copies = nullptr);
