// The result folder of a project: "<project without extension>.res/", next
// to the project file; it receives the log, the cleaned copy of the project
// and the result document.
#pragma once

#include <string>

#include "core/cstring.h"

// The project's file name without its folder and without its extension. Only
// the file name loses an extension: a dot in a folder name ("v1.2/proj",
// "./proj") is none. A name that is all extension (".proj") stays whole.
my_string project_base_name(const my_string& projectPath);

// The result folder of a project: its folder part, its base name and
// ".res/" ("data/run1.vlp" gives "data/run1.res/"). Every name of the result
// folder is built from this.
my_string project_result_folder(const my_string& projectPath);

// Makes the result folder of `projectPath` and puts its path in
// `resultDirectory`; 1 when it is ready (an existing folder is fine), 0
// otherwise. A result folder that is a link or anything but a folder of its
// own is refused. A project that is not a regular file that can be opened
// (a FIFO is refused before it is opened) leaves `resultDirectory` alone and
// is reported to a calling program by the marker file `programDirectory` +
// "vel_pro.txt" holding "error".
int create_log_dir(const char* programDirectory, const char* projectPath, my_string& resultDirectory);

// True when `folder` (a trailing '/' allowed) is itself a folder, not a link
// to one.
bool is_real_folder(const std::string& folder);

// Name of the lock file of a result folder.
inline constexpr const char* kResultFolderLockName = "Velmora_run.lock";

// One run's hold on the result folder of its project: an exclusive lock on
// its lock file, taken before the run writes anything there and kept until
// its last file there is written, so that runs of one project, from any
// folder and with any settings, follow one another instead of mixing their
// files. Released, and the lock file removed, when destroyed, and by a stop
// signal while held (stop_removal_run).
class ResultFolderLock {
public:
  ResultFolderLock() = default;
  ~ResultFolderLock() { release(); }
  ResultFolderLock(const ResultFolderLock&) = delete;
  ResultFolderLock& operator=(const ResultFolderLock&) = delete;

  // Waits until no other run holds `folder`, then holds it. False when this
  // process cannot write in the folder or make its lock file.
  bool acquire(const std::string& folder);
  void release();
  bool held() const { return fd_ >= 0; }

private:
  int fd_ = -1;
  int stopSlot_ = -1;
  std::string path_;
};
