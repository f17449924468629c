// Quelvar file sets: a main file (the number of groups and a title, then
// one line of sample keys per group), one population file per sample (its
// size, then haplotype ids and counts) and a distance-matrix file (labels,
// then the lower triangle with the diagonal).
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "config/errors.h"
#include "convert/imp_exp.h"
#include "convert/translator_text.h"
#include "core/plainfile.h"
#include "core/public.h"
#include "core/report.h"
#include "input/dmat.h"
#include "input/hapdef.h"
#include "input/profile.h"
#include "population/popbase.h"
#include "population/samples.h"
#include "population/structure.h"

namespace {

constexpr std::string_view kBlanks = " \t";
constexpr const char* kGroupEnd = "+++";

std::vector<std::string> tokens_of(std::string_view line) {
  std::vector<std::string> tokens;
  std::size_t p = 0;
  while ((p = line.find_first_not_of(kBlanks, p)) != std::string_view::npos) {
    const std::size_t end = std::min(line.find_first_of(kBlanks, p), line.size());
    tokens.emplace_back(line.substr(p, end - p));
    p = end;
  }
  return tokens;
}

// Opens `name`, or the same name in the program folder; `opened` receives
// the path that was opened, or the last one tried.
bool open_here_or_in(const std::string& name, const std::string& programDir, std::ifstream& in, std::string& opened) {
  opened = name;
  if (open_regular_file(opened.c_str(), in)) return true;
  opened = programDir + name;
  return open_regular_file(opened.c_str(), in);
}

std::string absolute_path(const std::string& path) {
  std::error_code ec;
  const std::filesystem::path full = std::filesystem::absolute(path, ec);
  return ec ? path : full.lexically_normal().string();
}

}  // namespace

int imp_exp::read_quelvar() {
  std::ifstream main;
  if (!open_input(main, "imp_exp::read_quelvar()") || !out) return 0;
  std::ostream& o = *out;

  // The matrix size is the number of labels on the first line of its file.
  int matrixSize = 1;
  std::string matrixPath;
  {
    std::ifstream matrix;
    if (open_here_or_in(matrix_file_name, program_dir, matrix, matrixPath)) {
      std::string labels;
      read_text_line(matrix, labels);
      matrixSize = std::max<int>(1, static_cast<int>(tokens_of(labels).size()));
    } else {
      matrixPath = matrix_file_name;
    }
  }

  std::string line;
  read_text_line(main, line);
  const std::vector<std::string> first = tokens_of(line);
  const bool indented = !line.empty() && (line[0] == ' ' || line[0] == '\t');
  const int groups = indented || first.empty() ? 0 : my_atoi(first[0].c_str());
  std::string title;
  for (char c : line)
    if (c != '"') title.push_back(c);

  std::vector<std::string> keys;
  int samples = 0;
  while (read_text_line(main, line) && !line.empty()) {
    for (std::string& key : tokens_of(line)) {
      keys.push_back(std::move(key));
      ++samples;
    }
    keys.emplace_back(kGroupEnd);
  }
  if (keys.empty() || keys.back() != kGroupEnd) keys.emplace_back(kGroupEnd);

  o << "[Profile]\n\t Title=\"" << project_safe(title) << "\"\n\t NbSamples=" << samples
    << "\n\t GenotypicData=0\n\t DataType=FREQUENCY\n\t LocusSeparator=NONE\n\n\n[Data]\n"
    << "\n\t\t[[DistanceMatrix]] \n\t\t     MatrixName=\"Generic Distmat\"\n\t\t     MatrixSize=" << matrixSize
    << "\n\t\t     LabelPosition=LINE \n\t\t     MatrixData=EXTERN \"" << absolute_path(matrixPath) << "\"\n"
    << "\n\t [[Samples]]\n";

  for (const std::string& key : keys) {
    if (key == kGroupEnd) continue;
    std::ifstream population;
    std::string path;
    if (!open_here_or_in(pop_file_prefix + key + ".pop", program_dir, population, path)) {
      o << "****ERROR**** Population " << path << " not found\n}\n\n";
      continue;
    }
    read_text_line(population, line);
    o << "# " << line << "\n";
    const std::vector<std::string> head = tokens_of(line);
    const int size = head.empty() ? 0 : my_atoi(head[0].c_str());
    o << "\t\t SampleName=\"" << project_safe(pop_file_prefix + key) << "\"\n\t\t SampleSize=" << size
      << "\n\t\t SampleData={\n";
    while (read_text_line(population, line)) o << line << "\n";
    o << "\n}\n\n";
  }

  o << "     [[Structure]]\n     \tStructureName=\"Generic structure\"\n     \tNbGroups=" << groups
    << "\n     \tIndividualLevel=0\n\t\tGroup={\n";
  for (std::size_t i = 0; i + 1 < keys.size(); ++i) {
    if (keys[i] == kGroupEnd)
      o << "}\n \t\tGroup={\n";
    else
      o << "\"" << project_safe(pop_file_prefix + keys[i]) << "\"\n";
  }
  o << "}\n\n";
  return 1;
}

namespace {

// A file of the set: a plain name (no folder part; characters other than
// letters, digits, '.', '-' and '_' become '_'; `fallback` when nothing is
// left) in `folder`, never written through a link.
class SetFile {
public:
  SetFile(const std::string& folder, const std::string& name, const char* fallback)
      : path_(folder + plain_name(name, fallback)) {}

  static std::string plain_name(const std::string& name, const char* fallback) {
    std::string plain = name.substr(name.find_last_of("/\\") == std::string::npos ? 0 : name.find_last_of("/\\") + 1);
    for (char& c : plain) {
      const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                        c == '-' || c == '_';
      if (!kept) c = '_';
    }
    if (plain.empty() || plain == "." || plain == "..") plain = fallback;
    return plain;
  }

  std::ostringstream text;

  // Writes the text into a file that this run makes anew; a file already
  // there (one of the input's, an earlier set, a link) is never replaced.
  // False after the log line and ERROR 59.
  bool write(MadeFiles& made, const std::string& output) const {
    if (path_ == output || made.holds(path_)) {
      log_stream() << "\n\tTwo files of the Quelvar set would be named \"" << path_ << "\"; nothing is written\n";
      E.error(ERROR, "imp_exp::write_quelvar()", 59);
      return false;
    }
    const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EEXIST) {
      log_stream() << "\n\tThe file \"" << path_
                   << "\" of the Quelvar set is already there and is not replaced; nothing is written\n";
      E.error(ERROR, "imp_exp::write_quelvar()", 59);
      return false;
    }
    if (fd >= 0) made.add(path_);
    const std::string data = text.str();
    bool written = fd >= 0 && write_all(fd, data.data(), data.size());
    if (fd >= 0 && ::close(fd) != 0) written = false;
    if (!written) {
      log_stream() << "\n\tUnable to write the file \"" << path_ << "\" of the Quelvar set\n";
      E.error(ERROR, "imp_exp::write_quelvar()", 59);
    }
    return written;
  }

private:
  std::string path_;
};

}  // namespace

int imp_exp::write_quelvar() {
  if (!project || !out) return 0;
  std::ostream& o = *out;
  Structure& structure = project->structure();
  if (structure.nbGroups == 0)
    return refuse("imp_exp::write_quelvar()",
                  "\tNo genetic structure has been defined, it makes therefore no sense to\n"
                  " build a Quelvar file. No file is written.");
  Samples& samples = project->samples();
  const std::string base = samples.count() > 0 ? samples[0]->name.str().substr(0, 5) : std::string();
  if (project->profile().GenotypicData != 0)
    return refuse("imp_exp::write_quelvar()",
                  "    Quelvar accepts only Haplotypic data format, the\n"
                  "    source data file contained Genoytypic data. No file is written.");

  // The reader of the set takes its matrix file as it stands: a set without
  // distances cannot be read back.
  if (project->distMat().MatrixSize <= 0)
    return refuse("imp_exp::write_quelvar()",
                  "    The project has no distance matrix between its haplotypes, and a Quelvar set\n"
                  "    needs one. No file is written.");

  // The set lies beside the main file, whatever the names in the data say.
  const std::size_t cut = output_name.find_last_of('/');
  const std::string folder = cut == std::string::npos ? std::string() : output_name.substr(0, cut + 1);
  for (int s = 0; s < samples.count(); ++s) {
    const Population& sample = *samples[s];
    SetFile file(folder, base + std::to_string(s + 1) + ".pop", "pop");
    file.text << static_cast<long>(sample.sampleSize + 0.1) << ' ' << sample.name << '\n';
    for (long h = 0; h < sample.haplotypes.count(); ++h) {
      const PHaploDef& entry = *sample.haplotypes[h];
      if (entry.def) file.text << entry.def->id << "  " << entry.count << '\n';
    }
    if (!file.write(made, output_name)) return 0;
  }

  DistMat& matrix = project->distMat();
  SetFile matrixFile(folder, matrix.MatrixName.len() > 0 ? matrix.MatrixName.str() : "dist_mat.dis", "dist_mat.dis");
  for (int i = 0; i < matrix.MatrixSize && i < static_cast<int>(matrix.labels.size()); ++i)
    matrixFile.text << matrix.labels[static_cast<std::size_t>(i)] << ' ';
  matrixFile.text << '\n';
  matrix.matrix.print_data(matrixFile.text);
  if (!matrixFile.write(made, output_name)) return 0;

  o << structure.nbGroups << ' ' << project->profile().Title << '\n';
  for (int g = 0; g < structure.nbGroups; ++g) {
    if (const Structure::GroupList* members = structure.group(g)) {
      for (long m = 0; m < members->count(); ++m) {
        int position = 0;
        for (int s = 0; s < samples.count(); ++s)
          if (samples[s] == (*members)[m]) position = s + 1;
        o << position << ' ';
      }
    }
    o << '\n';
  }
  return 1;
}
