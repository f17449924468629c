// Arbitrary bytes as a project file with arbitrary EXTERN files beside it,
// read as a run reads a project: the cleaned copies, the project reader,
// then the preparation of the samples.
#include <cstddef>
#include <cstdint>

#include "config/errors.h"
#include "fuzz_files.h"
#include "support/project_reading.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::discard_log();

  const std::string folder = fuzz::fresh_work_folder();
  for (const fuzz::InputFile& file : fuzz::split_input(data, size)) fuzz::write_file(folder + file.name, file.text);

  try {
    vs_test::ProjectReading reading;
    if (reading.read(folder + "p.vlp") == 1) reading.prepare();
  } catch (ExceptionType) {
    // A reported lack of memory ends the project, as it ends a run.
  }
  vs_test::ProjectReading::reset_statics();
  return 0;
}
