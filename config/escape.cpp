#include "config/escape.h"

#include <array>
#include <cctype>
#include <cstdio>

namespace esc {

namespace {

constexpr bool forbidden_in_xml(unsigned char c) { return c < 0x20 && c != '\t' && c != '\n' && c != '\r'; }

void append_hex_escape(std::string& out, const char* prefix, unsigned char c) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%s%02X", prefix, static_cast<unsigned>(c));
  out += buf;
}

bool url_unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

// Percent-encodes every byte but letters, digits, "-._~" and `keep`. In a
// path (is_path) a backslash becomes '/'; with keep_escapes a '%' that starts
// a %XX escape stays as it is.
std::string percent_encode(std::string_view s, std::string_view keep, bool is_path, bool keep_escapes) {
  // The run of bytes that stay as they are (most names, whole) is copied at once.
  std::size_t i = 0;
  for (; i < s.size(); ++i) {
    const char ch = s[i];
    if (url_unreserved(static_cast<unsigned char>(ch))) continue;
    if ((is_path && ch == '\\') || ch == '%' || keep.find(ch) == std::string_view::npos) break;
  }
  std::string out(s.substr(0, i));
  if (i == s.size()) return out;
  out.reserve(s.size() + 8);
  for (; i < s.size(); ++i) {
    char ch = s[i];
    unsigned char c = static_cast<unsigned char>(ch);
    bool is_escape = ch == '%' && i + 2 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
                     std::isxdigit(static_cast<unsigned char>(s[i + 2]));
    if (is_path && ch == '\\')
      out += '/';
    else if (url_unreserved(c) || keep.find(ch) != std::string_view::npos || (keep_escapes && is_escape))
      out += ch;
    else
      append_hex_escape(out, "%", c);
  }
  return out;
}

}  // namespace

namespace {

// One character of XML text appended, escaped or replaced where it must be.
void append_xml_char(std::string& out, char ch) {
  switch (ch) {
    case '&': out += "&amp;"; break;
    case '<': out += "&lt;"; break;
    case '>': out += "&gt;"; break;
    default: out += forbidden_in_xml(static_cast<unsigned char>(ch)) ? '?' : ch;
  }
}

bool xml_text_as_is(char ch) {
  static constexpr std::array<bool, 256> table = [] {
    std::array<bool, 256> t{};
    for (int c = 0; c < 256; ++c)
      t[static_cast<std::size_t>(c)] = c != '&' && c != '<' && c != '>' && !forbidden_in_xml(static_cast<unsigned char>(c));
    return t;
  }();
  return table[static_cast<unsigned char>(ch)];
}

}  // namespace

std::string xml_text(std::string_view s) {
  // Most texts (titles, citations, names) need no change: copied whole.
  std::size_t i = 0;
  while (i < s.size() && xml_text_as_is(s[i])) ++i;
  std::string out(s.substr(0, i));
  if (i == s.size()) return out;
  out.reserve(s.size() + 8);
  // Each character to escape, then the run of plain ones after it, whole.
  while (i < s.size()) {
    append_xml_char(out, s[i++]);
    const std::size_t from = i;
    while (i < s.size() && xml_text_as_is(s[i])) ++i;
    out.append(s.substr(from, i - from));
  }
  return out;
}

std::string xml_attr(std::string_view s) {
  // The run of characters that need no change (most names, whole) is copied at once.
  std::size_t i = 0;
  while (i < s.size() && s[i] != '"' && xml_text_as_is(s[i]) && s[i] != '\t' && s[i] != '\n' && s[i] != '\r') ++i;
  std::string out(s.substr(0, i));
  if (i == s.size()) return out;
  out.reserve(s.size() + 8);
  for (char ch : s.substr(i)) {
    switch (ch) {
      case '"': out += "&quot;"; break;
      case '\t': out += "&#9;"; break;
      case '\n': out += "&#10;"; break;
      case '\r': out += "&#13;"; break;
      default: append_xml_char(out, ch);
    }
  }
  return out;
}

std::string js_string(std::string_view s) {
  // The run of plain characters (most texts, whole) is copied at once.
  std::size_t i = 0;
  for (; i < s.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x20 || c == 0x7F || c == '\\' || c == '"' || c == '<') break;
  }
  std::string out(s.substr(0, i));
  if (i == s.size()) return out;
  out.reserve(s.size() + 8);
  for (; i < s.size(); ++i) {
    char ch = s[i];
    unsigned char c = static_cast<unsigned char>(ch);
    switch (ch) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '<':
        out += '<';
        if (i + 1 < s.size() && (s[i + 1] == '/' || s[i + 1] == '!')) out += '\\';
        break;
      default:
        if (c < 0x20 || c == 0x7F)
          append_hex_escape(out, "\\x", c);
        else
          out += ch;
    }
  }
  return out;
}

std::string url_part(std::string_view s) { return percent_encode(s, "", false, false); }

std::string url_path(std::string_view s) { return percent_encode(s, "/:", true, false); }

std::string url_link(std::string_view s) { return percent_encode(s, "/:#!$()*+,;=@", true, true); }

}  // namespace esc

namespace esc {

std::string batch_field(std::string_view s, bool quoted) {
  std::string out;
  out.reserve(s.size());
  for (char ch : s) {
    if (ch == '\t')
      out += ' ';
    else if (quoted && ch == '"')
      out += "\"\"";
    else
      out += ch;
  }
  return out;
}

}  // namespace esc
