#include "config/resfolder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>

#include "core/plainfile.h"
#include "core/public.h"
#include "core/stop_removal.h"

my_string project_base_name(const my_string& projectPath) {
  my_string file = projectPath;
  file.rm_path();
  my_string base = file;
  base.remove_extension();
  return base.is_null() ? file : base;
}

my_string project_result_folder(const my_string& projectPath) {
  my_string folder = projectPath;
  folder.extract_path();
  return folder + project_base_name(projectPath) + ".res/";
}

bool is_real_folder(const std::string& folder) {
  std::string path = folder;
  // "x/" would name what a link at x points to.
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int create_log_dir(const char* programDirectory, const char* projectPath, my_string& resultDirectory) {
  std::ifstream project;
  if (!open_regular_file(projectPath, project)) {
    const my_string marker = my_string(programDirectory ? programDirectory : "") + "vel_pro.txt";
    PlainOFStream out(marker.text(), std::ios::out | std::ios::trunc);
    out << "error" << std::endl;
    return 0;
  }
  project.close();
  const my_string folder = project_result_folder(my_string(projectPath));
  resultDirectory = folder;
  return MY_CreateDirectory(folder.text()) && is_real_folder(folder.str()) ? 1 : 0;
}

bool ResultFolderLock::acquire(const std::string& folder) {
  release();
  if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) return false;
  path_ = folder + kResultFolderLockName;
  // The run before may remove the lock file just as it lets this one in:
  // the lock counts only while it is on the file that has the name.
  for (int round = 0; round < 100; ++round) {
    const int fd = open_plain_file(path_.c_str(), std::ios::out);
    if (fd < 0) return false;
    int locked;
    while ((locked = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
    }
    struct stat mine {}, named {};
    if (locked == 0 && ::fstat(fd, &mine) == 0 && ::lstat(path_.c_str(), &named) == 0 &&
        mine.st_dev == named.st_dev && mine.st_ino == named.st_ino) {
      fd_ = fd;
      // Named for removal at a stop only now that it is this run's: a
      // stopped run takes away its own lock file, never one another holds.
      stopSlot_ = stop_removal_add(path_, false);
      return true;
    }
    ::close(fd);
    if (locked != 0) return false;
  }
  return false;
}

void ResultFolderLock::release() {
  if (fd_ < 0) return;
  StopSignalsHeld held;
  stop_removal_drop(stopSlot_);
  stopSlot_ = -1;
  // Removed while still held, so that no run waits on a file that has lost
  // its name.
  ::unlink(path_.c_str());
  ::close(fd_);
  fd_ = -1;
}
