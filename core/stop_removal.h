// Files and folders that a stop signal must not leave behind: a run names
// its temporary files here while they exist, and the handler of the stop
// signals removes whatever is named at that moment.
#pragma once

#include <signal.h>

#include <string>
#include <utility>
#include <vector>

// Names `path` for removal at a stop (a folder is removed after the files,
// and after the folders named later, which may lie inside it);
// the slot to give back to stop_removal_drop, or -1 when every slot is taken.
int stop_removal_add(const std::string& path, bool folder);

// Forgets the path of `slot` (nothing for -1).
void stop_removal_drop(int slot);

// Removes every path named now: files first, then folders. Safe to call
// from a signal handler.
void stop_removal_run();

// Files that a conversion makes and that stay only when it succeeds: each is
// named for removal at a stop from add() on; the destructor removes them
// unless keep() was called.
class MadeFiles {
public:
  MadeFiles() = default;
  ~MadeFiles();
  MadeFiles(const MadeFiles&) = delete;
  MadeFiles& operator=(const MadeFiles&) = delete;

  void add(const std::string& path);
  // Whether `path` was made here (as it was named to add).
  bool holds(const std::string& path) const;
  // Every file stays; a stop no longer removes them.
  void keep();

private:
  std::vector<std::pair<std::string, int>> files_;
};

// Once a run has written its results whole, a stop no longer ends it at
// once: the handler only marks it, and the run ends at its next step as one
// that finished (status 0), so that a run ended by a signal has written
// nothing. Safe to read from a signal handler.
void defer_stops(bool on);
bool stops_deferred();
// The handler's mark of a stop (its signal) that came while stops were
// deferred.
void mark_stop(int signalNumber);
bool stop_marked();
void clear_stop_mark();
// Ends deferring; a stop marked meanwhile is taken now, and ends the run by
// its signal (a run file with entries left to run).
void take_deferred_stop();

// The stop signals a run handles: what `timeout` and `kill` send, Ctrl-C,
// and the hang-up of a terminal that is closed.
inline constexpr int kStopSignals[] = {SIGTERM, SIGINT, SIGHUP};
// "SIGTERM", "SIGINT" or "SIGHUP"; "a signal" for any other.
const char* stop_signal_name(int signalNumber);

// The stop signals wait while an object of this class lives, and are taken
// when it ends: a file made and named for removal, or a write that must
// reach its file whole, is never stopped half-way by them.
class StopSignalsHeld {
public:
  StopSignalsHeld();
  ~StopSignalsHeld();
  StopSignalsHeld(const StopSignalsHeld&) = delete;
  StopSignalsHeld& operator=(const StopSignalsHeld&) = delete;
  // The signal mask before: a wait that lets the stops come meanwhile
  // (ppoll) passes it.
  const sigset_t& mask_before() const { return before_; }

private:
  sigset_t before_;
};
