#include "convert/genepop.h"

#include <cctype>
#include <iomanip>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "config/errors.h"
#include "convert/imp_exp.h"
#include "convert/translator_text.h"
#include "core/report.h"
#include "input/alldb.h"
#include "input/hapdef.h"
#include "input/profile.h"
#include "phase/hpopdb.h"
#include "phase/pheno.h"
#include "population/popbase.h"
#include "population/samples.h"

namespace {

constexpr std::string_view kBlanks = " \t";

// One individual as read: its name and the two alleles of each locus (0:
// missing or rejected).
struct Individual {
  std::string name;
  std::vector<int> first;
  std::vector<int> second;
};

// What a genotype token shows of the file's ploidy: one code of two or
// three digits (haploid; zeros: missing), two alleles (diploid), a pair
// with one allele missing, which a diploid file with a missing allele and
// a haploid file both hold, nothing (a pair of zeros: missing), or no
// genotype at all.
enum class Shape { One, Two, OneOfPair, Missing, Bad };

// The shape of a token and its alleles: a pair of four or six digits holds
// two halves of two or three digits, a single code one allele (b 0).
Shape genotype_shape(std::string_view token, int& a, int& b) {
  const bool pair = token.size() == 4 || token.size() == 6;
  if (!pair && token.size() != 2 && token.size() != 3) return Shape::Bad;
  for (char c : token)
    if (!std::isdigit(static_cast<unsigned char>(c))) return Shape::Bad;
  const std::size_t half = pair ? token.size() / 2 : token.size();
  a = std::stoi(std::string(token.substr(0, half)));
  b = pair ? std::stoi(std::string(token.substr(half))) : 0;
  if (!pair) return Shape::One;
  if (a == 0 && b == 0) return Shape::Missing;
  return a != 0 && b != 0 ? Shape::Two : Shape::OneOfPair;
}

// What a line of a GenePop file is to the reader. The first line is the
// title, whatever it holds; the lines up to the first population line name
// the loci; after a population line the next line that is neither blank
// nor another population line opens an individual, and so does every line
// holding a comma; any other line continues the individual before it.
enum class LineKind { Title, LocusNames, Separator, Individual, Continuation, Blank };

class GenePopLines {
public:
  explicit GenePopLines(std::istream& in) : in_(in) {}

  // The next line, trimmed when it belongs to an individual, and its kind.
  bool next(std::string& line, LineKind& kind) {
    if (!read_text_line(in_, line)) return false;
    ++number_;
    opensPopulation_ = false;
    if (number_ == 1) {
      kind = LineKind::Title;
    } else if (state_ == State::Loci) {
      kind = is_genepop_separator(line) ? LineKind::Separator : LineKind::LocusNames;
      if (kind == LineKind::Separator) state_ = State::Expecting;
    } else if (is_blank_text(line)) {
      kind = LineKind::Blank;
    } else if (is_genepop_separator(line)) {
      kind = LineKind::Separator;
      state_ = State::Expecting;
    } else {
      trim_blanks_right(line);
      opensPopulation_ = state_ == State::Expecting;
      kind = opensPopulation_ || line.find(',') != std::string::npos ? LineKind::Individual : LineKind::Continuation;
      state_ = State::Individuals;
    }
    return true;
  }

  long number() const { return number_; }
  // Whether the individual line just read is the first of a population.
  bool opens_population() const { return opensPopulation_; }

private:
  enum class State { Loci, Expecting, Individuals };
  std::istream& in_;
  long number_ = 0;
  State state_ = State::Loci;
  bool opensPopulation_ = false;
};

// The genotype tokens of `line` from `from` on: commas, blanks and tabs
// before a token are skipped, a token ends at a blank. A rejected token is
// named in a comment line and its locus kept as missing.
void parse_tokens(std::string_view line, long number, std::size_t from, Individual& ind, bool diploid,
                  GenePopTokens& tokens, std::ostream& out) {
  std::size_t p = from;
  for (;;) {
    p = line.find_first_not_of(", \t", p);
    if (p == std::string_view::npos) return;
    std::size_t end = line.find(' ', p);
    if (end == std::string_view::npos) end = line.size();
    const std::string_view token = line.substr(p, end - p);
    int a = 0;
    int b = 0;
    bool read = true;
    switch (genotype_shape(token, a, b)) {
      case Shape::One:
        read = !diploid;
        break;
      case Shape::Two:
        tokens.twoAlleles.add(number, token);
        read = diploid;
        break;
      case Shape::OneOfPair:
        // Haploid: the allele set, in whichever half.
        tokens.oneOfPair.add(number, token);
        if (!diploid) {
          a += b;
          b = 0;
        }
        break;
      case Shape::Missing:
        break;
      case Shape::Bad:
        read = false;
        break;
    }
    if (!read) {
      out << "# error in definition of allele " << project_safe(token) << "\n";
      a = b = 0;
      tokens.rejected.add(number, token);
    } else if (a != 0 || b != 0) {
      ++tokens.read;
    }
    ind.first.push_back(a);
    ind.second.push_back(b);
    p = end;
  }
}

// Every character before the first comma except blanks and tabs.
std::string individual_name(std::string_view line) {
  std::string name;
  for (char c : line.substr(0, line.find(',')))
    if (c != ' ' && c != '\t') name.push_back(c);
  return project_safe(name);
}

// The name of an individual left without one, after its line, and unlike
// every name of the file: its label (name, '_', number in its population)
// then differs from every other label.
std::string name_for_unnamed(long line, std::unordered_set<std::string>& names) {
  const std::string base = "unnamed_line" + std::to_string(line);
  std::string name = base;
  for (long n = 1; names.count(name) != 0; ++n) name = base + "_" + std::to_string(n);
  names.insert(name);
  return name;
}

std::string alleles_text(const std::vector<int>& alleles) {
  std::string text;
  for (int a : alleles) text += a == 0 ? std::string("? ") : std::to_string(a) + ' ';
  return text;
}

void write_individual(std::ostream& out, const Individual& ind, int number, bool diploid, LabelledCopies* copies) {
  const std::string label = ind.name + "_" + std::to_string(number);
  const std::string head = label + "   1  ";
  const std::string first = alleles_text(ind.first);
  if (head.size() < 35) out << std::string(35 - head.size(), ' ');
  out << head << first << '\n';
  if (diploid)
    out << std::string(35, ' ') << alleles_text(ind.second) << '\n';
  else if (copies)
    copies->add(label, first);
}

// Locus names on a line: the fields between commas that are not blank.
long loci_named(std::string_view line) {
  long loci = 0;
  for (std::size_t p = 0; p <= line.size();) {
    const std::size_t end = std::min(line.find(',', p), line.size());
    if (!is_blank_text(line.substr(p, end - p))) ++loci;
    p = end + 1;
  }
  return loci;
}

// What the second pass needs to know beforehand: the populations that hold
// at least one individual, and the names of the individuals.
struct FirstPass {
  int populations = 0;
  std::unordered_set<std::string> names;
};

FirstPass first_pass(std::istream& in) {
  FirstPass pass;
  GenePopLines lines(in);
  std::string line;
  LineKind kind = LineKind::Blank;
  while (lines.next(line, kind)) {
    if (kind != LineKind::Individual) continue;
    if (lines.opens_population()) ++pass.populations;
    pass.names.insert(individual_name(line));
  }
  return pass;
}

void sample_header(std::ostream& out, int number, const char* sizeComment) {
  out << "\t\t SampleName= \"Population" << number << "\"\n";
  out << "\t\t SampleSize=100" << sizeComment << "\n";
  out << "\t\t SampleData={\n";
}

}  // namespace

void TokensMet::add(long atLine, std::string_view text) {
  if (count++ != 0) return;
  line = atLine;
  token = std::string(text);
}

std::string TokensMet::first() const { return "line " + std::to_string(line) + ", genotype \"" + token + "\""; }

bool is_genepop_separator(std::string_view line) {
  if (line.find(',') != std::string_view::npos) return false;
  const std::size_t begin = line.find_first_not_of(kBlanks);
  if (begin == std::string_view::npos) return false;
  const std::size_t end = std::min(line.find_first_of(kBlanks, begin), line.size());
  const std::string_view word = line.substr(begin, end - begin);
  if (word.size() != 3) return false;
  return std::tolower(static_cast<unsigned char>(word[0])) == 'p' &&
         std::tolower(static_cast<unsigned char>(word[1])) == 'o' &&
         std::tolower(static_cast<unsigned char>(word[2])) == 'p';
}

GenePopTokens genepop_to_project(std::istream& file, std::ostream& out, bool diploid, LabelledCopies* copies) {
  FirstPass known = first_pass(file);
  file.clear();
  file.seekg(0);
  GenePopLines lines(file);
  GenePopTokens tokens;
  std::string line;
  LineKind kind = LineKind::Blank;

  std::string title;
  lines.next(title, kind);
  trim_blanks_right(title);
  for (char& c : title)
    if (c == '"') c = ' ';
  title = project_safe(title);

  out << "[Profile]\n\n";
  out << "\t Title=\"" << title << "\"\n";
  out << "\t NbSamples=" << known.populations << "\n";
  out << (diploid ? "\t GenotypicData=1\n" : "\t GenotypicData=0\n");
  out << "\t GameticPhase=0\n\t DataType=STANDARD\n\t LocusSeparator=WHITESPACE\n\t MissingData=\"?\"\n";

  out << "# The names of the loci taken from the GenePop file are listed below as comments\n";
  while (lines.next(line, kind) && kind == LineKind::LocusNames) {
    out << "# " << project_safe(line) << "\n";
    tokens.declaredLoci += loci_named(line);
  }

  out << "\n\n[Data]\n\t [[Samples]]\n";
  sample_header(out, 1, "  #Wrong on purpose,  but it does not matter here ");
  int sample = 0;
  int individual = 0;
  Individual ind;
  long opened = 0;  // the line of the individual being read; 0: none yet
  const auto finish = [&] {
    if (opened == 0) return;
    const long found = static_cast<long>(ind.first.size());
    if (found != tokens.declaredLoci && tokens.unevenLine == 0) {
      tokens.unevenLine = opened;
      tokens.unevenFound = found;
    }
    write_individual(out, ind, individual, diploid, copies);
  };
  while (lines.next(line, kind)) {
    if (kind == LineKind::Continuation) {
      parse_tokens(line, lines.number(), 0, ind, diploid, tokens, out);
      continue;
    }
    if (kind != LineKind::Individual) continue;
    finish();
    if (lines.opens_population() && ++sample > 1) {
      out << "     }\n\n";
      sample_header(out, sample, "  #Wrong on purpose, but it does not matter here");
      individual = 0;
    }
    ++individual;
    opened = lines.number();
    ind = Individual{individual_name(line), {}, {}};
    if (ind.name.empty()) {
      ind.name = name_for_unnamed(opened, known.names);
      tokens.unnamed.emplace_back(opened, ind.name + "_" + std::to_string(individual));
    }
    const std::size_t comma = line.find(',');
    if (comma != std::string::npos) parse_tokens(line, opened, comma + 1, ind, diploid, tokens, out);
  }
  finish();
  out << "     }\n\n";
  return tokens;
}

namespace {

// One log line naming the label given to each individual without a name.
void note_unnamed(std::ostream& log, const GenePopTokens& tokens) {
  if (tokens.unnamed.empty()) return;
  log << "\n\t" << tokens.unnamed.size() << " individuals of the GenePop file have no name and are named after their line:";
  const char* separator = " ";
  for (const auto& [line, label] : tokens.unnamed) {
    log << separator << "line " << line << " " << label;
    separator = ", ";
  }
  log << std::endl;
}

}  // namespace

int imp_exp::read_gen_pop() {
  std::ifstream in;
  if (!open_input(in, "imp_exp::read_gen_pop()") || !out) return 0;
  LabelledCopies copies;
  const GenePopTokens tokens = genepop_to_project(in, *out, diploid != 0, &copies);
  if (tokens.unevenLine != 0)
    return refuse("imp_exp::read_gen_pop()",
                  "\tThe GenePop file \"" + input_name + "\" names " + std::to_string(tokens.declaredLoci) +
                      " loci, but the individual at line " + std::to_string(tokens.unevenLine) + " holds " +
                      std::to_string(tokens.unevenFound) + " genotypes");
  const TokensMet& rejected = tokens.rejected;
  if (rejected.count != 0 && tokens.read == 0)
    return refuse("imp_exp::read_gen_pop()", "\tNo genotype of the GenePop file \"" + input_name +
                                                 "\" can be read (" + (diploid ? "diploid" : "haploid") +
                                                 " codes of two or three digits expected); the first is at " +
                                                 rejected.first());
  // A haploid conversion keeps one allele of a genotype of two.
  if (!diploid && tokens.twoAlleles.count != 0)
    return refuse("imp_exp::read_gen_pop()",
                  "\tThe GenePop file \"" + input_name + "\" holds " + std::to_string(tokens.twoAlleles.count) +
                      " genotypes of two alleles, which a haploid conversion cannot keep; the first is at " +
                      tokens.twoAlleles.first());
  if (rejected.count != 0) {
    log_stream() << "\n\t" << rejected.count
                 << " genotypes of the GenePop file cannot be read and are missing; the first is at "
                 << rejected.first() << std::endl;
    E.error(WARNING, "imp_exp::read_gen_pop()", 59);
  }
  // Read as diploid, a haploid file written with pairs gives individuals
  // whose second allele is missing everywhere.
  if (diploid && tokens.twoAlleles.count == 0 && tokens.oneOfPair.count != 0) {
    log_stream() << "\n\tNo genotype of the GenePop file holds two alleles: the file may be haploid, and its "
                 << tokens.oneOfPair.count
                 << " genotypes of one allele are read with the other missing; the first is at "
                 << tokens.oneOfPair.first() << std::endl;
    E.error(WARNING, "imp_exp::read_gen_pop()", 59);
  }
  note_unnamed(log_stream(), tokens);
  copies.note(log_stream(), "individuals");
  return 1;
}

namespace {

// The GenePop code of every allele of the database: its position in its
// locus, counted from 1, looked up by name; 0 for missing data. Codes are
// written with two digits, or with three in every column of the file once
// a locus needs a code of 100 or more.
class AlleleCodes {
public:
  AlleleCodes(const TAlleleDB& db, char missing) : missing_(missing) {
    codes_.resize(static_cast<std::size_t>(db.num_loci()));
    for (int l = 0; l < db.num_loci(); ++l) {
      const TLocus* locus = db.locus_at(l);
      if (!locus) continue;
      if (locus->num_alleles() > most_) {
        most_ = locus->num_alleles();
        mostLocus_ = l;
      }
      auto& codes = codes_[static_cast<std::size_t>(l)];
      for (int a = locus->num_alleles() - 1; a >= 0; --a) codes[locus->alleles[a]->name.str()] = a + 1;
    }
    width_ = most_ >= 100 ? 3 : 2;
  }

  // The largest code of the database, and the first locus that needs it.
  int most() const { return most_; }
  int most_locus() const { return mostLocus_; }

  // The code of `allele` at locus l, written with the file's width.
  void write(std::ostream& out, int l, const TAllele* allele) const {
    int code = 0;
    if (allele && !(allele->name.len() > 0 && allele->name[0] == missing_) && l < static_cast<int>(codes_.size())) {
      const auto& codes = codes_[static_cast<std::size_t>(l)];
      const auto found = codes.find(allele->name.str());
      if (found != codes.end()) code = found->second;
    }
    out << std::setw(width_) << std::setfill('0') << code << std::setfill(' ');
  }
  void write_missing(std::ostream& out) const { out << std::string(static_cast<std::size_t>(width_), '0'); }

private:
  char missing_;
  int most_ = 0;
  int mostLocus_ = 0;
  int width_ = 2;
  std::vector<std::unordered_map<std::string, int>> codes_;
};

long copies_of(double count) { return static_cast<long>(count + 0.1); }

// An individual's name as a GenePop line can hold it: the comma ends the
// name there, so it becomes '_'.
std::string genepop_name(const my_string& name) {
  std::string text = name.str();
  for (char& c : text)
    if (c == ',') c = '_';
  return text;
}

}  // namespace

int imp_exp::write_gen_pop() {
  if (!project || !out) return 0;
  const ProfileSettings& profile = project->profile();
  Samples& samples = project->samples();
  const TAlleleDB& db = project->alleleDB();
  const AlleleCodes codes(db, profile.MissingData);
  if (codes.most() > 999) {
    log_stream() << "\n\tThe alleles of locus " << codes.most_locus() + 1 << " need codes up to " << codes.most()
                 << ": GenePop codes have at most three digits. No file is written.\n";
    E.error(ERROR, "imp_exp::write_gen_pop()", 179);
    return 0;
  }
  std::ostream& o = *out;
  o << "Title line:\"" << profile.Title << "\"\n";
  if (samples.count() == 0) return 1;
  const int loci = db.num_loci();
  for (int l = 1; l <= loci; ++l) o << "Locus_" << l << "\n";

  for (int s = 0; s < samples.count(); ++s) {
    const Population& sample = *samples[s];
    o << "POP\n";
    if (profile.GenotypicData == 0) {
      for (long h = 0; h < sample.haplotypes.count(); ++h) {
        const PHaploDef& entry = *sample.haplotypes[h];
        for (long k = 0; k < entry.count; ++k) {
          o << genepop_name(entry.def->id) << " , ";
          for (int l = 0; l < loci; ++l) {
            codes.write(o, l, l < entry.def->haplovect.count() ? entry.def->haplovect[l] : nullptr);
            codes.write_missing(o);
            o << ' ';
          }
          o << '\n';
        }
      }
    } else {
      for (long g = 0; g < sample.phenotypes.items.count(); ++g) {
        const TPhenotype& record = *sample.phenotypes.items[g];
        for (long k = 0; k < copies_of(record.count); ++k) {
          o << genepop_name(record.name) << ", ";
          for (int l = 0; l < loci; ++l) {
            for (const auto& chromosome : record.alleles)
              codes.write(o, l, chromosome && l < chromosome->num_loci() ? chromosome->allele(l) : nullptr);
            o << ' ';
          }
          o << '\n';
        }
      }
    }
  }
  return 1;
}
