/*
 * Lets a format conversion use the run-wide project: it loads the data, checks and prepares it,
 * and lends out its samples, allele tables and distance matrix. open() gives the project a result
 * stream owned here, prepare() rejects uneven gene copies before allele vectors are rebuilt, and
 * clean() takes the stream back. translate_data() ties these to one job, and the destructor cleans
 * up when it returns.
 */
#include "driver/translate.h"

#include <algorithm>
#include <fstream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "config/errors.h"
#include "core/report.h"
#include "driver/paths.h"
#include "driver/project.h"
#include "driver/velstart.h"
#include "input/hapdef.h"
#include "input/profile.h"
#include "phase/pheno.h"
#include "population/popbase.h"
#include "population/samples.h"

ProjectTranslation::ProjectTranslation(Project& project, std::string dataFolder)
    : project_(project), dataFolder_(std::move(dataFolder)) {}

ProjectTranslation::~ProjectTranslation() { clean(); }

// The settings only borrow the stream: result_ owns it, so their pointer holds until clean() or
// another open(). An existing file of that name is emptied.
int ProjectTranslation::open(const std::string& resultFile) {
  settings& s = project_.runSettings;
  result_ = std::make_unique<std::fstream>(resultFile, std::ios::out | std::ios::trunc);
  s.result_file_name = my_string(std::string_view(resultFile));
  s.result_stream = result_.get();
  s.result_dir = my_string(std::string_view(dataFolder_));
  s.project_dir = s.result_dir;
  s.cleaned_copies = nullptr;
  project_.profile.initialize();
  project_.profile.runSettings = &s;
  return project_.open();
}

namespace {

// Loci of a gene copy as written: its tokens, or its characters when loci
// are not separated.
long loci_written(std::string_view content, char separator) {
  // With separator '\0' each character other than a blank is one locus, so "0110" gives 4; with
  // ',' the tokens of "12,0 7" give 3, since spaces and tabs split too. Empty content gives 0.
  const std::string blanks = std::string(" \t") + separator;
  long loci = 0;
  for (std::size_t p = 0; (p = content.find_first_not_of(blanks, p)) != std::string_view::npos; ++loci)
    p = separator == '\0' ? p + 1 : std::min(content.find_first_of(blanks, p), content.size());
  return loci;
}

// The gene copies of every sample as read, by the name of their haplotype
// or individual.
std::vector<std::vector<std::pair<std::string, std::string>>> copies_read(Project& p) {
  std::vector<std::vector<std::pair<std::string, std::string>>> copies;
  for (int s = 0; s < p.samples->count(); ++s) {
    const Population& sample = *(*p.samples)[s];
    auto& list = copies.emplace_back();
    // Haplotypes without a definition are skipped; each phenotype below gives two copies under one
    // name.
    for (long h = 0; h < sample.haplotypes.count(); ++h)
      if (const HaploDef* def = sample.haplotypes[h]->def) list.emplace_back(def->id.str(), def->content.str());
    for (long g = 0; g < sample.phenotypes.items.count(); ++g) {
      const TPhenotype& record = *sample.phenotypes.items[g];
      list.emplace_back(record.name.str(), record.content[0].str());
      list.emplace_back(record.name.str(), record.content[1].str());
    }
  }
  return copies;
}

// The older reader fills short gene copies up with missing alleles, which
// the reader of a run refuses: every copy must hold the loci of the first.
bool same_loci_everywhere(Project& p) {
  const char separator = ProfileSettings::LocusSeparator;
  std::string firstName;
  // -1 means no copy seen yet, so a first copy with 0 loci still sets the count for all samples.
  long first = -1;
  for (const auto& sample : copies_read(p))
    for (const auto& [name, content] : sample) {
      const long loci = loci_written(content, separator);
      if (first < 0) {
        first = loci;
        firstName = name;
      } else if (loci != first) {
        log_stream() << "\t\t\"" << name << "\" has " << loci << " loci and \"" << firstName << "\" " << first << std::endl;
        E.error(ERROR, "ProjectTranslation::prepare()", p.profile.GenotypicData ? 69 : 70);
        return false;
      }
    }
  return true;
}

// The haplotypes or individuals of every sample, by name.
std::vector<std::vector<std::string>> entries_read(Project& p) {
  std::vector<std::vector<std::string>> entries;
  for (int s = 0; s < p.samples->count(); ++s) {
    const Population& sample = *(*p.samples)[s];
    auto& names = entries.emplace_back();
    for (long h = 0; h < sample.haplotypes.count(); ++h)
      if (const HaploDef* def = sample.haplotypes[h]->def) names.push_back(def->id.str());
    for (long g = 0; g < sample.phenotypes.items.count(); ++g) names.push_back(sample.phenotypes.items[g]->name.str());
  }
  return entries;
}

// Logs each individual or haplotype that the preparation left out for
// holding no data at any locus.
void log_left_out(Project& p, const std::vector<std::vector<std::string>>& before) {
  // Samples are paired by position. With A, A, B before and only A after, the first A uses up the
  // kept count, and the second A and B are logged.
  const auto after = entries_read(p);
  for (std::size_t s = 0; s < before.size() && s < after.size(); ++s) {
    // Names may repeat: each kept entry answers for one entry read.
    std::unordered_map<std::string, long> kept;
    for (const std::string& name : after[s]) ++kept[name];
    for (const std::string& name : before[s]) {
      if (const auto found = kept.find(name); found != kept.end() && found->second > 0) {
        --found->second;
        continue;
      }
      log_stream() << "\t\t\"" << name << "\" of sample " << s + 1
                   << " has no data at any locus and is left out of the output" << std::endl;
    }
  }
}

}  // namespace

int ProjectTranslation::prepare() {
  Project& p = project_;
  settings& s = p.runSettings;
  if (!same_loci_everywhere(p)) return 0;
  // Names are taken before make_run_possible() can drop entries; taken later, the comparison would
  // find nothing missing.
  const auto before = entries_read(p);
  if (p.profile.GenotypicData == 0) {
    if (!p.make_run_possible()) return 0;
    log_left_out(p, before);
    p.build_all_vectors(p.alleleDB);
    return 1;
  }
  // No analysis runs: every sample only rebuilds its allele vectors.
  struct Kept {
    // Must stay the first member, because the defaults below read the settings through it. The
    // destructor restores the three values on every later return, a failed make_run_possible()
    // included; genotypic_data and gametic_phase keep their new values.
    settings& s;
    long task = s.TaskNumber;
    int starts = s.InitialConditionsEM;
    int replicates = s.NumBootstrapReplicatesEM;
    ~Kept() {
      s.TaskNumber = task;
      s.InitialConditionsEM = starts;
      s.NumBootstrapReplicatesEM = replicates;
    }
  } kept{s};
  p.profile.GameticPhase = 0;
  s.TaskNumber = settings::TASK_PREPARE_AMOVA_PERMUTATIONS;
  s.InitialConditionsEM = 0;
  s.NumBootstrapReplicatesEM = 0;
  s.genotypic_data = p.profile.GenotypicData;
  s.gametic_phase = 0;
  if (!p.make_run_possible()) return 0;
  log_left_out(p, before);
  p.samples->compute_stuff(&p, s);
  return 1;
}

// The settings lose their pointer before the stream is destroyed, so it cannot dangle. A null
// result_ makes the call do nothing, as when the destructor follows an explicit clean() or open()
// was never called.
void ProjectTranslation::clean() {
  if (!result_) return;
  project_.runSettings.result_stream = nullptr;
  result_.reset();
  project_.clean();
}

const ProfileSettings& ProjectTranslation::profile() const { return project_.profile; }
Samples& ProjectTranslation::samples() { return *project_.samples; }
TAlleleDB& ProjectTranslation::alleleDB() { return project_.alleleDB; }
Haplo_DB& ProjectTranslation::haplotypeList() { return project_.haplotypeList; }
DistMat& ProjectTranslation::distMat() { return project_.userDistMat; }
Structure& ProjectTranslation::structure() { return *project_.structure; }

int translate_data(const Translation& job) {
  // An existing PPP is reused and outlives the translation; only the local wrapper is destroyed on
  // return.
  if (!PPP) PPP = std::make_unique<Project>();
  ProjectTranslation project(*PPP, folder_of(job.inFile));
  return translate(job, VelmoraExeDirectory, project);
}
