// Cleaned copies of a project and of the data files it names with EXTERN,
// written into the project's result folder before anything reads them:
// comments cut, carriage returns, tabs and the locus separator turned into
// blanks, runs of blanks folded, trailing blanks removed. Data read from an
// EXTERN file thus read exactly as the same data written inline.
#pragma once

#include <fstream>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

#include "core/arrays.h"
#include "core/cstring.h"

// One line cleaned: '\r', '\t', ' ' and `separator` (unless NUL) count as
// blanks and each run becomes one blank (a leading run stays as one blank);
// '#' ends the line; trailing blanks are removed.
std::string clean_line(std::string_view line, char separator);

// Whether an upper-cased project line (comment cut) declares the locus
// separator as the project reader takes it: it holds LOCUSSEPARATOR and an
// '=' after the first column, and none of the keywords tested before it.
bool is_locus_separator_declaration(const my_string& upperLine);

// The separator that a declaration line (comment cut) gives: TAB, WHITESPACE,
// NONE or \0, else the one character between quotes; anything else gives the
// default blank.
char locus_separator_value(const my_string& line);

// The locus separator a project declares for itself: the last declaration
// before its [[Samples]] section. False when it declares none.
bool project_locus_separator(std::istream& project, char& separator);

class cleaner;

// Opens for reading the data file named on an EXTERN line: the cleaned copy
// when `prepared` knows the name, else the file itself (a name that does not
// begin with '/' lies in `projectDir`). A folder is refused. `path` receives
// the path tried; false when nothing could be opened.
bool open_extern_file(const my_string& name, const my_string& projectDir, const cleaner* prepared,
                      std::ifstream& file, my_string& path);

class cleaner {
public:
  cleaner() = default;
  ~cleaner() = default;
  cleaner(const cleaner&) = delete;
  cleaner& operator=(const cleaner&) = delete;

  // Cleans the project and then every EXTERN file it names. `separator` is
  // used only when the project declares no LocusSeparator of its own.
  // 1 when the cleaned copy of the project has been written, else 0.
  int execute(char separator, const char* projectPath);

  int clean_proj_file(const int& index);
  int clean_haplo_file(const int& index);
  // No file kind leads to these.
  int clean_matrix_file(const int& index);
  int clean_pop_file(const int& index);

  // Cleans currentLine; always 1 (lines of any length are cleaned).
  int clean_curr_line();
  // 1 when currentLine (cleaned) names an EXTERN file, now registered.
  int line_has_external();
  // Rewrites the project's LocusSeparator declaration as WHITESPACE once the
  // separator has been turned into blanks; always 1.
  int line_locus_sep();

  // Deletes the cleaned copies that this cleaner made; nothing else.
  void rm_clean_files();

  // Path of the cleaned project; null when none was made.
  const char* get_clean_proj() const;
  // Path of the project as given to execute; null before.
  const char* get_orig_proj() const;
  // The result folder, ending with '/'.
  const char* get_proj_dir() const;

  // Path of the cleaned copy of an EXTERN file, looked up by its name as
  // written in the (cleaned) project, the quoted text after EXTERN; null when
  // the name is unknown or no copy could be made.
  const char* cleaned_path_of(const my_string& externName) const;

  // The line being cleaned (any length).
  std::string currentLine;
  // Entry 0: the project path; further entries: EXTERN names as written.
  MY_TArrayAsVector<my_string> sourceFiles{5, 5};
  // Path of the cleaned copy of each entry (empty when none can be made).
  MY_TArrayAsVector<my_string> cleanedFiles{5, 5};
  // 0 the project file, 1 an external data file.
  MY_TArrayAsVector<long> fileKinds{5, 5};
  // Separator in force; NUL means none.
  char locusSeparator = 0;
  // Folder part of the project path (with its final separator), or empty.
  my_string projectDir;
  // The result folder: the project path without extension, then ".res/".
  my_string resultDir;

private:
  // A name in the result folder for the copy of `name`, clashing with no
  // other copy, no file already there and no file the run writes there.
  my_string copy_name_for(const std::string& name) const;
  bool created(long index) const;

  std::string rawLine_;                   // currentLine before cleaning
  std::vector<std::string> readPaths_;    // where each entry is read from
  std::vector<bool> created_;             // copies made by this cleaner
  bool inSamples_ = false;                // past the [[Samples]] header
};
