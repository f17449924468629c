/*
 * Manages the life of a sample's results, computes and caches the distances between its
 * haplotypes, and tallies haplotype and allele frequencies. A distance task first asks
 * reuse_distances; on a miss it runs distance_pass, then remember_distances, in that order because
 * a pass starts by forgetting the old record. current_pair_sums later hands out the sums, or
 * rebuilds them from a matrix set by other means. Allele counting fills the sample's own per-locus
 * arrays and also the static globalAllelicDB, which all samples share, so its content depends on
 * which samples were counted before.
 */
#include "population/popgen.h"

#include <iomanip>
#include <new>
#include <ostream>

#include "config/errors.h"
#include "config/glbobj.h"
#include "config/settings.h"
#include "core/report.h"
#include "population/haplclasses.h"
#include "stats/allfreq.h"
#include "stats/locusdiv.h"
#include "stats/record_alleles.h"

// Run-wide tables, built before the entry point in this order.
BnumMat PopGenetics::BMat;
TAlleleDB PopGenetics::globalAllelicDB;
MY_TArrayAsVector<bool> PopGenetics::globalSubstPolymSites(0, 100);
int PopGenetics::_B_num_exist = 0;
PopGenetics::SpanningTreeWriter PopGenetics::spanningTreeWriter = nullptr;

// ---------------------------------------------------------------- lifecycle

PopGenetics::PopGenetics() { initialize(); }

// The genealogy and the Gibbs sampler start here as in a new sample, because copy_results leaves
// both out.
PopGenetics::PopGenetics(const PopGenetics& p) : Population(p), TMismatchSample() { copy_results(p); }

PopGenetics& PopGenetics::operator=(const PopGenetics& p) {
  // Self-assignment has to stop here: copy_results ends by forgetting the distances, so the sample
  // would lose its own pair sums.
  if (this == &p) return *this;
  Population::operator=(p);
  copy_results(p);
  return *this;
}

// A sample whose tree has no nodes, such as a plain copy, must leave the hit counts alone: they
// are reached by a static call and may be in use by another sample's simulation.
PopGenetics::~PopGenetics() {
  // The hit counts belong to the simulation that used this genealogy.
  if (tree.holds_nodes()) TNode::clear_hits();
}

void PopGenetics::initialize() {
  Population::initialize();
  reset_results();
}

void PopGenetics::reset_results() {
  numPolymorphicSites = 0;
  tajimaDValue = 0.0;
  tajimaDDefined = false;
  tajimaDPValue = -1.0;
  sumSquaredFreqs = 0.0;
  thetaK = thetaKLow = thetaKHigh = -1.0;
  thetaS = thetaSSd = thetaH = thetaHSd = thetaPi = thetaPiSd = -1.0;
  doSlatkinTest = 1;
  homozygosity = geneDiversity = -1.0;
  geneDiversitySd = 0.0;
  slatkinPValue = ewObservedF = ewExpectedF = ewPValue = probKOrMore = -1.0;
  slatkinObservedStatistic = 0.0;
  arbitraryHaplotype = HaploDef();
  // Swapping with an empty temporary gives the storage back, where clear() would keep the capacity
  // as long as the sample lives.
  std::vector<double>().swap(missingFraction);
  missingLevel = 0.0;
  std::vector<int>().swap(usableSites);
  numUsableSites = numLoci = maxDistance = 0;
  distMatrix.reset();
  // Dropping the matrix alone is not enough. After a pass that kept only sums, distMatrixOf is
  // null, as is the released distMatrix, so the old sums would still count as current for the
  // emptied sample.
  forget_distances();
  numSimMutations = meanPairwiseDiff = meanPairwiseDiffSd = 0.0;
  gibbsSample.reset();
  std::vector<int>().swap(observedMismatch);
  std::vector<double>().swap(expectedMismatch);
  meanExpHet = sdExpHet = meanSizeRange = sdSizeRange = 0.0;
  meanGarzaWilliamson = sdGarzaWilliamson = meanModifiedGW = sdModifiedGW = 0.0;
  meanNumAlleles = sdNumAlleles = meanGeneCopies = sdGeneCopies = 0.0;
  expectedNumAlleles = 0.0;
  chakrabortyExpectedNumAlleles = chakrabortyPValue = fuExpectedNumAlleles = -1.0;
  demographicExpansion.fill(0.0);
  spatialExpansion.fill(0.0);
  numPrivateSubstSites = 0;
  std::vector<std::vector<int>>().swap(table);
}

// Copies field by field, so a new result needs a line here and, unless it is a kept one, another
// in reset_results. The larger arrays come last, inside the try block, after the scalars are in
// place.
void PopGenetics::copy_results(const PopGenetics& p) {
  numPolymorphicSites = p.numPolymorphicSites;
  tajimaDValue = p.tajimaDValue;
  tajimaDPValue = p.tajimaDPValue;
  fuFs = p.fuFs;
  tajimaDDefined = p.tajimaDDefined;
  fuFsDefined = p.fuFsDefined;
  fuFsPValue = p.fuFsPValue;
  sumSquaredFreqs = p.sumSquaredFreqs;
  thetaK = p.thetaK;
  thetaKLow = p.thetaKLow;
  thetaKHigh = p.thetaKHigh;
  thetaS = p.thetaS;
  thetaSSd = p.thetaSSd;
  thetaH = p.thetaH;
  thetaHSd = p.thetaHSd;
  thetaPi = p.thetaPi;
  thetaPiSd = p.thetaPiSd;
  doSlatkinTest = p.doSlatkinTest;
  homozygosity = p.homozygosity;
  geneDiversity = p.geneDiversity;
  geneDiversitySd = p.geneDiversitySd;
  slatkinPValue = p.slatkinPValue;
  ewObservedF = p.ewObservedF;
  ewExpectedF = p.ewExpectedF;
  ewPValue = p.ewPValue;
  probKOrMore = p.probKOrMore;
  slatkinObservedStatistic = p.slatkinObservedStatistic;
  arbitraryHaplotype = p.arbitraryHaplotype;
  missingLevel = p.missingLevel;
  numUsableSites = p.numUsableSites;
  numLoci = p.numLoci;
  maxDistance = p.maxDistance;
  lastMismatchClass = p.lastMismatchClass;
  numSimMutations = p.numSimMutations;
  meanPairwiseDiff = p.meanPairwiseDiff;
  meanPairwiseDiffSd = p.meanPairwiseDiffSd;
  mismatchMean = p.mismatchMean;
  mismatchVariance = p.mismatchVariance;
  mismatchTheta0 = p.mismatchTheta0;
  mismatchTau = p.mismatchTau;
  raggedness = p.raggedness;
  mismatchChi2 = p.mismatchChi2;
  mismatchPValue = p.mismatchPValue;
  mismatchDf = p.mismatchDf;
  locusGeneCopies = p.locusGeneCopies;
  locusNumAlleles = p.locusNumAlleles;
  locusObsHet = p.locusObsHet;
  locusExpHet = p.locusExpHet;
  locusSizeRange = p.locusSizeRange;
  locusGarzaWilliamson = p.locusGarzaWilliamson;
  locusMinSize = p.locusMinSize;
  locusMaxSize = p.locusMaxSize;
  locusMeanSize = p.locusMeanSize;
  meanExpHet = p.meanExpHet;
  sdExpHet = p.sdExpHet;
  meanSizeRange = p.meanSizeRange;
  sdSizeRange = p.sdSizeRange;
  meanGarzaWilliamson = p.meanGarzaWilliamson;
  sdGarzaWilliamson = p.sdGarzaWilliamson;
  meanModifiedGW = p.meanModifiedGW;
  sdModifiedGW = p.sdModifiedGW;
  meanNumAlleles = p.meanNumAlleles;
  sdNumAlleles = p.sdNumAlleles;
  meanGeneCopies = p.meanGeneCopies;
  sdGeneCopies = p.sdGeneCopies;
  expectedNumAlleles = p.expectedNumAlleles;
  chakrabortyExpectedNumAlleles = p.chakrabortyExpectedNumAlleles;
  fuExpectedNumAlleles = p.fuExpectedNumAlleles;
  chakrabortyPValue = p.chakrabortyPValue;
  demographicExpansion = p.demographicExpansion;
  spatialExpansion = p.spatialExpansion;
  numPrivateSubstSites = p.numPrivateSubstSites;
  try {
    missingFraction = p.missingFraction;
    usableSites = p.usableSites;
    observedMismatch = p.observedMismatch;
    expectedMismatch = p.expectedMismatch;
    // Each sample owns its matrix, so the copy gets a new one and neither sample is affected when
    // the other releases its own.
    distMatrix = p.distMatrix ? std::make_unique<RectMat>(*p.distMatrix) : nullptr;
    // The remembered inputs hold addresses of haplotype texts and of one particular matrix, so
    // they are not carried over. A copied matrix still serves through current_pair_sums; if p had
    // only sums, the copy must compute its distances again.
    forget_distances();
  } catch (const std::bad_alloc&) {
    // All five arrays are emptied together, so none is left half copied or mixed with the target's
    // earlier ones. The scalars above already hold the values of p.
    std::vector<double>().swap(missingFraction);
    std::vector<int>().swap(usableSites);
    std::vector<int>().swap(observedMismatch);
    std::vector<double>().swap(expectedMismatch);
    distMatrix.reset();
    report_out_of_memory("PopGenetics::operator=(const PopGenetics& P)");
  }
}

// 0 means not yet known, so an empty sample asks again at the next call. Once set, the number does
// not follow later changes of the haplotype list until reset_results puts it back to 0.
int& PopGenetics::num_loci() {
  if (numLoci == 0 && haplotypes.count() > 0) numLoci = first_haplotype_loci();
  return numLoci;
}

void PopGenetics::clean_bnum() { BMat.re_allocate_matrix(5, 5); }

std::vector<PHaploDef> PopGenetics::haplotype_entries() const {
  std::vector<PHaploDef> entries;
  entries.reserve(static_cast<std::size_t>(haplotypes.count()));
  // An empty slot becomes a default entry instead of being skipped, because entry i has to stay in
  // step with row i of the distance matrix.
  for (long i = 0; i < haplotypes.count(); ++i) entries.push_back(haplotypes[i] ? *haplotypes[i] : PHaploDef{});
  return entries;
}

void PopGenetics::test_methods(settings& /*options*/) {}

int PopGenetics::check_data() { return 0; }

int PopGenetics::compute_distance_matrix(std::fstream* /*stream*/, settings* /*options*/, int /*flag*/) { return 0; }

// Takes addresses and lengths, not characters, which keeps the comparison cheap: 3 haplotypes give
// 6 pointers and 6 lengths. Text rewritten in place at the same address and with the same lengths
// therefore compares as equal.
PopGenetics::DistanceInputs PopGenetics::distance_inputs(std::vector<double> parameters) const {
  DistanceInputs in;
  in.parameters = std::move(parameters);
  in.usable = usableSites;
  const long n = haplotypes.count();
  in.texts.reserve(static_cast<std::size_t>(2 * n));
  in.lengths.reserve(static_cast<std::size_t>(2 * n));
  for (long i = 0; i < n; ++i) {
    const HaploDef* def = haplotypes[i] ? haplotypes[i]->def : nullptr;
    in.texts.push_back(def);
    in.texts.push_back(def ? static_cast<const void*>(def->content.view().data()) : nullptr);
    in.lengths.push_back(def ? def->content.len() : 0);
    in.lengths.push_back(def ? static_cast<int>(def->haplovect.count()) : 0);
  }
  return in;
}

bool PopGenetics::reuse_distances(const DistanceInputs& inputs, bool matrix) {
  // A matrix set since, or released, is not the one the inputs describe.
  if (!distancesKnown || distMatrixOf != distMatrix.get()) return false;
  // A pass that kept its matrix serves both kinds of request, since it fills pairSums as well. A
  // pass without one gets past the pointer test above, null being equal to null, and is refused
  // here when a matrix is wanted.
  if (matrix ? !distMatrix : !pairSums) return false;
  // The full comparison comes last, as it walks through every haplotype.
  if (!(distMatrixInputs == inputs)) return false;
  // maxDistance is a public result that other work may have changed since, so the value that
  // belongs to these distances is put back.
  maxDistance = distMatrixMaxDistance;
  return true;
}

// To be called after a successful distance_pass, once maxDistance is final. Until then
// distancesKnown is false and the new sums are not handed out.
void PopGenetics::remember_distances(DistanceInputs inputs) {
  distMatrixInputs = std::move(inputs);
  distancesKnown = true;
  distMatrixOf = distMatrix.get();
  distMatrixMaxDistance = maxDistance;
}

// Leaves distMatrix and maxDistance as they are: a matrix still present is then treated as one set
// from outside, and its sums are formed anew on request.
void PopGenetics::forget_distances() {
  distMatrixOf = nullptr;
  distancesKnown = false;
  distMatrixInputs = DistanceInputs{};
  pairSums.reset();
}

bool PopGenetics::distance_pass(std::span<const int> copies, bool keep, const char* where,
                                const std::function<bool(int, DistanceRow&)>& row, const settings* options) {
  // The old distances go before the new matrix is allocated, so two matrices never exist side by
  // side and a failed pass cannot leave earlier results behind.
  forget_distances();
  distMatrix.reset();
  const int m = static_cast<int>(copies.size());
  if (keep) {
    try {
      distMatrix = std::make_unique<RectMat>(m, m);
    } catch (const std::bad_alloc&) {
      report_out_of_memory(where);
    }
  }
  maxDistance = 0;
  CopyPairSums sums;
  DistanceRow r;
  // Standard deviations are only stored in the matrix; the sums do not use them.
  r.wantsSd = keep;
  auto fail = [this] {
    // Half the pairs would pass for the sample's distances.
    distMatrix.reset();
    return false;
  };
  for (int i = 0; i < m; ++i) {
    if (row) {
      if (!row(i, r)) return fail();
    } else {
      // Row i holds the distances to the i rows before it, so each pair is met once: 4 rows give 0
      // + 1 + 2 + 3 = 6 pairs.
      r.distance.assign(static_cast<std::size_t>(i), 0.0);
      r.sd.assign(keep ? static_cast<std::size_t>(i) : 0, 0.0);
    }
    if (keep) store_distance_row(*distMatrix, i, r);
    sums.add_row(copies, i, r.distance, 0.0);
    settings::print_message();
    // The stop flag is read once per row; with null options the pass cannot be stopped this way.
    if (options && options->stop_requested) return fail();
  }
  // Set only after the last row, which is why the failure path has just the matrix to drop.
  pairSums = std::move(sums);
  return true;
}

// The default goes through the matrix form, so a class that overrides only that one still answers
// here, at the matrix's cost in memory.
int PopGenetics::compute_pair_distances(settings* options, int flag) {
  return compute_distance_matrix(nullptr, options, flag);
}

std::optional<CopyPairSums> PopGenetics::current_pair_sums() const {
  if (pairSums && distancesKnown && distMatrixOf == distMatrix.get()) return pairSums;
  // Reached when the matrix was not recorded by remember_distances. Its rows are taken to be the
  // haplotypes in list order.
  if (distMatrix) return copy_pair_sums(haplotype_entries(), *distMatrix);
  return std::nullopt;
}

int PopGenetics::evaluate_polymorphism(const settings& /*options*/) { return 0; }

// ---------------------------------------------------------------- frequency tables

namespace {

void add_table_flags(std::ostream& os) { os.setf(std::ios::showpoint | std::ios::right | std::ios::fixed); }

// The "No. Freq. s.d." header of a frequency table.
void table_header(std::ostream& os, const char* last) {
  os << std::setw(5) << "No." << std::setw(10) << "Freq." << std::setw(10) << "s.d." << last << std::endl;
}

// The place named in error 170, raised both for an empty haplotype tally and for a locus without
// counted alleles.
const char* const kZeroSum = "PopGenetics::calc_hapl_dat_hapl_freq()";

}  // namespace

// Writes nothing at all, batch file included, without a result stream. A locus that fails ends the
// function with the earlier tables already written.
void PopGenetics::calc_hapl_dat_hapl_freq(settings& options) {
  if (!options.result_stream) return;
  std::ostream& os = *options.result_stream;
  const TDataType type = ProfileSettings::DataType;
  const int L = options.allele_db ? options.allele_db->num_loci() : 0;

  // Distinct haplotypes: by id for frequency data, by the classes of the
  // haplotype key where it is on, else allele by allele.
  auto same = [&](const HaploDef* a, const HaploDef* b) {
    if (type == FREQUENCY) return a->id == b->id;
    if (haplotypeClasses) return haplotypeClasses->class_of(a) == haplotypeClasses->class_of(b);
    for (int l = 0; l < L; ++l)
      if (allele_at(a, l) != allele_at(b, l)) return false;
    return true;
  };
  DistinctTally<const HaploDef*, double> distinct;
  for (long i = 0; i < haplotypes.count(); ++i)
    if (haplotypes[i]->def) distinct.add(haplotypes[i]->def, haplotypes[i]->count, same);
  // Written as a negation so that a NaN total is caught too, before anything is divided by it.
  if (distinct.size() == 0 || !(distinct.total > 0.0)) {
    E.error(ERROR, kZeroSum, 170);
    return;
  }

  os << "\nHaplotype database content:\n" << std::endl;
  table_header(os, type == FREQUENCY ? "    Ext ID:" : "    Haplotype:");
  for (std::size_t k = 0; k < distinct.size(); ++k) {
    // Counts 6 and 2 of a total of 8 give 0.75 and 0.25. The s.d. is based on sampleSize, which
    // need not equal this total, since entries without a definition are left out of it.
    const double p = distinct.counts[k] / distinct.total;
    add_table_flags(os);
    os << std::setw(5) << k + 1 << std::setw(10) << p << std::setw(10) << frequency_sd(p, sampleSize) << "    "
       << (type == FREQUENCY ? distinct.keys[k]->id : distinct.keys[k]->content) << std::endl;
  }

  if (!options.ComputeAllAllelesEM) return;
  os << "\nAllele Data base content:\n" << std::endl;
  std::ostream* batch = _ALLELE_FREQS_ && ofs_allele_freqs ? ofs_allele_freqs.get() : nullptr;
  if (batch) *batch << "\tSample \"" << name << "\"";
  if (type == DNA) os << "Site#\tStates\tState frequencies\n" << "=====\t======\t=================\n";

  for (int l = 1; l <= L; ++l) {
    DistinctTally<TAllele*, double> alleles;
    for (long i = 0; i < haplotypes.count(); ++i) {
      TAllele* a = allele_at(haplotypes[i]->def, l - 1);
      // Alleles are told apart by address, not by name. Copies without an allele stay out of the
      // total: with 10 copies of which 2 have none, an allele seen 4 times gets 4 / 8 = 0.5.
      if (a) alleles.add(a, haplotypes[i]->count, [](TAllele* x, TAllele* y) { return x == y; });
    }
    if (alleles.size() == 0 || !(alleles.total > 0.0)) {
      E.error(ERROR, kZeroSum, 170);
      // The sample's line of the batch file is closed even so, so the next sample starts its own.
      if (batch) *batch << "\n";
      return;
    }
    for (double& c : alleles.counts) c /= alleles.total;
    // Frequency data still goes through the tally, so an empty locus raises the error, but no
    // allele table is printed for it.
    if (type == FREQUENCY) continue;
    if (batch) {
      *batch << "\tLocus_" << l;
      for (double q : alleles.counts) *batch << "\t" << q;
    }
    if (type == DNA) {
      os << std::setw(5) << std::right << l << "\t" << alleles.size() << "\t";
      add_table_flags(os);
      os << std::setprecision(4);
      for (std::size_t m = 0; m < alleles.size(); ++m) os << alleles.keys[m]->name << " : " << alleles.counts[m] << "\t";
      os << "\n";
      continue;
    }
    // This heading numbers loci from 0 and the batch file from 1: locus 2 here is Locus_3 there.
    os << "\nAlleles for the locus " << l - 1 << ":\n" << std::endl;
    table_header(os, "  Allele:");
    for (std::size_t m = 0; m < alleles.size(); ++m) {
      const double q = alleles.counts[m];
      add_table_flags(os);
      os << std::setw(5) << m + 1 << std::setw(10) << q << std::setw(10) << frequency_sd(q, sampleSize) << "   "
         << alleles.keys[m]->name << std::endl;
    }
  }
  if (batch) *batch << "\n";
}

// Means are weighted by gene copies: size 120 with 3 copies and size 124 with 1 give 484 / 4 =
// 121.
void PopGenetics::computeMeanAlleleSizes() {
  const int L = numLoci != 0 ? numLoci : num_loci();
  locusMeanSize.Reallocate(L);
  const char missing = profile.MissingData;
  const bool byIndividuals = phenotypes.nb_individuals() != 0;
  for (int l = 0; l < L; ++l) {
    double sum = 0.0;
    double weight = 0.0;
    auto add = [&](const TAllele* a, double w) {
      // Missing alleles are left out of both the sum and the weight, so they do not pull the mean
      // towards 0.
      if (!a || a->name[0] == missing) return;
      sum += allele_size(a->name.view()) * w;
      weight += w;
    };
    if (byIndividuals) {
      for (long g = 0; g < phenotypes.items.count(); ++g) {
        const TPhenotype& genotype = *phenotypes.items[g];
        // Both alleles of a genotype are added with its full count, so a homozygote weighs twice.
        add(allele_at(genotype, 0, l), genotype.count);
        add(allele_at(genotype, 1, l), genotype.count);
      }
    } else {
      for (long i = 0; i < haplotypes.count(); ++i)
        if (haplotypes[i]->count != 0) add(allele_at(haplotypes[i]->def, l), haplotypes[i]->count);
    }
    // A locus without data still adds a 0, which keeps position l of the array on locus l.
    locusMeanSize.Add(weight != 0.0 ? sum / weight : 0.0);
  }
}

namespace {

// Counts the copies of one locus of a sample into the pooled database and
// the sample's frequencies into its alleles; gives the locus's numbers of
// alleles and of gene copies. `copies` lists the sample's (allele, weight)
// pairs in order.
struct LocusCount {
  int numAlleles = 0;
  long long geneCopies = 0;
};

LocusCount count_locus(const std::vector<std::pair<TAllele*, long long>>& copies, int l, int sampleIndex,
                       char missing, bool countMissing, bool dna) {
  LocusAlleleTally tally;
  for (const auto& [a, w] : copies) {
    if (!a) continue;
    const bool usable = countMissing || is_usable_allele(a->name.view(), missing, dna);
    // Unusable copies are passed to the pooled database as well, marked by the flag, while the
    // sample's own tally leaves them out.
    pool_allele(PopGenetics::globalAllelicDB, l, *a, static_cast<int>(w), usable);
    if (usable) tally.add(a, static_cast<int>(w));
  }
  // Has to wait until every copy is tallied, because a frequency needs the locus total.
  store_sample_frequencies(tally, sampleIndex);
  return {tally.num_alleles(), tally.gene_copies()};
}

// Counts every locus of a sample: `gather(l, copies)` lists the sample's
// (allele, weight) pairs at locus l.
template <class Gather>
void count_all_loci(PopGenetics& p, const settings& options, Gather gather) {
  if (ProfileSettings::DataType == FREQUENCY) return;
  const int L = p.numLoci != 0 ? p.numLoci : p.num_loci();
  p.locusGeneCopies.Reallocate(L);
  p.locusNumAlleles.Reallocate(L);
  // The first sample of a pass makes the pooled loci; the others add to them.
  if (PopGenetics::globalAllelicDB.num_loci() == 0) PopGenetics::globalAllelicDB.resize(L);
  // The pooled loci are added to and not emptied here, so counting one sample twice in a pass
  // would pool its copies twice. Their number comes from the first sample, and later samples are
  // expected to fit it.
  for (int l = 0; l < L; ++l) {
    std::vector<std::pair<TAllele*, long long>> copies;
    gather(l, copies);
    const LocusCount c = count_locus(copies, l, p.sampleIndex, p.profile.MissingData, options.ComputeMissDataFreq,
                                     ProfileSettings::DataType == DNA);
    p.locusNumAlleles.Add(c.numAlleles);
    p.locusGeneCopies.Add(static_cast<int>(c.geneCopies));
  }
}

}  // namespace

void PopGenetics::computeAlleFreqHapl(const settings& options) {
  count_all_loci(*this, options, [this](int l, std::vector<std::pair<TAllele*, long long>>& copies) {
    // An entry stands for count gene copies. One without an allele at this locus is passed on as
    // null and skipped by count_locus.
    for (long i = 0; i < haplotypes.count(); ++i) copies.emplace_back(allele_at(haplotypes[i]->def, l), haplotypes[i]->count);
  });
}

void PopGenetics::computeAlleFreqDipl(TPhenDB& /*genotypes*/, const settings& options) {
  // The sample's own genotypes are counted (the only caller passes them).
  count_all_loci(*this, options, [this](int l, std::vector<std::pair<TAllele*, long long>>& copies) {
    for (long g = 0; g < phenotypes.items.count(); ++g) {
      const TPhenotype& genotype = *phenotypes.items[g];
      const long long w = static_cast<long long>(genotype.count);
      // Each genotype gives two gene copies: a count of 5 adds 5 to each allele of a heterozygote
      // and 10 to the single allele of a homozygote.
      copies.emplace_back(allele_at(genotype, 0, l), w);
      copies.emplace_back(allele_at(genotype, 1, l), w);
    }
  });
}
