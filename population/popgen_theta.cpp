// PopGenetics members of the theta estimators, the gene diversity, Tajima's
// D and the tests on the Ewens sampling distribution: each keeps its result
// in the sample's fields and hands the computation to population/theta.*,
// tajima.*, ewens*.*, chakraborty.* and fu_fs.*.
#include <vector>

#include "config/glbobj.h"
#include "config/settings.h"
#include "stats/chakraborty.h"
#include "stats/ewens_watterson.h"
#include "stats/fu_fs.h"
#include "population/popgen.h"
#include "stats/tajima.h"
#include "stats/theta.h"

namespace {

// Folds a batch switch and its stream into one pointer, null unless the switch is nonzero and the
// stream is set, so the tests below need a single argument for both conditions.
std::ostream* batch_stream(int on, const BatchStream& stream) { return on && stream ? stream.get() : nullptr; }

}  // namespace

// ---------------------------------------------------------------- Tajima's D

double& PopGenetics::tajimaD(const int& n, const double& pi, const double& S) {
  const TajimaD d = tajima_d(n, pi, S);
  tajimaDValue = d.D;
  tajimaDDefined = d.available;
  // Only an undefined D touches the p-value here; for a defined one the field keeps what it held,
  // since no p-value is computed in this method.
  if (!d.available) tajimaDPValue = not_available;
  return tajimaDValue;
}

// Writes the same tajimaDValue as tajimaD(), and both return a reference to it, so the later call
// decides what either reference shows.
double& PopGenetics::fast_tajimaD(const int& n, const double& pi, const double& S) {
  const TajimaD d = fast_tajima_d(n, pi, S);
  tajimaDValue = d.D;
  if (!d.available) tajimaDPValue = not_available;
  return tajimaDValue;
}

// ---------------------------------------------------------------- theta

double& PopGenetics::theta_S(const int& n, const int& S) {
  const ThetaEstimate t = theta_from_segregating_sites(n, S);
  thetaS = t.theta;
  thetaSSd = t.sd;
  return thetaS;
}

// The sample size comes from the sample itself, whereas theta_S() works with the n its caller
// passes.
double& PopGenetics::theta_pi(const double& pi) {
  const ThetaEstimate t = theta_from_pairwise_differences(sampleSize, pi);
  thetaPi = t.theta;
  thetaPiSd = t.sd;
  return thetaPi;
}

double PopGenetics::k_est(const double& theta, const int& n) {
  expectedNumAlleles = expected_num_alleles(theta, n);
  return expectedNumAlleles;
}

double& PopGenetics::theta_k(const int& n, const int& k, const double& alpha) {
  // The Stirling table and its flag go in together, so the estimate works on the table the sample
  // keeps.
  const ThetaK t = theta_from_num_alleles(BMat, _B_num_exist, n, k, alpha);
  thetaK = t.theta;
  thetaKLow = t.low;
  thetaKHigh = t.high;
  // The estimate may come without an expected number of alleles; the earlier value, such as one
  // left by k_est(), then stands.
  if (t.expected) expectedNumAlleles = *t.expected;
  return thetaK;
}

double PopGenetics::proba_exactly_k(const int& k, const int& n, const double& theta) {
  // The leading :: is needed: inside the class the plain name finds this member, which hides the
  // free function and takes no table.
  return ::proba_exactly_k(BMat, k, n, theta);
}

long double PopGenetics::proba_less_than_k(const int& k, const int& n, const double& theta) {
  return ::proba_less_than_k(BMat, k, n, theta);
}

// Passes the table together with its flag, as theta_k() and EW_neutrality_tests() do; the other
// members here that use the table pass BMat alone.
int PopGenetics::get_B_num_mat() { return prepare_stirling_table(BMat, _B_num_exist); }

// ---------------------------------------------------------------- homozygosity and gene diversity

double& PopGenetics::calc_F() {
  sumSquaredFreqs = sum_squared_frequencies(haplotype_class_counts(), sampleSize);
  return sumSquaredFreqs;
}

// Works on the classes of the given list and keeps the result in ewObservedF, so sumSquaredFreqs
// goes on describing the sample's own haplotypes.
double PopGenetics::calc_F(const HaplClassList& list) {
  ewObservedF = sum_squared_frequencies(ewens::class_values(list), sampleSize);
  return ewObservedF;
}

double& PopGenetics::calc_sample_homozygosity() {
  const Homozygosity h = sample_homozygosity(haplotype_count(), sampleSize, haplotype_class_counts());
  // The sum of squares is optional in the result; without one the field keeps its earlier value,
  // while the two fields below are overwritten in either case.
  if (h.sumSquares) sumSquaredFreqs = *h.sumSquares;
  homozygosity = h.homozygosity;
  geneDiversity = h.geneDiversity;
  return homozygosity;
}

// Stores at most ewObservedF. The homozygosity is only returned, and the sample's homozygosity and
// geneDiversity fields stay as they were.
double PopGenetics::calc_sample_homozygosity(const HaplClassList& list) {
  const Homozygosity h =
      sample_homozygosity(static_cast<double>(list.count()), sampleSize, ewens::class_values(list));
  if (h.sumSquares) ewObservedF = *h.sumSquares;
  return h.homozygosity;
}

double& PopGenetics::calc_sample_sd_heterozygosity() {
  const GeneDiversitySd g = gene_diversity_sd(haplotype_class_counts(), sampleSize);
  sumSquaredFreqs = g.sumSquares;
  // A variance below 0 is rounding: the previous value stands.
  if (g.sd) geneDiversitySd = *g.sd;
  return geneDiversitySd;
}

namespace {

// theta(Hom) of a homozygosity F into theta and sd: 0 for F = 1, infinite
// for F <= 0, else the root and its s.d. from the gene-diversity s.d.
template <class GeneDiversitySdOf>
void theta_of_homozygosity(double F, double& theta, double& sd, GeneDiversitySdOf geneDiversitySdOf) {
  // The comparison is exact, so an F just below 1 still goes to the root in the last branch.
  if (F == 1.0) {
    theta = sd = 0.0;
  } else if (F <= 0.0) {
    theta = sd = infinite_theta;
  } else {
    theta = theta_from_homozygosity(F);
    // theta must be set before this call, which takes it as input. The functor runs in this branch
    // only, so its writes to the sample's fields do not happen for F = 1 or F <= 0.
    sd = theta_hom_sd(theta, F, geneDiversitySdOf());
  }
}

}  // namespace

double& PopGenetics::calc_theta_Hom() {
  // With as many haplotypes as gene copies, say 10 in a sample of 10, no two copies are alike and
  // theta is infinite; no homozygosity is computed on this path.
  if (haplotype_count() == sampleSize) {
    thetaH = infinite_theta;
    return thetaH;
  }
  const double F = calc_sample_homozygosity();
  theta_of_homozygosity(F, thetaH, thetaHSd, [this] { return calc_sample_sd_heterozygosity(); });
  return thetaH;
}

double PopGenetics::calc_theta_Hom(const HaplClassList& list) {
  if (list.count() == sampleSize) return infinite_theta;
  const double F = calc_sample_homozygosity(list);
  theta_of_homozygosity(F, thetaH, thetaHSd, [this] { return calc_sample_sd_heterozygosity(); });
  return thetaH;
}

// ---------------------------------------------------------------- Ewens sampling tests

int PopGenetics::check_hapl_freqs(const RectMat& distances, HaplClassList& list) {
  return ewens::check_hapl_freqs(distances, haplotype_class_counts(), sampleSize, list);
}

void PopGenetics::EW_neutrality_tests(settings& options, std::ostream& os, const HaplClassList& list) {
  ewens::ew_neutrality_tests(
      options, os, batch_stream(_EWENS_WATTERSON_, ofs_ewens_watt), list,
      {sampleSize, haplotype_count(), original_haplotype_count(), profile.GenotypicData != 0, doSlatkinTest, name},
      {ewObservedF, ewExpectedF, ewPValue, slatkinPValue, slatkinObservedStatistic}, BMat, _B_num_exist);
}

// One simulation step: draws a random sample with as many alleles as `expected` has entries and
// raises the counters when its statistics are at most the observed ones. The counters are never
// reset here, so the caller must set them before the first draw.
double PopGenetics::compute_rand_frequencies_and_F(std::vector<AHaplFreq>& expected, const double& observedF,
                                                   long& countF, std::vector<int>& configCounts,
                                                   long& countSlatkin) {
  const int n = static_cast<int>(sampleSize);
  const int k = static_cast<int>(expected.size());
  // The draw needs 1 <= k <= n and a table of at least n rows and k columns. Otherwise, as with k
  // = 21 and n = 20, 0.0 comes back with the counters untouched.
  if (k < 1 || k > n || static_cast<int>(BMat.cells.size()) < n || BMat.nCols < k) return 0.0;
  std::vector<int> counts;
  const double F = ewens::draw_random_sample(BMat, n, expected, counts);
  // The field now holds the F of the draw. observedF is a reference, so the caller must pass a
  // variable other than ewObservedF, or the comparison below would set F against itself.
  ewObservedF = F;
  if (ewens::at_most(F, observedF)) ++countF;
  if (doSlatkinTest) {
    // Indexed by allele count, hence n + 1 entries: one allele may hold all n copies. For n = 5
    // and counts 3, 1, 1 the entries become [1] = 2 and [3] = 1.
    configCounts.assign(static_cast<std::size_t>(n) + 1, 0);
    for (int c : counts) ++configCounts[static_cast<std::size_t>(c)];
    if (ewens::at_most(ewens::slatkin_statistic(counts), slatkinObservedStatistic)) ++countSlatkin;
  }
  return F;
}

AHaplFreq PopGenetics::get_first_rand_freq(const int& k) {
  const int n = static_cast<int>(sampleSize);
  // The same limits as in compute_rand_frequencies_and_F(); outside them a default AHaplFreq is
  // returned and nothing is drawn.
  if (k < 1 || k > n || static_cast<int>(BMat.cells.size()) < n || BMat.nCols < k) return AHaplFreq();
  return ewens::first_rand_freq(BMat, n, k);
}

int PopGenetics::check_hapl_redond(const RectMat& distances) {
  const int m = static_cast<int>(haplotypes.count());
  // The matrix must cover the whole list; a smaller one leaves the list unchanged and gives 0.
  if (distances.nRows < m || distances.nCols < m) return 0;
  const std::vector<int> keeper = ewens::redundant_haplotypes(distances, m);
  // Counts move to the kept haplotype before anything is removed, while positions still match
  // `keeper`. With keeper 0, 1, 0 the third haplotype's count is added to the first, and the third
  // is then dropped.
  for (int v = 0; v < m; ++v)
    if (keeper[v] != v) haplotypes[keeper[v]]->count += haplotypes[v]->count;
  int index = 0;
  // The predicate receives only a pointer, so `index` supplies the position; this relies on one
  // call per entry in list order.
  haplotypes.remove_if([&keeper, &index](PHaploDef*) {
    const int v = index++;
    return keeper[static_cast<std::size_t>(v)] != v;
  });
  numHaplotypes = static_cast<int>(haplotypes.count());
  return 1;
}

void PopGenetics::print_exp_freq(std::ostream& os, const std::vector<AHaplFreq>& expected) {
  ewens::print_exp_freq(os, expected, name);
}

void PopGenetics::Chakraborty_neutr_test(std::ostream& os) {
  // theta(Hom) is formed only when the test goes ahead.
  ewens::chakraborty_test(
      os, batch_stream(_CHAKRABORTY_, ofs_chakra), sampleSize, haplotype_count(), name,
      [this] {
        // Must run before the fields are read on the next line, since the test takes its theta and
        // homozygosity from them.
        calc_theta_Hom();
        return ewens::HomozygosityTheta{thetaH, homozygosity};
      },
      {chakrabortyPValue, &probKOrMore, chakrabortyExpectedNumAlleles}, BMat);
}

void PopGenetics::Chakraborty_neutr_test(std::ostream& os, const HaplClassList& list) {
  ewens::chakraborty_test_classes(
      os, batch_stream(_CHAKRABORTY_, ofs_chakra), sampleSize, static_cast<int>(list.count()),
      original_haplotype_count(), name,
      [this, &list] {
        // The returned value is used, not thetaH: for a list with as many entries as gene copies,
        // infinite_theta is returned without being stored.
        const double theta = calc_theta_Hom(list);
        // A second call is needed because calc_theta_Hom(list) hands back only theta and the
        // list's homozygosity is kept in no field.
        return ewens::HomozygosityTheta{theta, calc_sample_homozygosity(list)};
      },
      {chakrabortyPValue, nullptr, chakrabortyExpectedNumAlleles}, BMat);
}

double& PopGenetics::calc_p_chakraborty_test() {
  // Reads thetaH as last left in the sample, so calc_theta_Hom() has to come first.
  probKOrMore = ewens::chakraborty_p_value(BMat, haplotype_count(), static_cast<int>(sampleSize), thetaH);
  return probKOrMore;
}

// Here k and theta come from the caller and the result is only returned; probKOrMore is not
// changed.
long double PopGenetics::calc_p_chakraborty_test(const int& k, const double& theta) {
  return ewens::chakraborty_p_value(BMat, k, static_cast<int>(sampleSize), theta);
}

int PopGenetics::Fu_Fs(const double& theta, const int& k, double& Fs, const bool& report) {
  return ewens::fu_fs(theta, k, sampleSize, Fs, report, BMat);
}
