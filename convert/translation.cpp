#include "convert/translation.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "config/errors.h"
#include "convert/imp_exp.h"
#include "core/plainfile.h"
#include "core/report.h"

namespace {

constexpr const char* kWhere = "translate()";

std::ostream& log() { return log_stream(); }

}  // namespace

bool create_private_file(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

TranslationFolder::TranslationFolder(const std::string& parent) {
  std::error_code ec;
  std::filesystem::path base = parent.empty() ? std::filesystem::current_path(ec) : std::filesystem::path(parent);
  if (ec) return;
  base = std::filesystem::absolute(base, ec);
  if (ec) return;
  std::string pattern = (base / "velmora_translation_XXXXXX").string();
  if (::mkdtemp(pattern.data())) path_ = pattern + "/";
}

TranslationFolder::~TranslationFolder() {
  if (path_.empty()) return;
  for (const std::string& file : files_) ::unlink(file.c_str());
  ::rmdir(path_.c_str());
}

std::string TranslationFolder::create(const std::string& name) {
  if (path_.empty()) return {};
  const std::string file = path_ + name;
  if (!create_private_file(file)) return {};
  files_.push_back(file);
  return file;
}

int translate(const Translation& job, const std::string& programDir, TranslatedProject& project) {
  if (job.inCode == job.outCode) return 1;
  TranslationFolder folder(programDir);
  const std::string temporary = folder.create("dum_vel.vlp");
  if (temporary.empty() || folder.create("trans_out.txt").empty()) {
    log() << "\tUnable to make the temporary files of the conversion in \""
          << (programDir.empty() ? std::string(".") : programDir) << "\"\n";
    E.error(ERROR, kWhere, 59);
    return 0;
  }

  imp_exp conversion;
  conversion.program_dir = programDir;
  conversion.project = &project;
  conversion.diploid = job.genotypicData;
  conversion.matrix_file_name = job.matrixFile;
  conversion.pop_file_prefix = job.popFilePrefix;
  conversion.work_dir = folder.path();

  PlainOFStream projectText(temporary, std::ios::out | std::ios::trunc | std::ios::binary);
  if (!conversion.import_data(job.inCode, job.inFile, temporary, &projectText)) return 0;
  projectText.close();
  if (!projectText) {
    log() << "\tUnable to write the temporary project \"" << temporary << "\"\n";
    E.error(ERROR, kWhere, 59);
    return 0;
  }

  // The output is replaced only by a complete conversion.
  std::ostringstream converted;
  if (!conversion.export_data(job.outCode, temporary, job.outFile, &converted)) return 0;
  PlainOFStream output(job.outFile, std::ios::out | std::ios::trunc | std::ios::binary);
  output << converted.view();
  output.close();
  if (!output) {
    log() << "\tUnable to write the output file \"" << job.outFile << "\"\n";
    E.error(ERROR, kWhere, 59);
    return 0;
  }
  return 1;
}
