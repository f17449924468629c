// The DNA distances of given samples as the library computes them, for
// tools/nucdist-reference to hold against its own reading of the rules. Not
// a benchmark. Reads samples from standard input, each as
//   missing method gamma ts tv del fC fT fA fG gc
//   usable            (a 0 or 1 per site; "-" for none)
//   n                 (the number of sequences)
//   n lines, each a sequence in hexadecimal ("-" for an empty one)
// and writes for every pair i > j of each sample, packed and compared as a
// sample's matrix does (sequence i first), one line:
//   i j sites differences transitions transversions fault distance variance
//   (both with 17 significant digits)
// then the rows that the sums over pairs of a count of differences give
// the sequences (method 0 or an unknown code; "rows" alone otherwise, or
// where the sequences differ in length) and the first-fit classes of the
// haplotype key under the sample's method and weights, each as the
// sequence that opened it:
//   rows r0 r1 ...
//   classes c0 c1 ...
//
//   nucdist_dump < samples.txt > distances.txt
#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "stats/nucdist.h"
#include "stats/nucpack.h"

namespace {

std::string from_hex(const std::string& h) {
  std::string s;
  if (h == "-") return s;
  for (std::size_t k = 0; k + 1 < h.size(); k += 2) s += static_cast<char>(std::stoi(h.substr(k, 2), nullptr, 16));
  return s;
}

}  // namespace

int main() {
  int missing = 0;
  DnaDistanceSettings s;
  while (std::cin >> missing >> s.method >> s.gammaA >> s.weights.transition >> s.weights.transversion >>
         s.weights.deletion >> s.composition.freq[comp_C] >> s.composition.freq[comp_T] >>
         s.composition.freq[comp_A] >> s.composition.freq[comp_G] >> s.composition.gcFraction) {
    s.missing = static_cast<char>(missing);
    std::string mask;
    int n = 0;
    std::cin >> mask >> n;
    std::vector<int> usable;
    if (mask != "-")
      for (char c : mask) usable.push_back(c == '1');
    std::vector<std::string> seqs(static_cast<std::size_t>(n));
    for (std::string& q : seqs) {
      std::string h;
      std::cin >> h;
      q = from_hex(h);
    }
    const std::vector<std::string_view> views(seqs.begin(), seqs.end());
    const EncodedSequences packed(views, usable, s.missing);
    std::vector<PairTally> row(static_cast<std::size_t>(n));
    for (int i = 1; i < n; ++i) {
      packed.tally_row(i, s.method == dist_tajima_nei, std::span(row).first(static_cast<std::size_t>(i)));
      for (int j = 0; j < i; ++j) {
        const PairDistance d = dna_pair_distance(row[static_cast<std::size_t>(j)], s);
        std::printf("%d %d %d %d %d %d %d %.17g %.17g\n", i, j, d.sites, d.differences, d.transitions,
                    d.transversions, static_cast<int>(d.fault), d.distance, d.variance);
      }
    }
    const SymbolDifferences differ = dna_symbol_differences(s.method, s.weights);
    std::printf("rows");
    if (s.method == dist_differences || s.method > dist_tamura_nei)
      for (int r : difference_rows(views, usable, differ)) std::printf(" %d", r);
    std::printf("\nclasses");
    for (int c : first_fit_classes(views, usable, differ)) std::printf(" %d", c);
    std::printf("\nend\n");
  }
  return 0;
}
