#include "config/escape.h"

#include <algorithm>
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

// Byte classes looked up, since names are scanned byte by byte.
template <class Test>
constexpr std::array<bool, 256> byte_table(Test test) {
  std::array<bool, 256> t{};
  for (int c = 0; c < 256; ++c) t[static_cast<std::size_t>(c)] = test(static_cast<unsigned char>(c));
  return t;
}

bool url_unreserved(unsigned char c) {
  static constexpr std::array<bool, 256> table = byte_table([](unsigned char b) {
    return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' || b == '.' ||
           b == '_' || b == '~';
  });
  return table[c];
}

// Percent-encodes every byte but letters, digits, "-._~" and `keep`. In a
// path (is_path) a backslash becomes '/'; with keep_escapes a '%' that starts
// a %XX escape stays as it is.
void append_percent_encoded(std::string& out, std::string_view s, std::string_view keep, bool is_path,
                            bool keep_escapes) {
  // The run of bytes that stay as they are (most names, whole) is copied at once.
  std::size_t i = 0;
  for (; i < s.size(); ++i) {
    const char ch = s[i];
    if (url_unreserved(static_cast<unsigned char>(ch))) continue;
    if ((is_path && ch == '\\') || ch == '%' || keep.find(ch) == std::string_view::npos) break;
  }
  out.append(s.substr(0, i));
  if (i == s.size()) return;
  out.reserve(out.size() + s.size() - i + 8);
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
}

std::string percent_encode(std::string_view s, std::string_view keep, bool is_path, bool keep_escapes) {
  std::string out;
  append_percent_encoded(out, s, keep, is_path, keep_escapes);
  return out;
}

constexpr std::string_view kLinkKeeps = "/:#!$()*+,;=@";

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
  static constexpr std::array<bool, 256> table =
      byte_table([](unsigned char c) { return c != '&' && c != '<' && c != '>' && !forbidden_in_xml(c); });
  return table[static_cast<unsigned char>(ch)];
}

bool xml_attr_as_is(char ch) {
  static constexpr std::array<bool, 256> table = byte_table([](unsigned char c) {
    return c != '&' && c != '<' && c != '>' && c != '"' && c != '\t' && c != '\n' && c != '\r' && !forbidden_in_xml(c);
  });
  return table[static_cast<unsigned char>(ch)];
}

}  // namespace

void append_xml_text(std::string& out, std::string_view s) {
  // Most texts (titles, citations, names) need no change: copied whole.
  std::size_t i = 0;
  while (i < s.size() && xml_text_as_is(s[i])) ++i;
  out.append(s.substr(0, i));
  if (i == s.size()) return;
  out.reserve(out.size() + s.size() - i + 8);
  // Each character to escape, then the run of plain ones after it, whole.
  while (i < s.size()) {
    append_xml_char(out, s[i++]);
    const std::size_t from = i;
    while (i < s.size() && xml_text_as_is(s[i])) ++i;
    out.append(s.substr(from, i - from));
  }
}

std::string xml_text(std::string_view s) {
  std::string out;
  append_xml_text(out, s);
  return out;
}

void append_xml_attr(std::string& out, std::string_view s) {
  // The run of characters that need no change (most names, whole) is copied at once.
  std::size_t i = 0;
  while (i < s.size() && xml_attr_as_is(s[i])) ++i;
  out.append(s.substr(0, i));
  if (i == s.size()) return;
  out.reserve(out.size() + s.size() - i + 8);
  for (char ch : s.substr(i)) {
    switch (ch) {
      case '"': out += "&quot;"; break;
      case '\t': out += "&#9;"; break;
      case '\n': out += "&#10;"; break;
      case '\r': out += "&#13;"; break;
      default: append_xml_char(out, ch);
    }
  }
}

std::string xml_attr(std::string_view s) {
  std::string out;
  append_xml_attr(out, s);
  return out;
}

namespace {

bool js_plain(unsigned char c) {
  static constexpr std::array<bool, 256> table =
      byte_table([](unsigned char b) { return !(b < 0x20 || b == 0x7F || b == '\\' || b == '"' || b == '<'); });
  return table[c];
}

}  // namespace

void append_js_string(std::string& out, std::string_view s) {
  // The run of plain characters (most texts, whole) is copied at once.
  std::size_t i = 0;
  while (i < s.size() && js_plain(static_cast<unsigned char>(s[i]))) ++i;
  out.append(s.substr(0, i));
  if (i == s.size()) return;
  out.reserve(out.size() + s.size() - i + 8);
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
}

std::string js_string(std::string_view s) {
  std::string out;
  append_js_string(out, s);
  return out;
}

void append_js_html(std::string& out, std::string_view s) {
  // Text with nothing to escape for the document needs no second copy.
  const bool asIs = std::all_of(s.begin(), s.end(), [](char c) { return xml_text_as_is(c); });
  append_js_string(out, asIs ? s : std::string_view(xml_text(s)));
}

void append_js_link(std::string& out, std::string_view s) {
  const std::size_t from = out.size();
  append_percent_encoded(out, s, kLinkKeeps, true, true);
  // An encoded link rarely holds a character a script string escapes.
  const std::string_view link = std::string_view(out).substr(from);
  if (std::all_of(link.begin(), link.end(), [](char c) { return js_plain(static_cast<unsigned char>(c)); })) return;
  const std::string encoded(link);
  out.resize(from);
  append_js_string(out, encoded);
}

void append_url_part(std::string& out, std::string_view s) { append_percent_encoded(out, s, "", false, false); }

std::string url_part(std::string_view s) { return percent_encode(s, "", false, false); }

std::string url_path(std::string_view s) { return percent_encode(s, "/:", true, false); }

std::string url_link(std::string_view s) { return percent_encode(s, kLinkKeeps, true, true); }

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
