// The data block of one sample in the older token form of the project file:
// haplotype items (id, frequency, allelic content unless the id is already
// defined) or genotype items (id, frequency and a chromosome, the second
// chromosome on the next line), up to the closing brace.
#include <cctype>
#include <cmath>
#include <memory>
#include <ostream>
#include <string>

#include "config/errors.h"
#include "input/datalines.h"
#include "input/hapdef.h"
#include "input/hapldb.h"
#include "input/tokens.h"
#include "population/popbase.h"
#include "population/sample_parts.h"

namespace {

constexpr const char* kGametic = "Population::read_gametic_data()";
constexpr const char* kGenotypic = "Population::read_genotypic_data()";
constexpr int kEof = std::char_traits<char>::eof();

// Passes over blanks and other characters that are not graphic on the
// current line. The character that stopped it is peeked: a graphic one, a
// line end or kEof; a '#' comment is read and dropped and stands for the
// line end.
int skip_line_blanks(std::istream& in) {
  for (;;) {
    const int c = in.peek();
    if (c == kEof || c == '\n') return c;
    if (c == '#') {
      while (in.peek() != kEof && in.peek() != '\n') in.get();
      return '\n';
    }
    if (std::isgraph(c)) return c;
    in.get();
  }
}

// A field of the current line from its first character: up to a blank, a
// line end, a comment, a closing brace or the end of the stream.
std::string read_field(std::istream& in) {
  std::string field;
  for (int c = in.peek(); c != kEof && std::isgraph(c) && c != '#' && c != '}'; c = in.peek())
    field.push_back(static_cast<char>(in.get()));
  return field;
}

// The line end at which a haplotype item without content stops.
void take_line_end(std::istream& in) {
  if (in.peek() == '\n') in.get();
}

// The frequency field of an item, on the item's line: the value (relative
// frequencies scaled) or false when the line holds none or it is no usable
// number.
bool read_frequency(std::istream& in, FrequencySums& sums, double& value) {
  const int c = skip_line_blanks(in);
  if (c == '\n' || c == kEof) return false;
  return sums.convert(read_field(in), value);
}

void log_unexpected(const char* text, int c) {
  log_stream() << text;
  if (c != kEof) log_stream() << static_cast<char>(c);
  log_stream() << std::endl;
}

}  // namespace

int Population::read_gametic_data(std::istream& in, Haplo_DB& haplotypeList, int external) {
  numHaplotypes = 0;
  FrequencySums sums(*this, kGametic);
  for (;;) {
    // Only a failed read counts: peeking at the end of the stream also fails it.
    if (in.bad()) {
      E.error(ERROR, kGametic, 147);
      return 0;
    }
    const int first = skip_blanks_and_comments(in);
    if (first == '}' || (first == kEof && external)) return sums.finish(1.0, 141);
    if (first == kEof) {
      log_unexpected(" ** read gametic data1_l_172:the character is not the expected one c:", kEof);
      E.error(ERROR, kGametic, 100);
      return 0;
    }

    const my_string id = my_string::whole(read_field(in));
    if (id.is_null()) {
      E.error(ERROR, kGametic, 142);
      return 0;
    }
    bool isNew = false;
    HaploDef* def = definition_for(haplotypeList, id, isNew);
    if (!def) {
      E.error(ERROR, kGametic, 143);
      return 0;
    }
    double f = 0.0;
    if (!read_frequency(in, sums, f)) {
      E.error(ERROR, kGametic, 144);
      return 0;
    }
    sums.count(f);

    // An external file may end without a line end after its last item.
    const int next = skip_line_blanks(in);
    if (next == '}' || (next == kEof && !external)) {
      log_unexpected(" ** read gametic data2_l_285:the character is not the expected one c:", next);
      E.error(ERROR, kGametic, 100);
      return 0;
    }
    const bool contentFollows = next != '\n' && next != kEof;
    std::string rest;
    if (ProfileSettings::DataType == FREQUENCY) {
      // Frequencies need no content; anything after them is passed over.
      if (contentFollows) read_line_rest(in, rest);
      take_line_end(in);
    } else if (!contentFollows) {
      if (def->content.is_null()) {
        E.error(ERROR, my_string::whole(std::string(kGametic) + " (Hapl " + id.str() + ")"), 145);
        return 0;
      }
      take_line_end(in);
    } else {
      read_line_rest(in, rest);
      int numLoci = 0;
      const my_string text = my_string::whole(sample_content_text(std::string_view(rest), numLoci));
      if (!def->content.is_null()) {
        // Content given again for a defined haplotype: it must be the same.
        E.error(WARNING, my_string::whole(std::string(kGametic) + ",  " + id.str() + " : "), 146);
        HaploDef parsed;
        if (!parsed.read_data(text, profile)) {
          haplotypes.Flush();
          return 0;
        }
        if (!same_content(def->content, parsed.content)) {
          haplotypes.Flush();
          E.error(ERROR, kGametic, 31);
          return 0;
        }
        if (!skip_comments_to_end(in)) return 0;
      } else if (!def->read_data(text, profile)) {
        haplotypes.Flush();
        return 0;
      }
    }
    add_haplotype_entry(*this, *def, f, kGametic);
  }
}

int Population::read_genotypic_data(std::istream& in, int external) {
  if (in.fail()) {
    E.error(ERROR, kGenotypic, 151);
    return 0;
  }
  numHaplotypes = 0;
  FrequencySums sums(*this, kGenotypic);
  for (;;) {
    if (!skip_comments_to_end(in)) return 0;
    const int first = in.peek();
    if (first == '}' || (first == kEof && external)) return sums.finish(2.0, 148);
    if (first == kEof) {
      E.error(ERROR, kGenotypic, 64);
      return 0;
    }

    const my_string id = my_string::whole(read_field(in));
    double f = 0.0;
    if (!read_frequency(in, sums, f) || !(f > 0.0)) {
      E.error(ERROR, kGenotypic, 149);
      return 0;
    }
    // Individuals are counted whole.
    sums.count(std::trunc(f));

    // The first chromosome is the rest of the item's line, the second the
    // whole next line; a comment right after the frequency ends the line.
    const int next = skip_line_blanks(in);
    std::string chromosomes[2];
    bool complete = next != '\n' && next != kEof && next != '}';
    if (complete) complete = read_line_rest(in, chromosomes[0]) == LineRestEnd::LineEnd;
    if (complete) read_line_rest(in, chromosomes[1]);
    auto record = std::make_unique<TPhenotype>(id, f);
    for (int k = 0; k < 2 && complete; ++k) {
      int numLoci = 0;
      record->content[k] = my_string::whole(sample_content_text(std::string_view(chromosomes[k]), numLoci));
      complete = !record->content[k].is_null();
    }
    if (!complete) {
      E.error(ERROR, kGenotypic, 150);
      return 0;
    }
    if (phenotypes.items.Add(record.get()) == 0) report_out_of_memory(kGenotypic);
    record.release();
    numHaplotypes += 2;
    if (in.bad()) {
      E.error(ERROR, kGenotypic, 151);
      return 0;
    }
  }
}
