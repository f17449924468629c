/*
 * Runs one conversion in two steps: import_data turns the input into project text on a stream, and
 * export_data loads such a project and writes it in the target format. Both store the file names,
 * the stream and the format code in the object's members, then pick the reader or writer by code;
 * these work from those members rather than from arguments. The caller must set `project` before
 * an export, while an import does without it. A step returns 0 on failure, and its stream is
 * tested once more after the reader or writer has finished.
 */
#include "convert/imp_exp.h"

#include <array>
#include <optional>
#include <istream>

#include "config/errors.h"
#include "config/settings.h"
#include "core/cstring.h"
#include "convert/translation.h"
#include "convert/translator_text.h"
#include "core/public.h"
#include "core/report.h"
#include "input/datalines.h"
#include "input/proj_prep.h"
#include "input/profile.h"

namespace {

struct FormatName {
  const char* runFileName;
  int code;
  const char* headerName;  // in the header comment; none for the project format
};
constexpr std::array<FormatName, 6> kFormats{{{"Genepop", kGenePop, "\"GenePop\" "},
                                               {"Phylip", kPhylip, "\"Phylip\" "},
                                               {"Mega", kMega, "\"Mega\" "},
                                               {"Biosys", kBiosys, "\"Biosys\" "},
                                               {"Quelvar", kQuelvar, "\"Quelvar\" "},
                                               {"Velmora", kVelmora, ""}}};

const char* header_name(int code) {
  for (const FormatName& f : kFormats)
    if (f.code == code) return f.headerName;
  return "";
}

std::ostream& log() { return log_stream(); }

}  // namespace

int translator_format_code(const std::string& name) {
  for (const FormatName& f : kFormats)
    if (name == f.runFileName) return f.code;
  return 0;
}

std::string translator_format_names() {
  std::string names;
  // The separator goes before a name only when `names` already holds text, so the list starts
  // "Genepop, Phylip" with no comma at either end.
  for (const FormatName& f : kFormats) names += (names.empty() ? "" : ", ") + std::string(f.runFileName);
  return names;
}

// A stream handed in by the caller is left open here; only one made by open_of_str is closed.
imp_exp::~imp_exp() {
  if (owns_stream) close_of_str();
}

bool imp_exp::open_input(std::ifstream& in, const char* where) {
  if (open_regular_file(input_name.c_str(), in)) return true;
  log() << "\n\tUnable to read the input file \"" << input_name << "\"\n";
  E.error(ERROR, where, 103);
  return false;
}

int imp_exp::refuse(const char* where, std::string_view why) {
  log() << "\n" << why << std::endl;
  E.error(ERROR, where, 59);
  return 0;
}

int imp_exp::import_data(int code, const std::string& inputFile, const std::string& projectFile,
                         std::ostream* stream) {
  input_name = inputFile;
  output_name = projectFile;
  log() << "\tReading  " << input_name << " ...";
  out = stream;
  format_code = code;
  int done = 1;
  // A project input skips create_header, since its cleaned text is copied as it stands.
  if (code == kVelmora) {
    done = read_velmora();
  } else {
    create_header();
    switch (code) {
      case kGenePop:
        done = read_gen_pop();
        break;
      case kPhylip:
        done = read_phylip();
        break;
      case kMega:
        done = read_mega();
        break;
      case kBiosys:
        done = read_biosys();
        break;
      case kQuelvar:
        done = read_quelvar();
        break;
      default:
        break;
    }
  }
  // The error state of a stream persists, so this single test also catches a write that failed
  // early in the reader. A null `out` is passed over.
  if (done && out && !*out) {
    log() << "\n\tUnable to write the temporary project \"" << output_name << "\"\n";
    E.error(ERROR, "imp_exp::import_data()", 59);
    done = 0;
  }
  if (done) log() << "\tdone." << std::endl;
  return done;
}

int imp_exp::export_data(int code, const std::string& projectFile, const std::string& outputFile,
                         std::ostream* stream) {
  input_name = projectFile;
  output_name = outputFile;
  out = stream;
  // Must be set before project->open(), which takes the name of the file to read from this
  // setting.
  settings::input_file = my_string(std::string_view(projectFile));
  // Has to come before the guard below, whose destructor uses the project.
  if (!project) return 0;
  // The project is emptied at every end of the step, an exception included.
  struct Emptied {
    TranslatedProject& project;
    ~Emptied() { project.clean(); }
  } emptied{*project};
  // The guard already exists here, so a failed open or prepare empties the project too.
  if (!project->open(work_dir + "trans_out.txt")) {
    log() << "\t\tTranslator is unable to open the Velmora File" << std::endl;
    return 0;
  }
  if (!project->prepare()) {
    log() << "\t\tThe project does not pass the checks of a run: nothing is written" << std::endl;
    E.error(ERROR, "imp_exp::export_data()", 134);
    return 0;
  }
  format_code = code;
  int done = 1;
  switch (code) {
    case kGenePop:
      done = write_gen_pop();
      break;
    case kPhylip:
      done = write_phylip();
      break;
    case kMega:
      done = write_mega();
      break;
    case kBiosys:
      done = write_biosys();
      break;
    case kQuelvar:
      done = write_quelvar();
      break;
    case kVelmora:
      done = write_velmora();
      break;
    default:
      break;
  }
  if (done && out && !*out) {
    log() << "\n\tUnable to write \"" << output_name << "\"\n";
    E.error(ERROR, "imp_exp::export_data()", 59);
    done = 0;
  }
  if (done) log() << "    Writing  " << output_name << "... done." << std::endl;
  return done;
}

void imp_exp::create_header() {
  if (!out) return;
  const std::time_t now = clock();
  char stamp[64] = "";
  // localtime may return null, in which case the stamp stays an empty string. The pattern gives 8
  // + 4 + 8 = 20 characters, well within the 64.
  if (const std::tm* local = std::localtime(&now)) std::strftime(stamp, sizeof stamp, "%d/%m/%y at %H:%M:%S", local);
  *out << "#File created by Velmora translator on " << stamp << "\n";
  *out << "#The input file was \"" << input_name << "\"  with format " << header_name(format_code) << "\n";
  *out << "\n";
}

void imp_exp::create_header2() {}

int imp_exp::read_velmora() {
  // The cleaned copies go into a folder of their own inside the
  // conversion's folder (where they cannot meet its temporary files):
  // nothing is made beside the input, which may lie in a folder that cannot
  // be written.
  std::optional<TranslationFolder> folder;
  // Declared before `copies`, so the folder object outlives the cleaner that writes into it. With
  // an empty work_dir no folder is made and copyFolder is left alone.
  if (!work_dir.empty()) folder.emplace(work_dir, "cleaned_");
  cleaner copies;
  if (folder && folder->made()) {
    copies.copyFolder = folder->path();
    // Made beforehand, so that a stop signal removes the cleaned copy too.
    const std::size_t cut = input_name.find_last_of("/\\");
    // Keeps the file name only: for "data/in/x.arp" the last separator is at 7 and the name starts
    // at 8, giving "x.arp"; without a separator the whole name is used.
    folder->create(input_name.substr(cut == std::string::npos ? 0 : cut + 1));
  }
  // When the folder was wanted but not made, the test stops there and the cleaner is not run.
  if ((folder && !folder->made()) ||
      !copies.execute(ProfileSettings::LocusSeparator, input_name.c_str())) {
    log() << "\nAn error has occurred while cleaning-up the project...\n" << input_name << "\n" << std::endl;
    E.error(ERROR, "imp_exp::read_velmora()", 126);
    copies.rm_clean_files();
    return 0;
  }
  std::ifstream cleaned;
  bool copied = open_regular_file(copies.get_clean_proj(), cleaned) && out;
  if (copied) {
    *out << cleaned.rdbuf();
    // Inserting a buffer that yields no characters sets the fail bit of `out`, so an empty cleaned
    // copy ends as an error as well.
    copied = static_cast<bool>(*out) && !cleaned.bad();
  }
  // Closed before rm_clean_files, so that the copy is no longer open when the cleaned files are
  // removed.
  cleaned.close();
  copies.rm_clean_files();
  if (!copied) {
    log() << "\nUnable to copy the cleaned project into \"" << output_name << "\"\n";
    E.error(ERROR, "imp_exp::read_velmora()", 59);
    return 0;
  }
  return 1;
}

int imp_exp::write_velmora() {
  std::ifstream in;
  if (!open_regular_file(input_name.c_str(), in) || !out) return 0;
  std::string line;
  // The read that fails still writes one empty line before the loop ends: two lines in, three out.
  // Flushing each time brings a write error into the stream's state before export_data tests it.
  for (;;) {
    const bool read = read_whole_line(in, line);
    *out << (read ? line : std::string()) << '\n';
    out->flush();
    if (!read) break;
  }
  return 1;
}

void imp_exp::open_of_str() {
  ownStream_ = std::make_unique<PlainOFStream>(output_name);
  out = ownStream_.get();
  owns_stream = 1;
}

void imp_exp::close_of_str() {
  // Each cast gives null for a null `out` or another kind of stream, which is then just forgotten,
  // not closed. The close must precede the reset, because `out` may point at the stream that the
  // reset deletes.
  if (auto* file = dynamic_cast<PlainOFStream*>(out))
    file->close();
  else if (auto* theirs = dynamic_cast<std::ofstream*>(out))
    theirs->close();
  if (owns_stream) ownStream_.reset();
  owns_stream = 0;
  out = nullptr;
}

bool imp_exp::is_line_blank(const std::string& text) { return is_blank_text(text); }

// A blank text is returned unchanged, its blanks included; only the other case trims.
bool imp_exp::is_line_blank_rm(std::string& text) {
  if (is_blank_text(text)) return true;
  trim_blanks_right(text);
  return false;
}
