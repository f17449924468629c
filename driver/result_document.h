// The result document of one run of a project: its names in the result
// folder, its opening (a new document, or an XML document continued after
// its last data element), the navigation script and frame pages beside it,
// the run banners, the end lines with the run's total time, and its release.
#pragma once

#include <ctime>
#include <memory>
#include <ostream>
#include <string>

#include "core/plainfile.h"

class Project;

// Local time as the run banners show it: "%d/%m/%y at %H:%M:%S".
std::string run_time_stamp(std::time_t when);

// Whole milliseconds split into hours, minutes, seconds and milliseconds.
struct Duration {
  long hours = 0;
  long minutes = 0;
  long seconds = 0;
  long milliseconds = 0;
};
Duration split_duration(long ms);

// "\nTotal computing time for this run : <h>h <m>m <s>s <ms> ms".
std::string total_time_text(long ms);

// Bytes an XML document is rewound by before a later run continues it: the
// root element's end text and 3 characters, which lands right after the
// last "</data>" of a finished document.
long xml_continuation_offset();

// The document of one run, from its opening blocks to its release. While it
// is open the run's settings hold its stream and the message object echoes
// numbered messages into it. Released at the latest when destroyed.
class RunDocument {
public:
  explicit RunDocument(Project& project);
  ~RunDocument();
  RunDocument(const RunDocument&) = delete;
  RunDocument& operator=(const RunDocument&) = delete;

  // Opens the document named by the run's settings and writes the opening
  // blocks: frame pages, navigation head (unless continued), header block,
  // the run's navigation folder and the run banners of document and log.
  void open();
  // The end lines of the run into the log and the document.
  void write_end_lines(const std::string& endStamp, long totalMs);
  // Writes the document's foot, closes it and detaches it from the
  // settings and the message object; the project's resultDocumentFailed
  // tells whether all of it was written. Nothing when not open.
  void release();

  // The document; a sink while none is open.
  std::ostream& out();
  bool is_open() const { return stream_ != nullptr; }

private:
  // The 68 '/' banner around "<head> NUMBER <n> (<stamp>)" lines.
  void write_run_banner(std::ostream& os, bool forLog, const std::string& stamp) const;

  Project& project_;
  std::unique_ptr<PlainOFStream> stream_;
  bool existed_ = false;
};
