#include "input/hapdef.h"

#include <algorithm>

#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "config/errors.h"
#include "input/alldb.h"
#include "input/datalines.h"
#include "input/profile.h"
#include "input/tokens.h"

namespace {

const char* const kReadData = "HaploDef::read_data()";

bool is_line_end(char c) { return c == '\n' || c == '\r'; }

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Whether c belongs to a content of a checked data type.
bool valid_char(char c, TDataType type, char separator, char missing) {
  if (c == separator || c == missing) return true;
  switch (type) {
    case DNA:
      return is_letter(c) || c == '-' || (c >= '0' && c <= '3');
    case RFLP:
      return c == '0' || c == '1' || c == '-';
    case MICROSAT:
      return c >= '0' && c <= '9';
    default:
      return true;
  }
}

int invalid_data_message(TDataType type) {
  switch (type) {
    case DNA:
      return 26;
    case RFLP:
      return 25;
    default:
      return 27;
  }
}

// A content ending with a blank loses its whole trailing run of blanks and
// tabs; one ending with a tab stays as it is.
void drop_trailing_blanks(std::string& s) {
  if (s.empty() || s.back() != ' ') return;
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
}

// The content of `text` for DNA, RFLP and MICROSAT data; false (after the
// message) at the first invalid character, even inside a comment.
bool checked_content(std::string_view text, TDataType type, char separator, char missing,
                     std::string& out) {
  bool comment = false;
  out.reserve(text.size());
  for (char c : text) {
    if (is_line_end(c)) break;
    if (c == '#') {
      comment = true;
      continue;
    }
    if (c == ' ' && c != separator) continue;
    if (!valid_char(c, type, separator, missing)) {
      E.error(ERROR, kReadData, invalid_data_message(type));
      return false;
    }
    if (!comment) out.push_back(c);
  }
  return true;
}

}  // namespace

HaploDef& HaploDef::operator=(const HaploDef& h) {
  if (this == &h) return *this;
  id = h.id;
  matrixIndex = h.matrixIndex;
  content = h.content;
  totalCount = h.totalCount;
  // Room for one more record than the source holds, as when rebuilt.
  haplovect = h.haplovect;
  haplovect.set_capacity(h.haplovect.count() + 1);
  return *this;
}

int HaploDef::read_data(const my_string& text, const ProfileSettings& profile) {
  const TDataType type = ProfileSettings::DataType;
  std::string result;
  switch (type) {
    case FREQUENCY:
      break;
    case STANDARD:
      result = text.str();
      break;
    default:
      if (!checked_content(text.view(), type, ProfileSettings::LocusSeparator, profile.MissingData, result))
        return 0;
      if (result.empty()) return 0;
  }
  drop_trailing_blanks(result);
  content = my_string::whole(std::move(result));
  return 1;
}

int HaploDef::read_data(std::istream& in, const ProfileSettings& profile) {
  if (ProfileSettings::DataType == FREQUENCY) {
    skip_comments(in);
    content = "";
    return 1;
  }
  std::string line;
  if (!read_whole_line(in, line)) {
    if (ProfileSettings::DataType == MICROSAT) E.error(ERROR, kReadData, 27);
    return 0;
  }
  return read_data(my_string::whole(line), profile);
}

int HaploDef::hasSameAllelicContent(const HaploDef& other) const {
  if (haplovect.count() != other.haplovect.count()) return 0;
  if (haplovect.count() == 0) return this == &other ? 1 : 0;
  return haplovect.same_records(other.haplovect) ? 1 : 0;
}

void HaploDef::build_haplovect(TAlleleDB* db, const char& separator, int flag, double count) {
  if (!db) return;
  const std::string_view text = content.view();
  if (separator == '\0') {
    haplovect.Reallocate(content.len() + 1);
    for (int i = 0; i < content.len(); ++i) {
      haplovect.add(db, db->InsertAllPos(i, text[static_cast<std::size_t>(i)], count, flag));
    }
    return;
  }
  haplovect.Reallocate(db->num_loci() + 1);
  int locus = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != separator && !is_line_end(text[i])) continue;
    if (i > start) {
      my_string piece{text.substr(start, i - start)};
      haplovect.add(db, db->InsertAllPos(locus, piece, count, flag));
      ++locus;
    }
    start = i + 1;
  }
}

void AlleleVector::Reallocate(int n) {
  count_ = 0;
  db_ = nullptr;
  wide_mode_ = false;
  pointer_mode_ = false;
  std::vector<TAllele*>().swap(pointers_);
  std::vector<std::int32_t>().swap(wide_);
  narrow_.clear();
  set_capacity(n);
}

void AlleleVector::set_capacity(long n) {
  capacity_ = n < count_ ? count_ : n;
  if (pointer_mode_)
    pointers_.reserve(static_cast<std::size_t>(capacity_));
  else if (wide_mode_)
    wide_.reserve(static_cast<std::size_t>(capacity_));
  else
    narrow_.reserve(static_cast<std::size_t>(capacity_));
}

void AlleleVector::Add(TAllele* allele) {
  if (!pointer_mode_) {
    std::vector<TAllele*> records;
    records.reserve(static_cast<std::size_t>(capacity_ > count_ ? capacity_ : count_ + 1));
    for (long l = 0; l < count_; ++l) records.push_back((*this)[l]);
    pointers_.swap(records);
    std::vector<std::uint8_t>().swap(narrow_);
    std::vector<std::int32_t>().swap(wide_);
    wide_mode_ = false;
    pointer_mode_ = true;
  }
  pointers_.push_back(allele);
  if (++count_ > capacity_) capacity_ = count_;
}

void AlleleVector::add_rare(TAlleleDB* db, int position) {
  if (pointer_mode_) {
    db_ = db;
    pointers_.push_back(position < 0 ? nullptr : (*db)(static_cast<int>(count_), position));
    if (++count_ > capacity_) capacity_ = count_;
    return;
  }
  db_ = db;
  if (!wide_mode_ && position >= kNone) {
    // A locus of many alleles: every position is held in four bytes from now on.
    wide_.reserve(static_cast<std::size_t>(capacity_ > count_ ? capacity_ : count_ + 1));
    for (std::uint8_t b : narrow_) wide_.push_back(b == kNone ? -1 : b);
    std::vector<std::uint8_t>().swap(narrow_);
    wide_mode_ = true;
  }
  if (wide_mode_)
    wide_.push_back(position < 0 ? -1 : position);
  else
    narrow_.push_back(position < 0 ? kNone : static_cast<std::uint8_t>(position));
  ++count_;
  if (count_ > capacity_) capacity_ = count_;
}

bool AlleleVector::same_records(const AlleleVector& o) const {
  if (count_ != o.count_) return false;
  if (count_ == 0) return true;
  if (!pointer_mode_ && !o.pointer_mode_ && db_ != o.db_) return false;
  if (!wide_mode_ && !o.wide_mode_ && !pointer_mode_ && !o.pointer_mode_) return narrow_ == o.narrow_;
  for (long l = 0; l < count_; ++l)
    if ((*this)[l] != o[l]) return false;
  return true;
}

void build_haplovects(std::span<HaploDef* const> defs, TAlleleDB* db, char separator, double count) {
  if (!db) return;
  if (separator != '\0') {
    for (HaploDef* d : defs) d->build_haplovect(db, separator, 0, count);
    return;
  }
  // Each locus sees the definitions in their order, as one by one: its
  // alleles get the same positions and their counts the same sums.
  constexpr std::size_t kBlock = 512;
  std::size_t longest = 0;
  for (HaploDef* d : defs) {
    d->haplovect.Reallocate(d->content.len() + 1);
    longest = std::max(longest, static_cast<std::size_t>(d->content.len()));
  }
  // Most sites show the same base in most definitions: the allele a site
  // last took is kept, and a definition with that base only adds its count
  // to it (the first allele of that name, as the database would find).
  struct LastAllele {
    char name = 0;
    int position = -1;
    TAllele* allele = nullptr;
  };
  std::vector<LastAllele> last(kBlock);
  for (std::size_t b = 0; b < longest; b += kBlock) {
    std::fill(last.begin(), last.end(), LastAllele{});
    for (HaploDef* d : defs) {
      const std::string_view text = d->content.view();
      const std::size_t end = std::min(text.size(), b + kBlock);
      for (std::size_t i = b; i < end; ++i) {
        LastAllele& seen = last[i - b];
        if (seen.allele && seen.name == text[i]) {
          seen.allele->count += count;
          d->haplovect.add(db, seen.position);
          continue;
        }
        const int position = db->InsertAllPos(static_cast<int>(i), text[i], count);
        d->haplovect.add(db, position);
        if (position >= 0) seen = {text[i], position, (*db)(static_cast<int>(i), position)};
      }
    }
  }
}

std::ostream& operator<<(std::ostream& os, const HaploDef& h) {
  if (h.content.is_null()) return os << ' ' << h.id;
  return os << h.id << '\t' << h.content;
}
