// The data block of one sample: haplotypes (an id, a frequency and the
// allelic content) or genotypes (the same with two chromosome lines), read
// inline up to the closing brace or from an EXTERN file to its end.
#include <algorithm>
#include <memory>
#include <new>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "config/errors.h"
#include "input/datalines.h"
#include "input/hapdef.h"
#include "input/hapldb.h"
#include "input/keyvalue.h"
#include "population/popbase.h"
#include "population/sample_parts.h"

namespace {

constexpr const char* kGametic = "Population::New_read_gametic_data()";
constexpr const char* kGenotypic = "Population::New_read_genotypic_data()";

std::string text_of(std::string_view s) { return std::string(s); }

// The lines of one block and the state shared by both readers: the closing
// brace, the expected number of loci and the two sums of frequencies. The
// caller's line receives the last line cut, once the block is left.
class SampleBlock {
public:
  enum class Fetch { Line, End, Failed };

  SampleBlock(Population& pop, std::istream& in, bool external, int& lineNumber, my_string& line,
              const char* where)
      : pop_(pop),
        lines_(in, external, lineNumber, ProfileSettings::LocusSeparator),
        external_(external),
        lineNumber_(lineNumber),
        line_(line),
        where_(where),
        sums_(pop, where) {}

  ~SampleBlock() {
    if (!cutInText_ && !heldCut_) return;
    const std::string_view last =
        cutInText_ ? std::string_view(text_).substr(textFirst_) : std::string_view(held_).substr(heldFirst_);
    // Left while unwinding for want of memory, the line stays as it was.
    try {
      line_.assign_whole(last);
    } catch (const std::bad_alloc&) {
    }
  }
  SampleBlock(const SampleBlock&) = delete;
  SampleBlock& operator=(const SampleBlock&) = delete;

  // The next line of the block with something on it, cut at its comment and
  // at its closing brace and without its leading blanks; End when the block
  // is over. The text stays valid until the next fetch.
  Fetch fetch(std::string_view& text) {
    for (;;) {
      if (braceSeen_) return Fetch::End;
      if (!read_next(kSampleIdColumns)) {
        if (external_) return Fetch::End;
        log() << "\tMissing closing brace for sample \"" << pop_.name << "\", aborting reading procedure"
              << std::endl;
        return fail(194);
      }
      if (cut()) continue;
      text = std::string_view(text_).substr(textFirst_);
      if (new_section(text)) return Fetch::Failed;
      if (DataFields(text).only_blanks_left()) continue;
      return Fetch::Line;
    }
  }

  // The second chromosome of a genotype: the very next line, cut as above.
  // A block that ends there leaves the genotype without its second
  // chromosome, which is an error.
  Fetch fetch_second(std::string_view& text, const my_string& id) {
    if (!read_next(kChromosomeIdColumns) || cut()) {
      log() << "\tUnable to read genotype \"" << id << "\" definition on line " << lineNumber_
            << ", aborting reading procedure" << std::endl;
      return fail(150);
    }
    text = std::string_view(text_).substr(textFirst_);
    if (new_section(text)) return Fetch::Failed;
    return Fetch::Line;
  }

  // The frequency field of a line; the count it stands for (relative
  // frequencies scaled to the sample size) added to the sums. False when the
  // field is no usable number.
  bool take_frequency(const std::string& token, double& value) {
    if (!sums_.convert(token, value)) return false;
    sums_.count(value);
    return true;
  }

  // The locus count of a content text against the block's first one.
  bool loci_agree(int numLoci, const my_string& id, bool genotype, bool blankAfter) {
    if (expectedLoci_ < 0) expectedLoci_ = numLoci;
    if (numLoci == expectedLoci_) return true;
    log() << "\tNumber of loci for " << (genotype ? "genotype" : "haplotype") << " \"" << id
          << "\" is different (" << numLoci << ") from that previously defined (" << expectedLoci_
          << ") on line " << lineNumber_ << std::endl;
    if (blankAfter) log() << std::endl;
    fail(genotype ? 69 : 70);
    return false;
  }

  // The sum checks and the sample size; `copiesPerRecord` is 2 for genotypes.
  int finish(double copiesPerRecord) { return sums_.finish(copiesPerRecord, copiesPerRecord == 1.0 ? 141 : 148); }

  Fetch fail(int msgNo) {
    E.error(ERROR, where_, msgNo);
    return Fetch::Failed;
  }

  std::ostream& log() { return log_stream(); }
  int lineNumber() const { return lineNumber_; }

private:
  // The next line into the text; the last line cut is kept aside first, by
  // trading storage (no copy), as the line to hand back.
  bool read_next(int idColumns) {
    if (cutInText_) {
      held_.swap(text_);
      heldFirst_ = textFirst_;
      heldCut_ = true;
      cutInText_ = false;
    }
    return lines_.next(text_, idColumns);
  }

  // Leading blanks dropped, the comment and everything from the closing
  // brace on cut; true when nothing came before the brace.
  bool cut() {
    const std::size_t first = std::min(text_.find_first_not_of(" \t"), text_.size());
    const std::size_t pound = text_.find('#', first);
    if (pound != std::string::npos) text_.resize(pound);
    const std::size_t brace = text_.find('}', first);
    if (brace != std::string::npos) {
      braceSeen_ = true;
      text_.resize(brace);
    }
    textFirst_ = first;
    cutInText_ = true;
    return brace == first;
  }

  // A keyword of the next sample or section: the brace is missing.
  bool new_section(std::string_view text) {
    const bool bracket = text.find('[') != std::string::npos;
    if (!holds_keyword(text, "SAMPLENAME") &&
        !(bracket && (holds_keyword(text, "[STRUCTURE]") || holds_keyword(text, "[MANTEL]"))))
      return false;
    log() << "\tMissing closing brace for sample \"" << pop_.name << "\". New section found on line "
          << lineNumber_ << " before finding closing brace.  Aborting reading procedure" << std::endl;
    fail(194);
    return true;
  }

  Population& pop_;
  DataLineReader lines_;
  bool external_;
  int& lineNumber_;
  my_string& line_;
  const char* where_;
  bool braceSeen_ = false;
  std::string text_;           // the line being read
  std::string held_;           // the line cut before it
  std::size_t textFirst_ = 0;  // where the cut text begins after its blanks
  std::size_t heldFirst_ = 0;
  bool cutInText_ = false;     // the text has been cut
  bool heldCut_ = false;       // a cut line is held
  int expectedLoci_ = -1;
  FrequencySums sums_;
};

}  // namespace

int Population::New_read_gametic_data(std::istream& in, Haplo_DB& haplotypeList, int external, int& lineNumber,
                                      my_string& line) {
  numHaplotypes = 0;
  SampleBlock block(*this, in, external != 0, lineNumber, line, kGametic);
  std::string_view text;
  std::vector<std::string_view> pieces;
  for (;;) {
    const SampleBlock::Fetch got = block.fetch(text);
    if (got == SampleBlock::Fetch::End) return block.finish(1.0);
    if (got == SampleBlock::Fetch::Failed) return 0;

    DataFields fields(text);
    const my_string id = my_string::whole(fields.next());
    bool isNew = false;
    HaploDef* def = definition_for(haplotypeList, id, isNew);
    if (!def) {
      block.log() << "\tHaplotype defined on line " << lineNumber
                  << " could not be entered into Haplotype data base, aborting reading procedure" << std::endl;
      block.fail(63);
      return 0;
    }

    if (fields.only_blanks_left()) {
      block.log() << "\tUnable to read haplotype \"" << id << "\" frequency on line " << lineNumber
                  << ", aborting reading procedure" << std::endl;
      block.fail(144);
      return 0;
    }
    const std::string token = text_of(fields.next());
    double f = 0.0;
    if (!block.take_frequency(token, f)) {
      block.log() << "\tProblem reading haplotype frequency (\"" << token << "\") on line " << lineNumber
                  << " . Aborting reading file" << std::endl;
      block.fail(144);
      return 0;
    }

    if (ProfileSettings::DataType != FREQUENCY) {
      const bool nothingAfter = fields.only_blanks_left();
      const bool hasContent = !def->content.is_null();
      if (nothingAfter && isNew) {
        block.log() << "\tHaplotype \"" << id << "\" listed on line " << lineNumber
                    << " is undefined. Aborting reading project." << std::endl;
        block.fail(63);
        return 0;
      }
      if (hasContent && !nothingAfter) {
        // Content repeated for a defined haplotype: it must be the same,
        // built and counted as a new content would be.
        E.error(WARNING, my_string(std::string_view(std::string(kGametic) + ",  " + id.str() + " : ")), 146);
        block.log() << "\tHaplotype " << id << " defined on line " << lineNumber
                    << " has already been defined previously..." << std::endl;
        int numLoci = 0;
        fields.pieces(pieces);
        const my_string repeated = my_string::whole(sample_content_text(pieces, numLoci));
        if (!block.loci_agree(numLoci, id, false, false)) return 0;
        HaploDef parsed;
        if (!parsed.read_data(repeated, profile)) {
          block.log() << "\tUnable to read haplotype definition on line " << lineNumber
                      << ". Aborting reading project." << std::endl;
          block.fail(33);
          haplotypes.Flush();
          return 0;
        }
        if (!same_content(def->content, parsed.content)) {
          block.log() << "\tDefinition of haplotype " << id << " defined on line " << lineNumber
                      << " does not match its previous definition, aborting reading project." << std::endl;
          block.fail(31);
          haplotypes.Flush();
          return 0;
        }
      } else if (!hasContent) {
        int numLoci = 0;
        fields.pieces(pieces);
        std::string content = sample_content_text(pieces, numLoci);
        if (!block.loci_agree(numLoci, id, false, false)) return 0;
        if (!def->read_data(std::move(content), profile)) {
          block.log() << "\tUnable to read haplotype definition on line " << lineNumber
                      << ", aborting reading procedure" << std::endl;
          block.fail(63);
          haplotypes.Flush();
          return 0;
        }
      }
    }
    add_haplotype_entry(*this, *def, f, "Population::New_read_gametic_data()");
  }
}

int Population::New_read_genotypic_data(std::istream& in, int external, int& lineNumber, my_string& line) {
  numHaplotypes = 0;
  SampleBlock block(*this, in, external != 0, lineNumber, line, kGenotypic);
  const char separator = ProfileSettings::LocusSeparator;
  std::string_view text;
  std::vector<std::string_view> pieces;
  for (;;) {
    const SampleBlock::Fetch got = block.fetch(text);
    if (got == SampleBlock::Fetch::End) return block.finish(2.0);
    if (got == SampleBlock::Fetch::Failed) return 0;

    DataFields fields(text);
    const my_string id = my_string::whole(fields.next());
    if (fields.at_end()) {
      block.log() << "\tUnable to read genotype ID on line " << lineNumber << ", aborting reading procedure"
                  << std::endl;
      return 0;
    }
    if (fields.only_blanks_left()) {
      block.log() << "\tUnable to read read genotype frequency on line " << lineNumber << ". Aborting reading project"
                  << std::endl;
      E.error(ERROR, "New_read_genotypic_data()", 149);
      return 0;
    }
    const std::string token = text_of(fields.next());
    double f = 0.0;
    if (!block.take_frequency(token, f)) {
      block.log() << "\tProblem reading genotype frequency (\"" << token << "\") on line " << lineNumber
                  << " . Aborting reading project" << std::endl;
      block.fail(149);
      return 0;
    }
    if (fields.at_end() || fields.only_blanks_left()) {
      block.log() << "\tUnable to read " << (fields.at_end() ? "genotype" : "phenotype") << " \"" << id
                  << "\" definition on line " << lineNumber << ". Aborting reading project" << std::endl;
      block.fail(150);
      return 0;
    }

    auto record = std::make_unique<TPhenotype>(id, f);
    int numLoci = 0;
    fields.pieces(pieces);
    record->content[0] = my_string::whole(sample_content_text(pieces, numLoci));
    if (!block.loci_agree(numLoci, id, true, separator != '\0')) return 0;
    ++numHaplotypes;

    if (block.fetch_second(text, id) != SampleBlock::Fetch::Line) return 0;
    DataFields(text).pieces(pieces);
    record->content[1] = my_string::whole(sample_content_text(pieces, numLoci));
    if (!block.loci_agree(numLoci, id, true, false)) return 0;
    ++numHaplotypes;
    if (phenotypes.items.Add(record.get()) == 0) report_out_of_memory("Population::New_read_genotypic_data()");
    record.release();
  }
}
