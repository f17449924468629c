#include "config/refusal.h"

#include <ostream>

#include "config/errors.h"

std::string refusal_text(std::string_view key, std::string_view value, std::string_view why,
                         std::string_view skipped) {
  std::string text(key);
  text.append(" = ").append(value).append(": ").append(why).append(", ").append(skipped).append(" is skipped");
  return text;
}

void report_refusal(const char* where, int msgNo, const std::string& text) {
  log_stream() << "   !!!" << text << "...\n";
  E.error(WARNING, my_string(where), msgNo, text);
}
