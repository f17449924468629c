#include "input/datalines.h"

#include <algorithm>
#include <array>
#include <bit>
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

// The first position in [from, limit) of a character that ends a run of
// plain ones ('\r', '\t', ' ', '#' or `folded`); limit when there is none.
std::size_t run_end(std::string_view line, std::size_t from, std::size_t limit, char folded) {
  const char* text = line.data();
  std::size_t end = from;
#if defined(__SSE2__)
  // Sixteen characters at a time (a sequence is one long run). The ends of
  // runs are all at most '#': such characters are candidates, and one that
  // ends no run (a NUL, '!', '"') is passed over.
  const __m128i top = _mm_set1_epi8('#');
  const __m128i fold = _mm_set1_epi8(folded);
  const auto candidates = [&](std::size_t at) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at));
    const __m128i hit = _mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(v, top), v), _mm_cmpeq_epi8(v, fold));
    return static_cast<std::uint32_t>(_mm_movemask_epi8(hit));
  };
  // The first true end among the candidates of `mask` (bit k: position at + k).
  const auto first_end = [&](std::size_t at, std::uint32_t mask) {
    for (; mask != 0; mask &= mask - 1) {
      const std::size_t p = at + static_cast<std::size_t>(std::countr_zero(mask));
      if (ends_run(text[p]) || text[p] == folded) return p;
    }
    return std::string_view::npos;
  };
  for (; end + 32 <= limit; end += 32) {
    const std::uint32_t mask = candidates(end) | candidates(end + 16) << 16;
    if (mask == 0) continue;
    const std::size_t p = first_end(end, mask);
    if (p != std::string_view::npos) return p;
  }
  for (; end + 16 <= limit; end += 16) {
    const std::size_t p = first_end(end, candidates(end));
    if (p != std::string_view::npos) return p;
  }
  // The last characters, read with the sixteen before the limit when the
  // line has them.
  if (end < limit && limit >= 16) {
    const std::size_t base = limit - 16;
    const std::size_t p = first_end(end, candidates(base) >> (end - base));
    return p != std::string_view::npos ? p : limit;
  }
#endif
  // Eight characters at a time while none of them ends the run.
  while (end + 8 <= limit) {
    std::uint64_t w;
    std::memcpy(&w, text + end, 8);
    // '\t', '\r', ' ' and '#' are all below '$': a word without such a
    // character holds none of them.
    if (word_holds_below(w, '$') || (folded != '\r' && word_holds(w, folded))) break;
    end += 8;
  }
  while (end < limit && !ends_run(text[end]) && text[end] != folded) ++end;
  return end;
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
    const std::size_t end = run_end(line, i + 1, limit, folded);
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
