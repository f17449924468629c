/*
 * Converts Biosys text to project text and writes a project back as Biosys genotypes. Reading goes
 * strictly forward through one stream: title, counts line, control lines up to STEP DATA, data
 * kind, format line, then the samples, and each helper takes up where the one before stopped. The
 * parsed format supplies the column widths by which the sample readers cut each line. Problems in
 * the format or the counts are marked by comment lines in the project text, and the conversion
 * goes on with what was understood.
 */
#include "convert/biosys.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string_view>

#include "config/errors.h"
#include "convert/imp_exp.h"
#include "core/report.h"
#include "convert/translator_text.h"
#include "core/public.h"
#include "input/alldb.h"
#include "input/profile.h"
#include "phase/hpopdb.h"
#include "phase/pheno.h"
#include "population/popbase.h"
#include "population/samples.h"

namespace {

constexpr const char* kError = " ***** ERROR *****\n";
constexpr std::size_t kMaxFormatLines = 9;

// The value of the item `key` of a line of items key=value separated by
// commas (at most 10 characters of value), or 0.
struct Items {
  // For "NOTU=3, NLOC=12" the first pass stores NOTU with 3, steps over the comma and one blank,
  // and the second stores NLOC with 12. An item that starts at column 100 or later is not read.
  // With onlyFirst the rest of the line is ignored.
  explicit Items(std::string_view line, bool onlyFirst) {
    std::size_t p = 0;
    while (p < line.size() && p < 100) {
      const std::size_t eq = line.find('=', p);
      if (eq == std::string_view::npos) break;
      const std::string key(line.substr(p, eq - p));
      const std::size_t end = std::min(line.find(',', eq + 1), line.size());
      const std::string value(line.substr(eq + 1, std::min<std::size_t>(end - eq - 1, 10)));
      keys.push_back(key);
      values.push_back(my_atoi(value.c_str()));
      if (onlyFirst) break;
      p = end;
      if (p < line.size() && line[p] == ',') ++p;
      if (p < line.size() && (line[p] == ' ' || line[p] == '\t')) ++p;
    }
  }
  // The first of several equal keys wins. An absent key gives 0, just like a written 0, so callers
  // treat 0 as not given.
  int value(const std::string& key) const {
    for (std::size_t i = 0; i < keys.size(); ++i)
      if (keys[i] == key) return values[i];
    return 0;
  }
  std::vector<std::string> keys;
  std::vector<int> values;
};

// Reads the format text item by item.
class FormatScanner {
public:
  // `text` outlives the scanner.
  explicit FormatScanner(std::string_view text) : s_(text) {}
  bool at_end() const { return i_ >= s_.size(); }
  char peek() const { return at_end() ? '\0' : s_[i_]; }
  bool skip(char c) {
    if (peek() != c) return false;
    ++i_;
    return true;
  }
  bool starts(std::string_view text) const { return s_.substr(i_).substr(0, text.size()) == text; }
  void advance(std::size_t n) { i_ = std::min(s_.size(), i_ + n); }
  // The number written before the next `delimiter` (its first 10
  // characters), the delimiter passed.
  long long number_before(char delimiter) {
    // Without the delimiter the rest of the text is used up, which brings the scanner to its end
    // and stops the caller's loop. Negative numbers become 0, so a column position computed from
    // these widths never moves backwards.
    const std::size_t at = std::min(s_.find(delimiter, i_), s_.size());
    const std::string digits(s_.substr(i_, std::min<std::size_t>(at - i_, 10)));
    i_ = std::min(at + 1, s_.size());
    return std::max(0L, my_atol(digits.c_str()));
  }

private:
  std::string_view s_;
  // Never larger than the text: starts() relies on this, because substr throws for a position past
  // the end.
  std::size_t i_ = 0;
};

// The characters [from, from + width) of the line that lie within it.
std::string field(std::string_view line, long long from, long long width) {
  // A field that starts beyond a short line is empty and one that runs over its end is cut there.
  // The test also keeps negative values from turning into huge unsigned ones.
  if (from < 0 || width <= 0 || from >= static_cast<long long>(line.size())) return {};
  return std::string(line.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(width)));
}

// Two-allele texts of the individuals of a sample.
struct Individuals {
  std::vector<std::string> first;
  std::vector<std::string> second;
  bool overflow = false;  // more individuals given at a later locus than made at the first
  bool tooMany = false;   // more than the file may be given
};

// The entries of one data line of a count or frequency record: each a
// genotype and the number of individuals that carry it.
struct Entry {
  std::string first;
  std::string second;
  long long individuals = 0;
};

// The line is read as entries of equal width up to its end. With k = 5, x = 1, a = 1, b = 1 and q
// = 3, the first entry has its alleles in columns 6 and 7 and its number in columns 9 to 11,
// counted from 0, and the next entry starts at 12.
std::vector<Entry> entries(std::string_view line, long long k, const BiosysFormat::Line& f, int datyp, long long N) {
  std::vector<Entry> found;
  long long p = k;
  while (p < static_cast<long long>(line.size())) {
    Entry e;
    p += f.x;
    e.first = field(line, p, f.a);
    p += f.a;
    e.second = field(line, p, f.b);
    // The extra 1 is the blank column that the format demands before the number. It also moves p
    // forward when all widths are 0, without which the loop would not end.
    p += f.b + 1;
    std::string number = field(line, p, f.q);
    p += f.q;
    if (datyp == 2) {
      e.individuals = my_atoi(number.c_str());
    } else {
      // The point is implied after the first digit; blanks read as zeros.
      // Blanks the line leaves out past the field's end would only be
      // trailing zeros, so the field is not padded to its width.
      std::string decimal = number.empty() ? std::string("0") : std::string(1, number[0] == ' ' ? '0' : number[0]);
      decimal += '.';
      for (std::size_t c = 1; c < number.size(); ++c) decimal += number[c] == ' ' ? '0' : number[c];
      // The product is a count: a frequency of 0.25 with N = 20 is 5
      // individuals even where the decimal text reads a hair below 0.25.
      const double individuals = std::floor(my_atof(decimal.c_str()) * static_cast<double>(N) + 1e-9);
      // The number of individuals is bounded by the file's limit anyway.
      e.individuals = individuals > 0 ? static_cast<long long>(std::min(individuals, 1e15)) : 0;
    }
    found.push_back(std::move(e));
  }
  return found;
}

bool next_line(std::istream& in, std::string& line) { return read_text_line(in, line); }

void describe_format(std::ostream& out, const BiosysFormat& f, int datyp, int nloc) {
  const bool one = datyp == 1;
  out << "#Number of lines=" << f.lines.size() << "\n";
  out << (datyp == 3 ? "#Name field has lenght " : "#Name field has length ") << f.n << (one ? " followed by " : " then ")
      << f.k << " blanks\n";
  out << (one ? "#There are " : "#We have ") << nloc << " loci, \n";
  // The loci of all data lines are added up and compared with NLOC: lines of 3 and 2 loci fit
  // NLOC=5. A mismatch is only reported and does not stop the conversion.
  long long loci = 0;
  for (std::size_t i = 0; i < f.lines.size(); ++i) {
    const BiosysFormat::Line& l = f.lines[i];
    out << "#\tformat of line number " << i << " : " << l.r << " loci, (" << l.x << "X, A" << l.a << ", A" << l.b;
    if (!one) out << ", 1X, I" << l.q;
    out << ")\n";
    loci += l.r;
  }
  const bool fits = loci == nloc;
  if (datyp == 1)
    out << (fits ? "#The given number of loci is compatible with the actual number of loci\n"
                 : "#!!!#The given number of loci is not compatible with the actual number of loci!!!\n");
  else if (datyp == 2)
    out << (fits ? "#Nb of Loci is compatible\n" : "#!!!!Nb of Loci is not compatible!!!\n");
  else
    out << (fits ? "#Nb of Loci are compatible\n" : "#!!!!Nb of Loci are not compatible!!!\n");
}

void read_genotypes(std::istream& in, std::ostream& out, const BiosysFormat& f, int samples) {
  // The second allele's width in the first format line decides for the whole file whether a second
  // row is written under each individual.
  const long long b0 = f.lines.empty() ? 0 : f.lines[0].b;
  std::string line;
  // A sample count beyond the samples the file holds writes nothing more.
  for (int s = 0; s < samples && next_line(in, line); ++s) {
    out << "\t\t SampleName=\"" << project_safe(line) << "\"\n"
        << "\t\t SampleSize= 100  #Wrong on purpose,  but it does not matter here \n\t\t SampleData={\n";
    for (;;) {
      if (!next_line(in, line)) break;
      if (line == "NEXT") {
        out << "}\n";
        break;
      }
      // The name has to be taken now, because reading the further lines of the record overwrites
      // this one.
      const std::string name = project_safe(field(line, 0, f.n));
      std::string first;
      std::string second;
      for (std::size_t i = 0; i < f.lines.size(); ++i) {
        // Each further line of the record starts at its first column.
        long long p = i == 0 ? f.n + f.k : 0;
        // A line missing at the end of the file counts as empty; otherwise the fields of the line
        // before would be read a second time.
        if (i > 0 && !next_line(in, line)) line.clear();
        const BiosysFormat::Line& l = f.lines[i];
        // With the format (A7,3X,2(1X,A1,A1)) p starts at 10, so the first locus has its alleles
        // in columns 11 and 12 and the second in 14 and 15, counted from 0.
        for (long long locus = 0; locus < l.r; ++locus) {
          p += l.x;
          first += field(line, p, l.a) + " ";
          p += l.a;
          second += field(line, p, l.b) + " ";
          p += l.b;
          // Past the end of the line, or with fields of no width, every
          // further field is empty.
          if (p >= static_cast<long long>(line.size()) || l.x + l.a + l.b == 0) break;
        }
      }
      out << name << " 1 " << first << "\n";
      if (b0 > 0) out << "\t\t " << second << "\n";
    }
  }
}

// Counts are given per locus, so individuals have to be made up: the first locus creates them and
// each later locus adds its alleles in the same order. If the first locus gives AA 3 and AB 2,
// five individuals arise; BB 1 and CC 4 at the second then give BB to the first and CC to the
// other four. Genotype combinations across loci therefore follow the order of entries and are not
// observed data.
void read_counts(std::istream& in, std::ostream& out, const BiosysFormat& f, int datyp, int samples, int nloc,
                 std::size_t maxIndividuals) {
  std::string line;
  std::size_t made = 0;  // individuals of the samples before
  for (int s = 0; s < samples && next_line(in, line); ++s) {
    // NEXT stands before the name of a sample here, so the name is on the line after it; a sample
    // without NEXT starts with its name.
    if (line == "NEXT" && !next_line(in, line)) break;
    out << "\t\t SampleName=\"" << project_safe(line) << "\"\n";
    long long N = 0;
    if (datyp == 3) {
      if (!next_line(in, line)) line.clear();
      // The number of individuals is read from the ninth column on; a shorter line supplies no
      // number.
      N = my_atoi(line.size() > 8 ? line.substr(8).c_str() : "");
    }
    Individuals ind;
    // No sample makes more than its room, so made stays within maxIndividuals and this unsigned
    // difference cannot wrap round.
    const std::size_t room = maxIndividuals - made;
    // A format without data lines reads nothing for any locus, however
    // many loci the header gives.
    for (int locus = 0; locus < std::max(nloc, 1) && in && !f.lines.empty(); ++locus) {
      std::size_t next = 0;  // the individual the next entry of this locus goes to
      for (const BiosysFormat::Line& l : f.lines) {
        if (!next_line(in, line)) line.clear();
        for (const Entry& e : entries(line, f.k, l, datyp, N)) {
          for (long long m = 0; m < e.individuals; ++m) {
            if (locus == 0) {
              if (ind.first.size() == room) {
                ind.tooMany = true;
                // Only the copies of this entry are given up. The remaining lines of the sample
                // are still read, so that the stream stands at the next sample afterwards.
                break;
              }
              ind.first.push_back(e.first);
              ind.second.push_back(e.second);
              continue;
            }
            // Individuals are created at the first locus only, so what a later locus gives beyond
            // them is dropped and marked.
            if (next >= ind.first.size()) {
              ind.overflow = true;
              break;
            }
            ind.first[next] += " " + e.first;
            ind.second[next] += " " + e.second;
            ++next;
          }
        }
      }
    }
    // The marker goes out behind a '#', so it is a comment in the project text.
    if (ind.overflow || ind.tooMany) out << "#" << kError;
    if (ind.tooMany) {
      log_stream() << "\n\tThe Biosys file is given more than " << maxIndividuals << " individuals from sample "
                   << s + 1 << " on; the others are left out.\n";
      E.error(WARNING, "imp_exp::read_biosys()", 179);
    }
    out << "\t\t SampleSize=" << (datyp == 3 ? N : static_cast<long long>(ind.first.size())) << "\n\t\t SampleData={\n";
    for (std::size_t i = 0; i < ind.first.size(); ++i)
      out << "ind" << i + 1 << "   1   " << ind.first[i] << "\n" << std::string(13, ' ') << ind.second[i] << "\n";
    out << "}\n\n";
    made += ind.first.size();
  }
}

}  // namespace

BiosysFormat parse_biosys_format(const std::string& format, int datyp) {
  std::string text;
  // With blanks and tabs gone, the scanner can expect each letter and delimiter directly after the
  // one before.
  for (char c : format)
    if (c != ' ' && c != '\t') text.push_back(c);
  BiosysFormat f;
  FormatScanner s(text);
  s.skip('(');
  if (datyp == 1) {
    if (!s.skip('A')) {
      f.failed = true;
      return f;
    }
    f.n = s.number_before(',');
  }
  f.k = s.number_before('X');
  s.skip(',');
  while (!s.at_end() && s.peek() != ')') {
    // Tested before a group is parsed, so nine data lines are accepted and the start of a tenth
    // makes the format fail.
    if (f.lines.size() == kMaxFormatLines) {
      f.failed = true;
      return f;
    }
    BiosysFormat::Line l;
    l.r = s.number_before('(');
    l.x = s.number_before('X');
    s.skip(',');
    s.skip('A');
    l.a = s.number_before(',');
    s.skip('A');
    if (datyp == 1) {
      l.b = s.number_before(')');
    } else {
      l.b = s.number_before(',');
      // Counts and frequencies need one blank column between genotype and number. Without it the
      // group is still kept, with q left at 0, and parsing stops.
      if (!s.starts("1X")) {
        f.lines.push_back(l);
        f.failed = true;
        return f;
      }
      s.advance(2);
      s.skip(',');
      s.advance(1);  // I or F
      // I3) gives q = 3. F5.3) gives q = 5 from the digits before the point; the 3 is then read
      // and dropped, because entries() places the decimal point itself.
      l.q = s.number_before(datyp == 2 ? ')' : '.');
      if (datyp == 3) s.number_before(')');
    }
    f.lines.push_back(l);
    // A slash announces the format of another data line; anything else ends the list.
    if (!s.skip('/')) break;
  }
  return f;
}

void biosys_to_project(std::istream& in, std::ostream& out, std::size_t maxIndividuals) {
  std::string line;
  bool more = false;
  // Empty lines before the title are skipped; the first line with text is the title.
  while ((more = next_line(in, line)) && line.empty()) {
  }
  out << "[Profile]\n\t Title= \" " << project_safe(more ? line : std::string()) << " \"\n";
  if (!next_line(in, line)) line.clear();
  const Items counts(line, false);
  const int samples = std::max(0, counts.value("NOTU"));
  const int nloc = counts.value("NLOC");
  out << "\t NbSamples=" << samples << "\n\t GenotypicData=1\n\t GameticPhase=0\n\t DataType=STANDARD\n"
      << "\t MissingData=\"?\"\n\t LocusSeparator=WHITESPACE\n\n";
  for (;;) {
    if (!next_line(in, line)) break;
    out << "#" << line << "\n";
    std::string upper = line;
    // Only the copy is put in upper case, so that the step line is found in any case while the
    // comment keeps the text as written.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (upper.find("STEP DATA") != std::string::npos) break;
  }
  out << "#\n#\n";
  if (!next_line(in, line)) line.clear();
  const int datyp = Items(line, true).value("DATYP");
  // Input that ends before the STEP DATA line also arrives here, with an empty line and thus kind
  // 0. The project text then stops before its data section.
  if (datyp < 1 || datyp > 3) return;
  if (!next_line(in, line)) line.clear();
  const BiosysFormat f = parse_biosys_format(line, datyp);
  if (f.failed) out << kError;  // as read_format1 .. 3 report it
  describe_format(out, f, datyp, nloc);
  out << "\n\n[Data]\n\t [[Samples]]\n";
  if (datyp == 1)
    read_genotypes(in, out, f, samples);
  else
    read_counts(in, out, f, datyp, samples, nloc, maxIndividuals);
}

namespace {

// Returns 1 for a format taken completely and 0 otherwise; on 0, format still holds the groups
// parsed before the failure.
int read_format(std::ostream* out, const std::string& line, BiosysFormat& format, int datyp) {
  format = parse_biosys_format(line, datyp);
  if (!format.failed) return 1;
  if (out) *out << kError;
  return 0;
}

}  // namespace

int imp_exp::read_format1(const std::string& line, BiosysFormat& format) { return read_format(out, line, format, 1); }
int imp_exp::read_format2(const std::string& line, BiosysFormat& format) { return read_format(out, line, format, 2); }
int imp_exp::read_format3(const std::string& line, BiosysFormat& format) { return read_format(out, line, format, 3); }

int imp_exp::read_biosys() {
  std::ifstream in;
  if (!open_input(in, "imp_exp::read_biosys()") || !out) return 0;
  biosys_to_project(in, *out);
  return 1;
}

namespace {

// Pads short text and cuts long text, since one character too many would shift every later column
// of the line.
std::string fitted(std::string text, std::size_t width) {
  text.resize(width, ' ');
  return text;
}

}  // namespace

int imp_exp::write_biosys() {
  if (!project || !out) return 0;
  std::ostream& o = *out;
  if (project->profile().GenotypicData == 0)
    return refuse("imp_exp::write_biosys()",
                  "  It is not possible to translate Haplotypic data into the\n  BIOSYS format. No file is written.");
  Samples& samples = project->samples();
  const TAlleleDB& db = project->alleleDB();
  const int S = samples.count();
  const int L = S == 0 ? 0 : db.num_loci();
  std::size_t w = 0;
  long alleles = 0;
  for (int l = 0; l < L; ++l) {
    const TLocus* locus = db.locus_at(l);
    if (!locus) continue;
    // Allele 0 is left out of both the width and the count. Loci with 3 and 4 list entries add 2
    // and 3 alleles, so with two samples NALL is 10.
    for (int a = 1; a < locus->num_alleles(); ++a) w = std::max(w, locus->alleles[a]->name.str().size());
    if (locus->num_alleles() >= 2) alleles += locus->num_alleles() - 1;
  }
  o << project->profile().Title << '\n';
  o << "NOTU=" << S << ", NLOC=" << L << ", NALL=" << alleles * S << ", CRT;\n";
  o << "(" << L << "(1X,A7))\n";
  for (int l = 0; l < L; ++l) o << (l < 10 ? "LOCI0" : "LOCI") << l << ' ';
  o << "\n\n";
  // This format describes the record loop below and has to change with it: a name of 7 characters,
  // 3 blanks, then for each locus a blank and two alleles of width w, all on one line.
  o << "STEP DATA:\n" << "DATYP=1,ALPHA\n" << "(A7,3X," << L << "(1X,A" << w << ",A" << w << "))\n";
  for (int s = 0; s < S; ++s) {
    const Population& sample = *samples[s];
    o << fitted(std::to_string(s), 4) << fitted(sample.name.str(), 16) << '\n';
    for (long g = 0; g < sample.phenotypes.items.count(); ++g) {
      const TPhenotype& record = *sample.phenotypes.items[g];
      // The count is a floating-point number; adding 0.1 before the cut makes 2.9999 give 3 copies
      // instead of 2.
      const long copies = static_cast<long>(record.count + 0.1);
      for (long k = 0; k < copies; ++k) {
        o << fitted(record.name.str(), 7) << "   ";
        for (int l = 0; l < L; ++l) {
          o << ' ';
          for (const auto& chromosome : record.alleles) {
            // An absent chromosome or a locus beyond its end is written as w blanks, which keeps
            // the columns of the later loci in place.
            const TAllele* allele = chromosome && l < chromosome->num_loci() ? chromosome->allele(l) : nullptr;
            o << fitted(allele ? allele->name.str() : std::string(), w);
          }
        }
        o << '\n';
      }
    }
    // Ends the sample: read_genotypes() takes each line as an individual until it meets exactly
    // this word.
    o << "NEXT\n";
  }
  o << "END;\n";
  return 1;
}
