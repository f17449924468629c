/*
 * Routes log text and numbered reports through two unowned pointers, both null at start; without a
 * receiver a report is dropped, but MEMORY still throws.
 */
#include "core/report.h"

#include <ostream>

#include "core/cstring.h"

std::ostream* _AOS_ = nullptr;

std::ostream& log_stream() {
  // Without a buffer the stream is in a failed state, so insertions do nothing.
  static std::ostream sink(nullptr);
  return _AOS_ ? *_AOS_ : sink;
}

namespace {
Reporter* g_reporter = nullptr;
}

void set_reporter(Reporter* r) { g_reporter = r; }

Reporter* current_reporter() { return g_reporter; }

void report(ErrorType severity, const my_string& where, int msgNo) {
  if (g_reporter) g_reporter->error(severity, where, msgNo);
  if (severity == MEMORY) throw OutOfMemory;
}

void report_out_of_memory(const char* where) {
  report(MEMORY, my_string(where), 0);
  throw OutOfMemory;  // reached only if the receiver returned
}
