#include "driver/runfile.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <vector>

#include "config/names.h"
#include "core/plainfile.h"
#include "core/stop_removal.h"
#include "driver/paths.h"

namespace {

// The run file of this process, for the signal handler as well.
char g_runFileName[64] = {};
volatile std::sig_atomic_t g_runFileMade = 0;
int g_runFileFd = -1;

extern "C" void on_stop_signal(int signalNumber) {
  // What the run had to write is written: it ends as a run that finished.
  if (stops_deferred()) {
    mark_stop(signalNumber);
    return;
  }
  // The log ends with the stop, not with its last step; while the log is
  // being written out, the stop comes back as soon as it is.
  if (!write_stop_to_log(signalNumber)) return;
  if (g_runFileMade) ::unlink(g_runFileName);
  stop_removal_run();
  ::signal(signalNumber, SIG_DFL);
  ::raise(signalNumber);
  // Come in a wait that lets the stops in (a FIFO's reader), the run would
  // return to them held and go on: it ends here.
  sigset_t own;
  sigemptyset(&own);
  sigaddset(&own, signalNumber);
  ::sigprocmask(SIG_UNBLOCK, &own, nullptr);
}

}  // namespace

std::string current_directory() {
  std::vector<char> buffer(1024);
  for (;;) {
    if (::getcwd(buffer.data(), buffer.size()) != nullptr) return std::string(buffer.data());
    if (errno != ERANGE) return std::string();
    buffer.resize(buffer.size() * 2);
  }
}

bool make_vel_run_txt(const std::string& projectPath) {
  std::string directory = current_directory();
  std::replace(directory.begin(), directory.end(), '\\', '/');
  // A folder name with a line break cannot stand on one line; an empty line
  // names the current directory just as well.
  if (holds_line_break(directory)) directory.clear();
  return make_run_file(directory + "\nuse_interf_settings\n" + projectPath + "\n0\n0\nend\n");
}

bool make_run_file(const std::string& text) {
  // A run makes one run file; an earlier one of this process is let go.
  if (g_runFileMade) {
    g_runFileMade = 0;
    ::close(g_runFileFd);
  }
  const std::string name = getVelRunString().str();
  if (name.size() >= sizeof g_runFileName) return false;
  std::memcpy(g_runFileName, name.c_str(), name.size() + 1);
  {
    // A stop signal between the making of the file and its record would
    // leave the file behind: such signals wait until the file is recorded.
    StopSignalsHeld held;
    const int fd = create_held_file(name, 0600);
    if (fd >= 0) {
      g_runFileFd = fd;
      g_runFileMade = 1;
    }
  }
  if (!g_runFileMade) return false;
  if (write_all(g_runFileFd, text.data(), text.size())) return true;
  remove_vel_run_txt();
  return false;
}

void remove_vel_run_txt() {
  if (!g_runFileMade) return;
  ::unlink(g_runFileName);
  g_runFileMade = 0;
  ::close(g_runFileFd);
  g_runFileFd = -1;
}

void remove_run_file_on_stop_signals() {
  for (int signalNumber : kStopSignals) {
    struct sigaction current {};
    if (::sigaction(signalNumber, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = on_stop_signal;
    // A deferred stop returns to the run: what it was waiting on goes on.
    action.sa_flags = SA_RESTART;
    // A second stop waits for the first to end the run: one line in the log.
    sigemptyset(&action.sa_mask);
    for (int other : kStopSignals) sigaddset(&action.sa_mask, other);
    ::sigaction(signalNumber, &action, nullptr);
  }
}
