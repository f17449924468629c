// The [Profile] section in the older token form of the project file: one
// reader per keyword, each storing its value or falling back to the
// keyword's default with a numbered message.
#include <climits>
#include <string>

#include "config/errors.h"
#include "config/glbobj.h"
#include "core/public.h"
#include "input/keyvalue.h"
#include "input/profile.h"
#include "input/tokens.h"

namespace {

constexpr const char* kSection = "ProfileSettings::get_profile_settings(ifstream& ifs";
constexpr const char* kDispatch = "ProfileSettings::read_profile_id_content()";

// Limits of the older format.
constexpr int kMaxLoci = 10;
// Both limits are inclusive: 10 loci and 1000 groups are still accepted.
constexpr int kMaxGroups = 1000;

// Takes the part of the method name after "read_", so "NbLoci" becomes
// "ProfileSettings::read_NbLoci()" in the log.
std::string origin(const char* name) { return std::string("ProfileSettings::read_") + name + "()"; }

// The view refers to a temporary string that lives only to the end of this full expression, so it
// must not be kept in a variable.
void warn(const char* name, int msgNo) { E.error(WARNING, my_string(std::string_view(origin(name))), msgNo); }

// An integer as the stream's extraction reads it (white space, line ends
// included, skipped first); false when none can be read.
bool read_integer(std::istream& in, long long& value) { return static_cast<bool>(in >> value); }

// A 0-or-1 flag: a missing value gives `missingMsg` (with `missingDefault`
// stored unless it is negative) and false; any other number gives
// `invalidDefault` with `invalidMsg` and true.
bool read_flag(std::istream& in, int& target, const char* name, int missingMsg, int missingDefault, int invalidMsg,
               int invalidDefault, ErrorType missingSeverity = WARNING) {
  // Reading into a long long lets a number too big for int, such as 5000000000, count as invalid
  // and not as missing.
  long long value = 0;
  if (!read_integer(in, value)) {
    // A negative missingDefault leaves the field as it was; GenotypicData and IndividualLevel rely
    // on this.
    if (missingDefault >= 0) target = missingDefault;
    E.error(missingSeverity, my_string(std::string_view(origin(name))), missingMsg);
    return false;
  }
  if (value == 0 || value == 1) {
    target = static_cast<int>(value);
  } else {
    target = invalidDefault;
    warn(name, invalidMsg);
  }
  return true;
}

// A word of the current line naming one of two choices, stored as 0 or 1 (in
// any case). A missing word gives the default 0 with `missingMsg` and the
// result `missingResult`; another word the default 0 with `invalidMsg`.
bool read_choice(std::istream& in, int& target, const char* name, const char* first, const char* second,
                 int missingMsg, bool missingResult, int invalidMsg) {
  my_string value;
  if (!get_word(in, value)) {
    target = 0;
    warn(name, missingMsg);
    return missingResult;
  }
  // The word is raised to upper case, so `first` and `second` must be passed in upper case to
  // match at all.
  value.Upper();
  if (value == first || value == second) {
    target = value == first ? 0 : 1;
  } else {
    target = 0;
    warn(name, invalidMsg);
  }
  return true;
}

// A blank-delimited word of the current line.
my_string read_word(std::istream& in) {
  my_string word;
  in >> word;
  return word;
}

using ValueReader = bool (ProfileSettings::*)(std::istream&);
// Ties a keyword to the member function that reads its value, so that a new keyword handled this
// way needs only a row in the table below.
struct KeywordReader {
  const char* keyword;
  ValueReader read;
};

// Searched from the top by read_profile_id_content after it has dealt with nbsamples, nbgroups and
// title itself. Keywords are written in lower case because they are compared exactly.
const KeywordReader kReaders[] = {
    {"datatype", &ProfileSettings::read_DataType},
    {"genotypicdata", &ProfileSettings::read_GenotypicData},
    {"gameticphase", &ProfileSettings::read_GameticPhase},
    {"individuallevel", &ProfileSettings::read_IndividualLevel},
    {"interleave", &ProfileSettings::read_Interleave},
    {"frequency", &ProfileSettings::read_Frequency},
    {"locuslisting", &ProfileSettings::read_LocusListing},
    {"nbloci", &ProfileSettings::read_NbLoci},
    {"missingdata", &ProfileSettings::read_MissingData},
    {"usedhapllist", &ProfileSettings::read_UsedHaplList},
    {"recessivedata", &ProfileSettings::read_RecessiveData},
    {"recessiveallele", &ProfileSettings::read_RecessiveAllele},
    {"locusseparator", &ProfileSettings::read_LocusSeparator},
    {"locilabels", &ProfileSettings::read_LociLabels},
    {"frequencythreshold", &ProfileSettings::read_freq_threshold},
    {"epsilonvalue", &ProfileSettings::read_eps_val},
};

}  // namespace

bool ProfileSettings::get_profile_settings(std::istream& in) {
  skip_comments(in);
  // A section that is not found ends the reading without a message from this method.
  if (!position_after(in, "Profile", "", "")) return false;
  skip_comments(in);
  my_string keyword;
  while (get_next_ident(in, keyword)) {
    // The identifier test runs first, so a malformed keyword never reaches the readers. An unknown
    // one is logged twice with 98, once by the dispatcher and once here.
    if (!is_identifier(keyword) || !read_profile_id_content(in, keyword)) {
      E.error(ERROR, kSection, 98);
      return false;
    }
  }
  return true;
}

// Also serves haplotype lists, which pass on keywords they do not know. The values handled
// directly here are stored only after they pass their checks, so a refused one leaves the field
// unchanged.
bool ProfileSettings::read_profile_id_content(std::istream& in, const my_string& keyword) {
  if (keyword == "nbsamples") {
    long long value = 0;
    if (!read_integer(in, value)) {
      E.error(ERROR, kDispatch, 94);
      return false;
    }
    // The wide type separates the two failures: 3000000000 is read and then refused as out of
    // range with 95, while a word gives 94. The upper bound also makes the cast to int exact.
    if (value < 0 || value > INT_MAX) {
      E.error(ERROR, kDispatch, 95);
      return false;
    }
    NbSamples = static_cast<int>(value);
    return true;
  }
  if (keyword == "nbgroups") {
    long long value = 0;
    if (!read_integer(in, value)) {
      E.error(ERROR, kDispatch, 96);
      return false;
    }
    // Zero groups are refused, whereas zero samples are accepted above.
    if (value < 1 || value > kMaxGroups) {
      E.error(ERROR, kDispatch, 97);
      return false;
    }
    NbGroups = static_cast<int>(value);
    return true;
  }
  if (keyword == "title") {
    my_string title;
    if (!get_qstring(in, title)) {
      E.error(ERROR, kDispatch, 93);
      return false;
    }
    Title = title;
    return true;
  }
  for (const KeywordReader& r : kReaders)
    if (keyword == r.keyword) return (this->*r.read)(in);
  E.error(ERROR, kDispatch, 98);
  return false;
}

bool ProfileSettings::read_DataType(std::istream& in) {
  my_string value;
  if (get_qstring(in, value)) {
    value.Upper();
    // The loop relies on the codes from DNA to FREQUENCY being consecutive. A missing value and an
    // unknown name both end in the default with 75, and the section goes on. The result is static,
    // so it holds for every profile of the run.
    for (int code = DNA; code <= FREQUENCY; ++code)
      if (value == data_type_name(code)) {
        DataType = static_cast<TDataType>(code);
        return true;
      }
  }
  DataType = DataTypeDefault;
  warn("DataType", 75);
  return true;
}

bool ProfileSettings::read_GenotypicData(std::istream& in) {
  // A missing value keeps the current setting and returns false, which stops the section; a number
  // such as 2 stores the default 0 with 74 and lets it go on.
  return read_flag(in, GenotypicData, "GenotypicData", 73, -1, 74, GenotypicDataDefault);
}

bool ProfileSettings::read_GameticPhase(std::istream& in) {
  return read_flag(in, GameticPhase, "GameticPhase", 88, GameticPhaseDefault, 89, GameticPhaseDefault);
}

bool ProfileSettings::read_IndividualLevel(std::istream& in) {
  // Unlike the other flags, a missing value is reported here as an ERROR and not a WARNING.
  return read_flag(in, IndividualLevel, "IndividualLevel", 83, -1, 84, IndividualLevelDefault, ERROR);
}

bool ProfileSettings::read_Interleave(std::istream& in) {
  return read_flag(in, Interleave, "Interleave", 85, InterleaveDefault, 86, InterleaveDefault);
}

bool ProfileSettings::read_Frequency(std::istream& in) {
  // A missing word returns false and so ends the section, while an unknown word falls back to ABS
  // and continues; both give message 87.
  return read_choice(in, Frequency, "Frequency", "ABS", "REL", 87, false, 87);
}

bool ProfileSettings::read_LocusListing(std::istream& in) {
  // Here a missing word is no reason to stop: TABLE is taken with 79 and the section continues.
  return read_choice(in, LocusListing, "LocusListing", "TABLE", "ONE_BY_ONE", 79, true, 80);
}

bool ProfileSettings::read_NbLoci(std::istream& in) {
  int value = 0;
  // An absent, negative or too large number is treated alike: 11 stores 0 with 81, and
  // read_LociLabels then keeps no labels.
  if (!get_int(in, value) || value < 0 || value > kMaxLoci) {
    NbLoci = NbLociDefault;
    warn("NbLoci", 81);
    return true;
  }
  NbLoci = value;
  return true;
}

bool ProfileSettings::read_MissingData(std::istream& in) {
  char value = MissingDataDefault;
  if (!get_qchar(in, value)) {
    MissingData = MissingDataDefault;
    warn("MissingData", 78);
    return true;
  }
  MissingData = value;
  return true;
}

bool ProfileSettings::read_UsedHaplList(std::istream& in) {
  my_string value;
  if (!get_qstring(in, value)) {
    UsedHaplList = UsedHaplListDefault;
    E.error(WARNING, "    ProfileSettings::read_UsedHaplList()", 77);
    return false;
  }
  UsedHaplList = value;
  return true;
}

bool ProfileSettings::read_RecessiveData(std::istream& in) {
  const my_string value = read_word(in);
  // The spellings are compared exactly as written; anything else gives 0 without a message.
  RecessiveData = value == "YES" || value == "Y" || value == "yes" || value == "1" ? 1 : 0;
  return true;
}

bool ProfileSettings::read_RecessiveAllele(std::istream& in) {
  my_string value;
  get_qstring(in, value);
  // An allele name holding a blank is refused, and RecessiveData is switched off with it. A
  // recessivedata keyword read later can set it again.
  if (value.contains(' ')) {
    RecessiveAllele = RecessiveAlleleDefault;
    RecessiveData = 0;
    warn("RecessiveAllele", 90);
    return true;
  }
  RecessiveAllele = value;
  return true;
}

bool ProfileSettings::read_LocusSeparator(std::istream& in) {
  my_string token;
  token.read_token(in);
  // A single bare character is accepted only from this short list; any other falls back to the
  // default with 82.
  if (token.len() == 1) {
    const char c = token[0];
    if (c == ' ' || c == ',' || c == '/' || c == ':' || c == ';' || c == '|') {
      LocusSeparator = c;
    } else {
      LocusSeparator = LocusSeparatorDefault;
      warn("LocusSeparator", 82);
    }
    return true;
  }
  my_string upper(token);
  upper.Upper();
  // These tests look for the word anywhere in the token, so "tab" matches with or without its
  // quotes. The last of them looks for a backslash followed by a zero, two characters, and stores
  // the null character.
  if (upper.contains("TAB")) {
    LocusSeparator = '\t';
  } else if (upper.contains("WHITESPACE")) {
    LocusSeparator = ' ';
  } else if (upper.contains("NONE") || upper.contains("\\0")) {
    LocusSeparator = '\0';
  } else {
    my_string quoted;
    // What remains is taken as a quoted character: "-" in quotes yields '-', although a bare - is
    // refused above. No line number is known here, so -1 is passed for the complaint. If the
    // quotes are bad, getQuotedString has already warned before the length test decides.
    getQuotedString(token, quoted, "LocusSeparator", -1);
    quoted.remove_blanks();
    if (quoted.len() == 1) {
      LocusSeparator = quoted[0];
    } else {
      LocusSeparator = LocusSeparatorDefault;
      warn("LocusSeparator", 82);
    }
  }
  return true;
}

bool ProfileSettings::read_LociLabels(std::istream& in) {
  // Labels of an earlier reading are dropped first. Their number comes from NbLoci, so that
  // keyword must be read before this one.
  LociLabels.clear();
  my_string skipped;
  skipped.read_to_delim(in, '{');
  if (NbLoci <= 0) return true;
  // NbLoci is at most 10 here: its reader refuses more.
  LociLabels.assign(static_cast<std::size_t>(NbLoci), my_string());
  for (int i = 0; i < NbLoci; ++i) {
    my_string label;
    if (!label.read_token(in)) {
      E.error(ERROR, my_string(std::string_view(origin("LociLabels"))), 76);
      return false;
    }
    // The closing brace may cling to the last label: with NbLoci 3, the tokens A, B and C} store C
    // and finish. With A and B} the brace comes at i = 1, and 2 < 3 gives 76.
    const int brace = label.find_first_of('}');
    if (brace >= 0) label.truncate(brace);
    LociLabels[static_cast<std::size_t>(i)] = label;
    if (brace < 0) continue;
    if (i + 1 < NbLoci) {
      E.error(ERROR, my_string(std::string_view(origin("LociLabels"))), 76);
      return false;
    }
    return true;
  }
  // Reached when all labels were read without meeting a brace, so the rest is skipped up to it.
  skipped.read_to_delim(in, '}');
  return true;
}

bool ProfileSettings::read_freq_threshold(std::istream& in) {
  const double value = my_atof(read_word(in).text());
  // Both bounds are exclusive, so 0 and 1 are refused. The default is then stored, yet the false
  // result still makes the caller stop at this keyword.
  if (value > 1e-16 && value < 1.0) {
    FrequencyThreshold = value;
    return true;
  }
  FrequencyThreshold = 1e-5;
  warn("freq_threshold", 91);
  return false;
}

bool ProfileSettings::read_eps_val(std::istream& in) {
  const double value = my_atof(read_word(in).text());
  // The lower bound is plain zero here, so 1e-20 is accepted although read_freq_threshold would
  // refuse it.
  if (value > 0.0 && value < 1.0) {
    EpsilonValue = value;
    return true;
  }
  EpsilonValue = 1e-7;
  E.error(WARNING, "ProfileSettings::read_eps_val", 92);
  return false;
}

bool ProfileSettings::read_dist_mat(std::istream& in) {
  my_string value = read_word(in);
  value.Lower();
  GivenDistMat = value == "1" || value == "y" || value == "yes" ? 0 : 1;
  return true;
}
