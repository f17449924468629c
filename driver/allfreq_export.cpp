#include "driver/allfreq_export.h"

#include <iomanip>
#include <ostream>
#include <sstream>
#include <string>

#include "config/settings.h"
#include "core/plainfile.h"
#include "driver/pass_freqs.h"
#include "input/alldb.h"
#include "population/popgen.h"

namespace {

constexpr int kColumn = 12;

std::ios::openmode write_mode(bool append) { return std::ios::out | (append ? std::ios::app : std::ios::trunc); }

// The long table of all loci, beside the project, where other projects of
// its folder may write theirs at the same time: written whole and renamed, so
// that the file always holds one run's complete table. Appended tables are
// added as the locus tables are.
void write_all_freqs_table(const std::string& path, const std::string& table, bool append) {
  if (append) {
    PlainOFStream all(path, write_mode(append));
    all << table;
    return;
  }
  // Not synced: the table is rewritten at every pass, and a sync each time
  // would cost more than the rest of the export.
  replace_run_output(path, table, "Samples::computeAndOutputAlleFreqPerPop()");
}

}  // namespace

void write_pop_names(std::ostream& os, const std::vector<std::string>& names) {
  for (std::size_t s = 0; s < names.size(); ++s) os << "Pop_" << s + 1 << '\t' << names[s] << '\n';
}

void write_locus_header(std::ostream& os, int numSamples) {
  os << std::right << std::setw(kColumn) << "Allele";
  for (int s = 1; s <= numSamples; ++s) os << std::setw(kColumn) << "Pop_" + std::to_string(s);
  os << '\n';
}

void write_locus_row(std::ostream& os, const std::string& allele, const std::vector<double>& freq) {
  os << std::right << std::fixed << std::showpoint << std::setprecision(5) << std::setw(kColumn) << allele;
  for (double f : freq) os << std::setw(kColumn) << f;
  os << '\n';
}

void write_all_freqs_row(std::ostream& os, int locus, const std::string& allele, const std::vector<double>& freq) {
  os << "Locus_" << locus << '\t' << allele << '\t' << std::defaultfloat << std::noshowpoint << std::setprecision(5);
  for (double f : freq) os << f << '\t';
  os << '\n';
}

void compute_and_output_allele_freqs_per_pop(const std::vector<PopGenetics*>& samples, settings& options) {
  TAlleleDB& pooled = PopGenetics::globalAllelicDB;
  const int L = pooled.num_loci();
  my_string folder = options.result_file_name;
  folder.extract_path();
  const std::string resultDir = folder.str();
  const bool append = options.append_results != 0;

  {
    std::vector<std::string> names;
    for (const PopGenetics* p : samples) names.push_back(p->name.str());
    PlainOFStream popNames(resultDir + "PopNames.txt", std::ios::out | std::ios::trunc);
    if (popNames) write_pop_names(popNames, names);
  }

  // A file that cannot be opened loses its rows; the others are still written.
  std::ostringstream all;
  for (int l = 1; l <= L; ++l) {
    PlainOFStream locusFile(resultDir + "AllFreqLocus_" + std::to_string(l) + ".txt", write_mode(append));
    write_locus_header(locusFile, static_cast<int>(samples.size()));
    TLocus* locus = pooled.locus_at(l - 1);
    if (!locus) continue;
    sort_alleles_by_name(*locus);
    const TLocus* projectLocus = options.allele_db ? options.allele_db->locus_at(l - 1) : nullptr;
    for (long a = 0; a < locus->alleles.count(); ++a) {
      const TAllele* allele = locus->alleles[a];
      if (!allele) continue;
      // An allele unknown to the project's database has no frequency in any sample: 0.
      const TAllele* known = projectLocus ? projectLocus->find_allele_by_name(allele->name) : nullptr;
      const std::vector<double> freq = frequencies_in_samples(known, samples);
      write_locus_row(locusFile, allele->name.str(), freq);
      write_all_freqs_row(all, l, allele->name.str(), freq);
    }
  }
  write_all_freqs_table(options.project_dir.str() + "AllAlleleFreqs.txt", all.str(), append);
}
