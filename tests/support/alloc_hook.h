// Test support: makes the next allocation of the process fail with
// std::bad_alloc, to drive the out-of-memory paths.
#pragma once

namespace vs_test {
void fail_next_allocation();
}  // namespace vs_test
