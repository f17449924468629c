// Simulated samples of one population: a coalescent genealogy of the
// sample's gene copies under constant size, a sudden size change or a range
// expansion, mutations along its branches, and the tips read back as a
// sample of haplotypes.
#include <charconv>
#include <memory>
#include <string>

#include "core/report.h"
#include "input/hapldb.h"
#include "population/popgen.h"

namespace {

// Sets the run-wide node and mutation counters back before a replicate.
void reset_counters() {
  TNode::node_count = 0;
  TNode::_tot_mut = 0;
}

bool one_char_per_site(Mut_Type model) { return model == TWO_STATES || model == FOUR_STATES; }

// A site's state as one character: "1"/"0" for two states, "A"/"G"/"C"/"T"
// for four.
char site_char(int state, Mut_Type model) {
  static constexpr char kNucleotides[] = {'A', 'G', 'C', 'T'};
  if (model == TWO_STATES) return state == 1 ? '1' : '0';
  return (state >= 0 && state < 4) ? kNucleotides[state] : 'A';
}

// Allelic contents of tips. Tips of one mutation pass share the text of
// their pass root and differ from it only at the sites of their
// differences, so for the one-character models a tip's text is a copy of
// that text with those sites rewritten. The other models write the decimal
// text of state + 32 for every site, without separator.
class TipTexts {
public:
  explicit TipTexts(Mut_Type model) : model_(model) {}

  const std::string& of(const TNode& tip) {
    text_.clear();
    if (one_char_per_site(model_) && tip.sequenceBase && !tip.states) {
      if (tip.sequenceBase != base_) {
        base_ = tip.sequenceBase;
        const myVectInt& root = *base_->states;
        baseText_.assign(static_cast<std::size_t>(root.size), 'x');
        for (int s = 0; s < root.size; ++s) baseText_[static_cast<std::size_t>(s)] = site_char(root.data[s], model_);
      }
      text_ = baseText_;
      for (const SiteState& d : tip.differences) text_[static_cast<std::size_t>(d.site)] = site_char(d.state, model_);
      return text_;
    }
    const int n = tip.sequence_length();
    for (int s = 0; s < n; ++s) {
      if (one_char_per_site(model_)) {
        text_ += site_char(tip.state(s), model_);
      } else {
        char digits[24];
        auto end = std::to_chars(digits, digits + sizeof digits, static_cast<long long>(tip.state(s)) + 32).ptr;
        text_.append(digits, end);
      }
    }
    return text_;
  }

private:
  Mut_Type model_;
  const TNode* base_ = nullptr;
  std::string baseText_;
  std::string text_;
};

}  // namespace

int PopGenetics::simulate_sample(const double& theta, const int& nSites, const Mut_Type& model, const double& a,
                                 const double& h, const double& fraction, const double& transProb) {
  if (!fast_build_tree()) return 0;
  reset_counters();
  return sprinkle_mutations(theta, nSites, model, a, h, fraction, transProb);
}

int PopGenetics::simulate_sample_exp(const double& theta, const int& nSites, const Mut_Type& model, const double& a,
                                     const double& h, const double& fraction, const double& transProb,
                                     const double& tau, const double& factor, const int& generations) {
  if (!build_tree_fast_one_pop(tau, factor, generations)) return 0;
  return sprinkle_mutations(theta, nSites, model, a, h, fraction, transProb);
}

int PopGenetics::build_tree_fast_one_pop(double tau, double factor, const int& generations) {
  if (!fast_build_tree()) return 0;
  tree.bottleneck(tau, factor);
  tree.scale_to_num_generations(generations);
  return 1;
}

int PopGenetics::simulate_range_exp(const double& theta, const int& nSites, const Mut_Type& model, const double& a,
                                    const double& h, const double& fraction, const double& transProb,
                                    const double& T, const double& M, const int& generations) {
  if (!build_tree_fast_range_exp(T, M, generations)) return 0;
  return sprinkle_mutations(theta, nSites, model, a, h, fraction, transProb);
}

int PopGenetics::build_tree_fast_range_exp(double T, double M, const int& generations) {
  reset_counters();
  tree.numTips = static_cast<int>(sampleSize);
  if (!tree.build_tree_range_exp(T, M)) return 0;
  tree.scale_to_num_generations(generations);
  return 1;
}

int PopGenetics::fast_build_tree() {
  reset_counters();
  tree.numTips = static_cast<int>(sampleSize);
  return tree.build_tree();
}

int PopGenetics::sprinkle_mutations(const double& theta, const int& nSites, const Mut_Type& model, const double& a,
                                    const double& h, const double& fraction, const double& transProb) {
  numSimMutations = 0;
  TNode* root = tree.root();
  if (!root) return 0;
  // Whatever the tips held belongs to another genealogy now; a failed pass
  // leaves them without states, so that they cannot be read back.
  auto fail = [&] {
    for (int i = 0; i < 2 * tree.numTips - 1; ++i) tree.nodes[i].forget_sequence();
    return 0;
  };
  const PassStart start = start_mutation_pass(nSites, a, h, fraction);
  if (start == PassStart::HitsOfAnotherLength) report(WARNING, my_string("PopGenetics::sprinkle_mutations()"), 177);
  if (start != PassStart::Ready) return fail();
  long seed = 1;
  numSimMutations = static_cast<double>(root->add_mutations(theta, &seed, 0, nSites, model, a, transProb));
  return 1;
}

int PopGenetics::read_simulated_sample(TTree& source, Haplo_DB& db, const Mut_Type& model) {
  const my_string where("PopGenetics::read_simulated sample()");
  // Without a mutation pass the tips hold no states to read.
  if (!source.pool_fits() || source.nodes[0].numSites == 0 || !source.nodes[0].has_sequence()) {
    report(ERROR, where, 147);
    return 0;
  }
  haplotypes.Flush();
  source.compute_hapl_freq();
  numHaplotypes = 0;
  sampleSize = source.numTips;
  TipTexts texts(model);
  long total = 0;
  for (int t = 1; t <= source.numTips; ++t) {
    const TNode& tip = source.nodes[t - 1];
    if (!tip.distinct) continue;
    ++numHaplotypes;
    total += tip.copies;
    if (!tip.has_sequence()) {
      report(ERROR, where, 147);
      return 0;
    }
    auto def = std::make_unique<HaploDef>();
    def->id = my_string(std::to_string(t));
    def->totalCount = tip.copies;
    def->content = my_string::whole(texts.of(tip));
    HaploDef* stored = def.get();
    db.add(def.release());
    auto entry = std::make_unique<PHaploDef>(PHaploDef{stored, tip.copies});
    if (haplotypes.Add(entry.get()) == 0) report_out_of_memory("PopGenetics::read_simulated sample()");
    entry.release();
  }
  if (total != sampleSize) {
    report(ERROR, where, 147);
    return 0;
  }
  return 1;
}
