// Test support: the built velsumstat program run as a pipeline runs it, in
// a folder of the test's choosing, with its console kept apart.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/tempdir.h"

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs the program with `args` in folder `cwd`; the console goes to files
// kept outside that folder.
inline Outcome run_velsumstat(const std::filesystem::path& cwd, const std::vector<std::string>& args) {
  static TempDir console;
  static int calls = 0;
  const std::string outFile = console.file("out_" + std::to_string(calls));
  const std::string errFile = console.file("err_" + std::to_string(calls++));
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(cwd.c_str()) != 0) _exit(127);
    const int out = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(out, 1);
    dup2(err, 2);
    std::vector<char*> argv;
    std::string exe = VS_VELSUMSTAT_EXE;
    argv.push_back(exe.data());
    std::vector<std::string> copies = args;
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(exe.c_str(), argv.data());
    _exit(127);
  }
  Outcome o;
  int status = 0;
  waitpid(pid, &status, 0);
  o.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  o.out = read_text(outFile);
  o.err = read_text(errFile);
  return o;
}

// The names in a folder, sorted.
inline std::vector<std::string> entries(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}
