// Reading a whole project file: the [Profile] keywords, then the sections of
// [Data] handed to their readers, and the checks for what a project cannot
// do without.
#include <climits>
#include <cmath>
#include <fstream>
#include <ostream>
#include <string>

#include "config/errors.h"
#include "config/glbobj.h"
#include "core/public.h"
#include "driver/project.h"
#include "input/datalines.h"
#include "input/keyvalue.h"
#include "input/proj_prep.h"

namespace {

// Origin given to E.error together with a message number. Two calls pass another name instead: the
// one in data_type_of and the one for a [STRUCTURE] section without samples.
constexpr const char* kReader = "Project::newOpen()";

// Lines the reader itself takes from a project; a section reader called
// from it reads its section whole.
constexpr int kMaxProjectLines = 499999;

std::ostream& log() { return log_stream(); }

// What the reader has met so far.
struct ReadState {
  // [Profile]
  bool profileSeen = false;
  // The [Profile] flags below are raised as soon as the keyword is met, before its equal sign or
  // value is checked. end_checks therefore reports a keyword that is absent, while a bad value is
  // dealt with where the line is read.
  bool nbSamples = false;
  bool dataType = false;
  bool genotypicData = false;
  bool locusSeparator = false;
  bool gameticPhase = false;
  bool recessiveAllele = false;
  bool missingData = false;
  // [Data]
  bool dataSeen = false;
  // Opens the way for HaplList, which data_block refuses while this is false.
  bool haplotypeDefinition = false;
  // Raised after the list has been read with success, unlike the flag above, which the section
  // keyword alone raises.
  bool haplotypeListRead = false;
  bool distanceMatrix = false;
  bool matrixSize = false;
  bool matrixDataRead = false;
  // Gates [STRUCTURE], protects existing haplotype definitions from being cleared, and tells
  // samples_section that it is replacing earlier samples.
  bool samplesRead = false;
  bool structureRead = false;
  bool mantelRead = false;
  // Keys met by the section readers.
  bool sampleName = false;
  // Passed to the samples reader with its two neighbours. At the end a missing size gives a
  // message, whereas missing sample data fails the project.
  bool sampleSize = false;
  bool sampleData = false;
  bool structureName = false;
  bool nbGroups = false;
  bool individualLevel = false;
  bool group = false;
  // Its fields go one by one to the Mantel reader; end_checks then asks it to report what was not
  // found.
  MantelKeysFound mantel;
};

// A number of a keyword line that must fit an int once truncated; `value`
// is set only when it does.
bool int_value(const my_string& line, int& value, const char* keyword, int lineNo) {
  // Read as a double so that the range can be tested before the cast, since converting an
  // out-of-range double to int is undefined. 3000000000 is refused and leaves the caller's value
  // alone; 2.9 becomes 2.
  double number = 0.0;
  if (!getValue(line, number, keyword, lineNo)) return false;
  if (number < INT_MIN || number > INT_MAX) {
    complainBadValue(keyword, lineNo);
    return false;
  }
  value = static_cast<int>(number);
  return true;
}

// A flag keyword (0 or 1, truncated); anything else gives WARNING `msgNo`
// and `fallback`.
void flag_value(const my_string& line, int& target, const char* keyword, int lineNo, int msgNo, int fallback) {
  // The test sees the truncated number: 1.9 counts as 1, while 2 takes the fallback. The initial 0
  // is never mistaken for a value read, because a failed int_value skips the rest of the
  // condition.
  int value = 0;
  if (int_value(line, value, keyword, lineNo) && (value == 0 || value == 1)) {
    target = value;
    return;
  }
  // Reached both for an unreadable number and for one other than 0 or 1. The caller goes on
  // reading with the fallback.
  E.error(WARNING, kReader, msgNo);
  target = fallback;
}

void invalid_value_line(int lineNo, const my_string& value, const char* keyword) {
  log() << "\tProject file, Line #" << lineNo << " : Invalid value (\"" << value << "\") assigned to keyword \""
        << keyword << "\"" << std::endl;
}

// Walks the project line by line. Each line goes to keyword_line, then to sections_after, which
// looks at it again because a section reader may have left a new header in line_. in_, lineNo_ and
// line_ are handed to those readers so that the walk resumes where they stopped. What is read goes
// straight into the Project, so a failed reading leaves behind whatever was stored before it.
class ProjectFileReader {
public:
  explicit ProjectFileReader(Project& project) : p_(project) {}

  // Returns 1 when the project can be used and 0 when the reading stopped or something mandatory
  // is missing.
  int read() {
    // Cleared before the file is opened, so the mark is gone even when opening fails.
    p_.distMatComputed = 0;
    if (!open_regular_file(settings::input_file.text(), in_)) {
      E.error(WARNING, kReader, 126);
      return 0;
    }
    log() << "Reading input file ..." << std::endl;
    start_ = get_sys_clock();
    std::string raw;
    for (;;) {
      if (++lineNo_ > kMaxProjectLines) break;
      if (!read_whole_line(in_, raw)) break;
      // Skipped lines have already been counted, which keeps the line numbers in messages true to
      // the file.
      if (raw.empty()) continue;
      line_ = my_string::whole(raw);
      // Must come before make_upper, so that the copy used for matching keywords lacks the cleared
      // text too.
      clearLineAfterPoundSign(line_);
      make_upper();
      // Tested apart from the keyword table, so a header sharing its line with a keyword is still
      // noticed.
      if (upper_.contains("[PROFILE]")) s_.profileSeen = true;
      const int handled = keyword_line();
      if (handled == 0) return 0;
      // Runs after keyword_line whether or not a keyword matched: [SAMPLES] may just have been
      // read and line_ may now hold the header that follows it.
      if (!sections_after()) return 0;
    }
    return end_checks();
  }

private:
  // Has to be called again whenever line_ changes. Keywords are looked for in upper_, while quoted
  // values such as titles and names are taken from line_ to keep their case.
  void make_upper() {
    upper_ = line_;
    upper_.Upper();
  }

  // Callers leave the line with 1 when this is false: the setting keeps its earlier value and the
  // reading goes on.
  bool equal_sign(const char* keyword) { return checkForPresenceOfEqualSign(line_, keyword, lineNo_) != 0; }

  // Returns 0 so that a branch can close the file and stop in a single statement.
  int fail_closed() {
    in_.close();
    return 0;
  }

  // The keyword of the line, the first of the table that it holds; 0 when
  // the reading must stop, else 1.
  int keyword_line() {
    // Keywords match anywhere in the line, so the order of the tests is part of the logic. A
    // DataType line whose value is FREQUENCY is taken by the DATATYPE test and never reaches the
    // FREQUENCY one. A new keyword that contains another must be tested before it or be excluded
    // from its test.
    const my_string& u = upper_;
    if (u.contains("TITLE")) {
      if (!equal_sign("Title")) return 1;
      my_string title;
      if (!getQuotedString(line_, title, "Title", lineNo_)) title = "";
      p_.profile.Title = title;
      return 1;
    }
    if (u.contains("NBSAMPLES")) {
      s_.nbSamples = true;
      if (!equal_sign("NbSamples")) return 1;
      // There is no fallback for the number of samples: a value that cannot be read or does not
      // fit stops the reading, where the flag keywords settle for a default.
      if (!int_value(line_, p_.profile.NbSamples, "NbSamples", lineNo_)) {
        E.error(ERROR, kReader, 95);
        return fail_closed();
      }
      return 1;
    }
    if (u.contains("DATATYPE")) {
      s_.dataType = true;
      if (!equal_sign("DataType")) return 1;
      my_string value;
      // Taken from the upper-case copy because data_type_of compares with upper-case names.
      getUnQuotedString(upper_, value, "DataType", lineNo_);
      // A static member of ProfileSettings, not a field of this project's profile: setting it
      // changes the data type for all code that consults it. LocusSeparator is held the same way.
      ProfileSettings::DataType = data_type_of(value);
      return 1;
    }
    if (u.contains("GENOTYPICDATA")) {
      s_.genotypicData = true;
      if (!equal_sign("GenotypicData")) return 1;
      flag_value(line_, p_.profile.GenotypicData, "GenotypicData", lineNo_, 74, GenotypicDataDefault);
      return 1;
    }
    if (u.contains("LOCUSSEPARATOR")) {
      s_.locusSeparator = true;
      if (!equal_sign("LocusSeparator")) return 1;
      locus_separator();
      return 1;
    }
    if (u.contains("GAMETICPHASE")) {
      s_.gameticPhase = true;
      if (!equal_sign("GameticPhase")) return 1;
      flag_value(line_, p_.profile.GameticPhase, "GameticPhase", lineNo_, 89, GameticPhaseDefault);
      return 1;
    }
    if (u.contains("RECESSIVEDATA")) {
      if (!equal_sign("RecessiveData")) return 1;
      // Stored as converted, even after the complaint.
      double value = 0.0;
      getValue(line_, value, "RecessiveData", lineNo_);
      // The range test guards the cast. It is also false for a NaN, so such a value leaves the old
      // setting in place.
      if (value >= INT_MIN && value <= INT_MAX) p_.profile.RecessiveData = static_cast<int>(value);
      return 1;
    }
    if (u.contains("RECESSIVEALLELE")) {
      s_.recessiveAllele = true;
      if (!equal_sign("RecessiveAllele")) return 1;
      my_string value;
      getQuotedString(line_, value, "RecessiveAllele", lineNo_);
      // A blank inside the quotes makes the allele name invalid. The default name is restored, and
      // recessive data is switched off with it.
      if (value.contains(' ')) {
        p_.profile.RecessiveAllele = RecessiveAlleleDefault;
        // Lines act in file order, so a RecessiveData line further down can switch this on again.
        p_.profile.RecessiveData = 0;
        E.error(WARNING, kReader, 90);
        invalid_value_line(lineNo_, value, "RecessiveAllele");
      } else {
        p_.profile.RecessiveAllele = value;
      }
      return 1;
    }
    if (u.contains("MISSINGDATA")) {
      s_.missingData = true;
      if (!equal_sign("MissingData")) return 1;
      my_string value;
      getQuotedString(line_, value, "MissingData", lineNo_);
      // Blanks go before the length test, so a question mark with spaces around it still counts as
      // one character. A two-letter code such as NA is refused and the default is used.
      value.remove_blanks();
      if (value.len() == 1) {
        p_.profile.MissingData = value[0];
      } else {
        invalid_value_line(lineNo_, value, "MissingData");
        p_.profile.MissingData = MissingDataDefault;
        E.error(WARNING, kReader, 78);
      }
      return 1;
    }
    // FREQUENCYTHRESHOLD contains FREQUENCY; without the exclusion this branch would take the
    // threshold's line and the test further down would never see it.
    if (u.contains("FREQUENCY") && !u.contains("FREQUENCYTHRESHOLD")) {
      if (!equal_sign("Frequency")) return 1;
      my_string value;
      getUnQuotedString(line_, value, "Frequency", lineNo_);
      // Searched as a fragment, so ABS and ABSOLUTE both give 0, and REL and RELATIVE both give 1.
      // Anything else is warned about and treated as 0.
      if (value.contains("ABS")) {
        p_.profile.Frequency = 0;
      } else if (value.contains("REL")) {
        p_.profile.Frequency = 1;
      } else {
        log() << "\tProject file, Line #" << lineNo_ << " : Invalid value (\"" << value
              << "\") assigned to keyword \"Frequency\"\n";
        p_.profile.Frequency = 0;
        E.error(WARNING, kReader, 87);
      }
      return 1;
    }
    // The keyword is still recognised so that older projects load; its value is ignored and no
    // setting changes.
    if (u.contains("COMPDISTMATRIX")) {
      log() << "\tProject file, Line #" << lineNo_
            << " : Keyword \"CompDistMatrix\" is now obsolete. Please set this parameter directly throug the "
               "interface\n"
            << std::endl;
      return 1;
    }
    if (u.contains("FREQUENCYTHRESHOLD")) {
      if (equal_sign("FrequencyThreshold")) threshold_value(p_.profile.FrequencyThreshold, "FrequencyThreshold");
      return 1;
    }
    if (u.contains("EPSILONVALUE")) {
      if (equal_sign("EpsilonValue")) threshold_value(p_.profile.EpsilonValue, "EpsilonValue");
      return 1;
    }
    if (u.contains("[DATA]")) {
      s_.dataSeen = true;
      return 1;
    }
    if (u.contains("HAPLOTYPEDEFINITION")) {
      // Coming before [Data] is merely logged here, whereas DistanceMatrix in the same position
      // stops the reading.
      if (!s_.dataSeen)
        log() << "\tProject file, Line #" << lineNo_
              << " : HaplotypeDefinition keyword declared before the beginning of the 'Data' section..."
              << std::endl;
      // The list takes the settings read up to this line, so profile keywords have to come before
      // the definition.
      p_.haplotypeList.profile = p_.profile;
      s_.haplotypeDefinition = true;
      // Definitions that samples already point to stay.
      if (p_.haplotypeList.count() > 0 && !s_.samplesRead) p_.haplotypeList.clear_definitions();
      return 1;
    }
    if (u.contains("HAPLLISTNAME")) {
      if (!equal_sign("HaplListName")) return 1;
      if (!s_.haplotypeDefinition)
        log() << "\tProject file, Line #" << lineNo_
              << " : HaplListName keyword declared before the beginning of the 'HaplotypeDefinition' section..."
              << std::endl;
      my_string name;
      if (!getQuotedString(line_, name, "HaplListName", lineNo_)) {
        in_.close();
        E.error(WARNING, kReader, 34);
        name = "";
      }
      p_.haplotypeList.listName = name;
      return 1;
    }
    // USEDHAPLLIST contains HAPLLIST and is excluded by name. HAPLLISTNAME contains it too, but
    // its branch above has already returned; moving this test above that one would send list names
    // to data_block.
    if (u.contains("HAPLLIST") && !u.contains("USEDHAPLLIST")) return data_block(true);
    if (u.contains("DISTANCEMATRIX")) {
      p_.userDistMat.profile = p_.profile;
      if (!s_.dataSeen) {
        log() << "\tProject file, Line #" << lineNo_
              << " : DistanceMatrix keyword declared before the beginning of the 'Data' section..., aborting "
                 "project reading!"
              << std::endl;
        E.error(ERROR, kReader, 189);
        return 0;
      }
      s_.distanceMatrix = true;
      return 1;
    }
    if (u.contains("MATRIXNAME")) {
      if (!equal_sign("MatrixName")) return 1;
      my_string name;
      if (!getQuotedString(line_, name, "MatrixName", lineNo_)) {
        in_.close();
        log() << "\tWarning: Unable to read MatrixName on line " << lineNo_ << std::endl;
        E.error(WARNING, kReader, 24);
        name = "undefined";
      }
      p_.userDistMat.MatrixName = name;
      return 1;
    }
    if (u.contains("MATRIXSIZE")) {
      s_.matrixSize = true;
      if (!equal_sign("MatrixSize")) return 1;
      if (!p_.userDistMat.ReadMatrixSize(line_, lineNo_)) return fail_closed();
      return 1;
    }
    if (u.contains("LABELPOSITION")) {
      if (!equal_sign("LabelPosition")) return 1;
      // Looked for in the whole line rather than in an extracted value. Neither word occurs in the
      // keyword LABELPOSITION, so the keyword itself cannot decide the answer.
      if (u.contains("LINE")) {
        p_.userDistMat.LabelPosition = 0;
      } else if (u.contains("COLUMN")) {
        p_.userDistMat.LabelPosition = 1;
      } else {
        log() << "\tInvalid keyword for LabelPosition on line" << lineNo_ << ". Aborting reading project."
              << std::endl;
        E.error(ERROR, kReader, 16);
        return 0;
      }
      return 1;
    }
    if (u.contains("MATRIXDATA")) return data_block(false);
    if (u.contains("[SAMPLES]")) return samples_section();
    // Lines without a known keyword are passed over and do not stop the reading.
    return 1;
  }

  // Expects upper-case text and returns the first type whose name occurs in it, so MICROSATELLITE
  // is accepted as MICROSAT. An unknown name gives a warning and the default type, not a failure.
  static TDataType data_type_of(const my_string& value) {
    if (value.contains("DNA")) return DNA;
    if (value.contains("RFLP")) return RFLP;
    if (value.contains("MICROSAT")) return MICROSAT;
    if (value.contains("STANDARD")) return STANDARD;
    if (value.contains("FREQUENCY")) return FREQUENCY;
    E.error(WARNING, "ProfileSettings::read_DataType()", 75);
    return DataTypeDefault;
  }

  void locus_separator() {
    if (locus_separator_valid(line_)) {
      ProfileSettings::LocusSeparator = locus_separator_value(line_);
      return;
    }
    my_string value;
    // The raw value is fetched just for the message; the separator itself becomes the default.
    quotedValue(line_, value);
    value.remove_blanks();
    E.error(WARNING, kReader, 82);
    ProfileSettings::LocusSeparator = LocusSeparatorDefault;
    log() << "\tProject file, Line #" << lineNo_ << " : Invalid value ('" << value
          << "\") assigned to keyword \"LocusSeparator\"" << std::endl;
  }

  // A threshold is stored as converted, even after the complaint; a value
  // that is no number at all keeps the one it had.
  void threshold_value(double& target, const char* keyword) {
    double value = 0.0;
    getValue(line_, value, keyword, lineNo_);
    // Infinities and NaN are dropped here, so they never reach the comparisons made with a
    // threshold.
    if (std::isfinite(value)) target = value;
  }

  // The haplotype list (HaplList) or the distance matrix (MatrixData), inline
  // or in an EXTERN file. 0 when the reading must stop.
  int data_block(bool list) {
    // Applies to the haplotype list alone; matrix data is not checked for a preceding section
    // here.
    if (list && !s_.haplotypeDefinition) {
      log() << "\tProject file, Line #" << lineNo_
            << " : HaplList keyword declared before the beginning of the 'HaplotypeDefinition' section...\n"
            << std::endl;
      log() << "\t Stopping reading input file!" << std::endl;
      E.error(ERROR, kReader, 189);
      return 0;
    }
    long start = get_sys_clock();
    if (list) log() << "Reading Haplotype List ..." << std::endl;
    const settings& options = p_.runSettings;
    // Local to the call, so an extern file is closed on each way out of the function.
    std::ifstream externFile;
    const bool external = line_.contains("EXTERN");
    if (external) {
      my_string name;
      const char* what = list ? "Extern haplotype list" : "Extern Distance Matrix ";
      if (!getQuotedString(line_, name, what, lineNo_)) {
        // No file name to open: as for a file that cannot be opened.
        log() << "\tWarning: No external file name can be read on line " << lineNo_ << ". Aborting reading project"
              << std::endl;
        // The message number tells the two blocks apart: 36 for the list, 200 for the matrix.
        E.error(ERROR, kReader, list ? 36 : 200);
        return 0;
      }
      const bool opened = list ? p_.haplotypeList.OpenExternHaplotypeList(name, lineNo_, externFile,
                                                                          options.cleaned_copies)
                               : p_.userDistMat.OpenExternMatrix(name, lineNo_, externFile, options.cleaned_copies);
      if (!opened) return 0;
    }
    // From here on the same calls serve both sources; the readers see a plain istream and are told
    // by `external` which one it is.
    std::istream& stream = external ? static_cast<std::istream&>(externFile) : in_;
    // An extern file is numbered from its own start, while an inline block carries on from the
    // project's count.
    int blockLine = external ? 0 : lineNo_;
    if (!list) {
      // Restarts the clock, so the matrix time leaves out the opening of an extern file; the time
      // shown for the list includes it.
      start = get_sys_clock();
      log() << "\tReading distance matrix ..." << std::endl;
    }
    const bool ok = list ? p_.haplotypeList.NewReadHaplotypeList(stream, p_.profile, external, blockLine)
                         : p_.userDistMat.ReadDistanceMatrix(stream, external, blockLine) != 0;
    if (!ok) {
      if (!list)
        log() << "\t\tProblems in reading DistanceMatrix section... aborting reading  project file.\n" << std::endl;
      return 0;
    }
    if (!external) lineNo_ = blockLine;
    if (list) {
      log() << "done ! (" << elapsed_ms(start) << " ms)" << std::endl;
      s_.haplotypeListRead = true;
    } else {
      log() << "\tdone ! (" << elapsed_ms(start) << " ms)\n" << std::endl << std::endl;
      s_.matrixDataRead = true;
    }
    return 1;
  }

  int samples_section() {
    // Samples read again replace the first ones: a structure read before
    // points into them, and the definitions counted their copies.
    if (s_.structureRead) p_.structure->reset();
    if (s_.samplesRead)
      for (int i = 0; i < p_.haplotypeList.count(); ++i) p_.haplotypeList[i]->totalCount = 0;
    const long start = get_sys_clock();
    log() << "\tReading Samples section ..." << std::endl;
    if (!p_.samples->NewReadSamples(in_, p_.profile, p_.haplotypeList, lineNo_, line_, s_.sampleName,
                                    s_.sampleSize, s_.sampleData)) {
      log() << "\tProblems in reading Samples section... aborting reading  project file.\n" << std::endl;
      return 0;
    }
    // line_ may have changed during the reading. Refreshing upper_ lets sections_after recognise a
    // header such as [STRUCTURE] that ended the samples; otherwise it would test the old [SAMPLES]
    // line.
    make_upper();
    log() << "\tdone reading Samples section! (" << elapsed_ms(start) << " ms)" << std::endl;
    s_.samplesRead = true;
    return 1;
  }

  // The [STRUCTURE] and [MANTEL] sections the current line opens; false when
  // the reading must stop.
  bool sections_after() {
    if (upper_.contains("[STRUCTURE]")) {
      // Groups refer to populations already read, so the section needs at least one. The count is
      // consulted only once samples have been read, and the message tells the two cases apart.
      if (!s_.samplesRead || p_.samples->count() == 0) {
        log() << (s_.samplesRead ? "No samples were defined before the [STRUCTURE] section. Aborting reading project"
                                 : "[STRUCTURE] section defined before the [SAMPLES] section. Aborting reading project")
              << std::endl;
        E.error(ERROR, "Project::open()", 172);
        return false;
      }
      const long start = get_sys_clock();
      log() << "\tReading genetic structure ..." << std::endl;
      if (!p_.structure->NewReadStructure(in_, p_.profile, *p_.samples, lineNo_, line_, s_.structureName,
                                          s_.nbGroups, s_.individualLevel, s_.group))
        return false;
      log() << "\tdone reading genetic structure! (" << elapsed_ms(start) << " ms)" << std::endl;
      s_.structureRead = true;
      // The line that ended the structure may be [MANTEL]. With upper_ renewed, the test below can
      // catch it in this same pass, which is why that test is a separate if and not an else
      // branch.
      make_upper();
    } else if (s_.structureRead) {
      make_upper();
    }
    if (upper_.contains("[MANTEL]")) {
      // Receives a count of 0 when no samples were read, so the stored samples are not consulted
      // in that case.
      if (!mantel_section_allowed(s_.samplesRead, s_.samplesRead ? p_.samples->count() : 0)) return false;
      const long start = get_sys_clock();
      log() << "\tReading mantel section ..." << std::endl;
      MantelKeysFound& k = s_.mantel;
      if (!p_.mantel.NewOpenMantel(in_, p_.profile, lineNo_, line_, k.matrixSize, k.yMatrix, k.matrixNumber,
                                   k.yMatrixLabels, k.distMatMantel, k.usedYMatrixLabels,
                                   p_.runSettings.cleaned_copies))
        return false;
      log() << "\tdone ! (" << elapsed_ms(start) << " ms)" << std::endl;
      s_.mantelRead = true;
    }
    return true;
  }

  // Reports every missing item; 1 when none of them is mandatory.
  int end_checks() {
    // Collects the verdict instead of returning at the first problem, so one run shows the user
    // all that is missing.
    bool fatal = false;
    // Logs the text when the item is missing and lets a mandatory one turn `fatal` on; nothing
    // turns it off again. The texts are built before the call, so the values they quote must be
    // usable even when nothing is missing.
    auto check = [&](bool missing, const std::string& text, bool isFatal) {
      if (!missing) return;
      log() << text << std::endl;
      fatal = fatal || isFatal;
    };
    const ProfileSettings& pr = p_.profile;
    // Frequency data can do without a locus separator and a missing-data character, so the two
    // checks that use this are waived for it.
    const bool frequencyData = ProfileSettings::DataType == FREQUENCY;
    check(!s_.profileSeen, "\t[PROFILE] section not defined. Check your project file.\n", true);
    check(!s_.nbSamples,
          "\tKeyword \"NbSamples\" not found. Undefined number of samples to read. Check your project file.\n", true);
    check(!s_.dataType, "\tKeyword \"DataType\" not found. Undefined data type. Check your project file.\n", true);
    check(!s_.genotypicData, "\tKeyword \"GenotypicData\" not found. Undefined data type. Check your project file.\n",
          true);
    check(!s_.locusSeparator && !frequencyData, "\tKeyword \"LocusSeparator\" not found. Check your project file.\n",
          true);
    // Phase has a meaning for genotypes only; with GenotypicData at 0 its absence passes
    // unnoticed.
    check(!s_.gameticPhase && pr.GenotypicData != 0,
          "\tKeyword \"GameticPhase\" not found. Undefined gametic phase for genotypic data. Check your project "
          "file.\n",
          true);
    // Not mandatory, since the profile already holds a value to use; the message quotes it. The
    // same goes for MissingData below.
    check(!s_.recessiveAllele && pr.RecessiveData != 0,
          "\tKeyword \"RecessiveAllele\" not found. Undefined recessive allele for recessive data. \t\tUsing default "
          "value (" +
              pr.RecessiveAllele.str() + "). Check your project file.\n",
          false);
    check(!s_.missingData && !frequencyData,
          "\tKeyword \"MissingData\" not found. Using default value (\"" + std::string(1, pr.MissingData) +
              "\"). Check your project file.\n",
          false);
    check(!s_.dataSeen, "\t[DATA] section not defined. Check your project file.\n", true);
    // Naming the section is a promise to fill it: a definition without its list fails, while a
    // project with neither passes this check.
    check(s_.haplotypeDefinition && !s_.haplotypeListRead,
          "\tKeyword \"HaplList\" not found in Haplotype section. Haplotype list not found. Check your project "
          "file.\n",
          true);
    check(s_.distanceMatrix && !s_.matrixSize,
          "\tKeyword \"MatrixSize\" not found in Distance Matrix section.Check your project file.\n", true);
    check(s_.distanceMatrix && !s_.matrixDataRead,
          "\tKeyword \"MatrixData\" not found in Distance Matrix section. Distance matrix is undefined. Check your "
          "project file.\n",
          true);
    // A missing size can be replaced by the sum of the frequencies, so the project stays usable.
    check(s_.samplesRead && !s_.sampleSize,
          std::string("\tKeyword \"SampleSize\" not found in Samples section. Sample size is undefined.\n") +
              (pr.GenotypicData == 0 ? "\t\tUsing sum of haplotype frequencies. Check your project file.\n"
                                     : "\t\tUsing sum of genotype frequencies. Check your project file.\n"),
          false);
    check(s_.samplesRead && !s_.sampleData,
          "\tKeyword \"SampleData\" not found in Samples section. Sample data is undefined. Check your project "
          "file.\n",
          true);
    check(!s_.samplesRead,
          "\tSection \"Samples\" not found in project. At least one sample needs to be defined. Check your project "
          "file.\n",
          true);
    check(s_.structureRead && !s_.nbGroups,
          "\tKeyword \"NbGroups\" not found in Structure section. Unknown number of groups to read. Check your "
          "project file.\n",
          true);
    check(s_.structureRead && !s_.group,
          "\tKeyword \"Group\" not found in Structure section. No groups definition could be read. Check your "
          "project file.\n",
          true);
    // The missing Mantel keys are reported by this call itself, which is made only if the section
    // was read; a single missing key is enough to fail the project.
    if (s_.mantelRead && s_.mantel.report_missing() > 0) fatal = true;
    log() << "done ! (" << elapsed_ms(start_) << " ms)" << std::endl;
    if (fatal) {
      E.error(ERROR, kReader, 203);
      return 0;
    }
    return 1;
  }

  // Not owned: the project must outlive the reader. newOpen meets this by using the reader within
  // a single expression.
  Project& p_;
  std::ifstream in_;
  ReadState s_;
  // Number of the line last read, starting at 1, with 0 meaning that nothing has been read.
  // Section readers and inline blocks move it forward.
  int lineNo_ = 0;
  my_string line_;
  my_string upper_;
  // Set once the file is open; end_checks measures the whole reading from it.
  long start_ = 0;
};

}  // namespace

// A fresh reader for each call, so flags and line counts from an earlier reading do not carry
// over. Data already in the project is not cleared here.
int Project::newOpen() { return ProjectFileReader(*this).read(); }
