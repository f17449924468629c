// Pieces shared by the two readers of a sample's data block, the line-based
// reader of the current project format and the token reader of the older
// one: they fill the same records (haplotype entries, shared definitions,
// genotype records) by the same rules.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/arrays.h"
#include "core/cstring.h"

class HaploDef;
class Haplo_DB;
class Population;

// Whether `total` gene copies fit the int in which every analysis counts
// them; otherwise a log line naming `what` with the total, ERROR msgNo from
// `where` (the total added), and false. The group pass pools samples, so
// the samples of a project together must fit as well.
bool gene_copies_fit(double total, const std::string& what, const char* where, int msgNo);

// A frequency field: the whole token a finite number, not negative. A sign
// or a leading decimal point belongs to the number.
bool parse_frequency(const std::string& token, double& value);

// The frequencies of one block, summed to check them against the sample
// size that the SampleSize keyword announced.
class FrequencySums {
public:
  // `where` names the reader in the sum warnings.
  FrequencySums(Population& sample, const char* where) : sample_(sample), where_(where) {}

  // The value of a frequency field: relative frequencies scaled to gene
  // copies of the announced size (added to the relative sum). False when the
  // field is no usable number or the count would not fit an int.
  bool convert(const std::string& token, double& value);
  // Adds a value to the absolute sum.
  void count(double value) { absolute_ += value; }

  // The sum checks (WARNING `sizeMessage` for counts, 174 for relative
  // frequencies) and the sample size: `copiesPerRecord` times the absolute
  // sum. Returns 1, or 0 (logged, ERROR 144 for haplotypes, 149 for
  // genotypes) when that total passes the int range.
  int finish(double copiesPerRecord, int sizeMessage);

private:
  Population& sample_;
  const char* where_;
  double absolute_ = 0.0;
  double relative_ = 0.0;
};

// The content text of a line's locus pieces and its number of loci, for the
// project's data type and separator: DNA pieces joined, any other type's
// pieces each after the separator.
std::string sample_content_text(const std::vector<std::string_view>& pieces, int& numLoci);
// The same for the rest of a line as written (separators not yet folded into
// blanks, a comment possibly left).
std::string sample_content_text(std::string_view rest, int& numLoci);

// Whether a repeated content equals the stored one. DNA definitions compare
// their sequences: a list definition keeps the locus separators that the
// sample data's joined sequences lack.
bool same_content(const my_string& stored, const my_string& repeated);

// The definition bearing `id`, appended without content when none does
// (`isNew` then set). Null when the appended definition cannot be found again.
HaploDef* definition_for(Haplo_DB& list, const my_string& id, bool& isNew);

// Adds `count` to a definition's total over all samples; the total stops at
// the largest int rather than wrapping.
void add_to_total(HaploDef& def, long long count);

// An entry of `count` truncated copies of `def` in the sample's haplotype
// list, counted in the definition's total and in numHaplotypes; nothing for
// a count of 0. MEMORY 0 from `where` when the list cannot grow.
void add_haplotype_entry(Population& sample, HaploDef& def, double count, const char* where);

// A sample whose name an earlier one of `samples` bears gets a counter
// appended (0, then 1, ... at most 100 times), each time with WARNING 65
// from `where`.
void give_unique_name(const MY_TIArrayAsVector<Population>& samples, Population& sample, const char* where);
