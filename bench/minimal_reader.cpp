// The least a program must do for a DNA call of bench/scaling or
// bench/versus-minimal: read the project's samples of sequences and, per
// sample, count the distinct haplotypes, the gene diversity, the segregating
// sites, the mean number of pairwise differences and the mismatch
// distribution, then write one summary line. A yardstick for velsumstat's
// own cost on the same data (CPU, memory, instructions), not a product.
//
//   minimal_reader project.vlp summary.txt
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

struct Sample {
  std::string name;
  std::vector<std::string> haplotypes;  // distinct sequences
  std::vector<long> counts;             // copies of each
  std::unordered_map<std::string, std::size_t> index;

  void add(std::string_view sequence, long count) {
    auto [it, added] = index.try_emplace(std::string(sequence), haplotypes.size());
    if (added) {
      haplotypes.emplace_back(sequence);
      counts.push_back(0);
    }
    counts[it->second] += count;
  }
};

std::string_view trimmed(std::string_view s) {
  const auto first = s.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(" \t\r");
  return s.substr(first, last - first + 1);
}

std::vector<Sample> read_samples(std::istream& in) {
  std::vector<Sample> samples;
  std::string line;
  bool inData = false;
  while (std::getline(in, line)) {
    std::string_view s = trimmed(line);
    if (const auto hash = s.find('#'); hash != std::string_view::npos) s = trimmed(s.substr(0, hash));
    if (s.empty()) continue;
    if (!inData) {
      if (s.starts_with("SampleName")) {
        samples.emplace_back();
        const auto q1 = s.find('"'), q2 = s.rfind('"');
        if (q1 != q2) samples.back().name = std::string(s.substr(q1 + 1, q2 - q1 - 1));
      } else if (s.starts_with("SampleData") && !samples.empty()) {
        inData = true;
      }
      continue;
    }
    if (s.front() == '}') {
      inData = false;
      continue;
    }
    // id count sequence
    const auto a = s.find_first_of(" \t");
    const auto b = s.find_first_not_of(" \t", a);
    const auto c = s.find_first_of(" \t", b);
    const auto d = s.find_first_not_of(" \t", c);
    if (d == std::string_view::npos) continue;
    samples.back().add(trimmed(s.substr(d)), std::stol(std::string(s.substr(b, c - b))));
  }
  return samples;
}

struct Summary {
  long copies = 0, distinct = 0, segregating = 0;
  double geneDiversity = 0, meanDifferences = 0;
  std::vector<double> mismatch;
};

Summary summarise(const Sample& s) {
  Summary r;
  r.distinct = static_cast<long>(s.haplotypes.size());
  for (long c : s.counts) r.copies += c;
  if (s.haplotypes.empty()) return r;
  const double n = static_cast<double>(r.copies);
  double sumSquares = 0;
  for (long c : s.counts) sumSquares += static_cast<double>(c) * static_cast<double>(c);
  if (r.copies > 1) r.geneDiversity = n / (n - 1) * (1 - sumSquares / (n * n));
  // Segregating sites: those where some haplotype differs from the first.
  const std::string& first = s.haplotypes[0];
  std::vector<std::size_t> sites;
  for (std::size_t site = 0; site < first.size(); ++site)
    for (const std::string& h : s.haplotypes)
      if (site < h.size() && h[site] != first[site]) {
        sites.push_back(site);
        break;
      }
  r.segregating = static_cast<long>(sites.size());
  // Pairwise differences over the segregating sites only, pair by pair of
  // distinct haplotypes, weighted by their copies.
  std::vector<std::string> reduced;
  reduced.reserve(s.haplotypes.size());
  for (const std::string& h : s.haplotypes) {
    std::string t;
    t.reserve(sites.size());
    for (std::size_t site : sites) t.push_back(site < h.size() ? h[site] : '?');
    reduced.push_back(std::move(t));
  }
  r.mismatch.assign(sites.size() + 1, 0.0);
  double pairs = 0, total = 0;
  for (std::size_t i = 0; i < reduced.size(); ++i) {
    const double ci = static_cast<double>(s.counts[i]);
    pairs += ci * (ci - 1) / 2;
    r.mismatch[0] += ci * (ci - 1) / 2;
    for (std::size_t j = 0; j < i; ++j) {
      long d = 0;
      for (std::size_t k = 0; k < sites.size(); ++k) d += reduced[i][k] != reduced[j][k];
      const double w = ci * static_cast<double>(s.counts[j]);
      r.mismatch[static_cast<std::size_t>(d)] += w;
      pairs += w;
      total += w * static_cast<double>(d);
    }
  }
  if (pairs > 0) {
    r.meanDifferences = total / pairs;
    for (double& m : r.mismatch) m /= pairs;
  }
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: minimal_reader project.vlp summary.txt\n";
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    std::cerr << "cannot open " << argv[1] << '\n';
    return 1;
  }
  const std::vector<Sample> samples = read_samples(in);
  std::ofstream out(argv[2], std::ios::app);
  for (const Sample& s : samples) {
    const Summary r = summarise(s);
    char line[256];
    std::snprintf(line, sizeof line, "%s\t%ld\t%ld\t%.5f\t%ld\t%.5f\t%zu\n", s.name.c_str(), r.copies, r.distinct,
                  r.geneDiversity, r.segregating, r.meanDifferences, r.mismatch.size());
    out << line;
  }
  return 0;
}
