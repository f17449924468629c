// The listing mode: what a project file holds (its profile, sample names and
// groups), written to three small files for a calling program.
#include <fstream>
#include <ostream>
#include <string>

#include "config/errors.h"
#include "core/plainfile.h"
#include "core/public.h"
#include "driver/project.h"
#include "input/tokens.h"

namespace {

constexpr const char* kExplore = "Project::explore()";

// Subsections of [Data] that one project may hold.
constexpr int kMaxSubsections = 4;

// These codes are compared with what get_next_subsection returns, so they must keep matching it;
// kNone ends the loop in explore().
enum Subsection { kNone = 0, kDistanceMatrix = 1, kHaplotypes = 2, kSamples = 3, kStructure = 4, kMantel = 5 };

std::ostream& log() { return log_stream(); }

// Blank separators get a word because the bare character would be hard to tell apart in the
// listing; ',' is written as itself.
std::string separator_name(char separator) {
  switch (separator) {
    case '\0':
      return "NONE";
    case ' ':
      return "WHITESPACE";
    case '\t':
      return "TAB";
    default:
      return std::string(1, separator);
  }
}

// One line per profile value: the value, '=', the keyword and ';'.
void write_profile(const std::string& path, const ProfileSettings& p) {
  PlainOFStream out(path, std::ios::out | std::ios::trunc);
  out << p.Title << "=Title;" << std::endl;
  out << p.NbSamples << "=NbSamples;" << std::endl;
  out << p.NbGroups << "=NbGroups; " << std::endl;
  out << p.GenotypicData << "=GenotypicData;" << std::endl;
  out << p.GameticPhase << "=GameticPhase;" << std::endl;
  // A type without a name gets no DataType line, so a reader of the listing cannot count on
  // finding one.
  if (const char* type = data_type_name(ProfileSettings::DataType)) out << type << "=DataType;" << std::endl;
  out << separator_name(ProfileSettings::LocusSeparator) << "=LocusSeparator;" << std::endl;
  out << p.MissingData << "=MissingData;" << std::endl;
  out << p.DistMatLabel << "=DistMatLabel;" << std::endl;
  out << p.UsedHaplList << "=UsedHaplList; " << std::endl;
  out << p.ExtHaplFile << "=ExtHaplFile; " << std::endl;
  out << p.Interleave << "=Interleave; " << std::endl;
  out << p.IndividualLevel << "=IndividualLevel;" << std::endl;
  out << p.Frequency << "=Frequency; " << std::endl;
  out << p.RecessiveData << "=RecessiveData; " << std::endl;
  out << p.RecessiveAllele << "=RecessiveAllele;" << std::endl;
  out << p.GivenDistMat << "=GivenDistMat; " << std::endl;
  out << p.EpsilonValue << "=EpsilonValue;" << std::endl;
  out << p.FrequencyThreshold << "=FrequencyThreshold;" << std::endl;
}

}  // namespace

int Project::explore(const std::string& programDirectory) {
  userDistMat.MatrixName = "none";
  { PlainOFStream groups("groups.txt", std::ios::out | std::ios::trunc); groups << "0" << std::endl; }
  // Each listing starts from the defaults: nothing of the project listed
  // before may pass for this one's.
  profile.initialize();
  profile.runSettings = &runSettings;
  // Both are static and shared by every ProfileSettings object, so they are set explicitly here
  // before the new profile is read.
  ProfileSettings::DataType = DataTypeDefault;
  ProfileSettings::LocusSeparator = '\0';
  structure->reset();

  std::ifstream in;
  if (!open_regular_file(settings::input_file.text(), in)) {
    E.error(ERROR, kExplore, 126);
    return 0;
  }
  log() << "Reading general settings in input file ...\n";
  if (!profile.get_profile_settings(in)) {
    E.error(ERROR, kExplore, 127);
    return 0;
  }
  log() << "done ! \n";

  go_to_section(in, "data");
  skip_comments(in);
  my_string name;
  int kind = get_next_subsection(in, name);
  // At least one subsection is mandatory: a [Data] section without any ends with ERROR 128.
  if (kind == kNone) {
    E.error(ERROR, kExplore, 128);
    return 0;
  }
  for (int handled = 1; kind != kNone; ++handled) {
    switch (kind) {
      case kSamples:
        log() << "\tExploring Samples...\n";
        // A failed sample or group listing ends the call without a numbered message from this
        // function.
        if (!samples->explore(in, profile)) return 0;
        log() << "\tdone ! \n";
        break;
      case kStructure:
        log() << "\tExploring genetic structure...\n";
        if (!structure->explore(in, "groups.txt")) return 0;
        log() << "\tdone ! \n";
        break;
      case kDistanceMatrix:
        log() << "\tReading distance matrix ...\n";
        userDistMat.get_mat_name(in);
        log() << "\tdone ! \n";
        break;
      default:  // haplotype definitions and Mantel data are not listed
        break;
    }
    // Tested after the subsection has been handled: the fourth gives 4 > 4, which is false, and a
    // fifth is still read before ERROR 131. Kinds that are not listed count too.
    if (handled > kMaxSubsections) {
      E.error(ERROR, kExplore, 131);
      return 0;
    }
    skip_comments(in);
    kind = get_next_subsection(in, name);
  }
  log() << "done ! \n";
  // The name is appended directly, so programDirectory must end with a separator.
  // print_error_message() uses the same file name in VelmoraExeDirectory, so when both folders are
  // the same the listing replaces its marker.
  write_profile(programDirectory + "vel_pro.txt", profile);
  return 1;
}
