// A setting refused for the analysis it serves: one "!!!" line in the log
// naming the key, its value, why and what is skipped, then a numbered
// message that carries the same text into the result document.
#pragma once

#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/report.h"

// What a refusal or a missing section skips: one analysis ("the AMOVA is
// skipped") or several named together ("the Ewens-Watterson and
// Chakraborty tests are skipped").
struct Skipped {
  constexpr Skipped(const char* what) : what(what) {}
  constexpr Skipped(std::string_view what, bool several = false) : what(what), several(several) {}
  std::string_view what;
  bool several = false;
};
constexpr Skipped several(std::string_view what) { return Skipped(what, true); }

// The scan for loci under selection, as its refusals name it.
inline constexpr const char* kSelectionScan = "the detection of loci under selection";

// "<why>, <skipped> is skipped" ("are skipped" for several analyses).
std::string skipped_text(std::string_view why, Skipped skipped);

// "<key> = <value>: <why>, <skipped> is skipped".
std::string refusal_text(std::string_view key, std::string_view value, std::string_view why, Skipped skipped);

// Writes `text` as the "!!!" line of the log, then numbered message `msgNo`
// from `where` with `text` as its detail; and records it (RefusalRecord).
void report_refusal(const char* where, int msgNo, const std::string& text);

// The refusals of one project run, gathered while the record lives, so that
// a run left with no analysis to run can say why. One record at a time.
class RefusalRecord {
public:
  RefusalRecord();
  ~RefusalRecord();
  RefusalRecord(const RefusalRecord&) = delete;
  RefusalRecord& operator=(const RefusalRecord&) = delete;

  // The texts recorded, each once, in the order they came.
  const std::vector<std::string>& texts() const { return texts_; }
  // The texts joined by "; ".
  std::string joined() const;

private:
  friend void record_refusal(const std::string& text);
  std::vector<std::string> texts_;
};

// Adds `text` to the living record, if any: a refusal, or an analysis
// skipped for its data, whose log line the caller writes.
void record_refusal(const std::string& text);

template <class Value>
void refuse_setting(const char* where, int msgNo, std::string_view key, const Value& value, std::string_view why,
                    Skipped skipped) {
  // Written as the log writes numbers, so that the document names the value the log names.
  std::ostringstream shown;
  shown.copyfmt(log_stream());
  shown << value;
  report_refusal(where, msgNo, refusal_text(key, shown.str(), why, skipped));
}
