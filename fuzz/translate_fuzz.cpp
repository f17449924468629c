// Arbitrary bytes as the file a conversion reads. The first byte picks the
// conversion ('A' + its place in the table below): a foreign file into a
// project file, or a project file into a foreign format; the rest is the
// file, cut at lines "@@ <name>" into further files beside it (the distance
// matrix "m.dis" and the population files "p<key>.pop" of a Quelvar set).
// The whole road runs: the reader into the temporary project, the older
// project reader and the preparation, the writer.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "config/errors.h"
#include "convert/biosys.h"
#include "convert/imp_exp.h"
#include "convert/translation.h"
#include "driver/project.h"
#include "driver/translate.h"
#include "fuzz_files.h"
#include "support/project_reading.h"

namespace {

struct Conversion {
  int inCode;
  int outCode;
  int diploid;
};
constexpr Conversion kConversions[] = {
    {kGenePop, kVelmora, 1}, {kGenePop, kVelmora, 0}, {kVelmora, kGenePop, 0}, {kPhylip, kVelmora, 0},
    {kMega, kVelmora, 0},    {kBiosys, kVelmora, 0},  {kQuelvar, kVelmora, 0}, {kVelmora, kPhylip, 0},
    {kVelmora, kMega, 0},    {kVelmora, kBiosys, 0},  {kVelmora, kQuelvar, 0},
};
constexpr std::size_t kCount = sizeof kConversions / sizeof kConversions[0];

// The writers give every copy of a haplotype or an individual a line of its
// own: a project whose counts have four digits or more makes files of
// millions of lines, which tells nothing about the code and spends the
// run's time and memory. Such projects (a number of four digits or with an
// exponent) are not converted here.
bool large_counts(const std::uint8_t* data, std::size_t size) {
  std::size_t digits = 0;
  for (std::size_t i = 0; i < size; ++i) {
    const bool digit = data[i] >= '0' && data[i] <= '9';
    digits = digit ? digits + 1 : 0;
    if (digits >= 4) return true;
    const char before = i > 0 ? static_cast<char>(data[i - 1]) : ' ';
    if (digit && (before == 'e' || before == 'E' || before == 'd' || before == 'D')) return true;
  }
  return false;
}

// The Biosys reader makes an individual of every one its counts and sample
// sizes give, up to the file's limit of hundreds of thousands, from count
// fields whose digits need not even stand together. Files that make more
// than a few thousand are not converted here, for the same reason.
bool many_individuals(const std::string& biosys) {
  constexpr std::size_t kMost = 4000;
  std::istringstream in(biosys);
  std::ostringstream out;
  biosys_to_project(in, out, kMost);
  const std::string project = out.str();
  std::size_t made = 0;
  for (std::size_t at = project.find("\nind"); at != std::string::npos; at = project.find("\nind", at + 1)) ++made;
  return made >= kMost;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  fuzz::discard_log();
  const std::string folder = fuzz::fresh_work_folder();
  const Conversion& c = kConversions[static_cast<unsigned char>(data[0] - 'A') % kCount];
  if (c.inCode == kVelmora && large_counts(data + 1, size - 1)) return 0;
  const std::vector<fuzz::InputFile> files = fuzz::split_input(data + 1, size - 1);
  if (c.inCode == kBiosys && many_individuals(files.front().text)) return 0;
  Translation job;
  job.inCode = c.inCode;
  job.outCode = c.outCode;
  job.genotypicData = c.diploid;
  job.matrixFile = folder + "m.dis";
  job.popFilePrefix = folder + "p";
  job.outFile = folder + "out.txt";
  for (const fuzz::InputFile& file : files) fuzz::write_file(folder + file.name, file.text);
  job.inFile = folder + "p.vlp";

  try {
    Project project;
    ProjectTranslation reading(project, folder);
    translate(job, folder, reading);
  } catch (ExceptionType) {
    // A reported lack of memory ends the conversion, as it ends a run.
  }
  vs_test::ProjectReading::reset_statics();
  return 0;
}
