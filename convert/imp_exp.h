// The format translator: one conversion of a data file between the
// project format and a foreign format. The import step turns the input into
// a temporary project file; the export step reads that project back with
// the older project reader, prepares it as an analysis run would, and
// writes it in the target format. One reader and one writer per format.
#pragma once

#include <ctime>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

#include "core/plainfile.h"
#include "core/stop_removal.h"

struct BiosysFormat;
class DistMat;
class Haplo_DB;
class ProfileSettings;
class Samples;
class Structure;
class TAlleleDB;

// Format codes of the run file's format names, compared whole, letter case
// included; 0 for a name not in the table. There is no code 6.
enum TranslatorFormat { kGenePop = 1, kPhylip = 2, kMega = 3, kBiosys = 4, kQuelvar = 5, kVelmora = 7 };
int translator_format_code(const std::string& name);
// The names of the table, for a message: "Genepop, Phylip, ...".
std::string translator_format_names();

// The project the export step reads and the writers take their data from.
// The run driver implements it over the run-wide project, which sits above
// this library.
class TranslatedProject {
public:
  virtual ~TranslatedProject() = default;
  // Reads the project file named by settings::input_file with the older
  // reader; whatever the preparation writes as results goes to
  // `resultFile`. Non-zero when the file was read.
  virtual int open(const std::string& resultFile) = 0;
  // Prepares the project read as a run would, running no analysis: the
  // data checked and every allele vector built. Non-zero when the data
  // pass the checks of a run.
  virtual int prepare() = 0;
  // Closes the result file and empties the project.
  virtual void clean() = 0;

  virtual const ProfileSettings& profile() const = 0;
  virtual Samples& samples() = 0;
  virtual TAlleleDB& alleleDB() = 0;
  virtual Haplo_DB& haplotypeList() = 0;
  virtual DistMat& distMat() = 0;
  virtual Structure& structure() = 0;
};

class imp_exp {
public:
  imp_exp() = default;
  ~imp_exp();
  imp_exp(const imp_exp&) = delete;
  imp_exp& operator=(const imp_exp&) = delete;

  // The import step: `inputFile` in the format of `code` becomes project
  // text on `stream` (the temporary project `projectFile`), after the header
  // comment for a foreign format. 1 on success; 0 after a logged message
  // when the input cannot be read or a project input cannot be cleaned.
  int import_data(int code, const std::string& inputFile, const std::string& projectFile, std::ostream* stream);
  // The export step: the temporary project is read, prepared and written in
  // the format of `code` on `stream`. 1 on success; 0 after a logged
  // message when the project cannot be read or the writer refuses it.
  int export_data(int code, const std::string& projectFile, const std::string& outputFile, std::ostream* stream);

  // Two comment lines and an empty line: when and from what the project was made.
  void create_header();
  // Does nothing.
  void create_header2();

  // Project format in: the cleaned copy of the input project.
  int read_velmora();
  // Project format out: the temporary project line for line, plus one
  // empty line.
  int write_velmora();
  int read_gen_pop();
  int write_gen_pop();
  int read_phylip();
  int write_phylip();
  int read_mega();
  int write_mega();
  int read_biosys();
  int write_biosys();
  // The format line of a Biosys file of individual genotypes (1), genotype
  // counts (2) or genotype frequencies (3) into `format`; a format that
  // cannot be taken writes " ***** ERROR *****" to `out` and keeps what was
  // parsed. 1, or 0 after the error line.
  int read_format1(const std::string& line, BiosysFormat& format);
  int read_format2(const std::string& line, BiosysFormat& format);
  int read_format3(const std::string& line, BiosysFormat& format);
  int read_quelvar();
  int write_quelvar();

  // A stream of this object's own on output_name becomes `out`.
  void open_of_str();
  // Closes the stream of `out` (failing it when the close fails), deletes it
  // when it is this object's own, and clears `out`.
  void close_of_str();

  // Empty, or only blanks and tabs.
  static bool is_line_blank(const std::string& text);
  // The same answer; a text that is not blank also loses the blanks and
  // tabs at its end.
  static bool is_line_blank_rm(std::string& text);

  std::string input_name;   // foreign file on import, temporary project on export
  std::string program_dir;  // ends in '/' (or is empty)
  std::string output_name;  // temporary project on import, foreign file on export
  std::ostream* out = nullptr;  // not owned, unless owns_stream
  int owns_stream = 0;
  int format_code = 0;
  TranslatedProject* project = nullptr;  // not owned
  std::string pop_file_prefix;
  std::string matrix_file_name;
  int diploid = 0;
  // The conversion's private folder (ending in '/'), where the result file
  // of the export step goes; empty: the current directory.
  std::string work_dir;
  // Files beside the output that the writer made in this run (the Quelvar
  // set): removed with this object unless the caller keeps them.
  MadeFiles made;
  // Local time of the header comment.
  std::time_t (*clock)() = [] { return std::time(nullptr); };

private:
  // A writer that cannot take the data: the reason in the log, then ERROR
  // 59 from `where`; 0, so that the output is left as it was.
  static int refuse(const char* where, std::string_view why);
  // Opens input_name for reading; logs ERROR 103 when it cannot be read.
  bool open_input(std::ifstream& in, const char* where);
  std::unique_ptr<PlainOFStream> ownStream_;
};
