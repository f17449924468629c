// Arbitrary bytes as a settings file: read, then written back and read again.
#include <cstddef>
#include <cstdint>
#include <string>

#include "config/errors.h"
#include "config/settings.h"
#include "fuzz_files.h"

// Nothing compares the two settings objects; a run shows a problem only by crashing or by an
// exception other than ExceptionType.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::discard_log();

  const std::string folder = fuzz::fresh_work_folder();
  const std::string path = folder + "vel_run.vls";
  fuzz::write_file(path, std::string(reinterpret_cast<const char*>(data), size));
  try {
    settings options;
    options.read_settings(my_string(path.c_str()));
    const std::string written = folder + "written.vls";
    options.print_settings(my_string(written.c_str()));
    // A new object reads the written copy, so no value left from the first reading can hide what
    // the file lacks.
    settings again;
    again.read_settings(my_string(written.c_str()));
  } catch (ExceptionType) {
  }
  return 0;
}
