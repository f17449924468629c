// The run-wide message object: 212 numbered message texts and the writer of
// the project log, which also echoes each report into the result document.
#pragma once

#include <fstream>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>

#include "core/arrays.h"
#include "core/cstring.h"
#include "core/plainfile.h"
#include "core/report.h"

// The numbered message texts, read in place from constant data: nothing is
// built at start-up for a table that most runs never print from.
class MessageTable {
public:
  long count() const;
  // Text of message i; empty outside the table.
  my_string operator[](long i) const;
};

class Errors : public Reporter {
public:
  static constexpr int num_messages = 212;

  Errors();
  ~Errors();
  Errors(const Errors&) = delete;
  Errors& operator=(const Errors&) = delete;

  // Writes one numbered, tagged line to the log (and echoes it); msgNo -1
  // resets the counters. Nothing happens while no log is open. A MEMORY
  // report ends in ExceptionType.
  void error(ErrorType severity, const my_string& where, int msgNo) override;
  // The same, with `detail` (what was refused: a key and its value, ...)
  // added to the line echoed into the result document; the log's line is
  // as above, its detail on a line of the caller's before it.
  void error(ErrorType severity, const my_string& where, int msgNo, std::string_view detail);

  // Reports made while no result document is attached, from hold_echo(true)
  // to hold_echo(false), are kept for the project's document, which takes
  // them once it opens. hold_echo(true) drops what an earlier project left.
  void hold_echo(bool on);
  std::string take_held_echo();

  // True while the log is open and reports go to it.
  bool logging() const override;

  // Opens `name` as the log (appending or truncating) and routes _AOS_ to it.
  // A link at that name is replaced, never written through. Files that could
  // not be written while no log was open are named in it first.
  void init_log_file(const my_string& name, bool append);
  // Closes the log file, after naming the files that could not be written
  // while reports went elsewhere; later reports are lost until the next
  // init_log_file.
  // `logWriteFailed` then tells whether any of its text was lost.
  void CloseLog_file();

  // Text of message n, or an "unknown message number" text outside the table.
  my_string message_text(int msgNo) const;

  int logOpen = 0;
  bool logWriteFailed = false;
  std::unique_ptr<PlainOFStream> log;
  my_string logFileName;
  MessageTable messages;
  // Result document of the current project; not owned, null when none is attached.
  std::ostream* resultEcho = nullptr;

private:
  bool holdEcho_ = false;
  std::string heldEcho_;
};

// The one message object of the process.
extern Errors E;
