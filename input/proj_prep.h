// Cleaned copies of a project and of the data files it names with EXTERN,
// written into the project's result folder before anything reads them:
// comments cut, carriage returns and tabs turned into blanks, runs of blanks
// folded, trailing blanks removed, and the locus separator turned into a
// blank where it separates loci (input/datalines.h). Data read from an
// EXTERN file thus read exactly as the same data written inline.
#pragma once

#include <fstream>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

#include "core/arrays.h"
#include "core/cstring.h"
#include "core/plainfile.h"
#include "input/datalines.h"

// One line cleaned with `separator` (unless NUL) folded everywhere: a line
// that is locus data from its first column.
std::string clean_line(std::string_view line, char separator);

// Whether an upper-cased project line (comment cut) declares the locus
// separator as the project reader takes it: it holds LOCUSSEPARATOR and an
// '=' after the first column, and none of the keywords tested before it.
bool is_locus_separator_declaration(const my_string& upperLine);

// The separator that a declaration line (comment cut) gives: TAB, WHITESPACE,
// NONE or \0, else the one character between quotes; anything else gives the
// default blank.
char locus_separator_value(const my_string& line);

// Whether a declaration line names a separator the reader takes without
// complaint: TAB, WHITESPACE, NONE, \0, or exactly one character between
// quotes.
bool locus_separator_valid(const my_string& line);

// What the cleaner learns of a project before cleaning it, from the lines
// before its [[Samples]] section: the last LocusSeparator declaration, and
// whether the data are genotypic (GenotypicData=1: two lines per individual).
struct ProjectLayout {
  bool separatorDeclared = false;
  char separator = '\0';
  bool genotypic = false;
};
ProjectLayout scan_project_layout(std::istream& project);

// The locus separator a project declares for itself: the last declaration
// before its [[Samples]] section. False when it declares none.
bool project_locus_separator(std::istream& project, char& separator);

class cleaner;

// Opens for reading the data file named on an EXTERN line: the cleaned copy
// when `prepared` knows the name, else the file itself (a name that does not
// begin with '/' lies in `projectDir`). Only a regular file is data: a
// folder, a device or a FIFO is refused. `path` receives the path tried;
// false when nothing could be opened.
bool open_extern_file(const my_string& name, const my_string& projectDir, const cleaner* prepared,
                      std::ifstream& file, my_string& path);

// Path of a data file named after EXTERN in the older token form: a name
// holding '/' or '\' as it stands, any other in `folder`. Without a folder
// (no settings attached to the reader) the log says so and the name stands.
my_string older_extern_path(const my_string& name, const my_string* folder);

// Opens the data file named after EXTERN in the older token form: the cleaned
// copy when `prepared` knows the name, else the file at older_extern_path.
// `path` receives the path tried; false when nothing could be opened.
bool open_older_extern_file(const my_string& name, const my_string* folder, const cleaner* prepared,
                            std::ifstream& file, my_string& path);

class cleaner {
public:
  cleaner() = default;
  // The copies stay (rm_clean_files removes them) but no longer go at a stop.
  ~cleaner();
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

  // Cleans currentLine; always 1 (lines of any length are cleaned). In the
  // data lines of a haplotype list or a sample the separator is folded
  // after the id (and frequency) columns; elsewhere it stays. The file name
  // of an EXTERN line keeps its characters as written.
  int clean_curr_line();
  // 1 when currentLine (cleaned) names an EXTERN file, now registered.
  int line_has_external();
  // Rewrites the project's LocusSeparator declaration as WHITESPACE once the
  // separator has been turned into blanks; a declaration the reader would
  // refuse stays as written, so that the reader reports it. Always 1.
  int line_locus_sep();

  // Deletes the cleaned copies that this cleaner made; nothing else. Until
  // then a stop signal removes them (stop_removal_run).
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
  // The cleaning of currentLine is written here first.
  std::string cleaned_;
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
  // The result folder: the project's folder, its file name without
  // extension, then ".res/".
  my_string resultDir;
  // When set (ending in '/'), the cleaned copies go into this folder and no
  // result folder is made beside the project.
  std::string copyFolder;

private:
  // Makes the copy `target`, named for removal at a stop.
  bool open_copy(PlainOFStream& out, const my_string& target);
  void forget_copies_at_stop();

  // What a data file or block holds, which tells where its loci begin.
  enum class Data { None, HaplList, Samples };

  // A name in the result folder for the copy of `name`, clashing with no
  // other copy, no file already there and no file the run writes there;
  // empty when no free name can be told (the copy is then not made).
  my_string copy_name_for(const std::string& name) const;
  bool created(long index) const;
  // Where the loci of the current project line (cleaned, any case) begin
  // (kNoLocusData for a line that is no data); ends the data block at its
  // last line.
  int data_columns(std::string_view line);
  // Where the loci begin in a line of `kind` after `dataLinesBefore` lines
  // of data of the same block or file.
  int id_columns(Data kind, int dataLinesBefore) const;
  // What an EXTERN line or a keyword line opening a block announces.
  Data data_announced(const std::string& upperLine) const;
  // Follows the sections and data blocks after a keyword line.
  void track_sections();

  std::vector<std::string> readPaths_;    // where each entry is read from
  std::vector<bool> created_;             // copies made by this cleaner
  std::vector<Data> kinds_;               // what each entry holds
  ProjectLayout layout_;
  Data block_ = Data::None;               // inline data block being cleaned
  int blockLines_ = 0;                    // its data lines so far
  bool lineIsData_ = false;               // the current line is block data
  bool inSamples_ = false;                // past the [[Samples]] header
  bool pastSamples_ = false;              // past [[Structure]] or [[Mantel]]
  std::vector<int> stopSlots_;            // the copies' slots (stop_removal_add)
};
