// The settings file: key lookup, reader and writer.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "config/errors.h"
#include "config/settings.h"
#include "core/plainfile.h"
#include "core/public.h"

namespace {

// Only the head of a settings file is searched.
constexpr int kMaxProfileLines = 2000;
// Column limit of a numeric value.
constexpr int kValueColumns = 100;

constexpr std::string_view kBlanks = " \t\r";

std::string_view trimmed(std::string_view t) {
  const std::size_t first = t.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return t.substr(first, t.find_last_not_of(kBlanks) - first + 1);
}

// A line whose first character other than a blank is '#'.
bool is_comment(std::string_view line) {
  const std::string_view t = trimmed(line);
  return !t.empty() && t.front() == '#';
}

// The key a line sets in the user's eyes: the text before its first '=',
// for a line that is no comment or section line. A byte-order mark that an
// editor put before the first line is no part of it.
std::optional<std::string_view> own_key(std::string_view line) {
  if (line.starts_with("\xEF\xBB\xBF")) line.remove_prefix(3);
  const std::string_view t = trimmed(line);
  if (t.empty() || t.front() == '#' || t.front() == '[') return std::nullopt;
  const std::size_t eq = line.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  return trimmed(line.substr(0, eq));
}

// A settings file as the reader sees it.
struct ProfileText {
  // The first kMaxProfileLines lines, each cut at a NUL.
  std::vector<std::string> lines;
  bool opened = false;
  bool holdsNul = false;  // UTF-16 or binary
  bool crOnly = false;    // a carriage return inside a line: lines end in CR alone
  // Per line read: it was cut at a NUL, or it holds a carriage return
  // before its end (it runs on over lines of the user's).
  std::vector<bool> cutAtNul, runsOn;
  bool blank = true;      // nothing but blanks and line ends
  // Lines past the ones read that set a key: line number (from 1), own key.
  std::vector<std::pair<int, std::string>> beyond;
};

// Reads `fileName`; anything but a regular file (a folder, a FIFO) is not
// opened. With `scanBeyond` the rest of the file is scanned for key lines.
ProfileText read_profile_lines(const char* fileName, bool scanBeyond) {
  ProfileText text;
  std::ifstream in;
  if (!open_regular_file(fileName, in)) return text;
  text.opened = true;
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (line.find_first_not_of(kBlanks) != std::string::npos) text.blank = false;
    if (number > kMaxProfileLines) {
      if (!scanBeyond) break;
      if (const auto key = own_key(std::string_view(line.data(), std::min(line.find('\0'), line.size()))))
        text.beyond.emplace_back(number, std::string(*key));
      continue;
    }
    const std::size_t nul = line.find('\0');
    text.cutAtNul.push_back(nul != std::string::npos);
    if (nul != std::string::npos) {
      text.holdsNul = true;
      line.resize(nul);
    }
    const std::size_t cr = line.find('\r');
    text.runsOn.push_back(cr != std::string::npos && cr + 1 < line.size());
    if (text.runsOn.back()) text.crOnly = true;
    text.lines.push_back(line);
  }
  return text;
}

// Whether a line holding a key supplies it: its '=' stands before column
// size-1 and text follows it.
bool line_counts(const std::string& line, int size) {
  const std::size_t eq = line.find('=');
  return eq != std::string::npos && eq + 1 < static_cast<std::size_t>(size) && eq + 1 < line.size();
}

// Index of the line that supplies `key`: the first that holds it and
// counts; -1 when none does.
int supplying_line(const std::vector<std::string>& lines, std::string_view key, int size) {
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (lines[i].find(key) != std::string::npos && line_counts(lines[i], size)) return static_cast<int>(i);
  return -1;
}

// The value of a supplying line; with `cut` it ends before column `size`.
std::string_view line_value(const std::string& line, int size, bool cut) {
  const std::size_t from = line.find('=') + 1;
  const std::size_t to = cut ? std::min(line.size(), static_cast<std::size_t>(size)) : line.size();
  return std::string_view(line).substr(from, to - from);
}

// Int: an integer read within the range of an int, whatever the member.
enum class Conv { Long, Int, Double, Flag, Text };

using Member = std::variant<long settings::*, int settings::*, double settings::*, bool settings::*,
                            my_string settings::*>;

struct KeyDef {
  const char* key;
  Member member;
  Conv conv;
};

// Keys in reading order. The first kAlwaysStored keys are stored whether
// found or not; the rest only when found.
constexpr int kAlwaysStored = 107;
const KeyDef kKeys[] = {
    {"TaskNumber", &settings::TaskNumber, Conv::Long},
    {"XMLOutput", &settings::XMLOutput, Conv::Long},
    {"velcore64", &settings::velcore64, Conv::Long},
    {"DeletionWeight", &settings::DeletionWeight, Conv::Double},
    {"TransitionWeight", &settings::TransitionWeight, Conv::Double},
    {"TranversionWeight", &settings::TranversionWeight, Conv::Double},
    {"ComputeSumStatsWithinGroups", &settings::ComputeSumStatsWithinGroups, Conv::Long},
    {"InferHaplotypeDefinitionFromDistanceMatrix", &settings::InferHaplotypeDefinitionFromDistanceMatrix,
     Conv::Long},
    {"EliminateRedondHaplodefs", &settings::EliminateRedondHaplodefs, Conv::Long},
    {"AllowedLevelOfMissingData", &settings::AllowedLevelOfMissingData, Conv::Double},
    {"GameticPhaseIsKnown", &settings::GameticPhaseIsKnown, Conv::Long},
    {"HardyWeinbergTestType", &settings::HardyWeinbergTestType, Conv::Long},
    {"MakeHWExactTest", &settings::MakeHWExactTest, Conv::Long},
    {"MarkovChainStepsHW", &settings::MarkovChainStepsHW, Conv::Long},
    {"MarkovChainDememorisationStepsHW", &settings::MarkovChainDememorisationStepsHW, Conv::Long},
    {"PrecisionOnPValueHW", &settings::PrecisionOnPValueHW, Conv::Double},
    {"SignificanceLevelHW", &settings::SignificanceLevelHW, Conv::Long},
    {"TypeOfTestHW", &settings::TypeOfTestHW, Conv::Long},
    {"LinkageDisequilibriumTestType", &settings::LinkageDisequilibriumTestType, Conv::Long},
    {"MakeExactTestLD", &settings::MakeExactTestLD, Conv::Long},
    {"MarkovChainStepsLD", &settings::MarkovChainStepsLD, Conv::Long},
    {"MarkovChainDememorisationStepsLD", &settings::MarkovChainDememorisationStepsLD, Conv::Long},
    {"PrecisionOnPValueLD", &settings::PrecisionOnPValueLD, Conv::Double},
    {"SignificanceLevelLD", &settings::SignificanceLevelLD, Conv::Double},
    {"PrintFlagHistogramLD", &settings::PrintFlagHistogramLD, Conv::Long},
    {"InitialCondEMLD", &settings::InitialCondEMLD, Conv::Long},
    {"ComputeDvalues", &settings::ComputeDvalues, Conv::Long},
    {"ComputeStandardDiversityIndices", &settings::ComputeStandardDiversityIndices, Conv::Long},
    {"ComputeAllAlleleFreqs", &settings::ComputeAllAlleleFreqs, Conv::Flag},
    {"ComputeMissDataFreq", &settings::ComputeMissDataFreq, Conv::Flag},
    {"DistanceMethod", &settings::DistanceMethod, Conv::Long},
    {"GammaAValue", &settings::GammaAValue, Conv::Double},
    {"PrintHaplDistMat", &settings::PrintHaplDistMat, Conv::Int},
    {"ComputeTheta", &settings::ComputeTheta, Conv::Long},
    {"PrintPopDistMat", &settings::PrintPopDistMat, Conv::Int},
    {"ComputePopSFS", &settings::ComputePopSFS, Conv::Long},
    {"ComputeJointSFS", &settings::ComputeJointSFS, Conv::Long},
    {"ComputeMultiSFS", &settings::ComputeMultiSFS, Conv::Long},
    {"NumBootSFS", &settings::NumBootSFS, Conv::Long},
    {"MismatchDistanceMethod", &settings::MismatchDistanceMethod, Conv::Long},
    {"MismatchDemogExp", &settings::MismatchDemogExp, Conv::Flag},
    {"MismatchSpatialExp", &settings::MismatchSpatialExp, Conv::Flag},
    {"MismatchSpatialExpNumParams", &settings::MismatchSpatialExpNumParams, Conv::Long},
    {"MismatchGammaAValue", &settings::MismatchGammaAValue, Conv::Double},
    {"NumBootExpDem", &settings::NumBootExpDem, Conv::Long},
    {"InitialConditionsEM", &settings::InitialConditionsEM, Conv::Long},
    {"MaximumNumOfIterationsEM", &settings::MaximumNumOfIterationsEM, Conv::Long},
    {"RecessiveAllelesEM", &settings::RecessiveAllelesEM, Conv::Int},
    {"CompactHaplotypeDataBaseEM", &settings::CompactHaplotypeDataBaseEM, Conv::Long},
    {"NumBootstrapReplicatesEM", &settings::NumBootstrapReplicatesEM, Conv::Long},
    {"NumInitCondBootstrapEM", &settings::NumInitCondBootstrapEM, Conv::Long},
    {"ComputeAllSubHaplotypesEM", &settings::ComputeAllSubHaplotypesEM, Conv::Long},
    {"ComputeAllHaplotypesEM", &settings::ComputeAllHaplotypesEM, Conv::Long},
    {"ComputeAllAllelesEM", &settings::ComputeAllAllelesEM, Conv::Long},
    {"EpsilonValue", &settings::EpsilonValue, Conv::Double},
    {"FrequencyThreshold", &settings::FrequencyThreshold, Conv::Double},
    {"ComputeConventionalFST", &settings::ComputeConventionalFST, Conv::Long},
    {"IncludeIndividualLevel", &settings::IncludeIndividualLevel, Conv::Long},
    {"HaplAMOVA", &settings::HaplAMOVA, Conv::Long},
    {"LocByLocAMOVA", &settings::LocByLocAMOVA, Conv::Long},
    {"PopSpecificFST", &settings::PopSpecificFST, Conv::Long},
    {"PopSpecificFIS", &settings::PopSpecificFIS, Conv::Long},
    {"ComputeDistanceMatrixAMOVA", &settings::ComputeDistanceMatrixAMOVA, Conv::Long},
    {"DistanceMethodAMOVA", &settings::DistanceMethodAMOVA, Conv::Long},
    {"GammaAValueAMOVA", &settings::GammaAValueAMOVA, Conv::Double},
    {"PrintDistanceMatrix", &settings::PrintDistanceMatrix, Conv::Long},
    {"TestSignificancePairewiseFST", &settings::TestSignificancePairewiseFST, Conv::Long},
    {"NumPermutationsFST", &settings::NumPermutationsFST, Conv::Long},
    {"ComputePairwiseFST", &settings::ComputePairwiseFST, Conv::Long},
    {"ComputeDeltaMuSqr", &settings::ComputeDeltaMuSqr, Conv::Long},
    {"FSTSignifLevel", &settings::FSTSignifLevel, Conv::Double},
    {"TestSignificanceAMOVA", &settings::TestSignificanceAMOVA, Conv::Long},
    {"NumPermutationsAMOVA", &settings::NumPermutationsAMOVA, Conv::Long},
    {"NumPermutPopDiff", &settings::NumPermutPopDiff, Conv::Long},
    {"NumDememoPopDiff", &settings::NumDememoPopDiff, Conv::Long},
    // Read as a decimal: the writer puts it as one ("%f"), and an integer
    // reading would multiply it by a million at every save and load.
    {"PrecProbPopDiff", &settings::PrecProbPopDiff, Conv::Double},
    {"PrintHistoPopDiff", &settings::PrintHistoPopDiff, Conv::Long},
    {"SignLevelPopDiff", &settings::SignLevelPopDiff, Conv::Double},
    {"DetectSelectedLoci", &settings::DetectSelectedLoci, Conv::Long},
    {"UseHierarchicalIslandModel", &settings::UseHierarchicalIslandModel, Conv::Long},
    {"NumberOfGroupsForFDist2", &settings::NumberOfGroupsForFDist2, Conv::Long},
    {"NumberOfDemesForFDist2", &settings::NumberOfDemesForFDist2, Conv::Long},
    {"NumberOfSimsForFDist2", &settings::NumberOfSimsForFDist2, Conv::Long},
    {"UseSimFileForFDist2", &settings::UseSimFileForFDist2, Conv::Long},
    {"SimFileNameForFDist2", &settings::SimFileNameForFDist2, Conv::Text},
    {"TargetHetLowBound", &settings::TargetHetLowBound, Conv::Double},
    {"TargetHetHighBound", &settings::TargetHetHighBound, Conv::Double},
    {"MinDafFreq", &settings::MinDafFreq, Conv::Double},
    {"IterativeProcForFDist2", &settings::IterativeProcForFDist2, Conv::Long},
    {"EwensWattersonHomozygosityTest", &settings::EwensWattersonHomozygosityTest, Conv::Long},
    {"NumIterationsNeutralityTests", &settings::NumIterationsNeutralityTests, Conv::Long},
    {"NumSimulFuTest", &settings::NumSimulFuTest, Conv::Long},
    // The Mantel test counts its permutations in an int.
    {"NumPermMantel", &settings::NumPermMantel, Conv::Int},
    {"IsFontKnown", &settings::IsFontKnown, Conv::Long},
    {"NbFrontSegments", &settings::NbFrontSegments, Conv::Long},
    {"SegmentLength", &settings::SegmentLength, Conv::Double},
    {"NumOfGroups", &settings::NumOfGroups, Conv::Long},
    {"DiffusionMode", &settings::DiffusionMode, Conv::Long},
    {"NbFrontPerm", &settings::NbFrontPerm, Conv::Long},
    {"PrintFstVals", &settings::PrintFstVals, Conv::Long},
    {"PrintConcestryCoeff", &settings::PrintConcestryCoeff, Conv::Long},
    {"PrintSlatkinsDist", &settings::PrintSlatkinsDist, Conv::Long},
    {"PrintMissIntermatchs", &settings::PrintMissIntermatchs, Conv::Long},
    {"UnequalPopSizeDiv", &settings::UnequalPopSizeDiv, Conv::Long},
    {"PrintMinSpannNetworkPop", &settings::PrintMinSpannNetworkPop, Conv::Long},
    {"PrintMinSpannNetworkGlob", &settings::PrintMinSpannNetworkGlob, Conv::Long},
    {"KeepNullDistrib", &settings::KeepNullDistrib, Conv::Long},
    // From here on a missing key keeps the member's value.
    {"EMEstimHaplFreqs", &settings::ComputeAllHaplotypesEM, Conv::Long},
    {"EMEstimateInbreedingCoeff", &settings::EMEstimateInbreedingCoeff, Conv::Long},
    {"EMInbreedingFixedVal", &settings::EMInbreedingFixedVal, Conv::Double},
    {"EMUseZipper", &settings::EMUseZipper, Conv::Long},
    {"EMWinSize", &settings::EMWinSize, Conv::Long},
    {"EMLociRandOrder", &settings::EMLociRandOrder, Conv::Long},
    {"EMInbreedingEachLocus", &settings::EMInbreedingEachLocus, Conv::Long},
    {"EMCheckPhenRedundancy", &settings::EMCheckPhenRedundancy, Conv::Long},
    {"EMCompGamPhaseForAllInitConds", &settings::EMCompGamPhaseForAllInitConds, Conv::Long},
    {"EMNumZipRandOrders", &settings::EMNumZipRandOrders, Conv::Long},
    {"GibbsInferGamPhase", &settings::GibbsInferGamPhase, Conv::Long},
    {"GibbsBurnIn", &settings::GibbsBurnIn, Conv::Long},
    {"GibbsSamplingInterval", &settings::GibbsSamplingInterval, Conv::Long},
    {"GibbsNumSamples", &settings::GibbsNumSamples, Conv::Long},
    {"GibbsAlphaInitValue", &settings::GibbsAlphaInitValue, Conv::Double},
    {"GibbsEpsilonValue", &settings::GibbsEpsilonValue, Conv::Double},
    {"GibbsGamma", &settings::GibbsGamma, Conv::Double},
    {"GibbsHetSiteInfluenceZone", &settings::GibbsHetSiteInfluenceZone, Conv::Long},
    {"GibbsPercentageOfRecSteps", &settings::GibbsPercentageOfRecSteps, Conv::Double},
    {"GibbsOutputGamPhase", &settings::GibbsOutputGamPhase, Conv::Long},
};
static_assert(std::size(kKeys) == 127);

int key_index(std::string_view key) {
  for (std::size_t i = 0; i < std::size(kKeys); ++i)
    if (key == kKeys[i].key) return static_cast<int>(i);
  return -1;
}

int column_limit(const KeyDef& def) { return def.conv == Conv::Text ? settings::MAX_FILE_NAME : kValueColumns; }

// The integer of a plain decimal text (blanks and a carriage return around
// it, an optional sign, digits only) that fits [lo, hi]. The digit rule
// would read "1e5" as 15 and let a count past the range wrap silently.
// A blank text reads as 0, as a missing key does.
std::optional<long long> plain_integer(std::string_view t, long long lo, long long hi) {
  t = trimmed(t);
  if (t.empty()) return 0;
  long long v = 0;
  const char* first = t.data() + (t.front() == '+' ? 1 : 0);
  const char* last = t.data() + t.size();
  if (first == last || (*first == '-' && first != t.data())) return std::nullopt;
  const auto [end, ec] = std::from_chars(first, last, v);
  if (ec != std::errc() || end != last || v < lo || v > hi) return std::nullopt;
  return v;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A decimal of the ordinary form: an optional sign, digits with at most one
// '.', an optional exponent (e, E, d or D, an optional sign, digits), blanks
// and a carriage return around it. A blank text reads as 0, as a missing
// key does. Null with the value, else why the text is refused.
const char* plain_decimal(std::string_view t, double& value) {
  constexpr const char* kNoNumber = "is not a plain decimal number";
  t = trimmed(t);
  if (t.empty()) {
    value = 0.0;
    return nullptr;
  }
  std::string text;  // the form from_chars takes: no '+', exponent 'e'
  std::size_t i = 0;
  if (t[i] == '+' || t[i] == '-') text += t[i++] == '-' ? "-" : "";
  int digits = 0;
  bool point = false;
  for (; i < t.size() && (is_digit(t[i]) || (t[i] == '.' && !point)); ++i) {
    digits += is_digit(t[i]);
    point = point || t[i] == '.';
    text += t[i];
  }
  if (digits == 0) return kNoNumber;
  if (i < t.size()) {
    if (std::string_view("eEdD").find(t[i]) == std::string_view::npos) return kNoNumber;
    text += 'e';
    if (++i < t.size() && (t[i] == '+' || t[i] == '-')) text += t[i++];
    const std::size_t exponent = i;
    for (; i < t.size() && is_digit(t[i]); ++i) text += t[i];
    if (i == exponent || i != t.size()) return kNoNumber;
  }
  double v = 0.0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec == std::errc::result_out_of_range)
    return std::isinf(std::strtod(text.c_str(), nullptr)) ? "is not a finite number"
                                                          : "is too close to 0 to be held, it would read as 0";
  if (ec != std::errc() || end != text.data() + text.size()) return kNoNumber;
  value = v;
  return nullptr;
}

// Stores the text of one key into its member by the key's conversion. Null
// when stored; else why the text is refused, and the member keeps its value.
const char* store(settings& s, const KeyDef& def, std::string_view text) {
  const char* refused = nullptr;
  std::visit(
      [&](auto member) {
        auto& slot = s.*member;
        using Slot = std::remove_reference_t<decltype(slot)>;
        if constexpr (std::is_same_v<Slot, my_string>) {
          slot = my_string(text);
        } else if constexpr (std::is_same_v<Slot, double>) {
          double v = 0.0;
          refused = plain_decimal(text, v);
          if (!refused) slot = v;
        } else {
          // Flags take any integer; counts and switches must fit their
          // member, or an int where the analysis counts in one.
          using Range = std::conditional_t<std::is_same_v<Slot, bool>, long, Slot>;
          const bool asInt = def.conv == Conv::Int;
          const long long lo = asInt ? std::numeric_limits<int>::min() : std::numeric_limits<Range>::min();
          const long long hi = asInt ? std::numeric_limits<int>::max() : std::numeric_limits<Range>::max();
          const auto v = plain_integer(text, lo, hi);
          if (!v)
            refused = "is not a plain integer in range";
          else if (*v < 0 && std::string_view(def.key) == "TaskNumber")
            refused = "is below 0, which sets every bit, the internal ones too";
          else if constexpr (std::is_same_v<Slot, bool>)
            slot = *v != 0;
          else
            slot = static_cast<Slot>(*v);
        }
      },
      def.member);
  return refused;
}

std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

std::string line_name(int index) { return "Settings file, line " + std::to_string(index + 1); }

// Warnings on the lines of a file whose keys were read from the lines
// `from` (per key, -1: none): misspelt keys, values taken from comment
// lines, keys set again, key lines past the lines read.
void check_lines(const ProfileText& text, const std::vector<int>& from, std::vector<std::string>& notes) {
  const std::vector<std::string>& lines = text.lines;
  if (text.holdsNul)
    notes.push_back("Settings file: it holds NUL bytes, it is no plain text (UTF-16 or binary?); "
                    "only the text before each NUL is read");
  if (text.crOnly)
    notes.push_back("Settings file: its lines end in carriage returns alone, so that it reads as one line");
  // Such a file has no lines to judge one by one.
  const bool byLine = !text.holdsNul && !text.crOnly;
  auto supplied_here = [&](int line) {
    std::vector<int> keys;
    for (std::size_t k = 0; k < from.size(); ++k)
      if (from[k] == line) keys.push_back(static_cast<int>(k));
    return keys;
  };
  auto unknown = [&](int line, std::string_view key) {
    std::string note = line_name(line) + ": " + quoted(key) + " is no settings key";
    const std::vector<int> keys = line < static_cast<int>(lines.size()) ? supplied_here(line) : std::vector<int>();
    if (keys.empty()) return note + ", the line is ignored";
    note += ", yet its value is taken for";
    for (std::size_t i = 0; i < keys.size(); ++i) note += (i ? ", " : " ") + quoted(kKeys[keys[i]].key);
    return note + ", whose name it holds";
  };
  for (int i = 0; i < static_cast<int>(lines.size()); ++i) {
    const std::string& line = lines[i];
    if (is_comment(line)) {
      if (line.find('=') == std::string::npos) continue;
      for (int k : supplied_here(i))
        notes.push_back(line_name(i) + ": " + quoted(kKeys[k].key) + " takes the value " +
                        quoted(trimmed(line_value(line, column_limit(kKeys[k]), true))) + " from this comment line");
      continue;
    }
    const auto key = own_key(line);
    if (!key) continue;
    const int k = key_index(*key);
    const int limit = k < 0 ? 0 : column_limit(kKeys[k]);
    if (k < 0) {
      if (byLine) notes.push_back(unknown(i, *key));
    } else if (const std::size_t eq = line.find('='); !line_counts(line, limit) && eq + 1 < line.size()) {
      // Its value starts where values end: nothing of it is read.
      notes.push_back(line_name(i) + ": the value of " + quoted(*key) + " starts past column " +
                      std::to_string(limit) + " (position " + std::to_string(limit - 1) +
                      " counted from 0), where a value ends: the line sets nothing");
    } else if (from[k] >= 0 && i > from[k] && line_counts(line, limit)) {
      const std::string& first = lines[from[k]];
      notes.push_back(line_name(i) + " sets " + quoted(*key) + " again: the first value, " +
                      quoted(trimmed(line_value(first, column_limit(kKeys[k]), true))) + " on line " +
                      std::to_string(from[k] + 1) + ", is kept");
    }
  }
  for (const auto& [number, key] : text.beyond) {
    if (key_index(key) >= 0)
      notes.push_back(line_name(number - 1) + ": " + quoted(key) + " stands past line " +
                      std::to_string(kMaxProfileLines) + ", where reading stops, the line is ignored");
    else if (byLine)
      notes.push_back(unknown(number - 1, key));
  }
}

// One warning of the reader: its detail line and the numbered line, which
// carries the detail into the result document.
void warn(const std::string& note) {
  if (_AOS_) *_AOS_ << '\t' << note << '\n';
  E.error(WARNING, "settings::read_settings()", 55, note);
}

// The bits of `task` above the highest task bit (65536), named ("the bit
// 131072 above 65536, which selects", "the bits 131072 and 262144 above
// 65536, which select"); empty when there is none.
std::string bits_above_tasks(long task) {
  std::vector<std::string> bits;
  for (int b = 17; b < std::numeric_limits<long>::digits; ++b)
    if (task & (1L << b)) bits.push_back(std::to_string(1L << b));
  if (bits.empty()) return {};
  std::string named = bits.size() == 1 ? "the bit " : "the bits ";
  for (std::size_t i = 0; i < bits.size(); ++i)
    named.append(i == 0 ? "" : i + 1 == bits.size() ? " and " : ", ").append(bits[i]);
  return named + " above 65536, which " +
         (bits.size() == 1 ? "selects no analysis and is" : "select no analysis and are");
}

// Why the settings read select no analysis, for a file of this shape and a
// mask `task` without an analysis bit. A NUL byte or a carriage return
// inside a line decides only where it may have hidden or cut the TaskNumber
// line: elsewhere the mask read is the reason.
std::string nothing_selected(const ProfileText& text, int taskLine, bool taskRefused, const std::string& taskText,
                             long task) {
  if (!text.opened) return "it cannot be read";
  if (text.blank) return "it is empty";
  auto decides = [&](bool inFile, const std::vector<bool>& onLine) {
    return inFile && (taskLine < 0 || onLine[static_cast<std::size_t>(taskLine)]);
  };
  if (decides(text.holdsNul, text.cutAtNul)) return "it is no plain text (it holds NUL bytes: UTF-16 or binary?)";
  if (decides(text.crOnly, text.runsOn)) return "its lines end in carriage returns alone";
  if (taskLine < 0) return "it sets no TaskNumber";
  if (taskRefused) return "its TaskNumber " + quoted(taskText) + " is refused";
  if (task != 0)
    return "its TaskNumber " + std::to_string(task) +
           " holds no analysis bit (2048 and 4096 are internal; there is none above 65536)";
  return "its TaskNumber is 0";
}

}  // namespace

int GetPrivateProfileString(const char* /*section*/, const char* key, const char* /*defaultValue*/,
                            my_string& buffer, const int& size, const char* fileName) {
  const ProfileText text = key ? read_profile_lines(fileName, false) : ProfileText();
  const int line = key ? supplying_line(text.lines, key, size) : -1;
  if (line < 0) {
    buffer = "";
    return 0;
  }
  buffer = my_string(line_value(text.lines[line], size, true));
  return 1;
}

int GetPrivateProfileSection(const char* /*section*/, my_string& /*buffer*/, const int& /*size*/,
                             const char* /*fileName*/) {
  return 1;
}

int aWritePrivateProfileString(const char* key, const char* value, std::ostream& out) {
  if (!key || !value) {
    out.setstate(std::ios::badbit);
    return 0;
  }
  out << key << '=' << value << std::endl;
  return 0;
}

void settings::read_settings(const my_string& fileName) {
  // The file is read once; every key is then looked up in the same lines.
  ProfileText text = read_profile_lines(fileName.text(), true);
  std::vector<std::string> notes;
  std::vector<int> from;
  apply_settings_lines(text.lines, &notes, &from);
  check_lines(text, from, notes);
  // Bits above the highest task select nothing; beside a selection (else the
  // refusal below names them) they would pass unseen.
  if (const std::string bits = bits_above_tasks(TaskNumber);
      !bits.empty() && ((TaskNumber & TASKS_ANALYSES) || DetectSelectedLoci))
    notes.push_back(line_name(from[0]) + ": \"TaskNumber\" " + std::to_string(TaskNumber) + " holds " + bits +
                    " ignored");
  for (const std::string& note : notes) warn(note);

  noAnalysisReason_.clear();
  // Decided on what will run: an analysis bit of the mask, or the scan for
  // loci under selection, which has no bit.
  if (!(TaskNumber & TASKS_ANALYSES) && !DetectSelectedLoci) {
    const int line = from[0];
    const std::string task =
        line < 0 ? std::string() : std::string(trimmed(line_value(text.lines[line], kValueColumns, true)));
    const bool refused = line >= 0 && !plain_integer(task, 0, std::numeric_limits<long>::max());
    noAnalysisReason_ = nothing_selected(text, line, refused, task, TaskNumber);
  }
  keptFile_ = text.opened ? fileName.str() : std::string();
  keptLines_ = text.opened ? std::move(text.lines) : std::vector<std::string>();
}

void settings::reapply_settings_file() {
  if (keptFile_.empty() || keptFile_ != settings_file_name.str()) {
    read_settings(settings_file_name);
    return;
  }
  // Read as before: what it refused or warned of is in the log already.
  apply_settings_lines(keptLines_, nullptr, nullptr);
}

void settings::apply_settings_lines(const std::vector<std::string>& lines, std::vector<std::string>* notes,
                                    std::vector<int>* from) {
  if (from) from->assign(std::size(kKeys), -1);
  for (int i = 0; i < static_cast<int>(std::size(kKeys)); ++i) {
    const KeyDef& def = kKeys[i];
    const bool isText = def.conv == Conv::Text;
    // A file name is taken whole: cutting it at the column limit would name
    // another file.
    const int line = supplying_line(lines, def.key, column_limit(def));
    if (from) (*from)[i] = line;
    if (line < 0 && i >= kAlwaysStored) continue;
    std::string_view value = line < 0 ? std::string_view() : line_value(lines[line], column_limit(def), !isText);
    if (isText && !value.empty() && value.back() == '\r') value.remove_suffix(1);
    // The column limit stays, but a value cut by it is named: 16455 whose
    // last digit stands past it would silently read as 1645.
    if (notes && line >= 0 && !isText) {
      const std::string_view whole = trimmed(line_value(lines[line], column_limit(def), false));
      if (whole != trimmed(value))
        notes->push_back(line_name(line) + ": the value of " + quoted(def.key) + " runs past column " +
                         std::to_string(kValueColumns) + " (position " + std::to_string(kValueColumns - 1) +
                         " counted from 0), where a value ends: " + quoted(trimmed(value)) + " is read, not " +
                         quoted(whole));
    }
    if (const char* why = store(*this, def, value)) {
      // A mask that cannot be read selects nothing, rather than what it held.
      const bool task = &def == &kKeys[0];
      if (task) TaskNumber = 0;
      if (notes)
        notes->push_back("Settings file, key " + quoted(def.key) + " : the value " + quoted(trimmed(value)) + " " +
                         why + (task ? ", no analysis is selected" : ", the key keeps its value"));
    }
    // Both keys set the one distance-matrix switch; the later key prevails.
    if (line >= 0 && std::string_view(def.key) == "PrintPopDistMat") PrintHaplDistMat = PrintPopDistMat;
  }
  infer_phase = (ComputeAllAllelesEM || ComputeAllHaplotypesEM || GibbsInferGamPhase) ? 1 : 0;
}

namespace {

// printf-style text of one value, of any length.
template <class T>
std::string format_value(const char* fmt, T value) {
  const int n = std::snprintf(nullptr, 0, fmt, value);
  if (n <= 0) return {};
  std::string text(static_cast<std::size_t>(n), '\0');
  std::snprintf(text.data(), text.size() + 1, fmt, value);
  return text;
}

// A decimal in `fmt`, unless the reader would not get it back: digits past
// the column limit are cut when read, and a value too small for the fixed
// decimals reads as 0; both are written in "%e". What is read back from
// either form writes the same text again.
std::string readable(const char* key, const char* fmt, double v) {
  const std::string text = format_value(fmt, v);
  const bool fits = std::strlen(key) + text.size() < static_cast<std::size_t>(kValueColumns);
  double back = 0.0;
  const bool kept = v == 0.0 || !std::isfinite(v) || (!plain_decimal(text, back) && back != 0.0);
  return fits && kept ? text : format_value("%e", v);
}

// Writes the commented layout of a settings file.
class SettingsWriter {
public:
  explicit SettingsWriter(std::ostream& out) : out_(out) {}

  void line(std::string_view text = {}) { out_ << text << '\n'; }
  void lines(std::initializer_list<const char*> texts) {
    for (const char* t : texts) line(t);
  }
  // '#' and dashes, as long as `title`.
  void rule(std::string_view title) { line(std::string("#").append(title.size() > 1 ? title.size() - 1 : 0, '-')); }
  // Opens a block: rule, title, rule.
  void block(const char* title) {
    line();
    rule(title);
    line(title);
    rule(title);
    line();
  }
  // Opens a sub-block: title, rule.
  void subheading(const char* title) {
    line();
    line(title);
    rule(title);
    line();
  }

  void value(const char* key, const std::string& text) { aWritePrivateProfileString(key, text.c_str(), out_); }
  void integer(const char* key, int v) { value(key, format_value("%d", v)); }
  void integer(const char* key, long v) { value(key, format_value("%ld", v)); }
  void decimal(const char* key, double v) { value(key, readable(key, "%f", v)); }
  void scientific(const char* key, double v) { value(key, readable(key, "%e", v)); }

  // A key with its comment, followed by an empty line.
  template <class Write>
  void entry(std::initializer_list<const char*> comment, Write write) {
    lines(comment);
    write();
    line();
  }

private:
  std::ostream& out_;
};

}  // namespace

void settings::print_settings(const my_string& fileName) const {
  PlainOFStream file(fileName.text(), std::ios::out | std::ios::trunc);
  SettingsWriter w(file);

  w.lines({"", "", "             DO NOT EDIT THIS FILE BY HAND UNLESS YOU KNOW EXACTLY WHAT YOU",
           "               ARE DOING. ERRONEOUS COMPUTATIONS MAY RESULT AS A CONSEQUENCE !!!", "",
           "#Below are listed all parameter settings used for the choice of ", "#VELMORA computations", "",
           "[Setting for Calculations]", ""});

  const std::string taskRule = "#" + std::string(76, '-');
  w.line(taskRule);
  w.lines({"#KEY \"TaskNumber\" sets which computations need to be performed by Velmora", "#STANDARD INDICES: +1",
           "#MOLECULAR DIVERSITY: +2", "#MISMATCHDISTRIBution: +4", "#HAPLOTYPE FREQUENCIES: +8",
           "#LINKAGE DISEQUILIBRIUM: +16", "#HARDY-WEINBERG EQUILIBIRUM: +32", "#TAJIMA'S TEST: +64",
           "#EWENS-WATTERSON'S TEST: +128", "#CHAKRABORTY'S TEST: +256", "#AMOVA: +512", "#PAIRWISE FST: +1024",
           "#PAIRWISE GENETIC DISTANCES : +2048", "#PREPARE FOR AMOVA PERMUTATIONS: +4096",
           "#EXACT TEST FOR POPULATION DIFERENCES: +8192", "#FU FS TEST: +16384",
           "#GENOTYPE ASSIGNMENT TEST: +32768", "#MANTEL TEST: +65536", ""});
  w.integer("TaskNumber", TaskNumber);
  w.line(taskRule);

  w.block("#GENERAL SETTINGS");
  w.entry({"#Result document: 1 for XML, 0 for HTML"}, [&] { w.integer("XMLOutput", XMLOutput); });
  w.entry({"#1: computations run in a separate 64-bit program"}, [&] { w.integer("velcore64", velcore64); });
  w.entry({"#Relative weights of deletions, transitions and transversions (DNA data)"}, [&] {
    w.decimal("DeletionWeight", DeletionWeight);
    w.decimal("TransitionWeight", TransitionWeight);
    w.decimal("TranversionWeight", TranversionWeight);
  });
  w.entry({"#1: statistics also computed on the samples of each group pooled into one sample"},
          [&] { w.integer("ComputeSumStatsWithinGroups", ComputeSumStatsWithinGroups); });
  w.entry({"#1: haplotype definitions checked by computing distances between all haplotypes"}, [&] {
    w.integer("InferHaplotypeDefinitionFromDistanceMatrix", InferHaplotypeDefinitionFromDistanceMatrix);
  });
  w.entry({"#1: identical haplotypes within and between samples are searched and merged"},
          [&] { w.integer("EliminateRedondHaplodefs", EliminateRedondHaplodefs); });
  w.entry({"#Largest fraction of missing data at a locus for the locus to be used"},
          [&] { w.decimal("AllowedLevelOfMissingData", AllowedLevelOfMissingData); });
  w.entry({"#Gametic phase of the project: 1 known, 0 unknown"},
          [&] { w.integer("GameticPhaseIsKnown", gametic_phase); });
  w.entry({"#1: null distributions of the AMOVA variance components written to files"},
          [&] { w.integer("KeepNullDistrib", KeepNullDistrib); });

  w.block("#SETTINGS FOR TEST OF HARDY-WEINBERG EQUILIBRIUM");
  w.entry({"#1: exact test of Hardy-Weinberg equilibrium"}, [&] { w.integer("MakeHWExactTest", MakeHWExactTest); });
  w.entry({"#Deprecated form of the test type: 0 locus by locus, 1 haplotype as one locus"},
          [&] { w.integer("HardyWeinbergTestType", HardyWeinbergTestType); });
  w.entry({"#Association tested at the locus level (0), the haplotype level (1) or both (2)"},
          [&] { w.integer("TypeOfTestHW", TypeOfTestHW); });
  w.entry({"#Number of steps of the Markov chain"}, [&] { w.integer("MarkovChainStepsHW", MarkovChainStepsHW); });
  w.entry({"#Number of dememorisation steps of the Markov chain"},
          [&] { w.integer("MarkovChainDememorisationStepsHW", MarkovChainDememorisationStepsHW); });
  w.entry({"#Required precision of the p-value"}, [&] { w.decimal("PrecisionOnPValueHW", PrecisionOnPValueHW); });
  w.entry({"#Significance level for flagging results in summary tables"},
          [&] { w.integer("SignificanceLevelHW", SignificanceLevelHW); });

  w.block("#SETTINGS FOR TEST OF LINKAGE DISEQUILIBRIUM");
  w.entry({"#Obsolete test type, kept"},
          [&] { w.integer("LinkageDisequilibriumTestType", LinkageDisequilibriumTestType); });
  w.entry({"#1: linkage test, exact for known phase, likelihood-ratio test otherwise"},
          [&] { w.integer("MakeExactTestLD", MakeExactTestLD); });
  w.entry({"#Number of dememorisation steps of the Markov chain"},
          [&] { w.integer("MarkovChainDememorisationStepsLD", MarkovChainDememorisationStepsLD); });
  w.entry({"#Number of steps of the Markov chain (known phase)", "#or of permutations (unknown phase)"},
          [&] { w.integer("MarkovChainStepsLD", MarkovChainStepsLD); });
  w.entry({"#Required precision of the p-value"}, [&] { w.decimal("PrecisionOnPValueLD", PrecisionOnPValueLD); });
  w.entry({"#P-value below which a test counts as significant"},
          [&] { w.decimal("SignificanceLevelLD", SignificanceLevelLD); });
  w.entry({"#1: file with a summary of the linkage tests"},
          [&] { w.integer("PrintFlagHistogramLD", PrintFlagHistogramLD); });
  w.entry({"#EM runs per likelihood-ratio test (unknown phase)"},
          [&] { w.integer("InitialCondEMLD", InitialCondEMLD); });
  w.entry({"#1: D and D' coefficients (known phase only)"}, [&] { w.integer("ComputeDvalues", ComputeDvalues); });

  w.block("#SETTINGS FOR DIVERSITY INDICES");
  w.entry({"#1: standard diversity indices"},
          [&] { w.integer("ComputeStandardDiversityIndices", ComputeStandardDiversityIndices); });
  w.entry({"#1: allele frequencies at all loci"},
          [&] { w.integer("ComputeAllAlleleFreqs", static_cast<int>(ComputeAllAlleleFreqs)); });
  w.entry({"#1: frequencies of the missing-data allele computed, 0: ignored"},
          [&] { w.integer("ComputeMissDataFreq", static_cast<int>(ComputeMissDataFreq)); });
  w.entry({"#Distance between haplotypes", "#DNA:      DIFF=0, JUKES_CANTOR=1, KIMURA_2P=2, P_DIST=3, TAJIMA_NEI=4, TAMURA=5, TAMURA_NEI=6",
           "#MICROSAT: COUNT_DIFF=0 (FST), MICRO_SQR_DIFF=1 (RST)", "#STANDARD: 0 (default)",
           "#RFLP:     RFLP_DIFF=0, RFLP_P_DIST=1"},
          [&] { w.integer("DistanceMethod", DistanceMethod); });
  w.entry({"#Shape parameter of gamma-distributed mutation rates (DNA; 0 for equal rates)"},
          [&] { w.decimal("GammaAValue", GammaAValue); });
  w.entry({"#Theta estimators, added up: 1 Theta(Hom), 2 Theta(S), 4 Theta(k), 8 Theta(pi)"},
          [&] { w.integer("ComputeTheta", ComputeTheta); });
  w.entry({"#1: inter-haplotype distance matrix printed"}, [&] {
    w.integer("PrintHaplDistMat", PrintHaplDistMat);
    w.integer("PrintPopDistMat", PrintHaplDistMat);
  });
  w.entry({"#1: minimum spanning network between the haplotypes of a sample"},
          [&] { w.integer("PrintMinSpannNetworkPop", PrintMinSpannNetworkPop); });

  w.subheading("#Site Frequency Spectrum parameters");
  w.entry({}, [&] {
    w.integer("ComputePopSFS", ComputePopSFS);
    w.integer("ComputeJointSFS", ComputeJointSFS);
    w.integer("ComputeMultiSFS", ComputeMultiSFS);
    w.integer("NumBootSFS", NumBootSFS);
  });

  w.block("#SETTINGS FOR MISMATCH DISTRIBUTION");
  w.entry({"#1: fit of a pure demographic expansion"},
          [&] { w.integer("MismatchDemogExp", static_cast<int>(MismatchDemogExp)); });
  w.entry({"#1: fit of a spatial range expansion"},
          [&] { w.integer("MismatchSpatialExp", static_cast<int>(MismatchSpatialExp)); });
  w.entry({"#Distance for the mismatch distribution (kept at 0)"},
          [&] { w.integer("MismatchDistanceMethod", MismatchDistanceMethod); });
  w.entry({"#Gamma shape of the mismatch distances (kept at 0)"},
          [&] { w.decimal("MismatchGammaAValue", MismatchGammaAValue); });
  w.entry({"#Bootstrap replicates of the expansion fits"}, [&] { w.integer("NumBootExpDem", NumBootExpDem); });
  w.entry({"#Type of range expansion", "# 3: Three parameters are used: Theta=2Nu, M=2Nm, tau=2Tu"},
          [&] { w.integer("MismatchSpatialExpNumParams", MismatchSpatialExpNumParams); });

  w.block("#SETTINGS FOR HAPLOTYPE FREQUENCY ESTIMATION");
  w.subheading("#EM algorithm specific settings");
  w.entry({"#1: haplotype frequencies by EM"}, [&] { w.integer("ComputeAllHaplotypesEM", ComputeAllHaplotypesEM); });
  w.entry({"#1: allele frequencies by EM (of use with recessive alleles)"},
          [&] { w.integer("ComputeAllAllelesEM", ComputeAllAllelesEM); });
  w.entry({"#EM runs from different starting points"},
          [&] { w.integer("InitialConditionsEM", InitialConditionsEM); });
  w.entry({"#Largest number of EM iterations per run"},
          [&] { w.integer("MaximumNumOfIterationsEM", MaximumNumOfIterationsEM); });
  w.entry({"#1: recessive alleles considered in homozygotes"},
          [&] { w.integer("RecessiveAllelesEM", RecessiveAllelesEM); });
  w.entry({"#1: monomorphic loci removed from haplotypes (kept at 0)"},
          [&] { w.integer("CompactHaplotypeDataBaseEM", CompactHaplotypeDataBaseEM); });
  w.entry({"#Bootstrap replicates for the standard deviations of haplotype frequencies"},
          [&] { w.integer("NumBootstrapReplicatesEM", NumBootstrapReplicatesEM); });
  w.entry({"#EM starting points per bootstrap replicate"},
          [&] { w.integer("NumInitCondBootstrapEM", NumInitCondBootstrapEM); });
  w.entry({"#1: all two-locus haplotype frequencies"},
          [&] { w.integer("ComputeAllSubHaplotypesEM", ComputeAllSubHaplotypesEM); });
  w.entry({"#1: identical phenotypes merged, their frequencies added"},
          [&] { w.integer("EMCheckPhenRedundancy", EMCheckPhenRedundancy); });
  w.entry({"#Convergence: a run stops when the sum of frequency changes falls below this value"},
          [&] { w.scientific("EpsilonValue", EpsilonValue); });
  w.entry({"#Smallest frequency of a haplotype listed in the results"},
          [&] { w.scientific("FrequencyThreshold", FrequencyThreshold); });
  w.entry({"#1: inbreeding coefficient estimated with the haplotype frequencies"},
          [&] { w.integer("EMEstimateInbreedingCoeff", EMEstimateInbreedingCoeff); });
  w.entry({"#Fixed inbreeding value taken into account by the EM"},
          [&] { w.decimal("EMInbreedingFixedVal", EMInbreedingFixedVal); });
  w.entry({"#1: zipper EM: two-locus frequencies first, then loci added one by one"},
          [&] { w.integer("EMUseZipper", EMUseZipper); });
  w.entry({"#1: loci added in random order by the zipper EM"},
          [&] { w.integer("EMLociRandOrder", EMLociRandOrder); });
  w.entry({"#EMNumZipRandOrders specifies how many random orders have to be considered assuming EMLociRandOrder=1"},
          [&] { w.integer("EMNumZipRandOrders", EMNumZipRandOrders); });

  w.subheading("#ELB algorithm specific settings");
  w.entry({"#1: phases and haplotype frequencies by the Gibbs sampler"},
          [&] { w.integer("GibbsInferGamPhase", GibbsInferGamPhase); });
  w.entry({"#Burn-in steps of the sampler"}, [&] { w.integer("GibbsBurnIn", GibbsBurnIn); });
  w.entry({"#Steps between two samples"}, [&] { w.integer("GibbsSamplingInterval", GibbsSamplingInterval); });
  w.entry({"#Samples drawn for the posterior of the phases"},
          [&] { w.integer("GibbsNumSamples", GibbsNumSamples); });
  w.entry({"#Alpha of the Dirichlet prior of haplotype frequencies"},
          [&] { w.decimal("GibbsAlphaInitValue", GibbsAlphaInitValue); });
  w.entry({"#Epsilon for haplotypes similar to the possible ones"},
          [&] { w.decimal("GibbsEpsilonValue", GibbsEpsilonValue); });
  w.entry({"#Gamma, which keeps the dynamic windows from growing too large"},
          [&] { w.decimal("GibbsGamma", GibbsGamma); });
  w.entry({"#Loci around each heterozygous site taken into account", "#(0: heterozygous sites only; negative: all loci)"},
          [&] { w.integer("GibbsHetSiteInfluenceZone", GibbsHetSiteInfluenceZone); });
  w.entry({"#Fraction of recombination steps around the focal heterozygous locus"},
          [&] { w.decimal("GibbsPercentageOfRecSteps", GibbsPercentageOfRecSteps); });
  w.entry({"#1: the sampled phases are written as project files"},
          [&] { w.integer("GibbsOutputGamPhase", GibbsOutputGamPhase); });

  w.block("#SETTINGS FOR AMOVA");
  w.entry({"#1: AMOVA over all loci together,", " for all loci at the same time, as for haplotypes"},
          [&] { w.integer("HaplAMOVA", HaplAMOVA); });
  w.entry({"#1: AMOVA locus by locus"}, [&] { w.integer("LocByLocAMOVA", LocByLocAMOVA); });
  w.entry({"#1: population-specific FST and FIS"}, [&] {
    w.integer("PopSpecificFST", PopSpecificFST);
    w.integer("PopSpecificFIS", PopSpecificFIS);
  });
  w.entry({"#Obsolete: the tests are governed by the number of permutations"},
          [&] { w.integer("TestSignificanceAMOVA", TestSignificanceAMOVA); });
  w.entry({"#Permutations of the AMOVA tests"}, [&] { w.integer("NumPermutationsAMOVA", NumPermutationsAMOVA); });
  w.entry({"#1: F-statistics from haplotype frequencies only"},
          [&] { w.integer("ComputeConventionalFST", ComputeConventionalFST); });
  w.entry({"#1: FIS and the variance component of individuals"},
          [&] { w.integer("IncludeIndividualLevel", IncludeIndividualLevel); });
  w.entry({"#1: distances between haplotypes computed, 0: the project's matrix used"},
          [&] { w.integer("ComputeDistanceMatrixAMOVA", ComputeDistanceMatrixAMOVA); });
  w.entry({"#Distance used for AMOVA, codes as for diversity indices"},
          [&] { w.integer("DistanceMethodAMOVA", DistanceMethodAMOVA); });
  w.entry({"#Gamma shape of those distances (DNA only; 0 for equal rates)"},
          [&] { w.decimal("GammaAValueAMOVA", GammaAValueAMOVA); });
  w.entry({"#1: the AMOVA distance matrix is printed"},
          [&] { w.integer("PrintDistanceMatrix", PrintDistanceMatrix); });
  w.entry({"#1: minimum spanning network between all haplotypes of the structure"},
          [&] { w.integer("PrintMinSpannNetworkGlob", PrintMinSpannNetworkGlob); });

  w.block("#SETTINGS FOR PAIRWISE DISTANCE COMPUTATIONS");
  w.entry({"#1: distances tested by permutations"},
          [&] { w.integer("TestSignificancePairewiseFST", TestSignificancePairewiseFST); });
  w.entry({"#Permutations for pairwise distances"}, [&] { w.integer("NumPermutationsFST", NumPermutationsFST); });
  w.entry({"#1: FST between all pairs of samples"}, [&] { w.integer("ComputePairwiseFST", ComputePairwiseFST); });
  w.entry({"#1: delta-mu squared between all pairs of samples"},
          [&] { w.integer("ComputeDeltaMuSqr", ComputeDeltaMuSqr); });
  w.entry({"#P-value below which a distance counts as significant"},
          [&] { w.decimal("FSTSignifLevel", FSTSignifLevel); });
  w.entry({"#1: pairwise FST values printed"}, [&] { w.integer("PrintFstVals", PrintFstVals); });
  w.entry({"#1: coancestry coefficients printed"}, [&] { w.integer("PrintConcestryCoeff", PrintConcestryCoeff); });
  w.entry({"#1: Slatkin's distances printed"}, [&] { w.integer("PrintSlatkinsDist", PrintSlatkinsDist); });
  w.entry({"#1: average numbers of pairwise differences between samples"},
          [&] { w.integer("PrintMissIntermatchs", PrintMissIntermatchs); });
  w.entry({"#1: distances that account for unequal population sizes"},
          [&] { w.integer("UnequalPopSizeDiv", UnequalPopSizeDiv); });

  w.block("#SETTINGS FOR POPULATION DIFFERENTIATION");
  w.entry({"#Number of steps of the Markov chain"}, [&] { w.integer("NumPermutPopDiff", NumPermutPopDiff); });
  w.entry({"#Number of dememorisation steps of the Markov chain of the", "", "exact test of popualtion differentiation"},
          [&] { w.integer("NumDememoPopDiff", NumDememoPopDiff); });
  w.entry({"#Required precision of the p-value"}, [&] { w.decimal("PrecProbPopDiff", PrecProbPopDiff); });
  w.entry({"#1: summary table of significant differences between samples"},
          [&] { w.integer("PrintHistoPopDiff", PrintHistoPopDiff); });
  w.entry({"#P-value below which a difference counts as significant"},
          [&] { w.decimal("SignLevelPopDiff", SignLevelPopDiff); });

  w.block("#SETTINGS FOR DETECTION OF SELECTED LOCI FROM COMPARISON BETWEEN FST AND HETEROZYGOSITY");
  w.entry({"#1: scan for loci under selection"}, [&] { w.integer("DetectSelectedLoci", DetectSelectedLoci); });
  w.entry({"#1: hierarchical island model for the null distribution"},
          [&] { w.integer("UseHierarchicalIslandModel", UseHierarchicalIslandModel); });
  w.entry({"#Groups of the simulated hierarchical model"},
          [&] { w.integer("NumberOfGroupsForFDist2", NumberOfGroupsForFDist2); });
  w.entry({"#Demes per group of the simulated island model"},
          [&] { w.integer("NumberOfDemesForFDist2", NumberOfDemesForFDist2); });
  w.entry({"#Coalescent simulations"}, [&] { w.integer("NumberOfSimsForFDist2", NumberOfSimsForFDist2); });
  w.entry({"#1: earlier simulations are taken from a file"},
          [&] { w.integer("UseSimFileForFDist2", UseSimFileForFDist2); });
  w.entry({"#Name of that file"}, [&] { w.value("SimFileNameForFDist2", SimFileNameForFDist2.str()); });
  w.entry({"#Lower bound of the simulated heterozygosity; theta follows from", "#the relation Het=theta/(1+theta) "},
          [&] { w.decimal("TargetHetLowBound", TargetHetLowBound); });
  w.entry({"#Upper bound of the simulated heterozygosity; theta follows from", "#the relation Het=theta/(1+theta) "},
          [&] { w.decimal("TargetHetHighBound", TargetHetHighBound); });
  w.entry({"#Smallest frequency of the simulated derived allele (0: no ascertainment)"},
          [&] { w.decimal("MinDafFreq", MinDafFreq); });
  w.entry({"#1: iterative detection procedure"},
          [&] { w.integer("IterativeProcForFDist2", IterativeProcForFDist2); });

  w.block("#SETTINGS FOR NEUTRALITY TESTS");
  w.entry({"#1: Ewens-Watterson neutrality test"},
          [&] { w.integer("EwensWattersonHomozygosityTest", EwensWattersonHomozygosityTest); });
  w.entry({"#Simulations of the infinite-allele tests"},
          [&] { w.integer("NumIterationsNeutralityTests", NumIterationsNeutralityTests); });
  w.entry({"#Coalescent simulations of the infinite-site tests"},
          [&] { w.integer("NumSimulFuTest", NumSimulFuTest); });

  w.block("#SETTINGS FOR MANTEL TEST");
  w.entry({"#Permutations of the Mantel test"}, [&] { w.integer("NumPermMantel", NumPermMantel); });
}
