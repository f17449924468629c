// Escapers for the result document and its browser pages. Names that come
// from a project file (sample, group and project names, titles, paths) are
// passed through the escaper of the context they are written into, so that a
// quote, '<', '&' or "</script>" cannot break a document or inject markup or
// script. Text without such characters comes out unchanged.
#pragma once

#include <string>
#include <string_view>

namespace esc {

// XML/HTML character data: '&', '<' and '>' as entities. Control characters
// that XML 1.0 forbids (all below 0x20 but tab, line feed and carriage
// return) become '?'.
std::string xml_text(std::string_view s);

// XML/HTML attribute value between double quotes: as xml_text, and also the
// double quote; tab, line feed and carriage return as character
// references so that the value stays on one line.
std::string xml_attr(std::string_view s);

// Body of a double-quoted JavaScript string literal: backslash, double quote,
// control characters, and "</" and "<!" (which could end or hide a script
// block).
std::string js_string(std::string_view s);

// One component of a URL (a file name, an anchor name): every byte outside
// letters, digits and "-._~" is percent-encoded (a blank as "%20").
std::string url_part(std::string_view s);

// A local file path written into a URL (after "file:///"): backslashes
// become '/', and every byte outside letters, digits, "-._~", '/' and ':' is
// percent-encoded (a blank as "%20").
std::string url_path(std::string_view s);

// A link that is already assembled ("file.xml#anchor", "file:///dir/x.js"):
// percent-encodes blanks and the bytes that must never stand in a URL, but
// keeps the URL's own delimiters and existing %-escapes. Backslashes become
// '/'. Idempotent on the output of url_part.
std::string url_link(std::string_view s);

// One field of a tab-separated batch line: a tab becomes a blank so that the
// field cannot split the line; with `quoted` (the field stands between
// double quotes) a '"' inside it is doubled. Everything else is kept.
std::string batch_field(std::string_view s, bool quoted);

// Text shown as HTML inside a JavaScript string literal.
inline std::string js_html(std::string_view s) { return js_string(xml_text(s)); }

// The same texts appended to `out`, for writers that build a line whole.
void append_xml_text(std::string& out, std::string_view s);
void append_xml_attr(std::string& out, std::string_view s);
void append_js_string(std::string& out, std::string_view s);
void append_url_part(std::string& out, std::string_view s);
// js_html(s) appended.
void append_js_html(std::string& out, std::string_view s);
// js_string(url_link(s)) appended.
void append_js_link(std::string& out, std::string_view s);

}  // namespace esc
