// The allocation hook of this test program.
#include "support/alloc_hook_impl.h"
