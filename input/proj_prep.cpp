#include "input/proj_prep.h"

#include <filesystem>
#include <fstream>

#include "core/public.h"
#include "input/keyvalue.h"

namespace fs = std::filesystem;

namespace {

// Files of the result folder that a run writes before or while it reads the
// project; a cleaned copy must never take one of these names.
const char* const kRunFileSuffixes[] = {".xml", ".htm", "_main.htm", "_tree.htm", ".js"};
const char* const kRunFiles[] = {"Velmora_log.txt", "ld_dis.xl"};

bool is_blank_for(char c, char separator) {
  return c == '\r' || c == '\t' || c == ' ' || (separator != '\0' && c == separator);
}

my_string upper_of(const my_string& s) {
  my_string u(s);
  u.Upper();
  return u;
}

// The file named on an EXTERN line, as the readers take it: the quoted text
// (double quotes preferred); empty when the line holds no quote.
std::string external_name(const std::string& line) {
  my_string name;
  if (quotedValue(my_string(std::string_view(line)), name) == QuoteStatus::NoOpenQuote) return {};
  return name.str();
}

bool name_taken(const fs::path& p) {
  std::error_code ec;
  return fs::symlink_status(p, ec).type() != fs::file_type::not_found;
}

}  // namespace

std::string clean_line(std::string_view line, char separator) {
  std::string out;
  out.reserve(line.size());
  for (char c : line) {
    // The separator test comes first: a '#' separator is a blank, not a comment.
    if (is_blank_for(c, separator)) {
      if (out.empty() || out.back() != ' ') out.push_back(' ');
      continue;
    }
    if (c == '#') break;
    out.push_back(c);
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

bool is_locus_separator_declaration(const my_string& upperLine) {
  if (!upperLine.contains("LOCUSSEPARATOR")) return false;
  // The project reader takes these keywords first when a line holds them.
  for (const char* earlier : {"TITLE", "NBSAMPLES", "DATATYPE", "GENOTYPICDATA"})
    if (upperLine.contains(earlier)) return false;
  return upperLine.find_first_of('=') > 0;
}

char locus_separator_value(const my_string& line) {
  my_string upper = upper_of(line);
  if (upper.contains("TAB")) return '\t';
  if (upper.contains("WHITESPACE")) return ' ';
  if (upper.contains("NONE") || upper.contains("\\0")) return '\0';
  my_string value;
  quotedValue(line, value);
  value.remove_blanks();
  return value.len() == 1 ? value[0] : ' ';
}

bool project_locus_separator(std::istream& project, char& separator) {
  bool found = false;
  std::string text;
  while (std::getline(project, text)) {
    my_string line{std::string_view(text)};
    clearLineAfterPoundSign(line);
    my_string upper = upper_of(line);
    if (upper.contains("[SAMPLES]")) break;
    if (is_locus_separator_declaration(upper)) {
      separator = locus_separator_value(line);
      found = true;
    }
  }
  return found;
}

int cleaner::execute(char separator, const char* projectPath) {
  locusSeparator = separator;
  sourceFiles.Add(my_string(projectPath));
  fileKinds.Add(0);
  readPaths_.emplace_back(projectPath ? projectPath : "");
  created_.push_back(false);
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
  std::ifstream in(readPaths_[static_cast<std::size_t>(index)], std::ios::binary);
  if (!in) return 0;

  // The project's own declaration decides how its lines are cleaned.
  char declared = '\0';
  if (project_locus_separator(in, declared)) locusSeparator = declared;
  in.clear();
  in.seekg(0);

  my_string stem(sourceFiles[index]);
  stem.remove_extension();
  resultDir = stem + ".res/";
  projectDir = stem;
  projectDir.extract_path();
  MY_CreateDirectory(resultDir.text());

  my_string fileName(sourceFiles[index]);
  fileName.rm_path();
  my_string target = resultDir + fileName;
  std::error_code ec;
  if (fs::equivalent(target.text(), sourceFiles[index].text(), ec))
    target = resultDir + copy_name_for(fileName.str());  // never overwrite the project itself

  std::ofstream out(target.text(), std::ios::binary | std::ios::trunc);
  if (!out) return 0;
  cleanedFiles.Add(target);
  created_[static_cast<std::size_t>(index)] = true;

  inSamples_ = false;
  while (std::getline(in, rawLine_)) {
    currentLine = rawLine_;
    clean_curr_line();
    line_has_external();
    line_locus_sep();
    if (!currentLine.empty()) out << currentLine << '\n';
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
  std::ifstream in(source, std::ios::binary);
  if (!in) return 0;
  std::ofstream out(target.text(), std::ios::binary | std::ios::trunc);
  if (!out) return 0;
  created_[static_cast<std::size_t>(index)] = true;
  // Empty lines stay, so that line numbers match the original file; the
  // read that meets the end of a file ending in a line feed adds one more.
  while (in.good()) {
    std::getline(in, currentLine);
    clean_curr_line();
    out << currentLine << '\n';
  }
  out.flush();
  return out ? 1 : 0;
}

int cleaner::clean_matrix_file(const int& /*index*/) { return 0; }

int cleaner::clean_pop_file(const int& /*index*/) { return 0; }

int cleaner::clean_curr_line() {
  currentLine = clean_line(currentLine, locusSeparator);
  return 1;
}

int cleaner::line_has_external() {
  if (currentLine.size() > 1000 || currentLine.find("EXTERN") == std::string::npos) return 0;
  std::string key = external_name(currentLine);
  if (key.empty()) return 0;
  // The file itself is named by the line as written: cleaning may have
  // folded blanks or separators inside the quotes.
  std::string written = external_name(rawLine_);
  if (written.empty()) written = key;
  std::string readPath = written;
  if (!detectFullPathInFileName(my_string(std::string_view(written))))
    readPath = projectDir.str() + written;

  my_string copy;
  for (long i = 1; i < sourceFiles.count(); ++i)
    if (fileKinds[i] == 1 && sourceFiles[i] == my_string(std::string_view(key)))
      copy = cleanedFiles[i];  // the same name twice shares its copy
  if (copy.is_null()) {
    my_string base{std::string_view(written)};
    base.rm_path();
    if (!base.is_null()) copy = resultDir + copy_name_for(base.str());
  }

  sourceFiles.Add(my_string(std::string_view(key)));
  cleanedFiles.Add(copy);
  fileKinds.Add(1);
  readPaths_.push_back(readPath);
  created_.push_back(false);
  return 1;
}

int cleaner::line_locus_sep() {
  if (inSamples_) return 1;  // sample data declare nothing
  my_string upper{std::string_view(currentLine)};
  upper.Upper();
  if (upper.contains("[SAMPLES]")) inSamples_ = true;
  if (!inSamples_ && locusSeparator != '\0' && is_locus_separator_declaration(upper) &&
      !upper.contains("NONE"))
    currentLine = "LocusSeparator=WHITESPACE";
  return 1;
}

void cleaner::rm_clean_files() {
  for (long i = 0; i < cleanedFiles.count(); ++i) {
    if (!created(i)) continue;
    const my_string& path = cleanedFiles[i];
    if (std::ifstream(path.text()).is_open()) MY_DeleteFile(path.text());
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
  projectName.rm_path();
  my_string projectStem(projectName);
  projectStem.remove_extension();

  auto reserved = [&](const std::string& candidate) {
    if (candidate == projectName.str()) return true;
    for (const char* f : kRunFiles)
      if (candidate == f) return true;
    for (const char* suffix : kRunFileSuffixes)
      if (candidate == projectStem.str() + suffix) return true;
    for (long i = 0; i < cleanedFiles.count(); ++i) {
      my_string other(cleanedFiles[i]);
      other.rm_path();
      if (!cleanedFiles[i].is_null() && other.str() == candidate) return true;
    }
    return name_taken(fs::path(resultDir.str()) / candidate);
  };

  std::size_t dot = name.rfind('.');
  std::string stem = (dot == std::string::npos || dot == 0) ? name : name.substr(0, dot);
  std::string ext = (dot == std::string::npos || dot == 0) ? "" : name.substr(dot);
  std::string candidate = name;
  for (int k = 2; reserved(candidate); ++k) candidate = stem + "_" + std::to_string(k) + ext;
  return my_string(std::string_view(candidate));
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
  file.close();
  file.clear();
  std::error_code ec;
  if (!std::filesystem::is_directory(path.text(), ec)) file.open(path.text(), std::ios::binary);
  return file.is_open();
}
