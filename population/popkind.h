// The sample class of a data type: DNA, RFLP and MICROSAT data have their
// own; STANDARD, FREQUENCY and any other value use PopulStandard.
#pragma once

#include <memory>

#include "config/datatype.h"
#include "population/popgen.h"

// An empty sample of the class of `type`, or one holding a copy of `from`'s
// data when it is given.
std::unique_ptr<PopGenetics> new_sample_of_type(TDataType type, const Population* from = nullptr);
