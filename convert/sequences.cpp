#include "convert/sequences.h"

#include <iomanip>
#include <string>
#include <string_view>
#include <sstream>
#include <unordered_map>
#include <unordered_set>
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

// The lines of a Phylip file after its counts, blank ones left out, with
// their line numbers.
struct NumberedLine {
  long number;
  std::string text;
};

std::string without_blanks(std::string_view text) {
  std::string kept;
  for (char c : text)
    if (c != ' ' && c != '\t') kept.push_back(c);
  return kept;
}

struct PhylipSequence {
  std::string name;
  std::string sites;
};

// How a layout finds the name on the first line of a sequence: the strict
// layout gives it the first ten characters, the relaxed one the first token.
enum class NameRule { kTenCharacters, kFirstToken };

// The sequences of a sequential layout: each begins on a new line with its
// name and goes on over the next lines until it holds `sites` characters;
// blanks inside it separate nothing. False with the reason when the lines do
// not make `count` sequences of `sites` characters.
bool read_sequential(const std::vector<NumberedLine>& lines, long count, long sites, NameRule rule,
                     std::vector<PhylipSequence>& sequences, std::string& why) {
  sequences.clear();
  std::size_t i = 0;
  for (long k = 0; k < count; ++k) {
    if (i >= lines.size()) {
      why = "the file holds " + std::to_string(k) + " sequences, the header announces " + std::to_string(count);
      return false;
    }
    const NumberedLine& first = lines[i++];
    std::string_view text = first.text;
    std::size_t cut = std::min(kNameWidth, text.size());
    if (rule == NameRule::kFirstToken) {
      const std::size_t begin = std::min(text.find_first_not_of(kBlanks), text.size());
      cut = std::min(text.find_first_of(kBlanks, begin), text.size());
    }
    PhylipSequence sequence{std::string(text.substr(0, cut)), without_blanks(text.substr(cut))};
    // Sites held before the line that took the sequence past the count.
    std::size_t before = sequence.sites.size();
    while (static_cast<long>(sequence.sites.size()) < sites && i < lines.size()) {
      before = sequence.sites.size();
      sequence.sites += without_blanks(lines[i++].text);
    }
    const std::size_t held = static_cast<long>(sequence.sites.size()) > sites ? before : sequence.sites.size();
    if (static_cast<long>(sequence.sites.size()) != sites) {
      trim_blanks_right(sequence.name);
      why = "sequence " + std::to_string(k + 1) + " (\"" + sequence.name + "\", line " +
            std::to_string(first.number) + ") has " + std::to_string(held) + " sites where the header announces " +
            std::to_string(sites);
      return false;
    }
    sequences.push_back(std::move(sequence));
  }
  if (i < lines.size()) {
    why = "line " + std::to_string(lines[i].number) + " follows the " + std::to_string(count) +
          " sequences that the header announces";
    return false;
  }
  return true;
}

// Whether the lines make `count` sequences of `sites` characters written in
// blocks: the first block with the names, each later block a line per
// sequence in the same order.
bool interleaved(const std::vector<NumberedLine>& lines, long count, long sites) {
  const std::size_t n = static_cast<std::size_t>(count);
  if (lines.size() < 2 * n || lines.size() % n != 0) return false;
  for (std::size_t k = 0; k < n; ++k) {
    std::size_t held = without_blanks(std::string_view(lines[k].text).substr(std::min(kNameWidth, lines[k].text.size()))).size();
    for (std::size_t b = n + k; b < lines.size(); b += n) held += without_blanks(lines[b].text).size();
    if (static_cast<long>(held) != sites) return false;
  }
  return true;
}

// A Phylip name in project text: one token, never empty.
std::string project_name(std::string name, long position) {
  trim_blanks_right(name);
  const std::size_t begin = name.find_first_not_of(kBlanks);
  name.erase(0, begin == std::string::npos ? name.size() : begin);
  for (char& c : name)
    if (c == ' ' || c == '\t') c = '_';
  if (name.empty()) name = "seq" + std::to_string(position);
  return project_safe(name);
}

// A positive count of the header, or 0.
long header_count(std::string_view token) {
  if (token.empty() || token.find_first_not_of("0123456789") != std::string_view::npos || token.size() > 9) return 0;
  return std::stol(std::string(token));
}

}  // namespace

std::string phylip_to_project(std::istream& in, std::ostream& out, LabelledCopies* copies) {
  std::string line;
  bool more = false;
  long number = 0;
  while ((more = read_text_line(in, line)) && (++number, is_blank_text(line))) {
  }
  std::size_t at = 0;
  const long count = more ? header_count(next_token(line, at)) : 0;
  const long sites = more ? header_count(next_token(line, at)) : 0;
  if (count == 0 || sites == 0)
    return "the first line must give the number of sequences and the number of sites, each at least 1";

  std::vector<NumberedLine> lines;
  while (read_text_line(in, line))
    if (++number, !is_blank_text(line)) lines.push_back({number, line});
  std::vector<PhylipSequence> sequences;
  std::string why;
  if (!read_sequential(lines, count, sites, NameRule::kTenCharacters, sequences, why)) {
    std::vector<PhylipSequence> relaxed;
    std::string ignored;
    if (interleaved(lines, count, sites))
      return "the file is in the interleaved layout, which is not read here: write each sequence whole after its name";
    if (read_sequential(lines, count, sites, NameRule::kFirstToken, relaxed, ignored))
      return "the names are not ten characters wide (the relaxed layout), which is not read here: give each name "
             "the first ten characters of its line";
    return why;
  }

  out << "[Profile]\n\t Title=\"File translated from  PHYLIP\"\n\t NbSamples=1\n\t GenotypicData=0\n"
         "\t MissingData=\"?\"\n\t DataType=STANDARD\n\t LocusSeparator=NONE\n\n[Data]\n\t [[Samples]]\n"
      << "\t\t SampleName= \"Population1\"\n\t\t SampleSize= " << count << "\n\t\t SampleData={\n";
  for (std::size_t k = 0; k < sequences.size(); ++k) {
    const std::string label = project_name(sequences[k].name, static_cast<long>(k + 1));
    const std::string sites = project_safe(sequences[k].sites);
    out << label << " 1 " << sites << '\n';
    if (copies) copies->add(label, sites);
  }
  out << "}\n";
  return {};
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

void mega_to_project(std::istream& in, std::ostream& out, LabelledCopies* copies) {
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
  for (std::size_t i = 0; i < sequences.count(); ++i) {
    const std::string label = project_safe(sequences.names()[i]);
    out << label << " 1 " << sequences.sequences()[i] << "\n";
    if (copies) copies->add(label, sequences.sequences()[i]);
  }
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
  LabelledCopies copies;
  const std::string why = phylip_to_project(in, *out, &copies);
  if (why.empty()) {
    copies.note(log_stream(), "sequences");
    return 1;
  }
  return refuse("imp_exp::read_phylip()", "\tThe Phylip file \"" + input_name + "\" cannot be read: " + why);
}

int imp_exp::read_mega() {
  std::ifstream in;
  if (!open_input(in, "imp_exp::read_mega()") || !out) return 0;
  LabelledCopies copies;
  mega_to_project(in, *out, &copies);
  copies.note(log_stream(), "sequences");
  return 1;
}

namespace {

// Labels of the gene copies, unique within `width` characters (0: any
// length): the name and the copy suffix, the name cut to make room; a label
// already given gets a running number instead of the suffix.
class UniqueLabels {
public:
  explicit UniqueLabels(std::size_t width) : width_(width) {}

  std::string take(const std::string& name, const std::string& suffix) {
    std::string label = fit(name, suffix);
    for (long n = 1; used_.count(label) != 0; ++n) label = fit(name, "_" + std::to_string(n));
    used_.insert(label);
    return label;
  }

private:
  std::string fit(const std::string& name, const std::string& suffix) const {
    if (width_ == 0) return name + suffix;
    if (suffix.size() >= width_) return suffix.substr(suffix.size() - width_);
    return name.substr(0, width_ - suffix.size()) + suffix;
  }

  std::size_t width_;
  std::unordered_set<std::string> used_;
};

// How the writers of sequence files visit the gene copies of a project:
// haplotypic data give each copy of a haplotype as one sequence, genotypic
// data each copy of an individual as two.
struct SequenceVisit {
  // The label of each copy (its name, the copy number k counted over the
  // whole file and, for genotypic data, the chromosome suffix "0" or "1",
  // made unique by `labels`), then the content.
  template <class Emit>
  static void each(TranslatedProject& project, UniqueLabels& labels, Emit emit) {
    Samples& samples = project.samples();
    const bool genotypic = project.profile().GenotypicData != 0;
    // A haplotype shared by samples goes on counting its copies.
    std::unordered_map<std::string, long> copies;
    for (int s = 0; s < samples.count(); ++s) {
      const Population& sample = *samples[s];
      if (!genotypic) {
        for (long h = 0; h < sample.haplotypes.count(); ++h) {
          const PHaploDef& entry = *sample.haplotypes[h];
          if (!entry.def) continue;
          const std::string name = entry.def->id.str();
          for (int k = 0; k < entry.count; ++k)
            emit(labels.take(name, std::to_string(copies[name]++)), entry.def->content.str());
        }
        continue;
      }
      for (long g = 0; g < sample.phenotypes.items.count(); ++g) {
        const TPhenotype& record = *sample.phenotypes.items[g];
        const std::string name = record.name.str();
        const long n = static_cast<long>(record.count + 0.1);
        for (long k = 0; k < n; ++k) {
          const std::string copy = std::to_string(copies[name]++);
          emit(labels.take(name, copy + "0"), record.content[0].str());
          emit(labels.take(name, copy + "1"), record.content[1].str());
        }
      }
    }
  }

  static long count(TranslatedProject& project) {
    long n = 0;
    UniqueLabels labels(0);
    each(project, labels, [&n](const std::string&, const std::string&) { ++n; });
    return n;
  }
};

// The sites of a content with separated loci, one character each; false
// with the first allele longer than that.
bool joined_sites(const std::string& content, char separator, std::string& sites, std::string& allele) {
  sites.clear();
  std::size_t p = 0;
  while (p < content.size()) {
    const std::size_t begin = content.find_first_not_of(std::string(" \t") + separator, p);
    if (begin == std::string::npos) break;
    std::size_t end = content.find_first_of(std::string(" \t") + separator, begin);
    if (end == std::string::npos) end = content.size();
    if (end - begin != 1) {
      allele = content.substr(begin, end - begin);
      return false;
    }
    sites.push_back(content[begin]);
    p = end;
  }
  return true;
}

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
  std::ostream& o = *out;
  if (project->samples().count() == 0) {
    merge_and_genotype_notes(log_stream(), *project, "PHYLIP");
    o << "0" << "     " << "0" << '\n';
    return 1;
  }
  // Separated loci become sites only when each allele is one character.
  const char separator = ProfileSettings::LocusSeparator;
  UniqueLabels labels(kNameWidth);
  std::ostringstream body;
  std::string refused;
  SequenceVisit::each(*project, labels, [&](const std::string& label, const std::string& content) {
    std::string sites = content;
    std::string allele;
    if (separator != '\0' && refused.empty() && !joined_sites(content, separator, sites, allele))
      refused = "  Impossible to write this data into PHYLIP format: the allele \"" + allele + "\" of \"" + label +
                "\" is not a single character. No file is written.";
    std::string padded = label;
    padded.resize(kNameWidth, ' ');
    body << padded << sites << '\n';
  });
  if (!refused.empty()) return refuse("imp_exp::write_phylip()", refused);
  // The notes go to the log: a Phylip file must open with its counts.
  merge_and_genotype_notes(log_stream(), *project, "PHYLIP");
  o << SequenceVisit::count(*project) << "     " << project->alleleDB().num_loci() << '\n' << body.str();
  return 1;
}

int imp_exp::write_mega() {
  if (!project || !out) return 0;
  std::ostream& o = *out;
  if (ProfileSettings::LocusSeparator != '\0')
    return refuse("imp_exp::write_mega()",
                  "  Impossible to write this data into MEGA format, because each\n"
                  "  character is supposed to be a single allele. No file is written.");
  o << "#mega\n" << "TITLE:" << project->profile().Title << '\n';
  merge_and_genotype_notes(o, *project, "MEGA");
  o << '\n';
  UniqueLabels labels(0);
  SequenceVisit::each(*project, labels, [&o](const std::string& label, const std::string& content) {
    o << '#' << label << "  " << content << '\n';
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
