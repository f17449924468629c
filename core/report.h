// Reporting channel of the core types: severities, the out-of-memory
// exception and the log stream. The message table and log writer live in
// config/ (Errors); they plug in here so that core stays at the bottom.
#pragma once

#include <iosfwd>

class my_string;

// Severity of a report. Any value outside 0..4 is treated as ERROR; the
// fixed underlying type makes every int a valid value to hold and compare.
enum ErrorType : int { WARNING = 0, ERROR = 1, MEMORY = 2, INFO = 3, DEBUG = 4 };

// Raised after a MEMORY report.
enum ExceptionType { OutOfMemory = 0 };

// Stream that receives all log text of the current project; null until a log is opened.
extern std::ostream* _AOS_;

// The log stream, or a sink that drops the text while no log is open.
std::ostream& log_stream();

// Receiver of numbered reports (the run-wide message object installs itself).
class Reporter {
public:
  virtual void error(ErrorType severity, const my_string& where, int msgNo) = 0;
  // Whether a report made now reaches the log (not a stream it is diverted to).
  virtual bool logging() const { return true; }

protected:
  ~Reporter() = default;
};

void set_reporter(Reporter* r);
Reporter* current_reporter();

// Sends a numbered report to the installed receiver. A MEMORY report always
// ends in ExceptionType, with or without a receiver.
void report(ErrorType severity, const my_string& where, int msgNo);

// MEMORY message 0 from `where`, then ExceptionType.
[[noreturn]] void report_out_of_memory(const char* where);
