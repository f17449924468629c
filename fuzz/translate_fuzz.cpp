// Arbitrary bytes as the file a conversion reads. The first byte picks the
// conversion: a GenePop file of diploid or haploid individuals into a
// project file, or a project file into GenePop; the rest is the file. The
// whole road runs: the reader into the temporary project, the older project
// reader and the preparation, the writer.
#include <cstddef>
#include <cstdint>
#include <string>

#include "config/errors.h"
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
    {kGenePop, kVelmora, 1},
    {kGenePop, kVelmora, 0},
    {kVelmora, kGenePop, 0},
};
constexpr std::size_t kCount = sizeof kConversions / sizeof kConversions[0];

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  fuzz::discard_log();
  const std::string folder = fuzz::fresh_work_folder();
  const Conversion& c = kConversions[data[0] % kCount];
  Translation job;
  job.inCode = c.inCode;
  job.outCode = c.outCode;
  job.genotypicData = c.diploid;
  job.inFile = folder + "in.txt";
  job.outFile = folder + "out.txt";
  fuzz::write_file(job.inFile, std::string(reinterpret_cast<const char*>(data) + 1, size - 1));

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
