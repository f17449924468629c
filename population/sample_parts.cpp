/*
 * Turns the fields of a sample's block into checked numbers, shared definitions and haplotype
 * entries, and fixes the sample size at the block's end. A frequency token passes through
 * FrequencySums::convert, values handed to count build the absolute sum, and finish checks the
 * sums and replaces sampleSize. convert scales relative frequencies by the announced sampleSize,
 * so it has to run before finish overwrites it. definition_for supplies the definition that an
 * entry points to, and add_haplotype_entry raises its total.
 */
#include "population/sample_parts.h"

#include <cmath>
#include <cstdlib>
#include <iomanip>
#include <limits>
#include <memory>
#include <sstream>

#include "config/errors.h"
#include "input/datalines.h"
#include "input/hapdef.h"
#include "input/hapldb.h"
#include "population/popbase.h"

namespace {

// A number of the log with `decimals` fixed decimals (0: truncated toward
// zero), whatever its size.
std::string fixed_text(double v, int decimals) {
  std::ostringstream out;
  // Truncating first keeps the stream from rounding: 12.7 with no decimals prints 12, not 13.
  out << std::fixed << std::setprecision(decimals) << (decimals == 0 ? std::trunc(v) : v);
  return out.str();
}

// Renamings tried for a sample whose name an earlier sample bears.
constexpr int kMaxRenamings = 100;

bool name_taken(const MY_TIArrayAsVector<Population>& samples, const my_string& name) {
  for (long i = 0; i < samples.count(); ++i)
    if (samples[i]->name == name) return true;
  return false;
}

}  // namespace

bool gene_copies_fit(double total, const std::string& what, const char* where, int msgNo) {
  // Compared as double, before any cast to int; a NaN total fails the test too and is reported.
  if (total <= std::numeric_limits<int>::max()) return true;
  log_stream() << "\t" << what << ": " << fixed_text(total, 0) << " gene copies, more than the "
               << std::numeric_limits<int>::max() << " that the analyses can count. Aborting reading procedure"
               << std::endl;
  E.error(ERROR, my_string::whole(std::string(where) + " (Sum. Freq.=" + fixed_text(total, 0) + ")"), msgNo);
  return false;
}

bool parse_frequency(const std::string& token, double& value) {
  if (token.empty()) return false;
  // A count of up to 15 digits (most tokens) is the integer it spells,
  // exactly as strtod would read it.
  if (token.size() <= 15) {
    // Fifteen digits stay below 2^53, so neither the accumulation nor the cast to double loses
    // anything.
    long long digits = 0;
    bool plain = true;
    for (const char c : token) {
      if (c < '0' || c > '9') {
        plain = false;
        break;
      }
      digits = digits * 10 + (c - '0');
    }
    if (plain) {
      value = static_cast<double>(digits);
      return true;
    }
  }
  char* end = nullptr;
  // end shows where the number stopped: "12abc" halts at 'a' and is refused, while 1e999 becomes
  // infinity and fails isfinite. value is overwritten even when the result is false.
  value = std::strtod(token.c_str(), &end);
  return end && *end == '\0' && std::isfinite(value) && value >= 0.0;
}

bool FrequencySums::convert(const std::string& token, double& value) {
  if (!parse_frequency(token, value)) return false;
  if (sample_.profile.Frequency == 1) {
    // The unrounded fraction goes into the sum, so rounding cannot upset the check against 1. With
    // an announced size of 50, 0.25 becomes floor(12.5 + 0.5) = 13 copies.
    relative_ += value;
    value = std::floor(value * sample_.sampleSize + 0.5);
  }
  // A count must fit the entries that keep it.
  return value >= 0.0 && value <= std::numeric_limits<int>::max();
}

int FrequencySums::finish(double copiesPerRecord, int sizeMessage) {
  if (!gene_copies_fit(copiesPerRecord * absolute_, "Sample \"" + sample_.name.str() + "\"", where_,
                       copiesPerRecord == 1.0 ? 144 : 149))
    return 0;
  const bool relative = sample_.profile.Frequency == 1;
  if (!relative && absolute_ != sample_.sampleSize) {
    const std::string where = std::string(where_) + " (SampleSize=" + fixed_text(sample_.sampleSize, 0) +
                              "; Sum. Freq.=" + fixed_text(absolute_, 0) + ")";
    E.error(WARNING, my_string(std::string_view(where)), sizeMessage);
  }
  if (relative && std::fabs(relative_ - 1.0) > 0.001) {
    const std::string where = std::string(where_) + " sum of Relative frequencies=" + fixed_text(relative_, 6);
    E.error(WARNING, my_string(std::string_view(where)), 174);
  }
  // The announced size was compared in records; only now are copies formed: 30 genotypes at 2
  // copies each give 60 and an inverse of 1/60. An empty sum takes 1.0 as its inverse to avoid
  // dividing by zero.
  sample_.sampleSize = copiesPerRecord * absolute_;
  sample_.invSampleSize = sample_.sampleSize != 0.0 ? 1.0 / sample_.sampleSize : 1.0;
  return 1;
}

std::string sample_content_text(const std::vector<std::string_view>& pieces, int& numLoci) {
  return locus_content_text(pieces, ProfileSettings::LocusSeparator, ProfileSettings::DataType == DNA, numLoci);
}

std::string sample_content_text(std::string_view rest, int& numLoci) {
  return raw_locus_content_text(rest, ProfileSettings::LocusSeparator, ProfileSettings::DataType == DNA, numLoci);
}

bool same_content(const my_string& stored, const my_string& repeated) {
  const char separator = ProfileSettings::LocusSeparator;
  if (ProfileSettings::DataType != DNA || separator == '\0') return stored == repeated;
  std::string a = stored.str();
  std::string b = repeated.str();
  std::erase(a, separator);
  std::erase(b, separator);
  return a == b;
}

HaploDef* definition_for(Haplo_DB& list, const my_string& id, bool& isNew) {
  isNew = false;
  if (HaploDef* def = list.find_id(id)) return def;
  isNew = true;
  auto made = std::make_unique<HaploDef>();
  made->id = id;
  const int position = list.add(made.release());
  HaploDef* def = list[position];
  return def && def->id == id ? def : nullptr;
}

void add_to_total(HaploDef& def, long long count) {
  // Added as long long: 2147483640 + 10 would overflow an int, but here ends at 2147483647.
  const long long total = static_cast<long long>(def.totalCount) + count;
  def.totalCount = total > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : static_cast<int>(total);
}

void add_haplotype_entry(Population& sample, HaploDef& def, double count, const char* where) {
  if (count == 0.0) return;
  const int copies = static_cast<int>(count);
  // The unique_ptr frees the entry if Add throws; release follows only after the list has been
  // given the pointer.
  auto entry = std::make_unique<PHaploDef>(PHaploDef{&def, copies});
  if (sample.haplotypes.Add(entry.get()) == 0) report_out_of_memory(where);
  entry.release();
  add_to_total(def, copies);
  ++sample.numHaplotypes;
}

void give_unique_name(const MY_TIArrayAsVector<Population>& samples, Population& sample, const char* where) {
  // Suffixes pile up: a taken "A" becomes "A0", then "A01", then "A012". The sample must not be in
  // the list yet, or it would match its own name.
  for (int renamings = 0; renamings < kMaxRenamings && name_taken(samples, sample.name); ++renamings) {
    sample.name += my_string(std::string_view(std::to_string(renamings)));
    E.error(WARNING, where, 65);
  }
}
