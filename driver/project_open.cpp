// Reading a whole project file in the older token form: the [Profile]
// section, then at most four subsections of [Data], each handed to the
// older reader of its kind. The format translator reads its projects so.
#include "driver/project_open.h"

#include <fstream>
#include <ostream>

#include "config/errors.h"
#include "core/plainfile.h"
#include "core/public.h"
#include "driver/project.h"
#include "input/tokens.h"

namespace {

// Reads a project file from start to end. The general settings come first, since the profile they
// fill is handed to the readers of the data. The [Data] section is then walked one subsection at a
// time, and each kind goes to the project member that holds such data. Samples have to come before
// a genetic structure or a Mantel section, because both are refused while the sample list is
// empty.
constexpr const char* kOpen = "Project::open()";

// Subsections of [Data] that one project may hold.
constexpr int kMaxSubsections = 4;

// The numbers have to match what get_next_subsection returns. The switch below does not name
// kMantel: its default branch takes it, along with any other code that has no case.
enum Subsection { kNone = 0, kDistanceMatrix = 1, kHaplotypes = 2, kSamples = 3, kStructure = 4, kMantel = 5 };

std::ostream& log() { return log_stream(); }

}  // namespace

// Gives 1 only when the subsections end after at least one was met; each failure gives 0 and may
// leave data already read in place.
int Project::open() {
  distMatComputed = 0;
  std::ifstream in;
  if (!open_regular_file(settings::input_file.text(), in)) {
    E.error(WARNING, kOpen, 126);
    return 0;
  }
  log() << "Reading general settings in input file ..." << std::endl;
  const long profileStart = get_sys_clock();
  if (!profile.get_profile_settings(in)) {
    E.error(ERROR, kOpen, 127);
    return 0;
  }
  log() << "done ! (" << elapsed_ms(profileStart) << " ms)" << std::endl;

  log() << "Reading data section in input file ..." << std::endl;
  const long dataStart = get_sys_clock();
  go_to_section(in, "data");
  // A fifth subsection is read, then refused.
  for (int handled = 0; handled <= kMaxSubsections; ++handled) {
    skip_comments(in);
    my_string name;
    const int kind = get_next_subsection(in, name);
    if (kind == kNone) {
      if (handled == 0) {
        E.error(ERROR, kOpen, 128);
        return 0;
      }
      log() << "done ! (" << elapsed_ms(dataStart) << " ms)" << std::endl;
      return 1;
    }

    const long start = get_sys_clock();
    bool ok = true;
    switch (kind) {
      case kDistanceMatrix:
        // A matrix that the profile does not announce gets a warning and is passed over, yet it
        // still counts towards the limit, since continue goes through ++handled.
        if (profile.GivenDistMat == 0) {
          E.error(WARNING, kOpen, 129);
          continue;
        }
        log() << "\tReading distance matrix ..." << std::endl;
        userDistMat.profile = profile;
        if (!userDistMat.get_settings(in)) return 0;
        break;
      case kHaplotypes:
        log() << "\tReading haplotype list ..." << std::endl;
        ok = haplotypeList.open(in, profile);
        break;
      case kSamples:
        log() << "\tReading sample data ..." << std::endl;
        if (!samples->Read(in, profile, haplotypeList)) {
          log() << "\n\tUnable to read the specified number of populations.\n" << std::endl;
          return 0;
        }
        log() << "\tdone ! (" << elapsed_ms(start) << " ms)" << std::endl;
        if (!(profile.UsedHaplList == "NONE") && haplotypeList.count() == 0) E.error(WARNING, kOpen, 130);
        // The samples have written their own closing line, so the shared one after the switch is
        // skipped.
        continue;
      case kStructure:
        if (samples->count() == 0) {
          E.error(ERROR, kOpen, 172);
          return 0;
        }
        log() << "\tReading genetic structure ..." << std::endl;
        ok = structure->open(in, profile, *samples);
        break;
      default:
        if (samples->count() == 0) {
          E.error(ERROR, kOpen, 196);
          return 0;
        }
        log() << "\tReading mantel section ..." << std::endl;
        mantel.profile = profile;
        ok = mantel.get_settings(in);
    }
    if (!ok) return 0;
    log() << "\tdone ! (" << elapsed_ms(start) << " ms)" << std::endl;
  }
  // Reached after five subsections, handled 0 to 4; with four, the round at handled 4 finds the
  // end and returns 1.
  E.error(ERROR, kOpen, 131);
  return 0;
}

void Project::create_vlp_example(const char* path) {
  PlainOFStream file(path, std::ios::out | std::ios::trunc);
}

bool read_directive_my_string(std::istream& in, std::string& out) {
  my_string word;
  word.read_token(in);
  word.Lower();
  out = word.str();
  return in.good();
}

long read_directive_value(std::istream& in) {
  long value = 0;
  in >> value;
  return in.good() ? value : -1;
}
