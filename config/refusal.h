// A setting refused for the analysis it serves: one "!!!" line in the log
// naming the key, its value, why and what is skipped, then a numbered
// message that carries the same text into the result document.
#pragma once

#include <sstream>
#include <string>
#include <string_view>

#include "core/report.h"

// "<key> = <value>: <why>, <skipped> is skipped".
std::string refusal_text(std::string_view key, std::string_view value, std::string_view why,
                         std::string_view skipped);

// Writes `text` as the "!!!" line of the log, then numbered message `msgNo`
// from `where` with `text` as its detail.
void report_refusal(const char* where, int msgNo, const std::string& text);

template <class Value>
void refuse_setting(const char* where, int msgNo, std::string_view key, const Value& value, std::string_view why,
                    std::string_view skipped) {
  // Written as the log writes numbers, so that the document names the value the log names.
  std::ostringstream shown;
  shown.copyfmt(log_stream());
  shown << value;
  report_refusal(where, msgNo, refusal_text(key, shown.str(), why, skipped));
}
