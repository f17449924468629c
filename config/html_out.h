// Navigation tree and page frame of the result document. The result is viewed
// in a browser as two frames: the navigation tree on the left (a tree page
// that runs the navigation script <name>.js, made of calls to the tree-menu
// script) and the result document on the right. The pages name the scripts
// and style sheets by file name alone: they lie beside the pages, in the
// result folder (config/webassets.h).
//
// The writers come in two layers: functions over plain names and streams
// (tested directly), and the forms that take the run's settings, which the
// run driver calls (the members of Project of the same names delegate to
// them).
#pragma once

#include <fstream>
#include <ostream>
#include <string>

#include "config/xml.h"
#include "core/cstring.h"
#include "core/plainfile.h"

class settings;

// ---------------------------------------------------------------- tree lines

// Writes the lines of the navigation script into a stream it does not own.
class TJSOut {
public:
  explicit TJSOut(std::ostream* stream) : stream(stream) {}

  // Script head (tree-menu options, icon folder) and the root folder.
  void foldersTree(const my_string& iconFolder, const my_string& resultFolder, const my_string& title,
                   const my_string& link);
  // A folder entry of `level` (>= 1), inserted into the newest folder of the
  // level above.
  void aux(int level, const my_string& title, const my_string& link);
  // A document entry in the newest folder of `level` (0: the root).
  void doc(int level, const my_string& title, const my_string& link);

  std::ostream* stream;
};

// The navigation script of a run stays open while the run holds it, so that
// its entries do not reopen the file one by one; each entry is flushed, so
// the file reads the same at every moment as when reopened for each entry.
// Opened for appending, or emptied first when `truncate` is set.
void hold_navigation_script(const my_string& treeScript, bool truncate);
// Closes the held script (nothing when none is held).
void release_navigation_script();
// The held script when it is `treeScript` and still writable, else null.
std::ostream* held_navigation_script(const std::string& treeScript);

// Appends what `write` puts into the navigation script `treeScript`: into
// the held stream, or else into the file opened for appending; nothing when
// it cannot be opened, nor while htmlOutput is off: the entries would link to
// text the result document never receives.
template <class Write>
void append_to_navigation_script(const my_string& treeScript, Write write) {
  if (!htmlOutput) return;
  const std::string path = treeScript.str();
  if (std::ostream* held = held_navigation_script(path)) {
    write(*held);
    held->flush();
    return;
  }
  PlainOFStream script(path, std::ios::app);
  if (script) write(script);
}

// A folder entry of `level` titled `title`, without an anchor.
void print_js_folder_entry(const settings& s, int level, const char* title);

// Anchor name of a run: the run stamp without blanks and tabs, with '/', ':'
// and '\' as '_', followed by `suffix`.
my_string run_anchor_name(const my_string& runStamp, const char* suffix);

// Places the anchor `suffix` of the run in the result document (when one is
// given) and appends its tree entry to the navigation script `treeScript`:
// a folder entry when `folder` is set, else a document entry. The link is
// the result document's file name, '#' and the anchor name.
void write_js_entry(std::ostream* result, const my_string& treeScript, const my_string& runStamp,
                    const my_string& resultFileName, int level, const char* suffix, const char* title, bool folder);

void print_js_doc_entry(settings& s, int level, const char* suffix, const char* title);
void print_js_aux_entry(settings& s, int level, const char* suffix, const char* title);
// Root entry "Velmora log file" linking to the project's log.
void print_js_velmora_log_entry(settings& s);

// ---------------------------------------------------------------- frames

// Deletes the folder part of a path in place (everything up to and including
// the last '/'); a path without folder is left as it is.
void removePath(my_string& text);

// Frameset page: tree frame and result frame, both in the result folder.
void write_frameset_page(std::ostream& out, const my_string& projectPath, const my_string& treePageName,
                         const my_string& resultFileName);
// Tree page: loads the detection and tree-menu scripts and the navigation
// script, all beside it, then builds the tree.
void write_tree_page(std::ostream& out, const my_string& treeScriptName);
// Head and foot of the result document, XML or HTML; the XML head names
// the style sheet beside the document.
void write_results_header(std::ostream& out, bool xml);
void write_results_footer(std::ostream& out, bool xml);

// Older forms, with absolute file addresses.
void write_old_frameset_page(std::ostream& out, const my_string& projectPath, const my_string& treePageName,
                             const my_string& resultFileName);
void write_old_tree_page(std::ostream& out, const my_string& styleSheetName, const my_string& menuScriptName,
                         const my_string& treeScriptName);
void write_old_results_header(std::ostream& out);
void write_old_results_footer(std::ostream& out);

// The run's forms, on the names of the settings. The flag arguments that the
// text of the Project members carries but never consults are left out.
// Frameset page and tree page, each created anew, and the browser assets
// they load beside them where those are missing or differ.
void New_print_html_frames_output(settings& s);
// Head of the result document into the result stream (XML when `xml`).
void New_print_html_results_header(settings& s, bool xml);
// Foot of the result document into the result stream (XML when `xml`).
void New_print_html_results_footer(settings& s, bool xml);
void print_html_frames_output(settings& s);
void print_html_results_header(settings& s);
void print_html_results_footer(settings& s);
