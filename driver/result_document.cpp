/*
 * Carries the result document of one run from opening to release. open() first settles whether the
 * document starts afresh or goes on over its old foot, then puts the stream and the names derived
 * from the result file name into the settings, and only then makes the navigation calls that are
 * given those settings. The stream belongs to the RunDocument, while the settings and E hold plain
 * pointers to it until release(). End lines must come before release(), since out() leads nowhere
 * afterwards.
 */
#include "driver/result_document.h"

#include <algorithm>
#include <iomanip>
#include <sstream>

#include "config/errors.h"
#include "config/escape.h"
#include "config/html_out.h"
#include "config/settings.h"
#include "config/xml.h"
#include "core/public.h"
#include "driver/paths.h"
#include "driver/project.h"
#include "driver/velstart.h"

namespace {

const std::string kRunBar(68, '/');

my_string text(const std::string& s) { return my_string(std::string_view(s)); }

// Makes one unbroken word of a stamp: "07/03/24 at 10:05:09" becomes "07/03/24at10:05:09".
std::string without_blanks(const std::string& s) {
  std::string out;
  std::copy_if(s.begin(), s.end(), std::back_inserter(out), [](char c) { return c != ' ' && c != '\t'; });
  return out;
}

// A stream without a buffer fails each insertion and so drops the text; being static, it outlives
// the reference handed out.
std::ostream& sink() {
  static std::ostream nowhere(nullptr);
  return nowhere;
}

}  // namespace

std::string run_time_stamp(std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  char buffer[80];
  const std::size_t n = std::strftime(buffer, sizeof buffer, "%d/%m/%y at %H:%M:%S", &local);
  return std::string(buffer, n);
}

// Each unit is taken out of what the larger ones left: 3725042 ms gives 1 h, rest 125042, then 2
// min, rest 5042, then 5 s and 42 ms. Hours are not carried into days.
Duration split_duration(long ms) {
  Duration d;
  d.hours = ms / 3600000;
  long rest = ms - d.hours * 3600000;
  d.minutes = rest / 60000;
  rest -= d.minutes * 60000;
  d.seconds = rest / 1000;
  d.milliseconds = rest - d.seconds * 1000;
  return d;
}

std::string total_time_text(long ms) {
  const Duration d = split_duration(ms);
  std::ostringstream os;
  os << "\nTotal computing time for this run : " << d.hours << "h " << d.minutes << "m " << d.seconds << "s "
     << d.milliseconds << " ms";
  return os.str();
}

long xml_continuation_offset() { return static_cast<long>(VelXmlTags::rootTag.end().len()) + 3; }

RunDocument::RunDocument(Project& project) : project_(project) {}

RunDocument::~RunDocument() { release(); }

std::ostream& RunDocument::out() { return stream_ ? static_cast<std::ostream&>(*stream_) : sink(); }

void RunDocument::open() {
  settings& s = project_.runSettings;
  const std::string result = s.result_file_name.str();
  // Asked before the stream is opened, because opening may create the file; release() passes the
  // answer to the footer.
  existed_ = is_plain_file(result.c_str());
  project_.resultDocumentFailed = false;

  // The files of the run are made afresh where a link stands at their name.
  stream_ = std::make_unique<PlainOFStream>();
  bool continued = false;
  if (s.append_results && xmlOutput && existed_) {
    // Opening for reading as well keeps the old content; std::ios::out alone would empty the file.
    stream_->open(result, std::ios::in | std::ios::out);
    stream_->seekp(0, std::ios::end);
    const std::streamoff size = stream_->tellp();
    // A document too short to hold a foot is started afresh.
    if (*stream_ && size >= xml_continuation_offset()) {
      // The next write lands on the old foot and replaces it; release() writes a new one.
      stream_->seekp(size - xml_continuation_offset());
      continued = true;
    } else {
      // The same stream is opened again below, so the error bits of this try must go first.
      stream_->close();
      stream_->clear();
    }
  }
  if (!continued) stream_->open(result, std::ios::out | std::ios::trunc);
  if (!stream_->is_open()) project_.resultDocumentFailed = true;

  // Drops the last four characters, room for a dot and three letters: "out/run.htm" gives
  // "out/run.js" and "out/run_tree.htm". A shorter name gives an empty stem.
  const std::string stem = result.substr(0, result.size() >= 4 ? result.size() - 4 : 0);
  if (!s.append_results) {
    MY_DeleteFile((stem + ".js").c_str());
    MY_DeleteFile((stem + "_tree.htm").c_str());
  }

  ++project_.runNumber;
  s.result_stream = stream_.get();
  E.resultEcho = stream_.get();
  const std::string stamp = run_time_stamp(std::time(nullptr));
  s.run_stamp = text(without_blanks(stamp));
  std::string programDir = VelmoraExeDirectory;
  std::replace(programDir.begin(), programDir.end(), '\\', '/');
  s.program_dir = text(programDir);
  s.result_link_name = s.result_file_name;
  s.tree_page_name = text(stem + "_tree.htm");
  s.tree_script_name = text(stem + ".js");
  s.main_page_name = text(stem + "_main.htm");
  // The pages' scripts and style sheets are put beside them.
  const std::string folder = result.substr(0, result.find_last_of('/') + 1);
  // Without a slash, npos + 1 wraps to 0 and the folder is empty, so the names stay relative.
  s.style_sheet_name = text(folder + "ftie4style.css");
  s.menu_script_name = text(folder + "ftiens4.js");

  project_.New_print_html_frames_output(false);

  std::ostream& doc = *stream_;
  const std::string script = s.tree_script_name.str();
  // Asked before entries are added below, when a script found here can only come from an earlier
  // run.
  const bool scriptContinued = is_plain_file(script.c_str()) && s.append_results;
  // The run's entries go through one stream until the document is released.
  hold_navigation_script(s.tree_script_name, !s.append_results);
  if (!scriptContinued) {
    const std::string label = "VELMORA RESULTS (" + file_name_of_path(settings::input_file.str()) + ")";
    append_to_navigation_script(s.tree_script_name, [&](std::ostream& js) {
      TJSOut(&js).foldersTree(s.program_dir, s.result_dir, text(label), my_string(""));
    });
  }
  if (scriptContinued) {
    if (xmlOutput)
      doc << "\n" << VelXmlTags::dataTag.write() << "\n";
    else
      doc << "\n<PRE>\n";
  } else {
    print_js_velmora_log_entry(s);
    project_.New_print_html_results_header(xmlOutput);
  }

  doc << THeader("Velmora results");
  print_js_aux_entry(s, 1, "", ("Run of " + stamp).c_str());
  TXmlTag::time = text(stamp);
  TXmlTag run("run");
  if (xmlOutput) doc << run.open();
  write_run_banner(doc, false, stamp);
  if (xmlOutput) doc << run.close();
  write_run_banner(log_stream(), true, stamp);
}

void RunDocument::write_run_banner(std::ostream& os, bool forLog, const std::string& stamp) const {
  const std::string line = "RUN NUMBER " + std::to_string(project_.runNumber) + " (" + stamp + ")";
  if (forLog)
    os << kRunBar << "\n" << line << std::endl << kRunBar << "\n" << std::endl;
  else
    os << "\n" << kRunBar << "\n" << line << std::endl << kRunBar << "\n\n";
}

// With no document open, out() is the sink and the log still gets its lines.
void RunDocument::write_end_lines(const std::string& endStamp, long totalMs) {
  const std::string line = "END OF RUN NUMBER " + std::to_string(project_.runNumber) + " (" + endStamp + ")";
  for (std::ostream* os : {&log_stream(), &out()})
    *os << "\n" << kRunBar << "\n" << line << total_time_text(totalMs) << std::endl << kRunBar << "\n" << std::endl;
}

void RunDocument::release() {
  if (!stream_) return;
  project_.New_print_html_results_footer(existed_, xmlOutput);
  stream_->close();
  // Checked after close(), which flushes the buffer, so a failure in the last block counts as well
  // as an earlier one.
  if (stream_->fail()) project_.resultDocumentFailed = true;
  // Cleared only if they still point to this stream, and before it is destroyed, so that neither
  // is left dangling nor another stream detached.
  if (project_.runSettings.result_stream == stream_.get()) project_.runSettings.result_stream = nullptr;
  if (E.resultEcho == stream_.get()) E.resultEcho = nullptr;
  stream_.reset();
  release_navigation_script();
}
