#include "input/proj_prep.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <utility>

#include "config/resfolder.h"
#include "core/plainfile.h"
#include "core/public.h"
#include "core/stop_removal.h"
#include "input/keyvalue.h"

namespace fs = std::filesystem;

namespace {

// Files of the result folder that a run writes before or while it reads the
// project; a cleaned copy must never take one of these names.
const char* const kRunFileSuffixes[] = {".xml", ".htm", "_main.htm", "_tree.htm", ".js"};
const char* const kRunFiles[] = {"Velmora_log.txt", "ld_dis.xl"};

my_string upper_of(const my_string& s) {
  my_string u(s);
  u.Upper();
  return u;
}

// Candidate names tried for one copy before giving up.
constexpr int kMaxCopyNames = 10000;

// The file named on an EXTERN line, as the readers take it: the quoted text
// (double quotes preferred); empty when the line holds no quote.
std::string external_name(const std::string& line) {
  my_string name;
  if (quotedValue(my_string::whole(line), name) == QuoteStatus::NoOpenQuote) return {};
  return name.str();
}

// Where the file name of an EXTERN line stands in the raw line: between the
// quotes that the readers take (the double quote when the value holds one),
// or to the line end when it is not closed. Nothing for another line, or
// when a comment starts before the name.
KeptSpan extern_name_span(std::string_view raw) {
  const std::size_t keyword = raw.find("EXTERN");
  if (keyword == std::string_view::npos) return {};
  const std::size_t eq = raw.find('=');
  const std::string_view value = eq == std::string_view::npos ? raw : raw.substr(eq + 1);
  const char quote = value.find('"') != std::string_view::npos ? '"' : '\'';
  if (value.find(quote) == std::string_view::npos) return {};
  const std::size_t open = raw.find(quote);
  const std::size_t comment = raw.find('#');
  if (comment != std::string_view::npos && (comment < keyword || comment < open)) return {};
  std::size_t close = raw.find(quote, open + 1);
  if (close == std::string_view::npos) {
    close = raw.size();
    while (close > open + 1 && raw[close - 1] == '\r') --close;
  }
  return {open + 1, close};
}

// Whether something stands at `p`: a file, a folder, a link (even a broken
// one). Nothing when that cannot be told, a name too long for instance.
std::optional<bool> name_taken(const fs::path& p) {
  std::error_code ec;
  const fs::file_status st = fs::symlink_status(p, ec);
  if (st.type() == fs::file_type::not_found) return false;
  if (ec) return std::nullopt;
  return true;
}

bool contains(const std::string& text, const char* word) { return text.find(word) != std::string::npos; }

bool contains_any(const std::string& text, std::initializer_list<const char*> words) {
  for (const char* w : words)
    if (contains(text, w)) return true;
  return false;
}

// A HaplList keyword line as the project reader takes it: no keyword that it
// tests before HaplList stands on the line.
bool is_haplotype_list_line(const std::string& upper) {
  return contains(upper, "HAPLLIST") && !contains(upper, "USEDHAPLLIST") &&
         !contains_any(upper, {"TITLE", "NBSAMPLES", "DATATYPE", "GENOTYPICDATA", "LOCUSSEPARATOR", "GAMETICPHASE",
                               "RECESSIVEDATA", "RECESSIVEALLELE", "MISSINGDATA", "FREQUENCY", "COMPDISTMATRIX",
                               "EPSILONVALUE", "[DATA]", "HAPLOTYPEDEFINITION", "HAPLLISTNAME"});
}

// A SampleData line as the [[Samples]] reader takes it.
bool is_sample_data_line(const std::string& upper) {
  return contains(upper, "SAMPLEDATA") &&
         !contains_any(upper, {"[STRUCTURE]", "[MANTEL]", "SAMPLENAME", "SAMPLESIZE"});
}

bool first_visible_is_brace(std::string_view line) {
  const std::size_t first = line.find_first_not_of(' ');
  return first != std::string::npos && line[first] == '}';
}

}  // namespace

std::string clean_line(std::string_view line, char separator) { return clean_project_line(line, separator, 0); }

bool is_locus_separator_declaration(const my_string& upperLine) {
  if (!upperLine.contains("LOCUSSEPARATOR")) return false;
  // The project reader takes these keywords first when a line holds them.
  for (const char* earlier : {"TITLE", "NBSAMPLES", "DATATYPE", "GENOTYPICDATA"})
    if (upperLine.contains(earlier)) return false;
  return upperLine.find_first_of('=') > 0;
}

namespace {

// The separator a declaration names, and whether the reader takes it
// without complaint (otherwise it uses the default blank).
bool declared_separator(const my_string& line, char& separator) {
  my_string upper = upper_of(line);
  separator = ' ';
  if (upper.contains("TAB")) separator = '\t';
  else if (upper.contains("WHITESPACE")) separator = ' ';
  else if (upper.contains("NONE") || upper.contains("\\0")) separator = '\0';
  else {
    my_string value;
    quotedValue(line, value);
    value.remove_blanks();
    if (value.len() != 1) return false;
    separator = value[0];
  }
  return true;
}

}  // namespace

char locus_separator_value(const my_string& line) {
  char separator = ' ';
  declared_separator(line, separator);
  return separator;
}

bool locus_separator_valid(const my_string& line) {
  char separator = ' ';
  return declared_separator(line, separator);
}

ProjectLayout scan_project_layout(std::istream& project) {
  ProjectLayout layout;
  std::string text;
  while (read_whole_line(project, text)) {
    my_string line = my_string::whole(text);
    clearLineAfterPoundSign(line);
    my_string upper = upper_of(line);
    if (upper.contains("[SAMPLES]")) break;
    if (is_locus_separator_declaration(upper)) {
      layout.separator = locus_separator_value(line);
      layout.separatorDeclared = true;
    } else if (upper.contains("GENOTYPICDATA") && !upper.contains("TITLE") && !upper.contains("NBSAMPLES") &&
               !upper.contains("DATATYPE") && upper.contains('=')) {
      // The reader takes the number truncated: 1 is genotypic, anything else not.
      const double value = std::strtod(line.extract_after('=').text(), nullptr);
      layout.genotypic = value >= 1.0 && value < 2.0;
    }
  }
  return layout;
}

bool project_locus_separator(std::istream& project, char& separator) {
  const ProjectLayout layout = scan_project_layout(project);
  if (layout.separatorDeclared) separator = layout.separator;
  return layout.separatorDeclared;
}

int cleaner::execute(char separator, const char* projectPath) {
  locusSeparator = separator;
  sourceFiles.Add(my_string(projectPath));
  fileKinds.Add(0);
  readPaths_.emplace_back(projectPath ? projectPath : "");
  created_.push_back(false);
  kinds_.push_back(Data::None);
  int result = 0;
  for (long i = 0; i < sourceFiles.count(); ++i) {
    int index = static_cast<int>(i);
    if (fileKinds[i] == 0) {
      int done = clean_proj_file(index);
      if (i == 0) result = done;
    } else if (fileKinds[i] == 1) {
      clean_haplo_file(index);
    }
  }
  return result;
}

int cleaner::clean_proj_file(const int& index) {
  if (index < 0 || index >= sourceFiles.count()) return 0;
  std::ifstream in;
  if (!open_regular_file(readPaths_[static_cast<std::size_t>(index)].c_str(), in)) return 0;

  // The project's own declarations decide how its lines are cleaned.
  layout_ = scan_project_layout(in);
  if (layout_.separatorDeclared) locusSeparator = layout_.separator;
  in.clear();
  in.seekg(0);

  const my_string& project = sourceFiles[index];
  projectDir = project;
  projectDir.extract_path();
  if (copyFolder.empty()) {
    resultDir = project_result_folder(project);
    MY_CreateDirectory(resultDir.text());
  } else {
    resultDir = my_string(std::string_view(copyFolder));
  }

  my_string fileName(project);
  fileName.rm_path();
  my_string target = resultDir + fileName;
  // Never the project itself, and never through a link: a link (symbolic or
  // hard) where the copy goes is replaced by the copy; anything else but a
  // plain file there (a folder, a FIFO) makes the copy take another name.
  std::error_code ec;
  const fs::file_type there = fs::symlink_status(target.text(), ec).type();
  const bool replaceable =
      there == fs::file_type::not_found || there == fs::file_type::regular || there == fs::file_type::symlink;
  const bool isProject = there == fs::file_type::regular && fs::hard_link_count(target.text(), ec) == 1 &&
                         fs::equivalent(target.text(), project.text(), ec);
  if (!replaceable || isProject) {
    const my_string other = copy_name_for(fileName.str());
    if (other.is_null()) return 0;
    target = resultDir + other;
  }

  PlainOFStream out;
  if (!open_copy(out, target)) return 0;
  cleanedFiles.Add(target);
  created_[static_cast<std::size_t>(index)] = true;

  block_ = Data::None;
  inSamples_ = pastSamples_ = false;
  // Each line goes to the buffer with its line feed in one call.
  std::streambuf& sink = *out.rdbuf();
  while (read_whole_line(in, currentLine)) {
    clean_curr_line();
    line_has_external();
    line_locus_sep();
    track_sections();
    if (currentLine.empty() || !out) continue;
    currentLine.push_back('\n');
    const auto size = static_cast<std::streamsize>(currentLine.size());
    if (sink.sputn(currentLine.data(), size) != size) out.setstate(std::ios::badbit);
  }
  out << '\n';
  out.flush();
  return out ? 1 : 0;
}

int cleaner::clean_haplo_file(const int& index) {
  if (index < 0 || index >= sourceFiles.count() || index >= cleanedFiles.count()) return 0;
  const std::string& source = readPaths_[static_cast<std::size_t>(index)];
  const my_string& target = cleanedFiles[index];
  if (target.is_null()) return 0;
  std::ifstream in;
  if (!open_regular_file(source.c_str(), in)) return 0;
  PlainOFStream out;
  if (!open_copy(out, target)) return 0;
  created_[static_cast<std::size_t>(index)] = true;
  const Data kind = kinds_[static_cast<std::size_t>(index)];
  // Empty lines stay, so that line numbers match the original file; the
  // read that meets the end of a file ending in a line feed adds one more.
  int dataLines = 0;
  while (in.good()) {
    read_whole_line(in, currentLine);
    currentLine = clean_project_line(currentLine, locusSeparator, id_columns(kind, dataLines));
    if (!currentLine.empty()) ++dataLines;
    out << currentLine << '\n';
  }
  out.flush();
  return out ? 1 : 0;
}

int cleaner::clean_matrix_file(const int& /*index*/) { return 0; }

int cleaner::clean_pop_file(const int& /*index*/) { return 0; }

int cleaner::clean_curr_line() {
  // Which columns hold loci is told from the line cleaned without folding.
  // The cleaned text goes to a buffer that then trades places with the
  // line: both keep their storage from one line to the next.
  std::string& plain = cleaned_;
  clean_project_line_into(plain, currentLine, '\0', kNoLocusData);
  // Up to a NUL, as the text of a name would end there.
  const int columns = data_columns(std::string_view(plain).substr(0, plain.find('\0')));
  lineIsData_ = columns != kNoLocusData;
  // The line is cleaned again only when that can differ from the plain
  // cleaning: a separator that is no blank folds in data lines, and a
  // quoted external name keeps its blanks.
  const bool blankSeparator =
      locusSeparator == '\0' || locusSeparator == ' ' || locusSeparator == '\t' || locusSeparator == '\r';
  if (lineIsData_) {
    if (!blankSeparator) clean_project_line_into(plain, currentLine, locusSeparator, columns);
    currentLine.swap(plain);
    return 1;
  }
  const KeptSpan kept = extern_name_span(currentLine);
  if (kept.from != std::string_view::npos) clean_project_line_into(plain, currentLine, '\0', kNoLocusData, kept);
  currentLine.swap(plain);
  return 1;
}

int cleaner::data_columns(std::string_view line) {
  if (block_ == Data::None) return kNoLocusData;
  const bool last = line.find('}') != std::string_view::npos;
  // Keywords in letters of either case, looked for in the line as it is: a
  // data line is not copied to be upper-cased.
  const auto holds_any = [&line](std::initializer_list<std::string_view> words) {
    for (std::string_view w : words)
      if (holds_keyword(line, w)) return true;
    return false;
  };
  // The section keywords all open with a bracket: one search for it spares
  // the others on a data line.
  const bool bracket = line.find('[') != std::string_view::npos;
  if (block_ == Data::HaplList) {
    if (holds_keyword(line, "DISTANCEMATRIX") || (bracket && holds_any({"[SAMPLES]", "[STRUCTURE]", "[MANTEL]"}))) {
      block_ = Data::None;
      return kNoLocusData;
    }
    if (last) block_ = Data::None;
    return first_visible_is_brace(line) ? kNoLocusData : kHaplListIdColumns;
  }
  if (holds_keyword(line, "SAMPLENAME") || (bracket && holds_any({"[STRUCTURE]", "[MANTEL]"}))) {
    block_ = Data::None;
    return kNoLocusData;
  }
  if (last) block_ = Data::None;
  if (line.empty() || first_visible_is_brace(line)) return kNoLocusData;
  return id_columns(Data::Samples, blockLines_++);
}

int cleaner::id_columns(Data kind, int dataLinesBefore) const {
  switch (kind) {
    case Data::HaplList:
      return kHaplListIdColumns;
    case Data::Samples:
      // An individual takes two lines: id, frequency and a chromosome, then
      // the other chromosome alone.
      return layout_.genotypic && dataLinesBefore % 2 == 1 ? kChromosomeIdColumns : kSampleIdColumns;
    case Data::None:
      break;
  }
  return kNoLocusData;
}

cleaner::Data cleaner::data_announced(const std::string& upper) const {
  if (pastSamples_) return Data::None;
  if (inSamples_) return is_sample_data_line(upper) ? Data::Samples : Data::None;
  return is_haplotype_list_line(upper) ? Data::HaplList : Data::None;
}

void cleaner::track_sections() {
  if (lineIsData_ || block_ != Data::None) return;
  my_string upper = my_string::whole(currentLine);
  upper.Upper();
  const std::string& text = upper.str();
  if (contains_any(text, {"[STRUCTURE]", "[MANTEL]"})) {
    inSamples_ = false;
    pastSamples_ = true;
    return;
  }
  if (contains(text, "[SAMPLES]")) inSamples_ = !pastSamples_;
  // A block opened here starts on the next line; an EXTERN line opens none.
  if (contains(currentLine, "EXTERN")) return;
  block_ = data_announced(text);
  blockLines_ = 0;
}

int cleaner::line_has_external() {
  if (currentLine.size() > 1000 || currentLine.find("EXTERN") == std::string::npos) return 0;
  // The name kept its characters through the cleaning: it is the file's.
  const std::string name = external_name(currentLine);
  if (name.empty()) return 0;
  std::string readPath = name;
  if (!detectFullPathInFileName(my_string::whole(name))) readPath = projectDir.str() + name;
  my_string upper = my_string::whole(currentLine);
  upper.Upper();
  Data kind = data_announced(upper.str());

  my_string copy;
  const my_string key = my_string::whole(name);
  for (long i = 1; i < sourceFiles.count(); ++i)
    if (fileKinds[i] == 1 && sourceFiles[i] == key) {
      copy = cleanedFiles[i];  // the same name twice shares its copy
      kind = kinds_[static_cast<std::size_t>(i)];
    }
  if (copy.is_null()) {
    my_string base = key;
    base.rm_path();
    if (!base.is_null()) {
      const my_string free = copy_name_for(base.str());
      if (!free.is_null()) copy = resultDir + free;
    }
  }

  sourceFiles.Add(key);
  cleanedFiles.Add(copy);
  fileKinds.Add(1);
  readPaths_.push_back(readPath);
  created_.push_back(false);
  kinds_.push_back(kind);
  return 1;
}

int cleaner::line_locus_sep() {
  if (inSamples_ || pastSamples_ || lineIsData_) return 1;  // sample data declare nothing
  my_string line = my_string::whole(currentLine);
  my_string upper = upper_of(line);
  if (locusSeparator != '\0' && is_locus_separator_declaration(upper) && !upper.contains("NONE") &&
      locus_separator_valid(line))
    currentLine = "LocusSeparator=WHITESPACE";
  return 1;
}

cleaner::~cleaner() { forget_copies_at_stop(); }

bool cleaner::open_copy(PlainOFStream& out, const my_string& target) {
  // A stop between the making of the copy and its naming would leave it.
  StopSignalsHeld held;
  out.open(target.str(), std::ios::binary | std::ios::trunc);
  if (!out) return false;
  stopSlots_.push_back(stop_removal_add(target.str(), false));
  return true;
}

void cleaner::forget_copies_at_stop() {
  for (int slot : stopSlots_) stop_removal_drop(slot);
  stopSlots_.clear();
}

void cleaner::rm_clean_files() {
  StopSignalsHeld held;
  forget_copies_at_stop();
  for (long i = 0; i < cleanedFiles.count(); ++i) {
    if (!created(i)) continue;
    // Removed without opening it first: one that is already gone is no fault.
    MY_DeleteFile(cleanedFiles[i].text());
  }
}

const char* cleaner::get_clean_proj() const {
  return cleanedFiles.count() > 0 ? cleanedFiles[0].text() : nullptr;
}

const char* cleaner::get_orig_proj() const {
  return sourceFiles.count() > 0 ? sourceFiles[0].text() : nullptr;
}

const char* cleaner::get_proj_dir() const { return resultDir.text(); }

const char* cleaner::cleaned_path_of(const my_string& externName) const {
  for (long i = 1; i < sourceFiles.count() && i < cleanedFiles.count(); ++i)
    if (fileKinds[i] == 1 && sourceFiles[i] == externName && created(i))
      return cleanedFiles[i].text();
  return nullptr;
}

bool cleaner::created(long index) const {
  return index >= 0 && static_cast<std::size_t>(index) < created_.size() &&
         created_[static_cast<std::size_t>(index)];
}

my_string cleaner::copy_name_for(const std::string& name) const {
  my_string projectName(sourceFiles.count() > 0 ? sourceFiles[0] : my_string());
  const my_string projectStem = project_base_name(projectName);
  projectName.rm_path();

  // Free, taken, or not to be told (nothing then).
  auto free = [&](const std::string& candidate) -> std::optional<bool> {
    if (candidate == projectName.str()) return false;
    for (const char* f : kRunFiles)
      if (candidate == f) return false;
    for (const char* suffix : kRunFileSuffixes)
      if (candidate == projectStem.str() + suffix) return false;
    for (long i = 0; i < cleanedFiles.count(); ++i) {
      my_string other(cleanedFiles[i]);
      other.rm_path();
      if (!cleanedFiles[i].is_null() && other.str() == candidate) return false;
    }
    const std::optional<bool> taken = name_taken(fs::path(resultDir.str()) / candidate);
    if (!taken) return std::nullopt;
    return !*taken;
  };

  std::size_t dot = name.rfind('.');
  std::string stem = (dot == std::string::npos || dot == 0) ? name : name.substr(0, dot);
  std::string ext = (dot == std::string::npos || dot == 0) ? "" : name.substr(dot);
  std::string candidate = name;
  for (int k = 2; k <= kMaxCopyNames; ++k) {
    const std::optional<bool> isFree = free(candidate);
    if (!isFree) return my_string();  // a name the system cannot take
    if (*isFree) return my_string::whole(candidate);
    candidate = stem + "_" + std::to_string(k) + ext;
  }
  return my_string();
}

bool open_extern_file(const my_string& name, const my_string& projectDir, const cleaner* prepared,
                      std::ifstream& file, my_string& path) {
  const char* copy = prepared ? prepared->cleaned_path_of(name) : nullptr;
  if (copy)
    path = copy;
  else if (detectFullPathInFileName(name))
    path = name;
  else
    path = projectDir + name;
  return open_regular_file(path.text(), file);
}

my_string older_extern_path(const my_string& name, const my_string* folder) {
  if (name.contains('\\') || name.contains('/')) return name;
  if (!folder) {
    log_stream() << "Pointer to project dir is not initialized. ERROR" << std::endl;
    return name;
  }
  return *folder + name;
}

bool open_older_extern_file(const my_string& name, const my_string* folder, const cleaner* prepared,
                            std::ifstream& file, my_string& path) {
  const char* copy = prepared ? prepared->cleaned_path_of(name) : nullptr;
  path = copy ? my_string(copy) : older_extern_path(name, folder);
  return open_regular_file(path.text(), file);
}
