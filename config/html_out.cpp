/*
 * Turns a run's results into what a browser can show: the navigation script, line by line, the
 * frameset and tree pages, and the head and foot that enclose the result document. Tree entries
 * pass from the print_js_ functions through write_js_entry or TJSOut to
 * append_to_navigation_script, which uses the held stream or reopens the file. That one held
 * script is process-wide state. The root folder must be written before any entry, and a folder
 * before its children, because each line names a script variable that an earlier line assigned.
 */
#include "config/html_out.h"

#include <cstring>
#include <fstream>
#include <string>

#include "config/errors.h"
#include "config/escape.h"
#include "config/settings.h"
#include "config/webassets.h"
#include "config/xml.h"
#include "core/plainfile.h"

namespace {

// Our tree-menu script beside the pages is both the script the credit lines
// name and its home.
constexpr const char* kTreeMenuAuthor = "the velsumstat developers";
// These names go into the pages without escaping, so they must stay free of quotes and of
// characters that an address would have to encode.
constexpr const char* kTreeMenuScript = "ftiens4.js";
constexpr const char* kDetectionScript = "ua.js";
constexpr const char* kXmlStyleSheet = "VelmoraStyleSheet.xsl";

// The start of a tree line of `level`: its tabs.
void append_tabs(std::string& s, int level) {
  // A negative level cast to size_t would become an enormous count and make append throw; the test
  // turns it into no indentation.
  if (level > 0) s.append(static_cast<std::size_t>(level), '\t');
}

// The variable of the newest folder of `level`.
void append_folder_var(std::string& s, int level) {
  // Level 0 and below mean the root, while level 2 gives aux2. The spelling must match the
  // variables that foldersTree and aux_line assign, since the browser looks these names up when
  // the script runs.
  if (level <= 0) {
    s += "foldersTree";
    return;
  }
  s += "aux";
  s += std::to_string(level);
}

// "<title>", "<link>" as the two double-quoted arguments of a tree call.
void append_title_and_link(std::string& s, std::string_view title, std::string_view link) {
  // Callers pass unquoted, unescaped text for the script string. The two escapers differ because
  // the title is shown as HTML and the link is used as an address, so they cannot be swapped.
  s += '"';
  esc::append_js_html(s, title);
  s += "\", \"";
  esc::append_js_link(s, link);
  s += '"';
}

// The tree lines of a folder and of a document entry, each built whole and
// written at once.
std::string aux_line(int level, std::string_view title, std::string_view link) {
  // Level 2 gives two tabs and aux2 = insFld(aux1, gFld(...)); level 1 hangs on foldersTree. A
  // second folder of the same level assigns the same variable again, so later entries land in the
  // newer one. The 96 spare characters are only a size estimate, and longer text just makes the
  // string grow.
  std::string s;
  s.reserve(96 + title.size() + link.size());
  append_tabs(s, level);
  s += "aux";
  s += std::to_string(level);
  s += " = insFld(";
  append_folder_var(s, level - 1);
  s += ", gFld(";
  append_title_and_link(s, title, link);
  s += "))\n";
  return s;
}

// A document hangs in the folder of its own level, not in the one above: level 1 gives
// insDoc(aux1, ...), level 0 insDoc(foldersTree, ...). No variable is assigned, so nothing can be
// placed under it.
std::string doc_line(int level, std::string_view title, std::string_view link) {
  std::string s;
  s.reserve(96 + title.size() + link.size());
  append_tabs(s, level);
  s += "insDoc(";
  append_folder_var(s, level);
  s += ", gLnk(\"R\", ";
  append_title_and_link(s, title, link);
  s += "))\n";
  return s;
}

// The anchor name of a run (see run_anchor_name).
std::string anchor_name(std::string_view runStamp, std::string_view suffix) {
  // Sized for the longest possible result and cut back at the end. Stamp "a/b 1:2" with suffix
  // "_x" starts with 9 characters; the blank is dropped, '/' and ':' become '_', and "a_b1_2_x"
  // keeps 8.
  std::string name(runStamp.size() + suffix.size(), '\0');
  char* to = name.data();
  for (char c : runStamp) {
    // Skipped characters do not move the write position, so the output never outgrows the buffer.
    // Only the stamp is converted: a blank or '/' in the suffix stays in the anchor.
    if (c == ' ' || c == '\t') continue;
    *to++ = (c == '/' || c == ':' || c == '\\') ? '_' : c;
  }
  // An empty view may carry a null pointer, which memcpy must not receive even for zero bytes.
  if (!suffix.empty()) std::memcpy(to, suffix.data(), suffix.size());
  // memcpy leaves `to` at the start of the suffix, so the suffix length is added once more.
  name.resize(static_cast<std::size_t>(to - name.data()) + suffix.size());
  return name;
}

// The file name of a path: what follows its last '/'.
std::string_view file_name_view(std::string_view path) {
  // The result points into the caller's text and is valid only while that text lives. A path
  // ending in '/' gives an empty name, and a backslash counts as an ordinary character.
  const std::size_t p = path.find_last_of('/');
  return p == std::string_view::npos ? path : path.substr(p + 1);
}

// Works on a copy, because removePath edits its argument and the settings must keep their full
// paths.
my_string file_name_of(const my_string& path) {
  my_string name = path;
  removePath(name);
  return name;
}

// An absolute path as a "file:///" address (the older page forms).
std::string file_address(const my_string& path) { return "file:///" + esc::url_path(path.view()); }

// The folder part of a path, up to and including its last '/'.
std::string folder_of(std::string_view path) {
  // The final '/' is kept so that a file name can be appended directly: "out/tree.htm" gives
  // "out/".
  const std::size_t p = path.find_last_of('/');
  return p == std::string_view::npos ? std::string() : std::string(path.substr(0, p + 1));
}

}  // namespace

// ---------------------------------------------------------------- tree lines

// The tree draws no icons and nothing reads their folder (the navigation
// script sets ICONPATH empty itself): it is not written, so that a result
// folder names no folder of the machine it was made on.
void TJSOut::foldersTree(const my_string& /*iconFolder*/, const my_string& /*resultFolder*/, const my_string& title,
                         const my_string& link) {
  *stream << "\nUSETEXTLINKS = 1"
          << "\nSTARTALLOPEN = 0"
          << "\nWRAPTEXT = 1"
          << "\nPRESERVESTATE = 0"
          << "\nHIGHLIGHT = 1"
          << "\n\n"
          << "foldersTree = gFld(\"<i>" << esc::js_html(title.view()) << "</i>\", \""
          << esc::js_string(esc::url_link(link.view())) << "\")\n";
}

// The stream is used unchecked, here and in the other members, so it must be non-null and outlive
// the object.
void TJSOut::aux(int level, const my_string& title, const my_string& link) {
  *stream << aux_line(level, title.view(), link.view());
}

void TJSOut::doc(int level, const my_string& title, const my_string& link) {
  *stream << doc_line(level, title.view(), link.view());
}

// Shares anchor_name with write_js_entry, so both derive the same name from the same stamp and
// suffix. The suffix must not be null, since a string_view is made from it.
my_string run_anchor_name(const my_string& runStamp, const char* suffix) {
  return my_string(std::string_view(anchor_name(runStamp.view(), suffix)));
}

namespace {

// The path is kept beside the stream because a stream cannot tell which file it has open; it is
// empty when nothing is held.
struct HeldScript {
  std::string path;
  PlainOFStream file;
};

// Created at the first call and kept until the program ends, so at most one navigation script is
// held at a time.
HeldScript& held_script() {
  static HeldScript held;
  return held;
}

}  // namespace

// Any script held before is closed first. If the open fails, the path stays set but the stream is
// not open, so held_navigation_script gives null and each entry tries to open the file for itself.
void hold_navigation_script(const my_string& treeScript, bool truncate) {
  HeldScript& held = held_script();
  release_navigation_script();
  held.path = treeScript.str();
  held.file.clear();
  held.file.open(held.path, truncate ? std::ios::out | std::ios::trunc : std::ios::app);
}

// Clearing the state keeps a failed write or close of this script from carrying over to the next
// one held.
void release_navigation_script() {
  HeldScript& held = held_script();
  if (held.file.is_open()) held.file.close();
  held.file.clear();
  held.path.clear();
}

// A stream that has failed counts as not held, which sends the next entry to a fresh open. Paths
// are compared as text, so another spelling of the same file does not match.
std::ostream* held_navigation_script(const std::string& treeScript) {
  HeldScript& held = held_script();
  return held.file.is_open() && held.file.good() && held.path == treeScript ? &held.file : nullptr;
}

// The empty link gives the folder no page of its own.
void print_js_folder_entry(const settings& s, int level, const char* title) {
  append_to_navigation_script(s.tree_script_name, [&](std::ostream& script) { TJSOut(&script).aux(level, title, ""); });
}

// Writes both ends of a link from one anchor string, so they cannot drift apart. With a null
// result only the tree entry is made.
void write_js_entry(std::ostream* result, const my_string& treeScript, const my_string& runStamp,
                    const my_string& resultFileName, int level, const char* suffix, const char* title, bool folder) {
  const std::string anchor = anchor_name(runStamp.view(), suffix);
  if (result) write_anchor(*result, std::string_view(anchor));
  // Each part is encoded on its own so that a '#' or '%' in a name stays text.
  std::string link;
  // Only a size estimate: the 8 extra characters hold the '#' and a little encoding.
  link.reserve(resultFileName.view().size() + anchor.size() + 8);
  // The folder is dropped because the tree page lies beside the result: "out/res.htm" with anchor
  // "x1" gives "res.htm#x1". The '#' between the parts is added unencoded, as it must act as the
  // separator.
  esc::append_url_part(link, file_name_view(resultFileName.view()));
  link += '#';
  esc::append_url_part(link, anchor);
  // A null title becomes an empty one, since a string_view must not be built from null. The suffix
  // has no such fallback.
  const std::string_view name = title ? title : "";
  const std::string line = folder ? aux_line(level, name, link) : doc_line(level, name, link);
  append_to_navigation_script(treeScript, [&line](std::ostream& script) { script << line; });
}

void print_js_doc_entry(settings& s, int level, const char* suffix, const char* title) {
  write_js_entry(s.result_stream, s.tree_script_name, s.run_stamp, s.result_file_name, level, suffix, title, false);
}

void print_js_aux_entry(settings& s, int level, const char* suffix, const char* title) {
  write_js_entry(s.result_stream, s.tree_script_name, s.run_stamp, s.result_file_name, level, suffix, title, true);
}

// Level 0 puts the entry straight under the root, so foldersTree must already be in the script.
// The name is encoded as an address here, and doc then escapes it for the script string.
void print_js_velmora_log_entry(settings& s) {
  const std::string link = esc::url_part(file_name_of(E.logFileName).view());
  append_to_navigation_script(s.tree_script_name, [&](std::ostream& script) {
    TJSOut(&script).doc(0, "Velmora log file", my_string(std::string_view(link)));
  });
}

// ---------------------------------------------------------------- frames

void removePath(my_string& text) {
  // For "a/b.htm" p is 1, and removing p + 1 = 2 characters leaves "b.htm". The test lets the
  // removal run only for a position inside the text.
  int p = text.find_last_of('/');
  if (p < text.len()) text.remove(0, p + 1);
}

void write_frameset_page(std::ostream& out, const my_string& projectPath, const my_string& treePageName,
                         const my_string& resultFileName) {
  // The closing brace of op() must start a new line, or the // comment before it would swallow it
  // and break the script.
  out << "\n<html>"
         "\n<!--Velmora results frame file-->\n"
         "\n<head>"
         "\n<title> Velmora Result Browser - " << esc::xml_text(file_name_of(projectPath).view()) << "\n</title>"
         "\n<script>"
         "\nfunction op() { //This function is used with folders that do not open pages themselves. See online docs."
         "\n}"
         "\n</script>"
         "\n</head>"
         "\n"
         "\n<!--"
         "\nThis frameset document includes the Treeview script."
         "\nScript found in: " << kTreeMenuScript << "\nAuthor: " << kTreeMenuAuthor << "\n-->"
         "\n"
         "\n<FRAMESET cols=\"200,*\">"
         "\n  <FRAME src=\"" << esc::url_path(file_name_of(treePageName).view()) << "\" name=\"treeframe\">"
         "\n  <FRAME SRC=\"" << esc::url_path(file_name_of(resultFileName).view()) << "\" name=\"basefrm\">"
         "\n</FRAMESET>"
         "\n"
         "\n"
         "\n</html>"
         "\n";
}

// The script order matters: the navigation script calls gFld, insFld and insDoc as it loads, so
// the menu script has to come before it, and initializeDocument() runs last, once the tree exists.
void write_tree_page(std::ostream& out, const my_string& treeScriptName) {
  const std::string menu = kTreeMenuScript;
  const std::string detect = kDetectionScript;
  const std::string script = esc::url_path(file_name_of(treeScriptName).view());
  out << "\n   <!--"
         "\n     This frameset document includes the Treeview script."
         "\n     Script found at: " << menu << "\n     Author: " << kTreeMenuAuthor << "\n    -->"
         "\n"
         "\n<html>"
         "\n"
         "\n<head>"
         "\n"
         "\n<style>"
         "\n   BODY {background-color: white}"
         "\n   TD {font-size: 8pt;"
         "\n       font-family: verdana,helvetica;"
         "\n\t   text-decoration: none;}"
         "\n   A  {text-decoration: none;"
         "\n       color: black}"
         "\n"
         "\n    .specialClass {font-family:garamond; font-size:12pt;color:green;font-weight:bold;"
         "text-decoration:underline}"
         "\n</style>"
         "\n"
         "\n"
         "\n<!-- Code for browser detection -->"
         "\n<script src=\"" << detect << "\"></script>"
         "\n"
         "\n<!-- Infrastructure code for the tree -->"
         "\n<script src=\"" << menu << "\"></script>"
         "\n"
         "\n<!-- Execution of the code that actually builds the specific tree."
         "\n     The variable foldersTree creates its structure with calls to"
         "\n\t  gFld, insFld, and insDoc -->"
         "\n<script src=\"" << script << "\"></script>"
         "\n"
         "\n</head>"
         "\n"
         "\n<body topmargin=16 marginheight=16>"
         "\n"
         "\n<!-- Removing this link will make the script stop from working -->"
         "\n<div style=\"position:absolute; top:0; left:0; \"><table border=0><tr><td><font size=-2><a "
         "style=\"font-size:7pt;text-decoration:none;color:silver\" href=\"" << menu
      << "\" target=_blank>JavaScript Tree Menu</a></font></td></tr></table></div>"
         "\n"
         "\n<!-- Build the browser's objects and display default view of the tree. -->"
         "\n<script>initializeDocument()</script>"
         "\n<noscript>"
         "\nA tree for site navigation will open here if you enable JavaScript in your browser."
         "\n</noscript>"
         "\n"
         "\n</html>"
         "\n"
         "\n";
}

// Leaves its elements open for the run's output; write_results_footer must be called with the same
// `xml` to close them.
void write_results_header(std::ostream& out, bool xml) {
  if (xml) {
    // No newline may come before the XML declaration, which is valid only at the very start of a
    // document. It also commits the text that follows to ISO-8859-1.
    out << "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>"
           "\n<?xml-stylesheet type=\"text/xsl\" href=\"" << kXmlStyleSheet << "\"?>"
           "\n<!--Velmora results file-->\n"
           "\n"
        << VelXmlTags::rootTag.write() << "\n"
        << VelXmlTags::dataTag.write() << "\n";
  } else {
    out << "\n<html>"
           "\n<!--Velmora results file-->\n"
           "\n<head>"
           "\n<style>"
           "\nBODY {background-color: white; font-size: 8pt; font-family: Courier New}"
           "\n</style>"
           "\n</head>\n"
           "\n<body bgcolor=white>\n"
           "\n<PRE>"
           "\n";
  }
}

// The XML tags close in the reverse of the order in which the header opened them, data inside
// root.
void write_results_footer(std::ostream& out, bool xml) {
  if (xml)
    out << "\n" << VelXmlTags::dataTag.end() << "\n" << VelXmlTags::rootTag.end() << "\n";
  else
    out << "\n</body>"
           "\n</PRE>"
           "\n</html>\n"
           "\n";
}

// The frames hold full addresses, so the page stops finding its files once they are moved; the
// newer form uses bare names instead.
void write_old_frameset_page(std::ostream& out, const my_string& projectPath, const my_string& treePageName,
                             const my_string& resultFileName) {
  out << "\n<html>"
         "\n<!--Velmora results frame file-->\n"
         "\n<head>"
         "\n <title> Velmora Result Browser - " << esc::xml_text(file_name_of(projectPath).view()) << "\n </title>"
         "\n</head>"
         "\n<style>"
         "\nbody    { background : white; color : black; margin: 0 }"
         "\n</style>"
         "\n<FRAMESET cols=\"250,*\">"
         "\n  <FRAME src=\"" << file_address(treePageName) << "\" name=\"treeframe\" >"
         "\n  <FRAME src=\"" << file_address(resultFileName) << "\" name=\"basefrm\">"
         "\n</FRAMESET>\n"
         "\n</HTML>\n"
         "\n";
}

// Here too the menu script must load before the navigation script, with initializeDocument() after
// both.
void write_old_tree_page(std::ostream& out, const my_string& styleSheetName, const my_string& menuScriptName,
                         const my_string& treeScriptName) {
  out << "\n<html>"
         "\n<head>"
         "\n<link rel=\"stylesheet\" href=\"" << file_address(styleSheetName) << "\">"
         "\n<!-- Infrastructure code for the tree -->"
         "\n<script src=\"" << file_address(menuScriptName) << "\"></script>"
         "\n<!-- Execution of the code that actually builds the specific tree -->"
         "\n<script src=\"" << file_address(treeScriptName) << "\"></script>"
         "\n\n<script>"
         "\ninitializeDocument()"
         "\n</script>"
         "\n\n</head>"
         "\n<style>"
         "\nbody    { background : white; color : black; margin: 10 }"
         "\n</style>"
         "\n\n</html>"
         "\n";
}

// The PRE element stays open so that the run's plain text keeps its line breaks and columns, until
// write_old_results_footer closes it.
void write_old_results_header(std::ostream& out) {
  out << "\n<html>"
         "\n<!--Velmora results file-->\n"
         "\n<head>"
         "\n</head>"
         "\n<style>"
         "\nbody    { background : white; color : black; margin: 10 }"
         "\n</style>"
         "\n<PRE>"
         "\n";
}

void write_old_results_footer(std::ostream& out) {
  out << "\n</PRE>"
         "\n</HTML>\n"
         "\n";
}

// ---------------------------------------------------------------- run forms

void New_print_html_frames_output(settings& s) {
  // Both pages are emptied and rewritten on each call. The navigation script is only named in
  // them, not created here.
  PlainOFStream frames(s.main_page_name.str(), std::ios::trunc);
  write_frameset_page(frames, settings::input_file, s.tree_page_name, s.result_file_name);
  PlainOFStream tree(s.tree_page_name.str(), std::ios::trunc);
  write_tree_page(tree, s.tree_script_name);
  // The tree page loads its scripts by bare name, so its own folder decides where the assets go.
  install_web_assets(folder_of(s.tree_page_name.view()));
}

// A run without an attached result document has nothing to write into.
void New_print_html_results_header(settings& s, bool xml) {
  if (s.result_stream) write_results_header(*s.result_stream, xml);
}

// `xml` must equal the value given to the header, as nothing here remembers which form was begun.
void New_print_html_results_footer(settings& s, bool xml) {
  if (s.result_stream) write_results_footer(*s.result_stream, xml);
}

// Installs no assets: the style sheet and menu script are addressed where the settings say they
// are.
void print_html_frames_output(settings& s) {
  PlainOFStream frames(s.main_page_name.str(), std::ios::trunc);
  write_old_frameset_page(frames, settings::input_file, s.tree_page_name, s.result_file_name);
  PlainOFStream tree(s.tree_page_name.str(), std::ios::trunc);
  write_old_tree_page(tree, s.style_sheet_name, s.menu_script_name, s.tree_script_name);
}

void print_html_results_header(settings& s) {
  if (s.result_stream) write_old_results_header(*s.result_stream);
}

void print_html_results_footer(settings& s) {
  if (s.result_stream) write_old_results_footer(*s.result_stream);
}
