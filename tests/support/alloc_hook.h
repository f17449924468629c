// Test support: makes the next allocation of the process fail with
// std::bad_alloc, to drive the out-of-memory paths, and counts allocations.
#pragma once

namespace vs_test {
void fail_next_allocation();
// Allocations through operator new so far in this process.
long allocations();
}  // namespace vs_test
