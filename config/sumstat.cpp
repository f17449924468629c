/*
 * Selects statistics by keyword and lays their values out as columns of one tab-separated line,
 * with a matching line of names. A definition file sets the flags; setLayout and clearValueSlots
 * prepare a pass, analyses fill the slots, and outputHeader and outputStats append the pass's
 * share to headerText and valuesText, which writeToFile joins and writes. Both output methods walk
 * the same column table with the same flag and type tests, which keeps names and values aligned.
 * The state sits in one TSumStat object reached through tables of member pointers, so clearing,
 * keeping, restoring and printing are loops over those tables.
 */
#include "config/sumstat.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>
#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <string_view>
#include <vector>

#include "core/numtext.h"
#include "core/plainfile.h"

namespace {

using Flag = bool TSumStat::*;
using Value = double TSumStat::*;
using List = TSumStat::ValueList TSumStat::*;

// Keywords of the definition file, in the order they are tested. Keywords
// without a flag are recognised only to be taken out of the line, so that
// the SD_ keyword they contain is not selected by them alone.
struct Keyword {
  const char* word;
  Flag flag;
};

// Each ALLSD_x row must stand before its SD_x row: keywords_in cuts ALLSD_K out of the text before
// SD_K is looked for, and in the reverse order a line "ALLSD_K" would set wantSdK as well.
const Keyword kKeywords[] = {
    {"POP_LEVEL", &TSumStat::wantPopLevel},
    {"GROUP_LEVEL", &TSumStat::wantGroupLevel},
    {"ALL_K", &TSumStat::wantAllK},
    {"ALLSD_K", &TSumStat::wantAllSdK},
    {"MEAN_K", &TSumStat::wantMeanK},
    {"SD_K", &TSumStat::wantSdK},
    {"TOT_K", &TSumStat::wantTotK},
    {"ALL_H", &TSumStat::wantAllH},
    {"ALLSD_H", &TSumStat::wantAllSdH},
    {"MEAN_H", &TSumStat::wantMeanH},
    {"SD_H", &TSumStat::wantSdH},
    {"TOT_H", &TSumStat::wantTotH},
    {"ALL_S", &TSumStat::wantAllS},
    {"ALLSD_S", nullptr},
    {"PRIVATE_S", &TSumStat::wantPrivateS},
    {"MEAN_S", &TSumStat::wantMeanS},
    {"SD_S", &TSumStat::wantSdS},
    {"TOT_S", &TSumStat::wantTotS},
    {"ALL_TAJIMAD", &TSumStat::wantAllTajimaD},
    {"ALLSD_TAJIMAD", nullptr},
    {"MEAN_TAJIMAD", &TSumStat::wantMeanTajimaD},
    {"SD_TAJIMAD", &TSumStat::wantSdTajimaD},
    {"ALL_FUFS", &TSumStat::wantAllFuFs},
    {"ALLSD_FUFS", nullptr},
    {"MEAN_FUFS", &TSumStat::wantMeanFuFs},
    {"SD_FUFS", &TSumStat::wantSdFuFs},
    {"ALL_PI", &TSumStat::wantAllPi},
    {"MEAN_PI", &TSumStat::wantMeanPi},
    {"SD_PI", &TSumStat::wantSdPi},
    {"ALL_GW", &TSumStat::wantAllGW},
    {"ALLSD_GW", &TSumStat::wantAllSdGW},
    {"MEAN_GW", &TSumStat::wantMeanGW},
    {"SD_GW", &TSumStat::wantSdGW},
    {"TOT_GW", &TSumStat::wantTotGW},
    {"ALL_NGW", &TSumStat::wantAllNGW},
    {"ALLSD_NGW", &TSumStat::wantAllSdNGW},
    {"MEAN_NGW", &TSumStat::wantMeanNGW},
    {"SD_NGW", &TSumStat::wantSdNGW},
    {"ALL_RANGE", &TSumStat::wantAllRange},
    {"ALLSD_RANGE", &TSumStat::wantAllSdRange},
    {"MEAN_RANGE", &TSumStat::wantMeanRange},
    {"SD_RANGE", &TSumStat::wantSdRange},
    {"TOT_RANGE", &TSumStat::wantTotRange},
    {"MEAN_ALL_DPRIME", &TSumStat::wantMeanAllDprime},
    {"MEAN_ALL_R2", &TSumStat::wantMeanAllR2},
    {"ALL_ADJ_DPRIME", &TSumStat::wantAllAdjDprime},
    {"ALL_ADJ_R2", &TSumStat::wantAllAdjR2},
    {"MEAN_ADJ_DPRIME", &TSumStat::wantMeanAdjDprime},
    {"MEAN_ADJ_R2", &TSumStat::wantMeanAdjR2},
    {"FLANK_DPRIME", &TSumStat::wantFlankDprime},
    {"FLANK_R2", &TSumStat::wantFlankR2},
    {"GLOBAL_FSTAT", &TSumStat::wantGlobalFstat},
    {"PAIRWISE_FST", &TSumStat::wantPairwiseFst},
    {"PAIRWISE_PI", &TSumStat::wantPairwisePi},
    {"PAIRWISE_DMUSQR", &TSumStat::wantPairwiseDmusqr},
};

// Index i must mean the same statistic here, in the enum FStatistic and in the values arrays of
// presence_of and storeFStatistic; reordering one alone would mark the wrong column present.
const Flag kPresenceFlags[] = {&TSumStat::hasFis, &TSumStat::hasFst, &TSumStat::hasFct, &TSumStat::hasFsc,
                               &TSumStat::hasFit};

// Data types for which a column is written.
enum : unsigned {
  // Bits 0 to 4, one for each data type code from 0 to 4; a type with code 5 would need a wider
  // mask to get these columns.
  kAllTypes = 0x1F,
  kDnaRflp = (1u << DNA) | (1u << RFLP),
  kDnaOnly = 1u << DNA,
  kMicrosat = 1u << MICROSAT,
};

// One row of the summary line: a single value, a global F-statistic (a
// single value that GLOBAL_FSTAT selects whatever design ran), a list of
// one value per sample, a list of one value per pair of adjacent loci of
// each sample, or a lower-triangle list indexed by pairs of samples.
enum class Kind { Single, FStatistic, PerSample, AdjacentLoci, Pairs };

// Exactly one of value and list is set, and the output code tells the two sorts of row apart by
// whether list is null. The helpers below keep that rule and pick the kind.
struct Column {
  Flag flag;
  unsigned types;
  const char* stem;
  Kind kind;
  Value value;
  List list;
};

constexpr Column single(Flag f, unsigned t, const char* stem, Value v) { return {f, t, stem, Kind::Single, v, nullptr}; }
constexpr Column listed(Flag f, unsigned t, const char* stem, List l) { return {f, t, stem, Kind::PerSample, nullptr, l}; }
constexpr Column adjacent(Flag f, const char* stem, List l) { return {f, kAllTypes, stem, Kind::AdjacentLoci, nullptr, l}; }
// The global F-statistics share one flag, so their columns appear together; whether a design
// stored a given one is settled later, through presence_of.
constexpr Column fstat(const char* stem, Value v) {
  return {&TSumStat::wantGlobalFstat, kAllTypes, stem, Kind::FStatistic, v, nullptr};
}
constexpr Column paired(Flag f, const char* stem, List l) { return {f, kAllTypes, stem, Kind::Pairs, nullptr, l}; }

// The columns in the order they are written.
const Column kColumns[] = {
    listed(&TSumStat::wantAllK, kAllTypes, "K_", &TSumStat::allK),
    listed(&TSumStat::wantAllSdK, kAllTypes, "Ksd_", &TSumStat::allSdK),
    single(&TSumStat::wantMeanK, kAllTypes, "mean_K", &TSumStat::meanK),
    single(&TSumStat::wantSdK, kAllTypes, "sd_K", &TSumStat::sdK),
    single(&TSumStat::wantTotK, kAllTypes, "tot_K", &TSumStat::totK),
    listed(&TSumStat::wantAllH, kAllTypes, "H_", &TSumStat::allH),
    listed(&TSumStat::wantAllSdH, kAllTypes, "Hsd_", &TSumStat::allSdH),
    single(&TSumStat::wantMeanH, kAllTypes, "mean_H", &TSumStat::meanH),
    single(&TSumStat::wantSdH, kAllTypes, "sd_H", &TSumStat::sdH),
    single(&TSumStat::wantTotH, kAllTypes, "tot_H", &TSumStat::totH),
    listed(&TSumStat::wantAllS, kDnaRflp, "S_", &TSumStat::allS),
    listed(&TSumStat::wantPrivateS, kDnaOnly, "prS_", &TSumStat::privateS),
    single(&TSumStat::wantMeanS, kDnaRflp, "mean_S", &TSumStat::meanS),
    single(&TSumStat::wantSdS, kDnaRflp, "sd_S", &TSumStat::sdS),
    single(&TSumStat::wantTotS, kDnaRflp, "tot_S", &TSumStat::totS),
    listed(&TSumStat::wantAllTajimaD, kDnaRflp, "D_", &TSumStat::allTajimaD),
    single(&TSumStat::wantMeanTajimaD, kDnaRflp, "mean_D", &TSumStat::meanTajimaD),
    single(&TSumStat::wantSdTajimaD, kDnaRflp, "sd_D", &TSumStat::sdTajimaD),
    listed(&TSumStat::wantAllFuFs, kDnaRflp, "FS_", &TSumStat::allFuFs),
    single(&TSumStat::wantMeanFuFs, kDnaRflp, "mean_FS", &TSumStat::meanFuFs),
    single(&TSumStat::wantSdFuFs, kDnaRflp, "sd_FS", &TSumStat::sdFuFs),
    listed(&TSumStat::wantAllPi, kDnaRflp, "Pi_", &TSumStat::allPi),
    single(&TSumStat::wantMeanPi, kDnaRflp, "mean_Pi", &TSumStat::meanPi),
    single(&TSumStat::wantSdPi, kDnaRflp, "sd_Pi", &TSumStat::sdPi),
    listed(&TSumStat::wantAllGW, kMicrosat, "GW_", &TSumStat::allGW),
    listed(&TSumStat::wantAllSdGW, kMicrosat, "GWsd_", &TSumStat::allSdGW),
    single(&TSumStat::wantMeanGW, kMicrosat, "mean_GW", &TSumStat::meanGW),
    single(&TSumStat::wantSdGW, kMicrosat, "sd_GW", &TSumStat::sdGW),
    single(&TSumStat::wantTotGW, kMicrosat, "tot_GW", &TSumStat::totGW),
    listed(&TSumStat::wantAllNGW, kMicrosat, "NGW_", &TSumStat::allNGW),
    listed(&TSumStat::wantAllSdNGW, kMicrosat, "NGWsd_", &TSumStat::allSdNGW),
    single(&TSumStat::wantMeanNGW, kMicrosat, "mean_NGW", &TSumStat::meanNGW),
    single(&TSumStat::wantSdNGW, kMicrosat, "sd_NGW", &TSumStat::sdNGW),
    listed(&TSumStat::wantAllRange, kMicrosat, "R_", &TSumStat::allRange),
    listed(&TSumStat::wantAllSdRange, kMicrosat, "Rsd_", &TSumStat::allSdRange),
    single(&TSumStat::wantMeanRange, kMicrosat, "mean_R", &TSumStat::meanRange),
    single(&TSumStat::wantSdRange, kMicrosat, "sd_R", &TSumStat::sdRange),
    single(&TSumStat::wantTotRange, kMicrosat, "tot_R", &TSumStat::totRange),
    listed(&TSumStat::wantMeanAllDprime, kAllTypes, "mean_D'_", &TSumStat::meanAllDprime),
    listed(&TSumStat::wantMeanAllR2, kAllTypes, "mean_R2_", &TSumStat::meanAllR2),
    adjacent(&TSumStat::wantAllAdjDprime, "adj_D'_", &TSumStat::allAdjDprime),
    adjacent(&TSumStat::wantAllAdjR2, "adj_R2_", &TSumStat::allAdjR2),
    listed(&TSumStat::wantMeanAdjDprime, kAllTypes, "mean_adj_D'_", &TSumStat::meanAdjDprime),
    listed(&TSumStat::wantMeanAdjR2, kAllTypes, "mean_adj_R2_", &TSumStat::meanAdjR2),
    listed(&TSumStat::wantFlankDprime, kAllTypes, "flank_D'_", &TSumStat::flankDprime),
    listed(&TSumStat::wantFlankR2, kAllTypes, "flank_R2_", &TSumStat::flankR2),
    fstat("FIS", &TSumStat::fis),
    fstat("FST", &TSumStat::fst),
    fstat("FCT", &TSumStat::fct),
    fstat("FSC", &TSumStat::fsc),
    fstat("FIT", &TSumStat::fit),
    paired(&TSumStat::wantPairwiseFst, "FST_", &TSumStat::pairwiseFst),
    paired(&TSumStat::wantPairwisePi, "PI_", &TSumStat::pairwisePi),
    paired(&TSumStat::wantPairwiseDmusqr, "DMUSQ_", &TSumStat::pairwiseDmusqr),
};

// The single values that clearValueSlots resets and keepValueSlots copies. A value with a column
// but no entry here would carry over from one pass to the next.
const Value kValues[] = {
    &TSumStat::meanK,  &TSumStat::sdK,       &TSumStat::totK,   &TSumStat::meanH,       &TSumStat::sdH,
    &TSumStat::totH,   &TSumStat::meanS,     &TSumStat::sdS,    &TSumStat::totS,        &TSumStat::meanTajimaD,
    &TSumStat::sdTajimaD, &TSumStat::meanFuFs, &TSumStat::sdFuFs, &TSumStat::meanPi,    &TSumStat::sdPi,
    &TSumStat::meanGW, &TSumStat::sdGW,      &TSumStat::totGW,  &TSumStat::meanNGW,     &TSumStat::sdNGW,
    &TSumStat::meanRange, &TSumStat::sdRange, &TSumStat::totRange, &TSumStat::fis,      &TSumStat::fst,
    &TSumStat::fct,    &TSumStat::fsc,       &TSumStat::fit,
};

// Moves the type's bit to the lowest place and tests it: for code 2, mask 0x1F becomes 0x07, whose
// low bit is 1.
bool applies(const Column& c, TDataType type) { return (c.types >> static_cast<unsigned>(type)) & 1u; }

// The presence flag of a global F-statistic's value.
Flag presence_of(Value v) {
  static const Value values[] = {&TSumStat::fis, &TSumStat::fst, &TSumStat::fct, &TSumStat::fsc, &TSumStat::fit};
  for (std::size_t i = 0; i < std::size(values); ++i)
    if (values[i] == v) return kPresenceFlags[i];
  // Reached for a value that is no global F-statistic. outputStats applies the result directly, so
  // a column of kind FStatistic needs its value in the array above.
  return nullptr;
}

constexpr double kUndefined = std::numeric_limits<double>::quiet_NaN();

// The line part ends the line unless a population pass follows this group pass.
bool closes_line(const TSumStat& s) { return !s.groupPass || (s.wantGroupLevel && !s.wantPopLevel); }

void write_names(std::ostream& out, const std::string& prefix, const Column& c, long count) {
  switch (c.kind) {
    case Kind::Single:
    case Kind::FStatistic: out << prefix << c.stem << '\t'; break;
    case Kind::PerSample:
    // Adjacent-loci names are numbered straight through the samples: with 2 samples and 4 loci,
    // count is 6 and numbers 4 to 6 belong to the second sample.
    case Kind::AdjacentLoci:
      for (long i = 1; i <= count; ++i) out << prefix << c.stem << i << '\t';
      break;
    case Kind::Pairs: {
      if (count == 0) break;
      // Only the number of values comes in, so the number of samples is worked back from it: count
      // 3 gives m = 3 and the suffixes 2_1, 3_1, 3_2, the row order of the lower triangle.
      const int m = samples_of_pair_count(count);
      for (int i = 2; i <= m; ++i)
        for (int j = 1; j < i; ++j) out << prefix << c.stem << i << '_' << j << '\t';
      break;
    }
  }
}

}  // namespace

int samples_of_pair_count(long pairCount) {
  if (pairCount <= 0) return 1;
  // Solves c = n(n - 1)/2 for n. For c = 6 the root is 7 and 8/2 gives 4 samples. A count that
  // fills no whole triangle rounds down: c = 4 gives 5.74, then 6/2 = 3.
  const double root = std::sqrt(8.0 * static_cast<double>(pairCount) + 1.0);
  return static_cast<int>(root + 1.0) / 2;
}

void update_mean_and_sd(const double* values, long n, double& mean, double& sd) {
  double sum = 0.0;
  double sumSq = 0.0;
  long m = 0;
  for (long i = 0; i < n; ++i) {
    // NaN marks a sample without a result, and one such entry would turn both sums into NaN. For
    // 2, NaN, 4 the loop leaves m = 2, sum = 6 and sumSq = 20, hence mean 3, term 2 * (10 - 9) = 2
    // and sd about 1.414.
    if (std::isnan(values[i])) continue;
    sum += values[i];
    sumSq += values[i] * values[i];
    ++m;
  }
  if (m < 1) return;
  const double dm = static_cast<double>(m);
  mean = sum / dm;
  // One defined value has a mean but no spread, so sd keeps what the caller had in it, which is
  // NaN after clearValueSlots.
  if (m < 2) return;
  const double term = dm / (dm - 1.0) * (sumSq / dm - mean * mean);
  // Rounding can push the term slightly below 0 when the values are almost equal, and sqrt would
  // then return NaN.
  sd = term > 0.0 ? std::sqrt(term) : 0.0;
}

std::string summary_lines(int headerMode, const std::string& header, const std::string& values) {
  switch (headerMode) {
    case 0: return values;
    // The header text ends with its own line break, added by outputHeader when the line closes, so
    // plain joining puts the values on the next line.
    case 1: return header + values;
    case 2: return header;
    default: return std::string();
  }
}

TSumStat::TSumStat() = default;

// Leaves the value lists, the layout, the notes and the output settings as they are;
// clearValueSlots deals with the slots.
void TSumStat::resetComputationFlags() {
  headerText.clear();
  valuesText.clear();
  wantPopLevel = wantGroupLevel = groupPass = false;
  // Goes by the keyword table, so a selection flag without a row there would keep its old setting.
  for (const Keyword& k : kKeywords)
    if (k.flag) this->*k.flag = false;
  for (Flag f : kPresenceFlags) this->*f = false;
}

namespace {

// The text of a definition line that is read: up to its first '#'.
std::string_view before_comment(std::string_view line) { return line.substr(0, line.find('#')); }

// Changes only the ASCII letters a to z, whatever the locale, so that "mean_k" selects as MEAN_K
// does.
std::string upper_case(std::string_view text) {
  std::string upper(text);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return upper;
}

// The keywords that a text in capitals selects, found anywhere in it. An
// ALLSD_x found is taken out of the text, so that the SD_x it holds does
// not select SD_x alone.
std::vector<const Keyword*> keywords_in(std::string text) {
  std::vector<const Keyword*> found;
  for (const Keyword& k : kKeywords) {
    // Looks for the keyword anywhere, not for a whole word: "XMEAN_K" finds MEAN_K too, and
    // note_unknown_words reports such a word.
    const std::size_t at = text.find(k.word);
    if (at == std::string::npos) continue;
    found.push_back(&k);
    const std::string_view word(k.word);
    if (word.starts_with("ALLSD_")) text.erase(at, word.size());
  }
  return found;
}

// Any other character ends a word: "MEAN_K=1" splits into MEAN_K, which is a keyword, and 1, which
// gets a note.
bool is_word_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// Notes on the words of one definition line that are no keyword: a
// misspelt keyword selects nothing, or only the keywords it holds.
void note_unknown_words(std::string_view line, const std::string& fileName, int number,
                        std::vector<std::string>& notes) {
  const std::string_view text = before_comment(line);
  std::size_t i = 0;
  while (i < text.size()) {
    if (!is_word_char(text[i])) {
      ++i;
      continue;
    }
    const std::size_t start = i;
    while (i < text.size() && is_word_char(text[i])) ++i;
    const std::string_view word = text.substr(start, i - start);
    const std::string upper = upper_case(word);
    // A whole-word match in either letter case needs no note, even for a row without a flag:
    // ALLSD_S passes silently though it selects nothing.
    const bool keyword =
        std::any_of(std::begin(kKeywords), std::end(kKeywords), [&](const Keyword& k) { return upper == k.word; });
    if (keyword) continue;
    std::string note =
        "\"" + fileName + "\", line " + std::to_string(number) + ": \"" + std::string(word) + "\" is no statistics keyword";
    // The same search as in checkForStat, so that the note names what the word really matches:
    // ALLSD_PI has no row but holds SD_PI, and is reported as read as SD_PI.
    const std::vector<const Keyword*> held = keywords_in(upper);
    if (held.empty()) {
      note += ", it selects nothing";
    } else {
      note += ", it is read as";
      for (std::size_t k = 0; k < held.size(); ++k) note += (k ? ", " : " ") + std::string(held[k]->word);
      note += ", which it holds";
    }
    notes.push_back(std::move(note));
  }
}

}  // namespace

void TSumStat::readDefSSFile(const std::string& name) {
  ssdefsFileName = name;
  // Done before the file is opened, so that a file that cannot be opened leaves nothing selected
  // instead of the previous selection.
  resetComputationFlags();
  definitionNotes.clear();
  std::ifstream in(name);
  if (!in) return;
  my_string line;
  int number = 0;
  while (!in.fail() && !in.bad()) {
    line.read_line(in);
    checkForStat(line);
    // The number goes up for each line read, with or without words on it, and is 1 for the first.
    note_unknown_words(line.view(), name, ++number, definitionNotes);
  }
}

// Sets flags and never clears one, so selections add up over the lines and neither their order nor
// a repeat matters.
void TSumStat::checkForStat(const my_string& line) {
  for (const Keyword* k : keywords_in(upper_case(before_comment(line.view()))))
    if (k->flag) this->*k->flag = true;
}

// Belongs before the analyses of a pass, since it drops what they have stored. The selection, the
// layout and the gathered texts stay.
void TSumStat::clearValueSlots() {
  for (const Column& c : kColumns)
    if (c.list) {
      ValueList& l = this->*c.list;
      l.Reallocate(static_cast<int>(l.initialCapacity()));
    }
  // A value no analysis of the pass stores is undefined for this data set.
  for (Value v : kValues) this->*v = kUndefined;
  for (Flag f : kPresenceFlags) this->*f = false;
  passSample = 0;
}

// Copies the slots in table order without naming them, so restoreValueSlots has to walk the same
// tables in the same order. The layout and the texts are not kept: changes made to them in between
// remain.
TSumStat::KeptSlots TSumStat::keepValueSlots() const {
  KeptSlots kept;
  for (const Column& c : kColumns)
    if (c.list) kept.lists_.push_back(this->*c.list);
  for (Value v : kValues) kept.values_.push_back(this->*v);
  for (Flag f : kPresenceFlags) kept.present_.push_back(this->*f);
  kept.passSample_ = passSample;
  return kept;
}

void TSumStat::restoreValueSlots(const KeptSlots& kept) {
  std::size_t i = 0;
  // The index moves on list columns alone, as it did when they were kept. The bound leaves a slot
  // untouched when nothing was kept for it, as with a KeptSlots that was never filled.
  for (const Column& c : kColumns)
    if (c.list && i < kept.lists_.size()) this->*c.list = kept.lists_[i++];
  i = 0;
  for (Value v : kValues)
    if (i < kept.values_.size()) this->*v = kept.values_[i++];
  i = 0;
  for (Flag f : kPresenceFlags)
    if (i < kept.present_.size()) this->*f = kept.present_[i++];
  passSample = kept.passSample_;
}

// Comes before placeAdjacent, which derives its index from passLoci, and before both output
// methods, whose column counts follow from these two numbers.
void TSumStat::setLayout(int samples, int loci) {
  passSamples = samples;
  passLoci = loci;
  passSample = 0;
}

long TSumStat::columnCount(int kind, long listLength) const {
  if (passSamples < 0) return listLength;  // no layout given: the list's own length
  const long n = passSamples;
  // With 4 samples and 5 loci: 4 per-sample columns, 4 * 4 = 16 for adjacent loci and 4 * 3 / 2 =
  // 6 for pairs. The max keeps a project with 0 loci from giving a negative count, and fewer than
  // 2 samples give no pair columns.
  switch (static_cast<Kind>(kind)) {
    case Kind::Single:
    case Kind::FStatistic: return 1;
    case Kind::PerSample: return n;
    case Kind::AdjacentLoci: return n * std::max(passLoci - 1, 0);
    case Kind::Pairs: return n * (n - 1) / 2;
  }
  return 0;
}

// Pads with NaN up to index, then overwrites: storing at 3 in an empty list leaves NaN at 0 to 2.
// A negative index is ignored, and a second store at one index replaces the first.
void TSumStat::place(ValueList& list, long index, double value) {
  if (index < 0) return;
  while (list.count() <= index) list.Add(kUndefined);
  list[static_cast<int>(index)] = value;
}

void TSumStat::placeAdjacent(ValueList& list, int firstLocus, double value) {
  const long perSample = std::max(passLoci - 1, 0);
  // The last locus has no right-hand neighbour, and an index beyond the row would land among the
  // next sample's values.
  if (firstLocus < 0 || firstLocus >= perSample) return;
  // With 4 loci each sample owns 3 entries, so firstLocus 2 of passSample 1 goes to 1 * 3 + 2 = 5,
  // the sixth column.
  place(list, static_cast<long>(passSample) * perSample + firstLocus, value);
}

// Setting the flag is what lets outputStats print the value; writing to fis alone would still give
// an undefined column.
void TSumStat::storeFStatistic(FStatistic which, double value) {
  static const Value values[] = {&TSumStat::fis, &TSumStat::fst, &TSumStat::fct, &TSumStat::fsc, &TSumStat::fit};
  this->*values[which] = value;
  this->*kPresenceFlags[which] = true;
}

// Entry i of `values` becomes column i + 1, so a sample without a result needs a NaN in its place,
// or the later ones shift.
void TSumStat::setValues(ValueList& list, const std::vector<double>& values) {
  list.Reallocate(static_cast<int>(list.initialCapacity()));
  for (double v : values) list.Add(v);
}

void TSumStat::outputHeader(TDataType type) {
  std::ostringstream out;
  const std::string prefix = groupPass ? "gr_" : "";
  for (const Column& c : kColumns) {
    if (!(this->*c.flag) || !applies(c, type)) continue;
    // A single value passes 1 as its length and so keeps its one name without a layout. A list row
    // then goes by its present length, which must be the same when outputStats runs.
    write_names(out, prefix, c, columnCount(static_cast<int>(c.kind), c.list ? (this->*c.list).count() : 1));
  }
  headerText += out.str();
  if (closes_line(*this)) headerText += '\n';
}

void TSumStat::outputStats(TDataType type) {
  std::ostringstream out;
  for (const Column& c : kColumns) {
    // The flag is tested only after the refresh below, so that SD_NGW selected without MEAN_NGW
    // still gets a newly computed sdNGW.
    if (!applies(c, type)) continue;
    // The modified Garza-Williamson mean and s.d. follow the per-sample values.
    if (c.value == &TSumStat::meanNGW) update_mean_and_sd(allNGW.data(), allNGW.count(), meanNGW, sdNGW);
    if (!(this->*c.flag)) continue;
    if (c.list) {
      // As many values as the layout has columns, undefined where none was stored.
      const ValueList& l = this->*c.list;
      const long count = columnCount(static_cast<int>(c.kind), l.count());
      // Fits the row to the width of the header: with 3 samples and 2 stored values the third
      // comes out undefined, and entries beyond count are not printed.
      for (long i = 0; i < count; ++i) out << StreamDouble{i < l.count() ? l[static_cast<int>(i)] : kUndefined} << '\t';
    } else if (c.kind == Kind::FStatistic) {
      out << StreamDouble{this->*presence_of(c.value) ? this->*c.value : kUndefined} << '\t';
    } else {
      out << StreamDouble{this->*c.value} << '\t';
    }
  }
  valuesText += out.str();
  // Closes on the same test as the header. When a population pass follows the group pass, both
  // share one line, the gr_ columns first.
  if (closes_line(*this)) valuesText += '\n';
}

bool TSumStat::writeToFile(int headerMode) const {
  OutputText output;
  if (!output.prepare(outputFileName, summary_lines(headerMode, headerText, valuesText), appendOutput)) return false;
  if (output.sent()) return true;
  AppendTogether file;
  const AppendPart part = output.part();
  // The append is tried only once the lock is held, and if either fails the method returns before
  // replace() runs. An empty path skips both steps.
  if (!part.path.empty() && !(file.lock({part}) && file.append())) return false;
  return output.replace();
}
