// The within-sample part of an analysis pass: every sample's per-sample
// driver in list order, with the phase-distribution projects of the Gibbs
// sampler written around them, then the summary tables over the samples and
// the exports they start.
#include <algorithm>
#include <fstream>
#include <new>
#include <ostream>
#include <string>
#include <vector>

#include "config/errors.h"
#include "config/names.h"
#include "config/settings.h"
#include "config/sumstat.h"
#include "core/plainfile.h"
#include "core/public.h"
#include "driver/allfreq_export.h"
#include "driver/paths.h"
#include "driver/project.h"
#include "driver/sample.h"
#include "driver/sfs.h"
#include "input/alldb.h"
#include "phase/gp_gibbs.h"
#include "population/popgen.h"
#include "population/samples.h"

namespace {

std::vector<PopGenetics*> pass_samples(const Samples& samples) {
  std::vector<PopGenetics*> list;
  list.reserve(static_cast<std::size_t>(samples.count()));
  for (int i = 0; i < samples.count(); ++i)
    if (auto* p = dynamic_cast<PopGenetics*>(samples[i])) list.push_back(p);
  return list;
}

std::ostream& document(settings& s) {
  static std::ostream nowhere(nullptr);
  return s.result_stream ? static_cast<std::ostream&>(*s.result_stream) : nowhere;
}

// The projects of phase sets that the Gibbs sampler fills while the samples
// run: entry 0 the modal phases, then one per sampled phase set. Each file is
// opened for every write, so that the sampler can append a sample's phases
// between the header and the footer written here.
class PhaseDistribution {
public:
  PhaseDistribution(settings& options, const Samples& samples) : s_(options), samples_(samples) {}

  // Creates the folder, the list of files and the files with their heads.
  // False (nothing written) when the settings ask for no phase output or
  // for a negative number of phase sets.
  bool start(const std::string& resultFolder) {
    if (!s_.GibbsOutputGamPhase) return false;
    const long sets = s_.GibbsNumSamples;
    if (sets < 0) {
      log_stream() << "\tGibbsNumSamples (" << sets << ") cannot be negative: no phase distribution is written\n";
      E.error(WARNING, "Samples::compute_stuff()", 55);
      return false;
    }
    try {
      s_.phase_file_names.assign(static_cast<std::size_t>(sets) + 1, my_string());
      s_.phase_streams = std::vector<PlainOFStream>(static_cast<std::size_t>(sets) + 1);
    } catch (const std::bad_alloc&) {
      report_out_of_memory("Samples::compute_stuff()");
    }
    const std::string folder = resultFolder + "PhaseDistribution";
    make_plain_folder(folder);
    settings::gibbs_BatchFilename = my_string(std::string_view(folder + "/ELB_PhaseDistribution.vlb"));
    PlainOFStream list(settings::gibbs_BatchFilename.str(), std::ios::trunc, 1);
    for (long k = 0; k <= sets; ++k) {
      const std::string name = k == 0 ? "ELB_Best_Phases.vlp" : "ELB_EstimatedPhase#" + std::to_string(k - 1) + ".vlp";
      const char* title = k == 0 ? "Modal phase estimated with the ELB algorithm"
                                 : "Genotypic data with phase estimated with the ELB algorithm";
      s_.phase_file_names[static_cast<std::size_t>(k)] = my_string(std::string_view(folder + "/" + name));
      PlainOFStream& file = s_.phase_streams[static_cast<std::size_t>(k)];
      file = open_phase_file(s_.phase_file_names[static_cast<std::size_t>(k)], std::ios::trunc);
      if (file.is_open())
        write_Velmora_header_gibbs(my_string(title), samples_.count(), ProfileSettings::DataType, file);
      file.close();
      list << name << "\n";
    }
    active_ = true;
    return true;
  }

  template <class Write>
  void to_every_file(Write&& write) {
    if (!active_) return;
    for (std::size_t k = 0; k < s_.phase_streams.size(); ++k) {
      PlainOFStream& file = s_.phase_streams[k];
      file = open_phase_file(s_.phase_file_names[k]);
      if (file.is_open()) write(file);
      file.close();
      file.clear();
    }
  }

  // A genotypic sample's block holds one entry per individual: its size is
  // the number of individuals, not of distinct gametes.
  void sample_header(const Population& p) {
    const int size = p.profile.GenotypicData ? p.phenotypes.nb_individuals() : p.numHaplotypes;
    to_every_file([&](std::ostream& os) { write_Velmora_sample_header_gibbs(p.name, size, os); });
  }
  void sample_footer() {
    to_every_file([](std::ostream& os) { write_Velmora_sample_footer_gibbs(os); });
  }
  // All samples in one group of a structure named "Simulated data".
  void structure_block() {
    to_every_file([&](std::ostream& os) {
      os << "[[Structure]]\n"
         << "StructureName=\"Simulated data\"\n"
         << "NbGroups=1\n"
         << "Group={\n";
      for (int i = 0; i < samples_.count(); ++i) os << "    \"" << samples_[i]->name << "\"\n";
      os << "\t}\n";
    });
  }

private:
  settings& s_;
  const Samples& samples_;
  bool active_ = false;
};

}  // namespace

int Samples::compute_stuff(Project* project, settings& s) {
  const std::string resultFolder = folder_of(s.result_file_name.str());
  if (s.TaskNumber & settings::TASK_LINKAGE) {
    const std::string histogram = s.ld_histogram_file.str();
    // Emptied for this pass; an empty one is left unopened, since nothing
    // would be written to it unless the histogram is asked for.
    if (is_nonempty_plain_file(histogram.c_str())) PlainOFStream(histogram, std::ios::trunc);
  }
  PhaseDistribution phases(s, *this);
  phases.start(resultFolder);
  if ((s.TaskNumber & settings::TASK_STANDARD_INDICES) && s.allele_db) s.allele_db->create_pop_freq_vector(count());

  // The summary line's layout: the samples of this pass and the loci of
  // the project, whatever the analyses manage to compute. The allele
  // database keeps the loci when the samples keep no data to count them in.
  int loci = s.allele_db ? s.allele_db->num_loci() : 0;
  for (int i = 0; i < count(); ++i) loci = std::max(loci, populations[i]->evaluate_nb_loci());
  SumStat.setLayout(count(), loci);
  for (int i = 0; i < count(); ++i) {
    Population& sample = *populations[i];
    SumStat.passSample = i;
    phases.sample_header(sample);
    const long start = get_sys_clock();
    log_stream() << "\nPopulation '" << sample.name << "' : " << std::endl;
    sample.test_methods(s);
    log_stream() << "done in " << elapsed_ms(start) << " ms" << std::endl;
    phases.sample_footer();
  }
  phases.structure_block();
  WriteSummaryStatistics(project, s);
  if (count() > 0) populations[0]->clean_bnum();
  return 1;
}

void Samples::WriteSummaryStatistics(Project* project, settings& s) {
  SummaryPass pass;
  pass.samples = pass_samples(*this);
  pass.pooledGroups = pooledGroups;
  pass.dataType = ProfileSettings::DataType;
  const ProfileSettings& projectProfile = project ? project->profile : profile;
  pass.genotypicData = projectProfile.GenotypicData;
  pass.gameticPhase = projectProfile.GameticPhase;
  pass.missingData = projectProfile.MissingData;
  pass.numHaplotypeDefinitions = project ? project->haplotypeList.count() : 0;
  pass.exportAlleleFrequencies = [this](settings& o) { computeAndOutputAlleFreqPerPop(o); };
  pass.exportSiteFrequencySpectra = [this](settings& o) { computeAndOutputSFS(o); };
  write_summary_statistics(pass, s, document(s), SumStat);
}

void Samples::print_computation_anchor(int level, settings& s, const my_string& tag, const my_string& title) {
  ::print_computation_anchor(document(s), s, pooledGroups, level, tag, title);
}

void Samples::computeNumPrivateSubstSitesPerPop(settings& /*options*/) {
  compute_num_private_subst_sites(pass_samples(*this), ProfileSettings::DataType);
}

void Samples::computeAndOutputSFS(settings& s) { compute_and_output_sfs(pass_samples(*this), s); }

void Samples::computeAndOutputAlleFreqPerPop(settings& s) {
  compute_and_output_allele_freqs_per_pop(pass_samples(*this), s);
}
