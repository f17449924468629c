// Run-wide objects built before the entry point, in this order, and
// destroyed in reverse order at exit.
#include "config/glbobj.h"

Errors E;
my_string UsedHaplListDefault("NONE");
my_string RecessiveAlleleDefault("null");
