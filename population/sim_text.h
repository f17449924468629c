// Text of one simulated gene copy, as the samples of a structure read their
// simulated tips back.
#pragma once

#include <string>

#include "simulation/genealogy/genealgy.h"

// The one-character form of a state of the new-state model: the character
// of code 48 + state, except for the states whose character would be the
// missing-data mark, a backslash or a block's brace.
char one_character_state(int state);

// The text and haplotype id of a tip: one letter (or 0/1) for the single
// site of the four- and two-state models; "<state + 200> " per site for the
// stepwise model and for new-state data with a locus separator; otherwise
// one character per site. False for a state above 200 in the
// one-character form. A tip without states gives empty texts.
bool simulated_copy_text(const TNode& tip, Mut_Type model, char separator, std::string& text, std::string& id);
