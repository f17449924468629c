/*
 * Runs one format conversion in two steps, an import into a temporary project file and an export
 * from it into memory, and replaces the output file only at the end. translate() makes its
 * TranslationFolder before the conversion and the stream, so the folder is destroyed after them on
 * every later return. Refusals made here are logged and raised through E, while a failed import or
 * export just returns 0.
 */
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
#include "core/stop_removal.h"

namespace {

constexpr const char* kWhere = "translate()";

std::ostream& log() { return log_stream(); }

int refused(const std::string& why) {
  log() << "\t" << why << "\n";
  E.error(ERROR, kWhere, 59);
  return 0;
}

// Why `output` cannot be replaced by the conversion of `input`; empty when
// it can. A link there is replaced itself, so only the name is looked at.
std::string unfit_output(const std::string& output, const std::string& input) {
  struct stat out {};
  if (::lstat(output.c_str(), &out) != 0) return {};
  if (S_ISLNK(out.st_mode)) return {};
  if (!S_ISREG(out.st_mode)) return "The output \"" + output + "\" is not a regular file; nothing is written";
  struct stat in {};
  // stat follows a link given as the input, and device plus inode match hard links too, so the
  // same file under another name is still caught.
  if (::stat(input.c_str(), &in) == 0 && in.st_dev == out.st_dev && in.st_ino == out.st_ino)
    return "The output \"" + output + "\" is the input file; nothing is written";
  return {};
}

// Whether every line of the conversion's log so far has been written: a
// conversion whose reasons cannot be read is no success.
bool log_kept() {
  std::ostream& log = log_stream();
  // Flushing first lets a failed write show in the stream state tested next.
  log.flush();
  return E.logOpen != 0 && static_cast<bool>(log);
}

}  // namespace

bool create_private_file(const std::string& path) {
  // With O_CREAT, O_EXCL makes open fail when the name exists, even as a dangling link, so an
  // earlier file is never reused.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

TranslationFolder::TranslationFolder(const std::string& parent, const char* prefix)
    : files_(std::make_unique<MadeFiles>()) {
  std::error_code ec;
  std::filesystem::path base = parent.empty() ? std::filesystem::current_path(ec) : std::filesystem::path(parent);
  if (ec) return;
  // Made absolute so that the stored path still names the folder if the working directory changes.
  base = std::filesystem::absolute(base, ec);
  if (ec) return;
  std::string pattern = (base / (std::string(prefix) + "XXXXXX")).string();
  // mkdtemp writes the chosen name over the six X characters in place; on failure path_ stays
  // empty, which create() and the destructor test.
  if (!::mkdtemp(pattern.data())) return;
  path_ = pattern + "/";
  slot_ = stop_removal_add(path_, true);
}

TranslationFolder::~TranslationFolder() {
  if (path_.empty()) return;
  // The files must go first, as rmdir removes only an empty directory; the stop-removal entry is
  // dropped last, so it stands until then.
  files_.reset();
  ::rmdir(path_.c_str());
  stop_removal_drop(slot_);
}

std::string TranslationFolder::create(const std::string& name) {
  if (path_.empty()) return {};
  const std::string file = path_ + name;
  if (!create_private_file(file)) return {};
  files_->add(file);
  return file;
}

int translate(const Translation& job, const std::string& programDir, TranslatedProject& project) {
  if (job.inCode == job.outCode) return 1;
  if (const std::string why = unfit_output(job.outFile, job.inFile); !why.empty()) return refused(why);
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
  // Closing flushes the text before the export step reads it by name, and a failed flush sets the
  // state tested next.
  projectText.close();
  if (!projectText) {
    log() << "\tUnable to write the temporary project \"" << temporary << "\"\n";
    E.error(ERROR, kWhere, 59);
    return 0;
  }

  // The output is replaced only by a complete conversion.
  std::ostringstream converted;
  if (!conversion.export_data(job.outCode, temporary, job.outFile, &converted)) return 0;
  // Checked again because the output path may have changed while the conversion ran.
  if (const std::string why = unfit_output(job.outFile, job.inFile); !why.empty()) return refused(why);
  // A log that lost its lines cannot take the reason either.
  if (!log_kept()) return 0;
  if (!replace_file(job.outFile, converted.view())) return refused("Unable to write the output file \"" + job.outFile + "\"");
  conversion.made.keep();
  return 1;
}
