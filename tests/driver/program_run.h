// Test support: the built velsumstat program run as a pipeline runs it, in
// a folder of the test's choosing, with its console kept apart.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>
#include <filesystem>
#include <string>
#include <vector>

#include "support/tempdir.h"

// The projects and settings of the run tests.
inline const std::filesystem::path kRuns = std::filesystem::path(VS_TEST_DATA_DIR) / "driver" / "runs";

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

// A program built with the address sanitizer cannot run within an
// address-space limit.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

// How the child that runs the program is set up before it starts it.
struct ChildSetup {
  long fileSizeLimit = -1;  // bytes (RLIMIT_FSIZE); -1 keeps the limit
  long memoryLimit = -1;    // bytes of address space (RLIMIT_AS); -1 keeps the limit
  bool asNobody = false;    // when run as root: user and group 65534
  int asUser = -1;          // when run as root: this user, of group asGroup and groups
  int asGroup = -1;
  std::vector<gid_t> groups;
  int waitFd = -1;          // the child waits until this pipe is closed
  int gateFd = -1;          // the pipe's other end, which the child closes
  const char* program = nullptr;  // another program than velsumstat
};

// A started run of the program, with the files its console goes to.
struct Started {
  pid_t pid = -1;
  std::string outFile;
  std::string errFile;
};

// Starts the program with `args` in folder `cwd`; the console goes to files
// kept outside that folder. A run is ended after 60 s, so that a run that
// blocks fails instead of hanging the tests.
inline Started start_velsumstat(const std::filesystem::path& cwd, const std::vector<std::string>& args,
                                const ChildSetup& setup = {}) {
  static TempDir console;
  static int calls = 0;
  Started started;
  started.outFile = console.file("out_" + std::to_string(calls));
  started.errFile = console.file("err_" + std::to_string(calls++));
  const pid_t pid = fork();
  if (pid == 0) {
    if (setup.gateFd >= 0) close(setup.gateFd);
    if (setup.waitFd >= 0) {
      char c;
      while (read(setup.waitFd, &c, 1) > 0) {
      }
      close(setup.waitFd);
    }
    if (setup.fileSizeLimit >= 0) {
      const rlimit limit{static_cast<rlim_t>(setup.fileSizeLimit), static_cast<rlim_t>(setup.fileSizeLimit)};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
    }
    if (setup.memoryLimit >= 0) {
      const rlimit limit{static_cast<rlim_t>(setup.memoryLimit), static_cast<rlim_t>(setup.memoryLimit)};
      if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(126);
    }
    const int out = open(started.outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    const int err = open(started.errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    dup2(out, 1);
    dup2(err, 2);
    if (setup.asNobody && geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
      _exit(126);
    if (setup.asUser >= 0 && geteuid() == 0 &&
        (setgroups(setup.groups.size(), setup.groups.data()) != 0 || setgid(setup.asGroup) != 0 ||
         setuid(setup.asUser) != 0))
      _exit(126);
    if (chdir(cwd.c_str()) != 0) _exit(127);
    alarm(60);
    std::vector<char*> argv;
    std::string exe = setup.program ? setup.program : VS_VELSUMSTAT_EXE;
    argv.push_back(exe.data());
    std::vector<std::string> copies = args;
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(exe.c_str(), argv.data());
    _exit(127);
  }
  started.pid = pid;
  return started;
}

// Waits for a started run. The status is the exit status, or -1 when a
// signal ended the run (its number in `signal`).
inline Outcome finish_velsumstat(const Started& started, int* signal = nullptr) {
  Outcome o;
  int status = 0;
  waitpid(started.pid, &status, 0);
  o.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (signal) *signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  o.out = read_text(started.outFile);
  o.err = read_text(started.errFile);
  return o;
}

// Runs the program with `args` in folder `cwd` and waits for it.
inline Outcome run_velsumstat(const std::filesystem::path& cwd, const std::vector<std::string>& args,
                              const ChildSetup& setup = {}) {
  return finish_velsumstat(start_velsumstat(cwd, args, setup));
}

// The names in a folder, sorted.
inline std::vector<std::string> entries(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The lock that runs take to append their block to a batch table, held
// here as a run writing its block would hold it, so that the runs meet at
// the table in a known order.
class TableLock {
public:
  explicit TableLock(const std::filesystem::path& file)
      : fd_(::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644)) {
    EXPECT_GE(fd_, 0) << file;
    EXPECT_EQ(::flock(fd_, LOCK_EX), 0) << file;
    struct stat st {};
    EXPECT_EQ(::fstat(fd_, &st), 0);
    char id[64];
    std::snprintf(id, sizeof id, " %02x:%02x:%lu ", major(st.st_dev), minor(st.st_dev),
                  static_cast<unsigned long>(st.st_ino));
    id_ = id;
  }
  ~TableLock() { release(); }
  TableLock(const TableLock&) = delete;
  TableLock& operator=(const TableLock&) = delete;

  void append(const std::string& text) { EXPECT_EQ(::write(fd_, text.data(), text.size()), ssize_t(text.size())); }
  void release() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  // Waits until `count` processes wait for the lock; false after 50 s.
  bool wait_for_waiters(int count) const {
    for (int i = 0; i < 5000; ++i) {
      std::ifstream locks("/proc/locks");
      int waiting = 0;
      for (std::string line; std::getline(locks, line);)
        waiting += line.find(" -> FLOCK ") != std::string::npos && line.find(id_) != std::string::npos;
      if (waiting >= count) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

private:
  int fd_;
  std::string id_;
};
