/*
 * Words a refusal, reports it to the log and as a numbered warning, then adds it to the living
 * RefusalRecord. The record registers itself through one file-level pointer, so reporting code
 * needs no reference to it.
 */
#include "config/refusal.h"

#include <algorithm>
#include <ostream>

#include "config/errors.h"

std::string skipped_text(std::string_view why, Skipped skipped) {
  std::string text(why);
  text.append(", ").append(skipped.what).append(skipped.several ? " are skipped" : " is skipped");
  return text;
}

std::string refusal_text(std::string_view key, std::string_view value, std::string_view why, Skipped skipped) {
  std::string text(key);
  text.append(" = ").append(value).append(": ").append(skipped_text(why, skipped));
  return text;
}

void report_refusal(const char* where, int msgNo, const std::string& text) {
  log_stream() << "   !!!" << text << "...\n";
  E.error(WARNING, my_string(where), msgNo, text);
  record_refusal(text);
}

namespace {

// Not owned; null while no record lives, and texts are then not gathered.
RefusalRecord* g_record = nullptr;

}  // namespace

RefusalRecord::RefusalRecord() { g_record = this; }

RefusalRecord::~RefusalRecord() {
  // A record that is no longer the registered one must not unregister its successor.
  if (g_record == this) g_record = nullptr;
}

std::string RefusalRecord::joined() const {
  std::string all;
  for (const std::string& t : texts_) all.append(all.empty() ? "" : "; ").append(t);
  return all;
}

void record_refusal(const std::string& text) {
  if (!g_record) return;
  std::vector<std::string>& texts = g_record->texts_;
  // The group pass and the population pass may refuse the same thing.
  if (std::find(texts.begin(), texts.end(), text) == texts.end()) texts.push_back(text);
}
