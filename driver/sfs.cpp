/*
 * Collects the state of every locus of a pass once, then writes spectrum files for the observed
 * loci and for each bootstrap replicate. compute_and_output_sfs drives the work: gather_sites
 * fills a PassSites, the size checks decide which joint and multidimensional spectra may be built,
 * and write_replicate is called with a new visiting order of the same sites. A replicate therefore
 * costs only a redraw of locus indices and a recount, with no further reading of the allele
 * databases. The counting and text formats come from the sfs namespace; folders, file names,
 * limits and warnings are settled here.
 */
#include "driver/sfs.h"

#include <cstdint>
#include <fstream>
#include <new>
#include <numeric>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>

#include "config/errors.h"
#include "config/resfolder.h"
#include "config/settings.h"
#include "core/plainfile.h"
#include "core/public.h"
#include "core/random.h"
#include "driver/pass_freqs.h"
#include "driver/sfs_spectra.h"
#include "input/alldb.h"
#include "input/profile.h"
#include "population/popgen.h"

namespace {

const char* const kWhere = "Samples::computeAndOutputSFS()";

// What the spectra read of the pass, the same for every replicate.
struct PassSites {
  // Kept untruncated because site_state rounds pooled allele counts with them and the
  // multidimensional file prints them in its header.
  std::vector<double> sizes;  // sample sizes in gene copies
  // These fix the dimensions of the spectra: a sample of n copies takes n + 1 cells, for counts 0
  // to n.
  std::vector<int> copies;    // the same, truncated
  // One entry per locus of the pooled database, in index order, so that the values of a visiting
  // order can index it directly.
  std::vector<sfs::SiteState> sites;
  int numPolymorphic = 0;
};

// Sorts the pooled alleles of every locus by name and takes every locus's
// state in every sample from the project's allele database.
PassSites gather_sites(const std::vector<PopGenetics*>& samples, const settings& options) {
  // The first sample's missing-data and recessive codes stand for the whole pass; without samples
  // the default missing code is used.
  char missing = MissingDataDefault;
  my_string recessive;
  if (!samples.empty()) {
    missing = samples.front()->profile.MissingData;
    recessive = samples.front()->profile.RecessiveAllele;
  }
  // A single char has no terminating null, so the view is given its length explicitly.
  const my_string missingName(std::string_view(&missing, 1));
  PassSites pass;
  for (const PopGenetics* p : samples) pass.sizes.push_back(p->sampleSize);
  pass.copies = sfs::gene_copies(pass.sizes);

  // The two databases play different parts: the pooled one sets the number of loci, the
  // missing-data flag and the polymorphism count, while the project's one supplies allele names
  // and their frequencies in each sample.
  TAlleleDB& pooled = PopGenetics::globalAllelicDB;
  const TAlleleDB* project = options.allele_db;
  for (int l = 0; l < pooled.num_loci(); ++l) {
    TLocus* pooledLocus = pooled.locus_at(l);
    sfs::LocusFrequencies locus;
    if (pooledLocus) {
      sort_alleles_by_name(*pooledLocus);
      locus.holdsMissing = pooledLocus->find_allele_pos_by_name(missingName) >= 0;
      // This count does not look at holdsMissing, so it can include loci that the spectra leave
      // out.
      if (pooledLocus->is_polymorph(missing, recessive)) ++pass.numPolymorphic;
    }
    // Without a project locus the allele list stays empty, and site_state then works from no
    // frequencies at all.
    if (const TLocus* projectLocus = project ? project->locus_at(l) : nullptr) {
      for (long a = 0; a < projectLocus->alleles.count(); ++a)
        if (const TAllele* allele = projectLocus->alleles[a])
          locus.alleles.push_back({allele->name.str(), frequencies_in_samples(allele, samples)});
    }
    // A site is added even when a locus pointer is null; skipping one would shift all later sites
    // against their locus indices.
    pass.sites.push_back(sfs::site_state(locus, pass.sizes, missing));
  }
  return pass;
}

// Whether a spectrum of `cells` cells may be held; logs the refusal of one
// that may not, naming the spectrum and the bound in the numbered warning too.
bool spectrum_fits(std::optional<std::uint64_t> cells, const std::string& what) {
  // An empty optional means that the product of the dimensions overflowed 64 bits. A spectrum of
  // exactly kMaxSpectrumCells still fits.
  if (cells && *cells <= sfs::kMaxSpectrumCells) return true;
  std::ostringstream why;
  why << "The " << what << " would hold ";
  if (cells)
    why << *cells << " cells";
  else
    why << "more cells than can be counted";
  // The message below spells out 2^28 as text, so changing the constant must break the build until
  // the text is changed too.
  static_assert(sfs::kMaxSpectrumCells == std::uint64_t{1} << 28, "the refusal names the bound as a power of 2");
  why << ", more than " << sfs::kMaxSpectrumCells << " (2^28): it is not written";
  if (_AOS_) *_AOS_ << "\t" << why.str() << "\n";
  // The warning is raised even when there is no log stream to take the longer line.
  E.error(WARNING, kWhere, 179, why.str());
  return false;
}

// Writes one file; a file that cannot be created is skipped. `ownFolders`:
// how many of the last folders of `path` the run made (entered without
// following a link).
template <class Body>
void write_file(const std::string& path, Body body, int ownFolders = 0) {
  // Opening truncates, so a file of the same name from an earlier run is replaced, not extended.
  PlainOFStream out(path, std::ios::out | std::ios::trunc, ownFolders);
  if (out) body(out);
}

// The files of one replicate: `stem` is the folder of the replicate and the
// base name, `own` the number of its folders that the run made,
// `polymFile` the polymorphic-site file.
void write_replicate(const PassSites& pass, const std::vector<int>& order, const settings& options,
                     const std::string& stem, int own, const std::string& polymFile,
                     const std::vector<std::pair<int, int>>& pairs, bool multi) {
  const int S = static_cast<int>(pass.copies.size());
  if (options.ComputePopSFS && S > 0) {
    for (int s = 0; s < S; ++s) {
      const sfs::SampleSpectra spectra = sfs::sample_spectra(pass.sites, order, pass.copies, s);
      const std::string number = std::to_string(s);
      // File names number samples from 0 while the headings inside number them from 1: sample 0
      // goes to "_DAFpop0.obs" with columns d1_0, d1_1 and so on.
      write_file(stem + "_DAFpop" + number + ".obs",
                 [&](std::ostream& os) { sfs::write_sample_spectrum(os, s, spectra.daf); }, own);
      write_file(stem + "_MAFpop" + number + ".obs",
                 [&](std::ostream& os) { sfs::write_sample_spectrum(os, s, spectra.maf); }, own);
    }
  }
  if (options.ComputeJointSFS) {
    // The path and content are the same for every replicate, so each one rewrites the same file.
    // It lies outside the replicate folders, which is why `own` is not passed.
    write_file(polymFile, [&](std::ostream& os) {
      sfs::write_polymorphic_sites(os, static_cast<int>(pass.sites.size()), pass.numPolymorphic);
    });
    // The first sample of a pair indexes the rows and the second the columns, in the counting and
    // in the file alike.
    for (const auto& pair : pairs) {
      const int i = pair.first;
      const int j = pair.second;
      const sfs::JointSpectra spectra = sfs::joint_spectra(pass.sites, order, pass.copies, i, j);
      const std::string numbers = std::to_string(i) + "_" + std::to_string(j);
      write_file(stem + "_jointDAFpop" + numbers + ".obs",
                 [&](std::ostream& os) { sfs::write_joint_spectrum(os, i, j, spectra.cols, spectra.daf); }, own);
      write_file(stem + "_jointMAFpop" + numbers + ".obs",
                 [&](std::ostream& os) { sfs::write_joint_spectrum(os, i, j, spectra.cols, spectra.maf); }, own);
    }
  }
  if (options.ComputeMultiSFS && multi) {
    // One spectrum in memory at a time.
    const std::pair<sfs::Counts, const char*> kinds[] = {{sfs::Counts::Derived, "_DSFS.obs"},
                                                         {sfs::Counts::Minor, "_MSFS.obs"}};
    // At the cell limit one spectrum of doubles takes 2 GiB. `cells` is local to the loop body, so
    // the derived spectrum is released before the minor one is built.
    for (const auto& kind : kinds) {
      const sfs::Counts counts = kind.first;
      const char* suffix = kind.second;
      const std::vector<double> cells = sfs::multi_spectrum(pass.sites, order, pass.copies, counts);
      write_file(stem + suffix, [&](std::ostream& os) {
        // Only the minor spectrum can hold halves, from sites whose two alleles are equally
        // common.
        sfs::write_multi_spectrum(os, pass.sizes, cells, counts == sfs::Counts::Minor);
      }, own);
    }
  }
}

}  // namespace

// Every entry is overwritten, so a replicate does not depend on the order left by the one before.
// A locus may come up several times or not at all.
void bootstrapLoci(int* order, int n) { bootstrap_index(order, n); }

void compute_and_output_sfs(const std::vector<PopGenetics*>& samples, settings& options) {
  settings::message = "Computing SFS...";
  settings::print_message();

  const int L = PopGenetics::globalAllelicDB.num_loci();
  // The identity order visits each locus once and so gives the observed spectra.
  std::vector<int> order(static_cast<std::size_t>(L));
  std::iota(order.begin(), order.end(), 0);
  my_string folder = options.result_file_name;
  folder.extract_path();
  const std::string outDir = folder.str();
  const std::string base = project_base_name(settings::input_file).str();

  // A negative NumBootSFS writes no files, and 0 writes the observed spectra only.
  if (options.NumBootSFS >= 0) {
    const PassSites pass = gather_sites(samples, options);
    const int S = static_cast<int>(pass.copies.size());

    // Spectra too large to hold are refused once, before any replicate.
    std::vector<std::pair<int, int>> pairs;
    if (options.ComputeJointSFS) {
      // Pairs have i > j, so each unordered pair comes once: three samples give (1,0), (2,0),
      // (2,1). A pair that is too large is logged and left out on its own, without stopping the
      // others.
      for (int i = 1; i < S; ++i)
        for (int j = 0; j < i; ++j)
          if (spectrum_fits(sfs::multi_spectrum_cells({pass.copies[static_cast<std::size_t>(i)],
                                                       pass.copies[static_cast<std::size_t>(j)]}),
                            "joint site-frequency spectrum of samples " + std::to_string(i) + " and " +
                                std::to_string(j)))
            pairs.emplace_back(i, j);
      // The limit applies after the size check, so refused pairs do not use up places. The first
      // pairs in the order above are kept.
      if (pairs.size() > static_cast<std::size_t>(sfs::kMaxJointSpectra)) {
        if (_AOS_)
          *_AOS_ << "\tThe joint site-frequency spectra of " << pairs.size() << " pairs of samples would make "
                 << 2 * pairs.size() << " files per replicate: only those of the first " << sfs::kMaxJointSpectra
                 << " pairs are written\n";
        E.error(WARNING, kWhere, 179);
        pairs.resize(static_cast<std::size_t>(sfs::kMaxJointSpectra));
      }
    }
    bool multi = false;
    // The size is the product of (copies + 1) over all samples: 20, 30 and 40 copies need 21 * 31
    // * 41 = 26691 cells.
    if (options.ComputeMultiSFS)
      multi = spectrum_fits(sfs::multi_spectrum_cells(pass.copies),
                            "multidimensional site-frequency spectrum of " + std::to_string(S) + " samples");

    const std::string bootDir = outDir + "bootSFS/";
    const std::string polymFile = outDir + base + "_numPolymSites.obs";
    // Round 0 is the observed data in the result folder; round k >= 1 is bootstrap replicate k -
    // 1. NumBootSFS = 2 thus gives three rounds and the replicate folders ending in _0 and _1.
    for (int k = 0; k <= options.NumBootSFS; ++k) {
      std::string replicateDir = outDir;
      if (k >= 1) {
        // The parent folder is made only once a first replicate is due, and before the replicate
        // folder inside it.
        if (k == 1) make_plain_folder(bootDir);
        bootstrapLoci(order.data(), L);
        replicateDir = bootDir + base + "_" + std::to_string(k - 1) + "/";
        make_plain_folder(replicateDir, 1);
      }
      try {
        // A replicate file lies below two folders made here, bootSFS and its own; the observed
        // files lie directly in the result folder, hence 0.
        write_replicate(pass, order, options, replicateDir + base, k >= 1 ? 2 : 0, polymFile, pairs, multi);
      } catch (const std::bad_alloc&) {
        // No later replicate would fare better.
        if (_AOS_) *_AOS_ << "\tMemory ran short for the site-frequency spectra: the remaining files are not written\n";
        E.error(WARNING, kWhere, 0);
        // Files already written stay in place, and the closing message below is still printed.
        break;
      }
    }
  }

  settings::message = "Finished computing SFS...";
  settings::print_message();
}
