// Run of the ELB phase sampler: burn-in, sampling, phase lists and the
// phase-distribution projects.
#include <cstdio>
#include <iomanip>
#include <memory>
#include <ostream>
#include <string>
#include <unordered_map>

#include "config/settings.h"
#include "core/random.h"
#include "core/report.h"
#include "input/alldb.h"
#include "phase/gp_gibbs.h"
#include "phase/pheno.h"

namespace {

// idum is a fresh local at each call, so whatever ran3 writes back through it is dropped.
double uniform() {
  long idum = 1;
  return ran3(&idum);
}

// The phase of g over the slots where both its codes are known, gametes in
// a fixed order: two phases are equal exactly when their keys are.
std::string canonical_key(const TGenotIndividual& g) {
  // a and b collect the raw bytes of the codes. The order of such bytes need not be numeric, but
  // it only has to be consistent: gametes (1,2) and (3,0) give the same key as (3,0) and (1,2).
  std::string a, b;
  const std::size_t P = g.gamete1.alleles.size();
  a.reserve(P * sizeof(int));
  b.reserve(P * sizeof(int));
  for (std::size_t l = 0; l < P; ++l) {
    const int x = g.gamete1.alleles[l], y = g.gamete2.alleles[l];
    // Dropping the slot from both strings keeps them equally long, so the joined key splits in one
    // way only. Phases that differ only at such slots count as one.
    if (x == -1 || y == -1) continue;
    a.append(reinterpret_cast<const char*>(&x), sizeof(int));
    b.append(reinterpret_cast<const char*>(&y), sizeof(int));
  }
  return b < a ? b + a : a + b;
}

// Position of the entry drawn by u over the counts of N samples.
long draw_entry(const MY_TArrayAsVector<TGenotIndividual>& list, int N, double u) {
  // Walks the cumulated shares until they reach u. With counts 6, 3, 1 and N = 10, u = 0.7 passes
  // 0.6 and stops at 0.9, which is entry 1.
  double sum = 0;
  for (long k = 0; k < list.count(); ++k) {
    sum += static_cast<double>(list[k].count) / N;
    if (sum >= u) return k;
  }
  // Reached when rounding leaves the sum just below u, and also for an empty list, so callers that
  // index with the result need at least one entry.
  return 0;
}

}  // namespace

// The reference points into the list and holds only while the list is left unchanged.
const TGenotIndividual& getRandomPhase(MY_TArrayAsVector<TGenotIndividual>& list, const int& N) {
  return list[draw_entry(list, N, uniform())];
}

// Shuffles in place: step j picks among the first m - j entries and swaps the pick to the end of
// that range, where later steps no longer reach it. uniform() must stay below 1, or k would fall
// outside the range.
void permute(int* a, int m) {
  for (int j = 0; j < m; ++j) {
    const int k = static_cast<int>(uniform() * (m - j));
    std::swap(a[k], a[m - 1 - j]);
  }
}

// Gametes store codes for polymorphic loci only, so k runs over those while l runs over all loci:
// with locus 1 monomorphic, loci 0 and 2 read codes 0 and 1. A monomorphic locus prints its
// reference allele, or the missing character when it has none.
void TGenotSample::writeTokens(std::ostream& os, const TGamete& g) const {
  int k = 0;
  for (int l = 0; l < numLoci; ++l) {
    const bool poly = l < static_cast<int>(polymorphic.size()) && polymorphic[static_cast<std::size_t>(l)];
    if (poly) {
      // k advances for a missing code too; otherwise the later loci would read their neighbour's
      // code.
      const int code = g.alleles[static_cast<std::size_t>(k++)];
      if (code == -1)
        os << missingChar;
      else
        os << *alleleDB->locus_at(l)->alleles[code];
    } else if (l < static_cast<int>(refAlleles.size()) && refAlleles[static_cast<std::size_t>(l)]) {
      os << *refAlleles[static_cast<std::size_t>(l)];
    } else {
      os << missingChar;
    }
    os << ' ';
  }
}

void TGenotSample::writeProjectLines(std::ostream& os, int i, const TGenotIndividual& phase) const {
  os << "\t\t\t" << phenDB->items[i]->name << "\t" << "1 \t";
  writeTokens(os, phase.gamete1);
  os << "\n\t\t\t\t" << std::setw(11) << " " << "\t";
  writeTokens(os, phase.gamete2);
  os << "\n";
}

// Prints polymorphic loci only, unlike writeTokens, which fills in the others. poly must hold L
// flags, and k restarts for the second gamete so that both read from their first code.
void TGenotIndividual::writePhase(std::ostream& os, TAlleleDB& db, int L, const bool* poly, char missing) const {
  os << count << "\t";
  for (const TGamete* g : {&gamete1, &gamete2}) {
    int k = 0;
    for (int l = 0; l < L; ++l) {
      if (!poly[l]) continue;
      const int code = g->alleles[static_cast<std::size_t>(k++)];
      if (code == -1)
        os << missing;
      else
        os << *db.locus_at(l)->alleles[code];
      os << ' ';
    }
    os << (g == &gamete1 ? "\n\t" : "\n");
  }
}

void TGenotSample::writeSample(std::ostream& os, TAlleleDB& db) const {
  // The trailing () sets every flag to false, so loci past the end of polymorphic are left out of
  // the output.
  std::unique_ptr<bool[]> flags(new bool[static_cast<std::size_t>(numLoci) + 1]());
  for (int l = 0; l < numLoci && l < static_cast<int>(polymorphic.size()); ++l) flags[l] = polymorphic[l] != 0;
  for (const TGenotIndividual& g : individuals) g.writePhase(os, db, numLoci, flags.get(), missingChar);
}

// Sets the shared parameters, randomises the starting phases, runs the burn-in, tallies the
// samples, takes the modal phases and then writes the phase files. A stop request returns at once,
// so the later stages are skipped.
void TGenotSample::performGibbs() {
  settings& s = *runSettings;
  const long B = s.GibbsBurnIn;
  const long I = s.GibbsSamplingInterval;
  const int N = s.GibbsNumSamples;
  // These are static members shared by all individuals, so they have to be set before the first
  // step.
  TGenotIndividual::alpha = s.GibbsAlphaInitValue;
  TGenotIndividual::epsilon = s.GibbsEpsilonValue;
  TGenotIndividual::gamma = s.GibbsGamma;
  TGenotIndividual::winAroundHetSites = s.GibbsHetSiteInfluenceZone;
  TGenotIndividual::winSize = 0;
  const double r = s.GibbsPercentageOfRecSteps;
  postAlphaSum = 0;
  numAmbiguous = 0;
  const int n = numIndividuals;
  const int P = numPolyLoci;
  std::vector<int> ambiguousIndex(static_cast<std::size_t>(n));
  std::vector<MY_TArrayAsVector<TGenotIndividual>> phaseLists;
  std::vector<std::unordered_map<std::string, long>> listIndex;
  // The destructor clears the site weights on every way out, including the returns on a stop
  // request.
  struct SiteWeightRelease {
    ~SiteWeightRelease() { TGenotIndividual::siteWeight.clear(); }
  } release;

  if (n > 0) {
    const std::vector<double> weights(static_cast<std::size_t>(P), 1.0);
    TGenotIndividual::createAndFillSiteWeight(weights.data(), P);
    for (int j = 0; j < n; ++j) {
      TGenotIndividual& ind = individuals[static_cast<std::size_t>(j)];
      // Packs the numbers of the ambiguous individuals at the front: if only 1 and 4 are
      // ambiguous, the array starts 1, 4 and numAmbiguous is 2.
      if (ind.checkIfAmbiguousAndFillArrays()) ambiguousIndex[static_cast<std::size_t>(numAmbiguous++)] = j;
      if (ind.hasMissing) anyMissing = true;
      for (int k = 0; k < P; ++k)
        if (static_cast<int>(2 * uniform()) != 0) ind.exchange(k, k + 1);
    }
    indexGametes();
  }

  auto step = [&] {
    // Draws with replacement, so a step updates one individual and some may wait longer than
    // others. With 4 ambiguous individuals a draw of 0.6 gives index 2.
    const int j = ambiguousIndex[static_cast<std::size_t>(uniform() * numAmbiguous)];
    TGenotIndividual& ind = individuals[static_cast<std::size_t>(j)];
    // At r = 0 the short circuit also saves the draw, so this setting changes the random sequence
    // of all later steps.
    if (r > 0 && uniform() < r)
      ind.buildLocalGenotype_Kestrel_simple_around_het_loci_with_rec_step(this, j);
    else
      ind.buildLocalGenotype_Kestrel_simple_around_het_loci(this, j);
  };

  if (numAmbiguous > 0) {
    char text[128];
    for (long t = 1; t <= B; ++t) {
      step();
      if (t % 500 == 0) {
        settings::global_work_done += 100;
        std::snprintf(text, sizeof text, " burnin  ELB algorithm: %li/%li", t, B);
        settings::message = my_string(text);
        settings::print_message();
        if (s.stop_requested) return;
      }
    }
    phaseLists.assign(static_cast<std::size_t>(n), MY_TArrayAsVector<TGenotIndividual>(10, 10));
    listIndex.resize(static_cast<std::size_t>(n));
    for (long k = 1; k <= N; ++k) {
      for (long t = 0; t < I; ++t) step();
      // Each individual's distinct phases in order of first appearance.
      for (int j = 0; j < n; ++j) {
        const TGenotIndividual& ind = individuals[static_cast<std::size_t>(j)];
        auto& list = phaseLists[static_cast<std::size_t>(j)];
        // list.count() is the position the phase takes if it is new; for a known key the stored
        // position stays. The list must therefore keep its order while sampling goes on.
        auto found = listIndex[static_cast<std::size_t>(j)].try_emplace(canonical_key(ind), list.count());
        if (found.second) {
          // The tally starts at 1 whatever count the individual carries. Unambiguous individuals
          // are tallied too, so the counts of each list add up to N, as draw_entry expects.
          list.Add(ind);
          list[list.count() - 1].count = 1;
        } else {
          ++list[found.first->second].count;
        }
      }
      if (k % 10 == 0) {
        settings::global_work_done += 300;
        std::snprintf(text, sizeof text, " Gibbs sampling ELB algorithm: %li/%i ", k, N);
        settings::message = my_string(text);
        settings::print_message();
        if (s.stop_requested) return;
      }
    }
    // Without samples the lists are empty and list[0] would not exist.
    if (N > 0)
      for (int j = 0; j < n; ++j) {
        auto& list = phaseLists[static_cast<std::size_t>(j)];
        // Taking list[0] as the mode relies on the sort putting the highest count first. The
        // positions in listIndex no longer hold after it.
        list.quickSortArray();
        modalPhases[static_cast<std::size_t>(j)] = list[0];
        std::snprintf(text, sizeof text, "Writing phase Individual #%i/%i ", j + 1, n);
        settings::message = my_string(text);
        if (s.stop_requested) return;
      }
  }

  if (!s.GibbsOutputGamPhase) return;
  const int files = static_cast<int>(s.phase_file_names.size());
  if (numAmbiguous == 0) {
    // Every phase is known: each project gets the sample as it stands.
    for (int f = 0; f <= N && f < files; ++f) {
      PlainOFStream out = open_phase_file(s.phase_file_names[static_cast<std::size_t>(f)]);
      if (!out.is_open()) continue;
      out << "#No ambiguous individuals\n";
      for (int j = 0; j < n; ++j) writeProjectLines(out, j, individuals[static_cast<std::size_t>(j)]);
    }
    return;
  }
  // Starts at 1 because entry 0 belongs to the modal phases in writeResults.
  for (int f = 1; f <= N; ++f) {
    PlainOFStream out;
    if (f < files) out = open_phase_file(s.phase_file_names[static_cast<std::size_t>(f)]);
    for (int j = 0; j < n; ++j) {
      const auto& list = phaseLists[static_cast<std::size_t>(j)];
      // The draw is made even when no file is open, so the random sequence does not depend on
      // which files could be written.
      const TGenotIndividual& phase = list[draw_entry(list, N, uniform())];
      if (out.is_open()) writeProjectLines(out, j, phase);
    }
  }
}

// The phase files sit in the folder of their own that the run made for them:
// it is entered without following a link.
PlainOFStream open_phase_file(const my_string& name, std::ios::openmode mode) {
  return PlainOFStream(name.str(), mode, 1);
}
