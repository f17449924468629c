/*
 * Keeps a fixed table of files and folders to remove if a stop signal ends the program, and the
 * flags that postpone such a stop. MadeFiles enters each path in the table and unlinks its files
 * on destruction unless keep() was called first. A postponed stop is marked by number and raised
 * again by take_deferred_stop.
 */
#include "core/stop_removal.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstring>

namespace {

// Copies of the paths on the heap, published through lock-free pointers: a
// handler that interrupts the program sees each slot either empty or whole.
struct Slot {
  std::atomic<char*> path{nullptr};
  std::atomic<bool> folder{false};
};
constexpr int kSlots = 32;
Slot g_slots[kSlots];

volatile std::sig_atomic_t g_deferred = 0;
volatile std::sig_atomic_t g_marked = 0;

}  // namespace

int stop_removal_add(const std::string& path, bool folder) {
  for (int i = 0; i < kSlots; ++i) {
    if (g_slots[i].path.load() != nullptr) continue;
    char* copy = new char[path.size() + 1];
    std::memcpy(copy, path.c_str(), path.size() + 1);
    // Stored before the path is published, so a handler that sees the path also sees the right
    // kind.
    g_slots[i].folder.store(folder);
    char* empty = nullptr;
    if (g_slots[i].path.compare_exchange_strong(empty, copy)) return i;
    delete[] copy;
  }
  return -1;
}

void stop_removal_drop(int slot) {
  if (slot < 0 || slot >= kSlots) return;
  // The slot is emptied before its text is freed, so an interrupting handler finds null, not freed
  // memory. A slot of -1, given when the table was full, is ignored above.
  delete[] g_slots[slot].path.exchange(nullptr);
}

void stop_removal_run() {
  // Files go first because rmdir removes only empty folders. Nothing is freed here, since delete
  // must not run in a signal handler.
  for (Slot& slot : g_slots) {
    const char* path = slot.path.load();
    if (path != nullptr && !slot.folder.load()) ::unlink(path);
  }
  // Folders named later lie inside earlier ones.
  for (int i = kSlots - 1; i >= 0; --i) {
    const char* path = g_slots[i].path.load();
    if (path != nullptr && g_slots[i].folder.load()) ::rmdir(path);
  }
}

MadeFiles::~MadeFiles() {
  for (const auto& [path, slot] : files_) {
    ::unlink(path.c_str());
    // Dropped after the unlink, so a stop in between still finds the path.
    stop_removal_drop(slot);
  }
}

void MadeFiles::add(const std::string& path) { files_.emplace_back(path, stop_removal_add(path, false)); }

bool MadeFiles::holds(const std::string& path) const {
  for (const auto& file : files_)
    if (file.first == path) return true;
  return false;
}

void MadeFiles::keep() {
  for (const auto& file : files_) stop_removal_drop(file.second);
  files_.clear();
}

void defer_stops(bool on) { g_deferred = on ? 1 : 0; }
bool stops_deferred() { return g_deferred != 0; }
void mark_stop(int signalNumber) { g_marked = signalNumber; }
bool stop_marked() { return g_marked != 0; }
void clear_stop_mark() { g_marked = 0; }

void take_deferred_stop() {
  // Deferral ends and the mark is cleared before the raise, so a handler asking stops_deferred()
  // gets false.
  g_deferred = 0;
  if (const int signalNumber = g_marked; signalNumber != 0) {
    g_marked = 0;
    ::raise(signalNumber);
  }
}

const char* stop_signal_name(int signalNumber) {
  switch (signalNumber) {
    case SIGTERM:
      return "SIGTERM";
    case SIGINT:
      return "SIGINT";
    case SIGHUP:
      return "SIGHUP";
    default:
      return "a signal";
  }
}

StopSignalsHeld::StopSignalsHeld() {
  sigset_t stops;
  sigemptyset(&stops);
  for (int signalNumber : kStopSignals) sigaddset(&stops, signalNumber);
  ::sigprocmask(SIG_BLOCK, &stops, &before_);
}

// Restoring the saved mask, not unblocking, keeps signals blocked that were already blocked
// before, as in nested holds.
StopSignalsHeld::~StopSignalsHeld() { ::sigprocmask(SIG_SETMASK, &before_, nullptr); }
