// Run-wide objects of the settings and messages layer.
#pragma once

#include "config/errors.h"
#include "core/cstring.h"

// Defaults of a project profile's haplotype-list name and recessive allele.
extern my_string UsedHaplListDefault;
extern my_string RecessiveAlleleDefault;
