/*
 * Builds a reference sequence, classifies the sites of a DNA sample against it, and turns a sum of
 * pairwise distances into mean pairwise difference and nucleotide diversity with their standard
 * deviations. dna_site_census works in two passes: the first flags the kinds of difference seen at
 * each site, the second turns flags into counts. Its number of usable sites is what the diversity
 * functions take as sequence length, so the pair sum should come from the same sites.
 */
#include "stats/moldiv.h"

#include <array>
#include <cmath>

#include "stats/copypairs.h"

// Starts from the first sequence and fills its unknown symbols with the first known one found in
// the others. The sequences A?G, ?CG and AT? give ACG. The result has the length of the first
// sequence, and shorter ones are skipped where they end.
std::string reference_sequence(std::span<const std::string_view> sequences, char missing, char separator,
                               bool ambiguityUnknown) {
  if (sequences.empty()) return {};
  std::string ref(sequences.front());
  if (sequences.size() == 1) return ref;
  const std::size_t last = sequences.size() - 1;
  auto known = [&](char c) { return c != missing && !(ambiguityUnknown && is_ambiguity_code(c)); };
  // Symbols that need a closer look: the unknown ones and the separator.
  std::array<bool, 256> closer{};
  // Indexed through unsigned char because a plain char may be negative.
  closer[static_cast<unsigned char>(missing)] = true;
  if (ambiguityUnknown)
    for (char a : ambiguity_codes) closer[static_cast<unsigned char>(a)] = true;
  if (separator != 0) closer[static_cast<unsigned char>(separator)] = true;
  for (std::size_t k = 0; k < ref.size(); ++k) {
    if (!closer[static_cast<unsigned char>(ref[k])]) continue;
    // Tested before known(), so a separator keeps its place even if it would count as unknown.
    if (separator != 0 && ref[k] == separator) continue;
    // Most sites: the first sequence's own symbol is known, and it stays.
    if (known(ref[k])) continue;
    bool found = false;
    for (std::size_t h = 0; h < last && !found; ++h) {
      const std::string_view s = sequences[h];
      if (k < s.size() && known(s[k])) {
        ref[k] = s[k];
        found = true;
      }
    }
    // The search leaves out the last sequence; its symbol is taken here whether known or not.
    if (!found && k < sequences[last].size()) ref[k] = sequences[last][k];
  }
  return ref;
}

SiteCensus dna_site_census(std::string_view reference, std::span<const PHaploDef> haplotypes, char missing,
                           char separator, double sampleSize, double missingLevel, const SubstitutionWeights& w,
                           std::span<const int> kept) {
  const std::size_t L = reference.size();
  SiteCensus c;
  // Sized before the walk, because the callbacks write to these arrays by site index.
  c.transitionFlags.assign(L, 0);
  c.transversionFlags.assign(L, 0);
  c.undeterminedFlags.assign(L, 0);
  // Makes a fresh callback for each site, with its own memory of the first unambiguous
  // transversion state met there.
  auto site = [&c](std::size_t k, char r) {
    return [&c, k, r, transversionState = char(0)](char s) mutable {
      switch (nucleotide_code(r, s)) {
        case transition_difference: c.transitionFlags[k] = 1; break;
        case indel_difference: c.indelFlags[k] = 1; break;
        case undetermined_difference: c.undeterminedFlags[k] = 1; break;
        case transversion_difference:
          // Guarded so that a later state equal to the first cannot lower a 2 back to 1.
          if (c.transversionFlags[k] == 0) c.transversionFlags[k] = 1;
          // Two different unambiguous transversion states mean a transition between them too.
          if (!is_ambiguity_code(s)) {
            // With reference A, the states C and T are both transversions from it. C is
            // remembered, T differs, and the flag becomes 2.
            if (transversionState == 0)
              transversionState = s;
            else if (s != transversionState)
              c.transversionFlags[k] = 2;
          }
          break;
        default: break;
      }
    };
  };
  walk_census_sites(c, reference, haplotypes, missing, separator, sampleSize, missingLevel, site, kept);

  const double ts = w.transition;
  const double tv = w.transversion;
  const double del = w.deletion;
  // Most sites showed nothing but their reference symbol: closing one
  // only counts it usable, unless the reference holds a gap there.
  int quietSites = 0;
  for (std::size_t k = 0; k < L; ++k) {
    if (!c.usable[k]) continue;
    if ((c.indelFlags[k] | c.transitionFlags[k] | c.transversionFlags[k] | c.undeterminedFlags[k]) == 0) {
      if (reference[k] != '-')
        ++quietSites;
      else
        close_census_site(c, reference, k, false);
      continue;
    }
    bool polymorphic = false;
    // A weight of 0 switches its kind of change off: such differences add to no count and do not
    // make the site polymorphic.
    if (del > 0 && c.indelFlags[k]) {
      ++c.numIndelSites;
      ++c.numIndels;
      polymorphic = true;
    }
    const bool transitionSite = ts > 0 && c.transitionFlags[k];
    if (transitionSite) {
      ++c.numTransitionSites;
      ++c.numTransitions;
      ++c.numSubstitutionSites;
      ++c.numSubstitutions;
      c.substitutionSites[k] = 1;
      polymorphic = true;
    }
    if (tv > 0 && c.transversionFlags[k]) {
      ++c.numTransversionSites;
      ++c.numTransversions;
      // Events and sites are counted apart. Reference A with G, C and T gives two transitions and
      // one transversion, so three substitutions at one substitution site.
      ++c.numSubstitutions;
      polymorphic = true;
      if (c.transversionFlags[k] == 2 && ts > 0) {
        ++c.numTransitions;
        ++c.numSubstitutions;
      }
      if (!transitionSite) {
        ++c.numSubstitutionSites;
        c.substitutionSites[k] = 1;
      }
    }
    // An undetermined difference counts as one substitution only where no transition or
    // transversion was flagged. It enters neither of their totals, as its kind is unknown.
    if ((ts > 0 || tv > 0) && c.undeterminedFlags[k] && !c.transitionFlags[k] && !c.transversionFlags[k]) {
      ++c.numSubstitutionSites;
      ++c.numSubstitutions;
      c.substitutionSites[k] = 1;
      polymorphic = true;
    }
    close_census_site(c, reference, k, polymorphic);
  }
  // The quiet sites skipped close_census_site, so they are added here in one step.
  c.numUsableSites += quietSites;
  return c;
}

double weighted_pair_distance_sum(std::span<const PHaploDef> haplotypes, const RectMat& distances) {
  return copy_pair_sums(haplotypes, distances).weightedSum;
}

// Nei, Molecular Evolutionary Genetics (1987), ch. 10; Tajima, in Mechanisms of Molecular Evolution (1993).
MolecularDiversity diversity_from_pair_sum(double sum, int numUsableSites, double sampleSize) {
  MolecularDiversity r;
  const double n = sampleSize;
  // One copy has no pairs and no usable site leaves no length to divide by; both give all zeros.
  if (n <= 1 || numUsableSites == 0) return r;
  // Divides by the number of pairs: n = 4 has 6, so a sum of 12 gives 2 differences per pair, and
  // over 100 usable sites a nucleotide diversity of 0.02.
  const double pi = sum / (n * (n - 1) / 2);
  r.meanPairwiseDiff = pi;
  const double v = (3 * (n + n * n) * pi + 2 * (n * n + n + 3) * pi * pi) / (11 * n * n - 7 * n + 6);
  r.meanPairwiseDiffSd = v > 0 ? std::sqrt(v) : 0.0;
  const double L = numUsableSites;
  const double pid = pi / L;
  r.nucleotideDiversity = pid;
  const double vd = (n + 1) * pid / (3 * (n - 1) * L) + 2 * (n * n + n + 3) * pid * pid / (9 * (n * n - n));
  r.nucleotideDiversitySd = vd > 0 ? std::sqrt(vd) : 0.0;
  return r;
}

MolecularDiversity molecular_diversity(double pairSum, int distanceMethod, int numUsableSites, double sampleSize) {
  // diversity_from_pair_sum expects differences over the whole sequence and divides by the sites
  // itself. Per-site distances are scaled up first: a sum of 0.12 over 100 sites becomes 12.
  if (is_per_site_method(distanceMethod)) pairSum *= numUsableSites;
  return diversity_from_pair_sum(pairSum, numUsableSites, sampleSize);
}

MolecularDiversity molecular_diversity(std::span<const PHaploDef> haplotypes, const RectMat& distances,
                                       int distanceMethod, int numUsableSites, double sampleSize) {
  return molecular_diversity(weighted_pair_distance_sum(haplotypes, distances), distanceMethod, numUsableSites,
                             sampleSize);
}
