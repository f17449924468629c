// Pairwise FST by two-sample AMOVAs (Excoffier, Smouse and Quattro 1992),
// pairwise differences, delta-mu-square and divergence times, with their
// permutation tests over the pair's gene copies.
#include "distances/pairdist.h"

#include <cmath>
#include <new>
#include <ostream>

#include "amova/amova.h"
#include "amova/amova_procedure.h"
#include "config/glbobj.h"
#include "config/refusal.h"
#include "config/settings.h"
#include "config/sumstat.h"
#include "core/public.h"
#include "core/random.h"
#include "core/report.h"
#include "distances/broyden.h"
#include "distances/mantel.h"
#include "input/dmat.h"
#include "input/hapldb.h"
#include "input/profile.h"
#include "population/popgen.h"
#include "population/samples.h"

namespace pairdist {

// The within sums are per gene copy, so multiplying by the sample size restores the full sums
// before the among part is formed. With nX = nY = 10, wX = wY = 4.5 and sXY = 150: f = 1/18, nc =
// 20 - 200/20 = 10, among = 240/20 - 9 = 3, va = (3 - 0.5)/10 = 0.25, total = 0.75 and fst = 1/3.
PairAmova pair_amova(double nX, double nY, double wX, double wY, double sXY) {
  PairAmova r;
  r.N = nX + nY;
  r.f = r.N > 2 ? 1.0 / (r.N - 2) : 100000.0;
  r.nc = r.N > 0 ? r.N - (nX * nX + nY * nY) / r.N : 0.0;
  r.among = (wX * nX + wY * nY + sXY) / r.N - (wX + wY);
  r.piXY = nX != 0 && nY != 0 ? sXY / (nX * nY) : 0.0;
  // nc is zero when either sample is empty, for example 8 - 64/8; va, total and fst then keep
  // their zero defaults instead of being divided by it.
  if (r.nc == 0) return r;
  r.va = (r.among - r.f * (wX + wY)) / r.nc;
  r.total = r.f * (wX + wY) + r.va;
  // A total that is zero or negative cannot serve as denominator, so va is scaled by a constant
  // and keeps its sign; when no copies differ at all, va and fst are both 0.
  r.fst = r.total > 0 ? r.va / r.total : 100000.0 * r.va;
  return r;
}

// For w = 4.5 and n = 10 this gives 2 * 4.5 * 10 / 90 = 1.
double within_pi(double w, double n) { return n > 1 ? 2.0 * w * n / ((n - 1) * n) : 0.0; }

// Means {10, 0, 7} against {12, 5, 8} skip the second locus and give (4 + 1) / 2 = 2.5; an empty
// list gives 0.
double delta_mu_square(const std::vector<double>& meansX, const std::vector<double>& meansY) {
  double sum = 0.0;
  int count = 0;
  for (std::size_t l = 0; l < meansX.size() && l < meansY.size(); ++l) {
    if (meansX[l] == 0.0 || meansY[l] == 0.0) continue;
    const double d = meansX[l] - meansY[l];
    sum += d * d;
    ++count;
  }
  return count ? sum / count : 0.0;
}

PairDistResults::PairDistResults(int n_)
    : n(n_), fst(n_), va(n_), fstP(n_), fstPsd(n_), piXYP(n_), correctedP(n_), pairDiff(n_, n_), dmusq(n_), tau(n_),
      k(n_), theta0(n_), nonConverged(n_), tauP(n_), kP(n_), theta0P(n_) {}

std::vector<double> lower_pairs(const TriMat& m) {
  std::vector<double> v;
  for (int x = 1; x < m.dim; ++x)
    for (int y = 0; y < x; ++y) v.push_back(m(x, y));
  return v;
}

// Only cells above the diagonal are read, so the values are the uncorrected between-sample
// differences, not the corrected ones stored below it.
std::vector<double> upper_pairs(const RectMat& m) {
  std::vector<double> v;
  for (int x = 1; x < m.nRows; ++x)
    for (int y = 0; y < x; ++y) v.push_back(m(y, x));
  return v;
}

namespace {

// A stream without a buffer is in a failed state and discards what is written, so callers can
// print without testing for a result stream.
std::ostream& null_stream() {
  static std::ostream none(nullptr);
  return none;
}

// The pair's gene copies as distance-matrix rows: X's list entries, then
// Y's, each entry repeated by its count; the list kind follows X's profile.
// At most `room` entries are written.
void fill_bipop_vector(const Population& x, const Population& y, int* v, std::size_t room) {
  // One flag selects the list for both samples; the two must share the same kind of list for their
  // entries to be comparable.
  const bool copies = x.profile.GenotypicData != 0;
  std::size_t at = 0;
  for (const Population* p : {&x, &y}) {
    const PHaploDefList& list = copies ? p->geneCopies : p->haplotypes;
    for (long e = 0; e < list.count(); ++e) {
      const PHaploDef* entry = list[e];
      if (!entry || !entry->def) continue;
      // Counts 2 and 1 with matrix rows 4 and 7 in X, then count 2 with row 4 in Y, give 4 4 7 4
      // 4. Y's part is later addressed as v + nXi, so X has to contribute exactly its sample size
      // in entries.
      for (int c = 0; c < entry->count && at < room; ++c) v[at++] = entry->def->matrixIndex;
    }
  }
}

// A population that is not a PopGenetics gives an empty list, which delta_mu_square turns into 0.
std::vector<double> mean_sizes(Population* p) {
  std::vector<double> v;
  auto* g = dynamic_cast<PopGenetics*>(p);
  if (!g) return v;
  g->computeMeanAlleleSizes();
  for (long l = 0; l < g->locusMeanSize.count(); ++l) v.push_back(g->locusMeanSize[l]);
  return v;
}

// The working state of one call: the table and the per-sample caches.
struct PairLoop {
  // The destructor drops the samples' permutation vectors on each way out of calc_pair_dist,
  // including a stop or an error in the middle of the pairs. W holds each sample's within sum per
  // copy, negative until it is computed, and vec the pooled matrix rows of the current pair.
  settings& s;
  const DistMat& matrix;
  std::vector<Population*> table;
  std::vector<double> W, T;
  std::vector<int> vec;
  ~PairLoop() {
    for (Population* p : table)
      if (p) p->DeletePermutationVectors();
  }
};

void set_summary_values(const PairDistResults& r, const settings& s) {
  if ((s.ComputePairwiseFST || s.PrintMissIntermatchs)) {
    if (SumStat.wantPairwiseFst) TSumStat::setValues(SumStat.pairwiseFst, lower_pairs(r.fst));
    if (SumStat.wantPairwisePi) TSumStat::setValues(SumStat.pairwisePi, upper_pairs(r.pairDiff));
  }
  if (s.ComputeDeltaMuSqr && SumStat.wantPairwiseDmusqr)
    TSumStat::setValues(SumStat.pairwiseDmusqr, lower_pairs(r.dmusq));
}

}  // namespace

// Validates the input, orders the samples by index, then treats each pair X < Y: observed values
// first, permutations after them, because the tests compare against the stored observations. The
// caller's settings are changed, as the test flag is rewritten here. `keep` is filled only on the
// two exits that follow a completed setup and run, not on a stop, an error or refused recessive
// data.
int calc_pair_dist(Amova& a, std::unique_ptr<PairDistResults>* keep) {
  if (!a.runSettings || !a.samples || !a.distMat) return 0;
  settings& s = *a.runSettings;
  std::ostream& doc = s.result_stream ? static_cast<std::ostream&>(*s.result_stream) : null_stream();
  Samples& samples = *a.samples;

  long requested = s.NumPermutationsFST;
  if (requested > 0 && amova_procedure::plan_permutations(requested).refused) {
    refuse_setting("Amova::CalcPairDist()", 55, "NumPermutationsFST", requested,
                   amova_procedure::permutations_beyond_limit(), "the permutation test of pairwise FST");
    requested = 0;
  }
  // One permutation is still planned when none is wanted, so that the plan and the division by its
  // batches have a positive count; the cleared flag keeps the permutation loop from running.
  if (requested < 1) {
    requested = 1;
    s.TestSignificancePairewiseFST = 0;
  } else {
    // The test needs the observed AMOVA of the pair, so it is switched on only if that is
    // computed; otherwise nc would stay 0 and be divided by below.
    s.TestSignificancePairewiseFST = s.ComputePairwiseFST || s.PrintMissIntermatchs ? 1 : 0;
  }
  const bool genotypic = samples.profile.GenotypicData != 0;
  // Genotypes of unknown phase must be permuted as whole individuals, so that the two copies of
  // one person stay together.
  const bool individuals = genotypic && samples.profile.GameticPhase == 0;
  if (individuals && s.RecessiveAllelesEM) {
    doc << "Population pairwise FSTs not possible with recessive Data" << "\n";
    return 1;
  }
  const amova_procedure::PermutationPlan plan = amova_procedure::plan_permutations(requested);
  const int batches = plan.batches;
  const long total = plan.permutations;
  const long perBatch = total / batches;
  a.numPermutations = total;
  if (s.stop_requested) return 0;

  settings::message = "Computing pairwise distances...";
  const long start = get_sys_clock();
  const int n = samples.count();
  PairLoop loop{s, *a.distMat, {}, {}, {}, {}};
  std::unique_ptr<PairDistResults> owned;
  try {
    loop.table.assign(static_cast<std::size_t>(n), nullptr);
    for (int i = 0; i < n; ++i) {
      Population* p = samples[i];
      // Indices must be a permutation of 0 .. n-1. With n = 3, the indices 0, 2, 2 fail at the
      // third sample. Once n samples have passed, each slot is filled, which is why later loops
      // use the table without null checks.
      if (!p || p->sampleIndex < 0 || p->sampleIndex >= n || loop.table[static_cast<std::size_t>(p->sampleIndex)]) {
        log_stream() << "\tAmova::CalcPairDist(): the samples are not numbered 0 .. " << n - 1 << "\n";
        report(ERROR, "Amova::CalcPairDist()", 134);
        // No permutation vectors exist yet, so the table is emptied to give the destructor of loop
        // nothing to release.
        loop.table.clear();
        return 0;
      }
      loop.table[static_cast<std::size_t>(p->sampleIndex)] = p;
    }
    double maxN = 0;
    for (Population* p : loop.table) {
      p->CreatePermutationVectors(a.distMat->MatrixSize);
      if (p->sampleSize > maxN) maxN = p->sampleSize;
    }
    // Room for two samples of the largest size, so the same buffer serves each pair without
    // reallocation.
    loop.vec.assign(2 * static_cast<std::size_t>(maxN) + 2, 0);
    // A within sum is not negative, so -1 marks a sample whose sum is still to be computed.
    loop.W.assign(static_cast<std::size_t>(n), -1.0);
    loop.T.assign(static_cast<std::size_t>(n), 0.0);
    owned = std::make_unique<PairDistResults>(n);
  } catch (const std::bad_alloc&) {
    report_out_of_memory("Amova::CalcPairDist()");
  }
  PairDistResults& r = *owned;
  r.numPermutations = total;
  r.tested = s.TestSignificancePairewiseFST != 0;
  const bool mantelWanted = (s.TaskNumber & settings::TASK_MANTEL) && a.mantel;

  // With neither pairwise FST nor delta-mu-square asked for, the pair loop and the report are
  // skipped, and a requested Mantel test receives the fst matrix as constructed.
  if (!(s.TaskNumber & settings::TASK_PAIRWISE_FST) && !s.ComputeDeltaMuSqr) {
    doc << "\n";
    if (mantelWanted) a.mantel->do_mantel_test(r.fst, loop.table.data(), n, doc, static_cast<int>(s.NumPermMantel));
    if (keep) *keep = std::move(owned);
    return 1;
  }

  const bool computeFst = s.ComputePairwiseFST || s.PrintMissIntermatchs;
  const bool divergence = s.UnequalPopSizeDiv != 0;
  int* v = loop.vec.data();
  long seed = 1;
  auto draw = [&seed]() { return ran3(&seed); };
  TSolveDivTimes solver(0, 0, 0);
  std::vector<double> meansX;
  std::vector<float> batchCounts(static_cast<std::size_t>(batches), 0.0f);

  for (int X = 0; X < n; ++X) {
    Population& px = *loop.table[static_cast<std::size_t>(X)];
    // The last sample has no partner after it, so its means are not needed as X.
    if (s.ComputeDeltaMuSqr && X + 1 < n) meansX = mean_sizes(&px);
    for (int Y = X + 1; Y < n; ++Y) {
      Population& py = *loop.table[static_cast<std::size_t>(Y)];
      const double nX = px.sampleSize, nY = py.sampleSize;
      const int nXi = static_cast<int>(nX);
      std::vector<double> meansY;
      if (s.ComputeDeltaMuSqr) meansY = mean_sizes(&py);
      PairAmova obs;
      if (computeFst) {
        // This refill is needed for each pair, because the permutations of an earlier pair leave
        // shuffled rows in both the buffer and the samples' own vectors.
        fill_bipop_vector(px, py, v, loop.vec.size());
        px.SetUpVectorsAfterPermutation(v);
        py.SetUpVectorsAfterPermutation(v + nXi);
        const double N = nX + nY;
        // The second condition is nc of pair_amova: it is zero if one sample is empty, and such a
        // pair ends the whole analysis with 0.
        if (N <= 0 || N - (nX * nX + nY * nY) / N == 0) {
          report(ERROR, "Amova::CalcPairDist()", 72);
          return 0;
        }
        for (auto [p, i] : {std::pair<Population*, int>{&px, X}, std::pair<Population*, int>{&py, Y}}) {
          auto& w = loop.W[static_cast<std::size_t>(i)];
          // The within sum does not depend on the partner, so it is computed at the sample's first
          // pair and reused. The diagonal of pairDiff is filled at the same moment and must be
          // there before the corrected difference is taken.
          if (w >= 0) continue;
          w = p->SSDWP_div_freq(*a.distMat);
          loop.T[static_cast<std::size_t>(i)] = w * p->sampleSize;
          r.pairDiff(i, i) = within_pi(w, p->sampleSize);
        }
        const double sXY = px.ComputeSSDAP(&py, *a.distMat);
        obs = pair_amova(nX, nY, loop.W[static_cast<std::size_t>(X)], loop.W[static_cast<std::size_t>(Y)], sXY);
        r.fst(X, Y) = obs.fst;
        r.va(X, Y) = obs.va;
        r.pairDiff(X, Y) = obs.piXY;
        // The mean within-sample difference is subtracted: 1.5 between and 1 within each sample
        // leave 0.5.
        r.pairDiff(Y, X) = obs.piXY - (r.pairDiff(X, X) + r.pairDiff(Y, Y)) / 2;
      }
      if (s.ComputeDeltaMuSqr) r.dmusq(X, Y) = delta_mu_square(meansX, meansY);
      if (divergence) {
        const double piX = r.pairDiff(X, X), piY = r.pairDiff(Y, Y), piXY = r.pairDiff(X, Y);
        // The solver is given only non-zero differences; for other pairs the divergence cells are
        // left untouched.
        if (piX != 0 && piY != 0 && piXY != 0) {
          solver.piX = piX;
          solver.piY = piY;
          solver.piXY = piXY;
          // A non-zero result means failure. The estimates are stored all the same, and
          // nonConverged marks them.
          const int failed = solver.solve(50);
          r.tau(X, Y) = static_cast<double>(solver.tau);
          r.k(X, Y) = static_cast<double>(solver.k);
          r.theta0(X, Y) = static_cast<double>(solver.theta0);
          r.nonConverged(X, Y) = failed ? 1.0 : 0.0;
        }
      }
      if (!r.tested) continue;

      // Permutation test of the pair.
      std::fill(batchCounts.begin(), batchCounts.end(), 0.0f);
      const double N = obs.N;
      // Sample sizes stay fixed under permutation, so va reduces to among * ca + cb * (wX + wY).
      // In the example at pair_amova, 3 * 0.1 - 9/180 = 0.25.
      const double ca = 1.0 / obs.nc, cb = -obs.f / obs.nc;
      const double corrected = r.pairDiff(Y, X);
      const double tauObs = r.tau(X, Y), kObs = r.k(X, Y), thetaObs = r.theta0(X, Y);
      long fstCount = 0, piCount = 0, corrCount = 0, successes = 0, tauCount = 0, kCount = 0, thetaCount = 0;
      const int Ni = static_cast<int>(N);
      // The buffer is not restored between rounds: each shuffle starts from the previous
      // arrangement.
      for (long t = 0; t < total; ++t) {
        if (individuals)
          shuffle_individuals(v, Ni, nXi, draw);
        else
          shuffle_gene_copies(v, Ni, nXi, draw);
        // Both samples must reload their rows after a shuffle, since the sums below are computed
        // from their vectors and not from v.
        px.SetUpVectorsAfterPermutation(v);
        py.SetUpVectorsAfterPermutation(v + nXi);
        const double wX = px.SSDWP_div_freq(*a.distMat);
        const double wY = py.SSDWP_div_freq(*a.distMat);
        const double sXY = px.ComputeSSDAP(&py, *a.distMat);
        // The two ssdWithin members take the place of wX * nX + wY * nY in pair_amova, so they are
        // read after the SSDWP_div_freq calls.
        const double va = ((sXY + px.ssdWithin + py.ssdWithin) / N - (wX + wY)) * ca + cb * (wX + wY);
        // The tolerance counts ties that differ only by rounding: an observed 0.25 and a permuted
        // value lower by 1e-12 are equal here.
        if (std::fabs(va - obs.va) < 1e-10 || va > obs.va) {
          ++fstCount;
          // Permutations are dealt to the batches in turn; with 20 batches, number 43 goes to
          // batch 3.
          batchCounts[static_cast<std::size_t>(t % batches)] += 1.0f;
        }
        const double piXY = nX != 0 && nY != 0 ? sXY / (nX * nY) : 0.0;
        const double piX = nX > 1 ? 2 * wX / (nX - 1) : 0.0;
        const double piY = nY > 1 ? 2 * wY / (nY - 1) : 0.0;
        if (piXY >= obs.piXY) ++piCount;
        if (piXY - (piX + piY) / 2 >= corrected) ++corrCount;
        if (divergence && piX != 0 && piY != 0 && piXY != 0) {
          solver.piX = piX;
          solver.piY = piY;
          solver.piXY = piXY;
          // Failed solutions enter neither the counts nor the denominator, so these tests may rest
          // on fewer permutations than the others.
          if (solver.solve(20) == 0) {
            ++successes;
            if (static_cast<double>(solver.tau) >= tauObs) ++tauCount;
            if (static_cast<double>(solver.k) >= kObs) ++kCount;
            if (static_cast<double>(solver.theta0) >= thetaObs) ++thetaCount;
          }
        }
        // Progress and the stop request are handled once per 100 permutations; a stop abandons the
        // results of all pairs.
        if (t % 100 == 0) {
          settings::global_work_done += 1;
          settings::print_message();
          if (s.stop_requested) return 0;
        }
      }
      const double p = static_cast<double>(fstCount) / static_cast<double>(total + 1);
      r.fstP(X, Y) = p;
      r.piXYP(X, Y) = static_cast<double>(piCount) / static_cast<double>(total);
      r.correctedP(X, Y) = static_cast<double>(corrCount) / static_cast<double>(total);
      double sum = 0.0;
      for (float c : batchCounts) {
        const double share = c / static_cast<double>(perBatch);
        sum += (share - p) * (share - p);
      }
      // Standard error of the p-value from the spread of the batch shares. Shares 0.1 and 0.3
      // around p = 0.2 give sqrt(0.02 / (2 * 1)) = 0.1; one batch has no spread and gives 0.
      r.fstPsd(X, Y) = batches > 1 ? std::sqrt(sum / (batches * (batches - 1.0))) : 0.0;
      if (divergence) {
        // No successful permutation: no test (-1), never "highly significant".
        const double d = static_cast<double>(successes);
        r.tauP(X, Y) = successes ? tauCount / d : -1.0;
        r.kP(X, Y) = successes ? kCount / d : -1.0;
        r.theta0P(X, Y) = successes ? thetaCount / d : -1.0;
      }
    }
  }
  // The destructor of loop makes the same call again on return, so DeletePermutationVectors has to
  // accept being repeated.
  for (Population* p : loop.table) p->DeletePermutationVectors();
  log_stream() << "\n" << elapsed_ms(start) << " ms to compute pairwise differences"
               << (r.tested ? " and test significance" : "") << "\n";
  set_summary_values(r, s);
  std::vector<const char*> names;
  // The table is in index order, which matches the rows of the matrices; the pointers borrow the
  // samples' own text.
  for (Population* p : loop.table) names.push_back(p->name.text());
  write_report(r, names, s, ProfileSettings::DataType, doc);
  doc << "\n";
  if (mantelWanted) a.mantel->do_mantel_test(r.fst, loop.table.data(), n, doc, static_cast<int>(s.NumPermMantel));
  // Ownership passes to the caller, and r must not be used from here on by this function.
  if (keep) *keep = std::move(owned);
  return 1;
}

// Calls through the hook pass no `keep`, so the matrices are released once the report and the
// Mantel test are done.
void install() { Amova::pairDistHook = [](Amova& a) { return calc_pair_dist(a); }; }

}  // namespace pairdist
