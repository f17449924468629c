#include "convert/sequences.h"

#include <iomanip>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "convert/imp_exp.h"
#include "convert/translator_text.h"
#include "core/public.h"
#include "core/report.h"
#include "input/dmat.h"
#include "input/hapdef.h"
#include "input/profile.h"
#include "phase/pheno.h"
#include "population/popbase.h"
#include "population/samples.h"

namespace {

constexpr std::string_view kBlanks = " \t";
constexpr std::size_t kNameWidth = 10;

// The token of `line` from `from` on, after blanks and tabs; `from` moves past it.
std::string_view next_token(std::string_view line, std::size_t& from) {
  const std::size_t begin = std::min(line.find_first_not_of(kBlanks, from), line.size());
  const std::size_t end = std::min(line.find_first_of(kBlanks, begin), line.size());
  from = end;
  return line.substr(begin, end - begin);
}

int token_number(std::string_view token) { return my_atoi(std::string(token).c_str()); }

// A Phylip line as a data line: its name (the first ten characters), the
// frequency 1, its sequence.
void phylip_data_line(std::ostream& out, std::string_view line) {
  out << project_safe(line.substr(0, std::min(kNameWidth, line.size()))) << " 1 ";
  if (line.size() > kNameWidth) out << line.substr(kNameWidth);
}

}  // namespace

void phylip_to_project(std::istream& in, std::ostream& out) {
  std::string line;
  bool more = false;
  while ((more = read_text_line(in, line)) && line.empty()) {
  }
  std::size_t at = 0;
  const int sequences = more ? token_number(next_token(line, at)) : 0;
  const int sites = more ? token_number(next_token(line, at)) : 0;

  more = read_text_line(in, line);
  if (!more) line.clear();
  const bool joined = static_cast<long>(line.size()) == static_cast<long>(sites) + 10;
  out << "[Profile]\n\t Title=\"File translated from  PHYLIP\"\n\t NbSamples=1\n\t GenotypicData=0\n"
         "\t MissingData=\"?\"\n\t DataType=STANDARD\n"
      << (joined ? "\t LocusSeparator=NONE\n" : "\t LocusSeparator=WHITESPACE\n") << "\n[Data]\n\t [[Samples]]\n"
      << "\t\t SampleName= \"Population1\"\n\t\t SampleSize= " << sequences << "\n\t\t SampleData={\n";

  // Without separators a sequence may go on over the lines after its first:
  // a data line ends once its sequence holds the announced number of sites.
  bool open = false;
  long held = 0;
  for (; more; more = read_text_line(in, line)) {
    if (!joined) {
      phylip_data_line(out, line);
      out << '\n';
      continue;
    }
    if (!open) {
      phylip_data_line(out, line);
      held = static_cast<long>(line.size()) - static_cast<long>(kNameWidth);
      open = true;
    } else {
      out << line;
      held += static_cast<long>(line.size());
    }
    if (held >= sites) {
      out << '\n';
      open = false;
    }
  }
  if (open) out << '\n';
  out << "}\n";
}

namespace {

// Sequence text without the parts between pairs of double quotes.
std::string unquoted(std::string_view text) {
  std::string kept;
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '"') {
      // A quote without its partner is kept.
      if (quoted || text.find('"', i + 1) != std::string_view::npos) {
        quoted = !quoted;
        continue;
      }
    }
    if (!quoted) kept.push_back(text[i]);
  }
  return kept;
}

// The sequences of a MEGA file in the order of their first appearance.
class MegaSequences {
public:
  void add(const std::string& name, const std::string& text) {
    const auto found = index_.find(name);
    if (found != index_.end()) {
      sequences_[found->second] += text;
      return;
    }
    index_.emplace(name, names_.size());
    names_.push_back(name);
    sequences_.push_back(text);
  }
  std::size_t count() const { return names_.size(); }
  const std::vector<std::string>& names() const { return names_; }
  const std::vector<std::string>& sequences() const { return sequences_; }

private:
  std::vector<std::string> names_;
  std::vector<std::string> sequences_;
  std::unordered_map<std::string, std::size_t> index_;
};

}  // namespace

void mega_to_project(std::istream& in, std::ostream& out) {
  std::string line;
  read_text_line(in, line);
  out << "# A data file tranlated from " << line << "\n[Profile]\n";
  if (!read_text_line(in, line)) line.clear();
  out << "\t Title= \" " << project_safe(line.size() > 5 ? std::string_view(line).substr(5) : "") << " \"\n";

  bool more = false;
  while ((more = read_text_line(in, line)) && (line.empty() || line[0] != '#'))
    if (!line.empty()) out << "#" << line << "\n";

  MegaSequences sequences;
  std::string current;
  std::string ender;  // the line that ended the sequence block
  while (more) {
    if (line[0] == '#') {
      const std::size_t nameEnd = std::min(line.find(' ', 1), line.size());
      current = line.substr(1, nameEnd - 1);
      const std::size_t text = std::min(line.find_first_not_of(' ', nameEnd), line.size());
      sequences.add(current, unquoted(std::string_view(line).substr(text)));
    } else {
      const std::size_t text = std::min(line.find_first_not_of(kBlanks), line.size());
      sequences.add(current, unquoted(std::string_view(line).substr(text)));
    }
    // After a blank line the block goes on only with a new name.
    more = read_text_line(in, line);
    if (more && is_blank_text(line)) {
      more = read_text_line(in, line);
      if (more && (line.empty() || line[0] != '#')) {
        ender = line;
        break;
      }
    }
  }

  out << "\t NbSamples=1\n\t GenotypicData=0\n\t DataType=STANDARD\n\t MissingData=\"?\"\n\t LocusSeparator=NONE\n\n"
      << "[Data]\n\t [[Samples]]\n\t\t SampleName=\"" << project_safe(ender) << "\"\n\t\t SampleSize="
      << sequences.count() << "\n\t\t SampleData={\n";
  for (std::size_t i = 0; i < sequences.count(); ++i)
    out << project_safe(sequences.names()[i]) << " 1 " << sequences.sequences()[i] << "\n";
  out << "       }\n\n";

  // Distance rows: a row that ended the sequence block is the first of them.
  if (!ender.empty() && !is_blank_text(ender)) {
    line = ender;
  } else {
    if (!read_text_line(in, line)) return;
    if (is_blank_text(line) && !read_text_line(in, line)) return;
  }
  out << "\t\t[[DistanceMatrix]] \n\t\t     MatrixName=\"Generic Distmat\"\n\t\t     MatrixSize=" << sequences.count()
      << "\n\t\t     LabelPosition=LINE \n\t\t     MatrixData={ \n";
  for (const std::string& name : sequences.names()) out << project_safe(name) << ' ';
  out << "\n0.0\n";
  do {
    out << line << " 0.0\n";
  } while (read_text_line(in, line));
  out << "}\n";
}

int imp_exp::read_phylip() {
  std::ifstream in;
  if (!open_input(in, "imp_exp::read_phylip()") || !out) return 0;
  phylip_to_project(in, *out);
  return 1;
}

int imp_exp::read_mega() {
  std::ifstream in;
  if (!open_input(in, "imp_exp::read_mega()") || !out) return 0;
  mega_to_project(in, *out);
  return 1;
}

namespace {

// How the writers of sequence files visit the gene copies of a project:
// haplotypic data give each copy of a haplotype as one sequence, genotypic
// data each copy of an individual as two.
struct SequenceVisit {
  // `name` of at most `nameChars` characters, the copy number k and, for
  // genotypic data, the chromosome suffix "0" or "1"; then the content.
  template <class Emit>
  static void each(TranslatedProject& project, Emit emit) {
    Samples& samples = project.samples();
    const bool genotypic = project.profile().GenotypicData != 0;
    for (int s = 0; s < samples.count(); ++s) {
      const Population& sample = *samples[s];
      if (!genotypic) {
        for (long h = 0; h < sample.haplotypes.count(); ++h) {
          const PHaploDef& entry = *sample.haplotypes[h];
          if (!entry.def) continue;
          for (int k = 0; k < entry.count; ++k) emit(entry.def->id.str(), std::to_string(k), entry.def->content.str());
        }
        continue;
      }
      for (long g = 0; g < sample.phenotypes.items.count(); ++g) {
        const TPhenotype& record = *sample.phenotypes.items[g];
        const long copies = static_cast<long>(record.count + 0.1);
        for (long k = 0; k < copies; ++k) {
          emit(record.name.str(), std::to_string(k) + "0", record.content[0].str());
          emit(record.name.str(), std::to_string(k) + "1", record.content[1].str());
        }
      }
    }
  }

  static long count(TranslatedProject& project) {
    long n = 0;
    each(project, [&n](const std::string&, const std::string&, const std::string&) { ++n; });
    return n;
  }
};

void merge_and_genotype_notes(std::ostream& to, TranslatedProject& project, const char* format) {
  if (project.samples().count() > 1)
    to << "  As it is not possible to convert files containing more than one population\n"
       << "  into " << format << " format, original population samples have been merged into \n"
       << "  a single population." << std::endl;
  if (project.profile().GenotypicData != 0)
    to << "  The original data was of genotypic type and " << format << " accepts only\n"
       << "  haplotypic data. We have therefore made two dummy haplotypes with each\n"
       << "  genotype." << std::endl;
}

}  // namespace

int imp_exp::write_phylip() {
  if (!project || !out) return 0;
  // The notes go to the log: a Phylip file must open with its counts.
  merge_and_genotype_notes(log_stream(), *project, "PHYLIP");
  std::ostream& o = *out;
  if (project->samples().count() == 0) {
    o << "0" << "     " << "0" << '\n';
    return 1;
  }
  o << SequenceVisit::count(*project) << "     " << project->alleleDB().num_loci() << '\n';
  SequenceVisit::each(*project, [&o](const std::string& name, const std::string& suffix, const std::string& content) {
    std::string label = name.substr(0, 6) + suffix;
    label.resize(kNameWidth, ' ');
    o << label << content << '\n';
  });
  return 1;
}

int imp_exp::write_mega() {
  if (!project || !out) return 0;
  std::ostream& o = *out;
  if (ProfileSettings::LocusSeparator != '\0') {
    o << "  Impossible to write this data into MEGA format, because each" << std::endl
      << "  character is supposed to be a single allele." << std::endl;
    return 1;
  }
  o << "#mega\n" << "TITLE:" << project->profile().Title << '\n';
  merge_and_genotype_notes(o, *project, "MEGA");
  o << '\n';
  SequenceVisit::each(*project, [&o](const std::string& name, const std::string& suffix, const std::string& content) {
    o << '#' << name << suffix << "  " << content << '\n';
  });
  o << "\n\n";
  DistMat& matrix = project->distMat();
  const int n = matrix.MatrixSize;
  if (n <= 0) return 1;
  const std::ios::fmtflags flags = o.flags();
  const std::streamsize precision = o.precision();
  o << std::fixed << std::showpoint << std::setprecision(3);
  for (int i = 1; i < n; ++i) {
    o << '\n';
    for (int j = 0; j < i; ++j) o << std::setw(5) << matrix.matrix(i, j) << "  ";
  }
  o << '\n';
  o.flags(flags);
  o.precision(precision);
  return 1;
}
