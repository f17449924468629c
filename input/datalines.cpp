#include "input/datalines.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

bool read_whole_line(std::istream& in, std::string& line) { return static_cast<bool>(std::getline(in, line)); }

namespace {

// The characters that end a run of plain ones in a project line.
bool ends_run(char c) {
  static constexpr std::array<bool, 256> table = [] {
    std::array<bool, 256> t{};
    for (unsigned char c : {'\r', '\t', ' ', '#'}) t[c] = true;
    return t;
  }();
  return table[static_cast<unsigned char>(c)];
}

// Whether one of the eight characters of w is c.
bool word_holds(std::uint64_t w, char c) {
  constexpr std::uint64_t ones = 0x0101010101010101ULL;
  const std::uint64_t x = w ^ (ones * static_cast<unsigned char>(c));
  return ((x - ones) & ~x & (ones << 7)) != 0;
}

// Whether one of the eight characters of w is below c (c at most 128).
bool word_holds_below(std::uint64_t w, unsigned char c) {
  constexpr std::uint64_t ones = 0x0101010101010101ULL;
  return ((w - ones * c) & ~w & (ones << 7)) != 0;
}

}  // namespace

std::string clean_project_line(std::string_view line, char separator, int idColumns, KeptSpan kept) {
  std::string out;
  clean_project_line_into(out, line, separator, idColumns, kept);
  return out;
}

void clean_project_line_into(std::string& out, std::string_view line, char separator, int idColumns,
                             KeptSpan kept) {
  out.clear();
  out.reserve(line.size());
  int columnsDone = 0;
  bool inColumn = false;
  auto isKept = [&kept](std::size_t i) { return kept.from <= i && i < kept.to; };
  for (std::size_t i = 0; i < line.size();) {
    const char c = line[i];
    if (isKept(i)) {
      const std::size_t end = std::min(line.size(), kept.to);
      out.append(line.substr(i, end - i));
      inColumn = true;
      i = end;
      continue;
    }
    // The separator test comes before the comment: a '#' separator between
    // loci is a blank.
    const bool folding = separator != '\0' && idColumns >= 0 && columnsDone >= idColumns;
    if ((folding && c == separator) || c == '\r' || c == '\t' || c == ' ') {
      if (inColumn) ++columnsDone;
      inColumn = false;
      if (out.empty() || out.back() != ' ') out.push_back(' ');
      ++i;
      continue;
    }
    if (c == '#') break;
    // A run of plain characters is copied at once (no blank inside it can
    // change what folds); it ends before the kept span, if that follows.
    const std::size_t limit = i < kept.from && kept.from < kept.to ? std::min(line.size(), kept.from) : line.size();
    const char folded = folding ? separator : '\r';  // '\r' ends a run anyway
    std::size_t end = i + 1;
#if defined(__SSE2__)
    // Sixteen characters at a time while none of them ends the run (a
    // sequence is one long run); '\t', '\r', ' ' and '#' are all at most '#'.
    {
      const __m128i top = _mm_set1_epi8('#');
      const __m128i fold = _mm_set1_epi8(folded);
      const auto stops16 = [&](std::size_t at) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line.data() + at));
        return _mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(v, top), v), _mm_cmpeq_epi8(v, fold));
      };
      while (end + 32 <= limit && _mm_movemask_epi8(_mm_or_si128(stops16(end), stops16(end + 16))) == 0) end += 32;
      while (end + 16 <= limit && _mm_movemask_epi8(stops16(end)) == 0) end += 16;
    }
#endif
    // Eight characters at a time while none of them ends the run (a
    // sequence is one long run).
    while (end + 8 <= limit) {
      std::uint64_t w;
      std::memcpy(&w, line.data() + end, 8);
      // '\t', '\r', ' ' and '#' are all below '$': a word without such a
      // character holds none of them.
      if (word_holds_below(w, '$') || (folded != '\r' && word_holds(w, folded))) break;
      end += 8;
    }
    while (end < limit && !ends_run(line[end]) && line[end] != folded) ++end;
    out.append(line.substr(i, end - i));
    inColumn = true;
    i = end;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
}

bool holds_keyword(std::string_view text, std::string_view keyword) {
  if (keyword.empty()) return true;
  const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
  const auto at = [&](std::size_t from) {
    if (text.size() - from < keyword.size()) return false;
    for (std::size_t i = 0; i < keyword.size(); ++i)
      if (upper(text[from + i]) != keyword[i]) return false;
    return true;
  };
  const char first = keyword.front();
  const char lower = first >= 'A' && first <= 'Z' ? static_cast<char>(first - 'A' + 'a') : first;
  const char firsts[] = {first, lower};
  for (const char c : std::string_view(firsts, first == lower ? 1 : 2))
    for (std::size_t p = text.find(c); p != std::string_view::npos; p = text.find(c, p + 1))
      if (at(p)) return true;
  return false;
}

DataLineReader::DataLineReader(std::istream& in, bool external, int& lineNo, char separator)
    : in_(in), external_(external), lineNo_(lineNo), separator_(separator) {}

bool DataLineReader::next(std::string& line, int idColumns) {
  for (;;) {
    if (!read_whole_line(in_, line)) return false;
    ++lineNo_;
    if (!external_) return true;
    clean_project_line_into(cleaned_, line, separator_, idColumns);
    line.swap(cleaned_);
    if (!line.empty()) return true;
  }
}

namespace {
bool is_field_blank(char c) { return c == ' ' || c == '\t'; }

// The first blank or tab of s in [from, end), end when none: a long field
// (a sequence) is searched at the speed of memchr.
std::size_t find_field_blank(std::string_view s, std::size_t from, std::size_t end) {
  if (from >= end) return end;
  const char* text = s.data();
  const void* blank = std::memchr(text + from, ' ', end - from);
  const std::size_t stop = blank ? static_cast<std::size_t>(static_cast<const char*>(blank) - text) : end;
  const void* tab = std::memchr(text + from, '\t', stop - from);
  return tab ? static_cast<std::size_t>(static_cast<const char*>(tab) - text) : stop;
}
}  // namespace

bool DataFields::only_blanks_left() const {
  for (std::size_t i = pos_; i < line_.size(); ++i)
    if (!is_field_blank(line_[i])) return false;
  return true;
}

void DataFields::skip_blanks() {
  while (pos_ < line_.size() && is_field_blank(line_[pos_])) ++pos_;
}

std::string_view DataFields::next() {
  skip_blanks();
  const std::size_t start = pos_;
  pos_ = find_field_blank(line_, pos_, line_.size());
  return line_.substr(start, pos_ - start);
}

std::vector<std::string_view> DataFields::pieces() {
  std::vector<std::string_view> out;
  pieces(out);
  return out;
}

void DataFields::pieces(std::vector<std::string_view>& out) {
  out.clear();
  skip_blanks();
  std::size_t end = line_.size();
  while (end > pos_ && is_field_blank(line_[end - 1])) --end;
  while (pos_ < end) {
    const std::size_t start = pos_;
    pos_ = find_field_blank(line_, pos_, end);
    out.push_back(line_.substr(start, pos_ - start));
    // One blank or tab ends a piece; the next piece begins right after it.
    if (pos_ < end) ++pos_;
  }
  pos_ = line_.size();
}

std::string locus_content_text(const std::vector<std::string_view>& pieces, char separator, bool joined,
                               int& numLoci) {
  std::string text;
  numLoci = 0;
  if (joined || separator == '\0') {
    for (std::string_view piece : pieces) text += piece;
    numLoci = static_cast<int>(text.size());
    return text;
  }
  for (std::string_view piece : pieces) {
    if (piece.empty() && numLoci == 0) continue;
    text.push_back(separator);
    if (piece.empty()) continue;
    text += piece;
    ++numLoci;
  }
  return text;
}

std::string raw_locus_content_text(std::string_view rest, char separator, bool joined, int& numLoci) {
  const std::string cleaned = clean_project_line(rest, separator, 0);
  return locus_content_text(DataFields(cleaned).pieces(), separator, joined, numLoci);
}

LineRestEnd read_line_rest(std::istream& in, std::string& rest) {
  rest.clear();
  bool comment = false;
  for (;;) {
    const int c = in.peek();
    if (c == std::char_traits<char>::eof()) return LineRestEnd::StreamEnd;
    if (c == '}' && !comment) return LineRestEnd::Brace;
    in.get();
    if (c == '\n') return LineRestEnd::LineEnd;
    if (c == '#') comment = true;
    if (!comment) rest.push_back(static_cast<char>(c));
  }
}
