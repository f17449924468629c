// Test support: a sample for the expansion fits. Its observed mismatch
// distribution is set by the test; its simulations build genealogies with
// the coalescent builders and put new-state mutations on them, or write
// fixed sequences on the tips, or leave the genealogy with the wrong number
// of tips.
#pragma once

#include <algorithm>
#include <cmath>
#include <random>
#include <span>
#include <vector>

#include "simulation/expansion/mismatch_sample.h"

namespace vs_test {

class MismatchDouble final : public TMismatchSample {
public:
  enum class Mode { Coalescent, Replay, WrongTipCount };

  double mismatch_sample_size() const override { return size; }
  std::span<const int> mismatch_counts() const override { return counts; }
  int mismatch_last_class() const override { return lastClass; }
  int mismatch_max_distance() const override { return maxDistance; }
  TTree& genealogy() override { return tree; }

  int simulate_sample_exp(const double& theta, const int& nSites, const Mut_Type&, const double&, const double&,
                          const double&, const double&, const double& tau, const double& factor,
                          const int& generations) override {
    ++simulations;
    if (!prepare_tips()) return 1;
    tree.build_tree();
    tree.bottleneck(tau, factor);
    tree.scale_to_num_generations(generations);
    sprinkle(theta, nSites);
    return 1;
  }

  int simulate_range_exp(const double& theta, const int& nSites, const Mut_Type&, const double&, const double&,
                         const double&, const double&, const double& T, const double& M,
                         const int& generations) override {
    ++simulations;
    if (!prepare_tips()) return 1;
    tree.build_tree_range_exp(T, M);
    tree.scale_to_num_generations(generations);
    sprinkle(theta, nSites);
    return 1;
  }

  // The observed distribution: counts of pairs by number of differences.
  void set_counts(std::vector<int> c) {
    counts = std::move(c);
    maxDistance = static_cast<int>(counts.size()) - 1;
    lastClass = 0;
  }

  // Counts of the pairs of the given sequences by number of differences.
  static std::vector<int> mismatch_of(const std::vector<std::vector<int>>& seqs) {
    std::vector<int> c(1, 0);
    for (std::size_t i = 1; i < seqs.size(); ++i)
      for (std::size_t j = 0; j < i; ++j) {
        std::size_t d = 0;
        for (std::size_t s = 0; s < seqs[i].size(); ++s) d += seqs[i][s] != seqs[j][s];
        if (d >= c.size()) c.resize(d + 1, 0);
        ++c[d];
      }
    return c;
  }

  // The tips of the last simulation become the observed sample, which every
  // later replicate gives back.
  void replay_tips() {
    replay = tip_sequences();
    set_counts(mismatch_of(replay));
    simulations = 0;
    mode = Mode::Replay;
  }

  // The sequences on the tips of the genealogy.
  std::vector<std::vector<int>> tip_sequences() const {
    std::vector<std::vector<int>> seqs;
    for (int t = 0; t < tree.numTips; ++t) {
      const myVectInt& s = *tree.nodes[t].states;
      seqs.emplace_back(s.data.get(), s.data.get() + s.size);
    }
    return seqs;
  }

  std::vector<int> counts;
  int lastClass = 0;
  int maxDistance = 0;
  double size = 0.0;
  TTree tree;
  Mode mode = Mode::Coalescent;
  std::vector<std::vector<int>> replay;  // written on the tips in Replay mode
  int simulations = 0;
  int wrongTipsFirst = 0;  // the first simulations leave the wrong number of tips
  std::mt19937_64 rng{20240611};

private:
  // Readies the tips; false when the replicate is already complete.
  bool prepare_tips() {
    const int n = static_cast<int>(size);
    if (mode == Mode::WrongTipCount || simulations <= wrongTipsFirst) {
      tree.numTips = n - 1;
      return false;
    }
    tree.numTips = n;
    if (mode == Mode::Replay) {
      for (int t = 0; t < n; ++t) {
        const std::vector<int>& seq = replay[static_cast<std::size_t>(t)];
        tree.nodes[t].states = std::make_unique<myVectInt>(static_cast<int>(seq.size()));
        std::copy(seq.begin(), seq.end(), tree.nodes[t].states->data.get());
      }
      return false;
    }
    return true;
  }

  // New-state mutations at rate theta per generation and site set, every
  // site equally likely; parents come after their children in the pool.
  void sprinkle(double theta, int nSites) {
    const int n = tree.numTips;
    const int root = 2 * n - 2;
    hits_.assign(static_cast<std::size_t>(nSites), 0);
    std::uniform_int_distribution<int> site(0, nSites - 1);
    for (int i = root; i >= 0; --i) {
      TNode& node = tree.nodes[i];
      if (!node.states || node.states->size != nSites) node.states = std::make_unique<myVectInt>(nSites);
      int* states = node.states->data.get();
      node.numSites = nSites;
      if (i == root) {
        std::fill(states, states + nSites, 0);
        continue;
      }
      const int* up = node.parent->states->data.get();
      std::copy(up, up + nSites, states);
      std::poisson_distribution<int> mutations(theta * (node.parent->time - node.time));
      for (int m = mutations(rng); m > 0; --m) {
        const int s = site(rng);
        states[s] = ++hits_[static_cast<std::size_t>(s)];
      }
    }
  }

  std::vector<int> hits_;
};

}  // namespace vs_test
