// Simulated samples of a structure: the structured genealogy of all the
// samples, one mutation pass on it, and its tips read back as samples of
// the model's data type; loci of successive simulations collected into the
// individuals of one simulated data set.
#include <charconv>
#include <memory>
#include <string>
#include <vector>

#include "config/settings.h"
#include "core/report.h"
#include "input/hapldb.h"
#include "population/popkind.h"
#include "population/samples.h"
#include "population/sim_text.h"
#include "population/structure.h"

// ---------------------------------------------------------------- genealogy of the samples

namespace {

// The order of this list fixes which tips belong to which sample, so in_order() has to walk the
// samples the same way when the tips are read back.
std::vector<int> sizes_of(const Samples& samples) {
  std::vector<int> sizes;
  for (int i = 0; i < samples.count(); ++i) sizes.push_back(static_cast<int>(samples[i]->sampleSize));
  return sizes;
}

std::vector<std::vector<int>> group_sizes_of(const Structure& structure) {
  std::vector<std::vector<int>> groups;
  for (int k = 0; k < structure.nbGroups; ++k) {
    // The list is added before the group is looked up, so an absent group gives an empty list and
    // the later groups keep their index.
    groups.emplace_back();
    if (const Structure::GroupList* members = structure.group(k))
      for (long j = 0; j < members->count(); ++j)
        groups.back().push_back(static_cast<int>((*members)[j]->sampleSize));
  }
  return groups;
}

// The observed samples in the order their tips are laid out.
std::vector<const Population*> in_order(const Samples& observed) {
  std::vector<const Population*> list;
  for (int i = 0; i < observed.count(); ++i) list.push_back(observed[i]);
  return list;
}

// Walks group by group, as group_sizes_of() does. Another order here would give a sample the tips
// simulated for a different one.
std::vector<const Population*> in_order(const Structure& structure) {
  std::vector<const Population*> list;
  for (int k = 0; k < structure.nbGroups; ++k)
    if (const Structure::GroupList* members = structure.group(k))
      for (long j = 0; j < members->count(); ++j) list.push_back((*members)[j]);
  return list;
}

}  // namespace

// Builds only the genealogy. theta plays no part here, because mutations are laid on the finished
// tree by Samples::sprinkle_mutations().
int TTree::build_tree_struct_pop(Samples& samples, const double& /*theta*/, const double& F, int d) {
  return build_island_tree(sizes_of(samples), F, d);
}

// The sizes come from the groups of the structure, not from the samples, so the tips follow the
// order of the groups.
int TTree::build_tree_struct_pop(Samples& /*samples*/, const Structure& structure, const double& /*theta*/,
                                 const double& FST, const double& FCT, int d, int g) {
  return build_hierarchical_tree(group_sizes_of(structure), FST, FCT, d, g);
}

int TTree::createInitialNodes(Samples& samples) { return createInitialNodes(sizes_of(samples)); }

int TTree::createInitialNodes(const Structure& structure, int d, int g) {
  return createInitialNodes(group_sizes_of(structure), d, g);
}

// ---------------------------------------------------------------- text of a gene copy

namespace {

void append_decimal(std::string& out, long long value) {
  // A 64-bit value needs at most 20 characters with its sign, so the conversion always fits.
  // to_chars() writes no terminating zero, hence the append up to the end pointer.
  char digits[24];
  char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, end);
}

}  // namespace

// State 0 gives '0', state 10 gives ':' and state 17 gives 'A'. The four replacements have codes
// below 48, so no other state from 0 upwards, within the limit of 200 kept by
// simulated_copy_text(), gives the same character.
char one_character_state(int state) {
  switch (state) {
    case 15: return '+';  // not the missing-data '?'
    case 44: return '$';  // not '\'
    case 75: return '%';  // not a block's '{'
    case 77: return '&';  // not a block's '}'
    default: return static_cast<char>(48 + state);
  }
}

// Writes the data of one tip to `text` and the identifier by which its haplotype is looked up to
// `id`. False only when a state is too high for the one-character form.
bool simulated_copy_text(const TNode& tip, Mut_Type model, char separator, std::string& text, std::string& id) {
  static constexpr char kNucleotides[] = {'A', 'G', 'C', 'T'};
  text.clear();
  id.clear();
  const int sites = tip.sequence_length();
  // A tip without sites is no failure: both texts are left empty.
  if (sites <= 0) return true;
  if (model == TWO_STATES || model == FOUR_STATES) {
    // One simulated site: the last one stands for the locus.
    const int state = tip.state(sites - 1);
    // Any state other than 1 is written as 0 in the two-state model, and a state outside 0 to 3 as
    // A in the four-state model. The identifier keeps the state itself: state 2 gives text C and
    // identifier 2.
    if (model == TWO_STATES)
      text = state == 1 ? "1" : "0";
    else
      text = (state >= 0 && state < 4) ? kNucleotides[state] : 'A';
    append_decimal(id, state);
    return true;
  }
  // States are written as numbers, each followed by a blank. The 200 added keeps states down to
  // -200 free of a minus sign: states 0 and -3 give "200 197 ", while the identifier is the
  // unshifted first state, 0.
  if (model == STEPWISE || model < 0 || separator != '\0') {
    for (int s = 0; s < sites; ++s) {
      append_decimal(text, static_cast<long long>(tip.state(s)) + 200);
      text += ' ';
    }
    append_decimal(id, tip.state(0));
    return true;
  }
  // One character per site with nothing between them, which is possible only while each state fits
  // one character.
  for (int s = 0; s < sites; ++s) {
    const int state = tip.state(s);
    if (state > 200) return false;
    text += one_character_state(state);
  }
  id = text.substr(0, 1);
  return true;
}

// ---------------------------------------------------------------- mutation pass

long& Samples::sprinkle_mutations(const double& theta, const int& nLoci, const Mut_Type& model, const double& a,
                                  const double& h, const double& fraction, const double& transProb,
                                  const int& intParam) {
  // Set before the early returns, so a pass that cannot start reports 0 mutations. The result is a
  // reference to this member, so a later pass changes the value that a caller still refers to.
  numMutations = 0;
  TTree& tree = genealogy;
  TNode* root = tree.root();
  if (!root) return numMutations;
  // States of an earlier pass must not be read as this one's.
  for (int i = 0; i < 2 * tree.numTips - 1; ++i) tree.nodes[i].forget_sequence();
  // Only Ready lets the pass go on. Hits of another length are reported as a warning, any other
  // outcome ends the pass silently, and both leave the tips without sequences.
  const PassStart start = start_mutation_pass(nLoci, a, h, fraction);
  if (start == PassStart::HitsOfAnotherLength) report(WARNING, my_string("Samples::sprinkle_mutations()"), 177);
  if (start != PassStart::Ready) return numMutations;
  if (model == TWO_STATES || model == FOUR_STATES) {
    // Done before a branch is chosen, because the choice below depends on how many tips a branch
    // carries.
    root->count_desc();
    // These two lists are static and so shared by all trees. They are emptied before each choice,
    // the second attempt included, so that no candidate of an earlier choice remains.
    TTree::nodeWeights.Reallocate(0);
    TTree::matchingNodes.Reallocate(0);
    // Without run settings the minimum is 0, so the first attempt already sets no frequency limit.
    const double minFreq = profile.runSettings ? profile.runSettings->MinDafFreq : 0.0;
    int mode = 0;
    TNode* branch = tree.getRootNodeForMutation(0, minFreq);
    if (!branch) {
      // No branch carries enough of the tips: any branch will do.
      TTree::nodeWeights.Reallocate(0);
      TTree::matchingNodes.Reallocate(0);
      branch = tree.getRootNodeForMutation(0, 0.0);
      mode = 2;
    }
    // Exactly one mutation is placed on the chosen branch, whatever theta is. The mode is 0 when
    // the branch met the minimum frequency and 2 when the limit had to be dropped.
    root->new_Add_SNP_Mutation(0, branch, mode, mode);
    numMutations = 1;
    return numMutations;
  }
  long seed = 1;
  // h and fraction are not passed on: only start_mutation_pass() receives them, so it has to run
  // first.
  numMutations = root->add_mutations(theta, &seed, 0, nLoci, model, a, transProb, intParam, 0.0);
  return numMutations;
}

// ---------------------------------------------------------------- reading the tips

namespace {

// The first test takes STEPWISE and every value below it. A model that none of the tests matches
// becomes STANDARD.
TDataType data_type_of(Mut_Type model) {
  if (model <= STEPWISE) return MICROSAT;
  if (model == TWO_STATES) return RFLP;
  if (model == FOUR_STATES) return DNA;
  return STANDARD;
}

// Reads the tips of a genealogy already built and mutated in `into`, one block of consecutive tips
// per observed sample. On failure the samples and haplotype definitions added so far stay where
// they are.
bool read_sims(Samples& into, const std::vector<const Population*>& observed, const ProfileSettings& observedProfile,
               Haplo_DB& haplotypes, TAlleleDB* alleleDB, Mut_Type model, bool genotypic) {
  TTree& tree = into.genealogy;
  into.profile = observedProfile;
  const char separator = ProfileSettings::LocusSeparator;
  const my_string readWhere("Samples::readPopDataFromSims()");
  // One working genotype is filled again for each individual, and a copy of it is stored.
  TPhenotype pair(my_string("simGen"), 1.0);
  std::string text;
  std::string id;
  int nextTip = 0;
  for (std::size_t i = 0; i < observed.size(); ++i) {
    const Population& source = *observed[i];
    const int n = static_cast<int>(source.sampleSize);
    const int first = nextTip;
    // Samples of 4 and 6 copies take tips 0 to 3 and 4 to 9. A size of zero or less takes no tips,
    // so the next block starts at the same place.
    nextTip += n > 0 ? n : 0;
    std::unique_ptr<PopGenetics> sample = new_sample_of_type(data_type_of(model));
    sample->name = source.name;
    sample->sampleSize = n;
    long total = 0;
    // When the block does not lie within the tree, or its first tip has no sequence, nothing is
    // read and `total` stays 0. The comparison after the loop then fails, unless the sample is
    // empty.
    const bool inTree = n > 0 && first + n <= tree.numTips && tree.pool_fits();
    if (inTree && tree.nodes[first].numSites > 0 && tree.nodes[first].has_sequence()) {
      if (genotypic) {
        // Every tip is kept as a copy of its own, even when sequences are equal: two neighbouring
        // tips form an individual, and merging equal ones would break the pairs.
        for (int t = first; t < first + n; ++t) {
          tree.nodes[t].distinct = true;
          tree.nodes[t].copies = 1;
        }
      } else {
        // Equal sequences are merged here: one tip stands for each haplotype and holds its number
        // of copies, and the others are passed over below.
        tree.compute_hapl_freq(first, n);
      }
      int chromosome = 0;
      for (int t = first; t < first + n; ++t) {
        const TNode& tip = tree.nodes[t];
        if (!tip.distinct) continue;
        ++sample->numHaplotypes;
        total += tip.copies;
        if (!simulated_copy_text(tip, model, separator, text, id)) {
          report(ERROR, my_string("Samples::readPopDataFromSims sample()"), 210);
          return false;
        }
        if (genotypic) {
          // The index alternates between 0 and 1, so the first two tips of a block make one
          // individual and the next two another. The genotype is stored once its second chromosome
          // is filled.
          pair.content[static_cast<std::size_t>(chromosome)] = my_string::whole(text);
          if (chromosome == 1) sample->phenotypes.items.Add(new TPhenotype(pair));
          chromosome = 1 - chromosome;
          continue;
        }
        // A definition is shared by all samples that meet the same identifier, while the number of
        // copies is kept in each sample's own entry.
        HaploDef* def = haplotypes.find_id(my_string::whole(id));
        if (!def) {
          auto fresh = std::make_unique<HaploDef>();
          fresh->id = my_string::whole(id);
          fresh->content = my_string::whole(text);
          // The plain pointer is taken before release(), because the entry below still needs it
          // after the list has received the definition.
          def = fresh.get();
          haplotypes.add(fresh.release());
        }
        sample->haplotypes.Add(new PHaploDef{def, tip.copies});
      }
    }
    // The copies read must add up to the sample size: haplotypes of 3 and 2 copies fit a size of
    // 5. An empty sample passes with 0 and is added without data.
    if (total != n) {
      report(ERROR, readWhere, 147);
      return false;
    }
    sample->profile = observedProfile;
    // Set after the profile is copied, because the simulated data may be genotypes where the
    // observed ones are haplotypes, or the reverse.
    sample->profile.GenotypicData = genotypic ? 1 : 0;
    sample->sampleIndex = static_cast<int>(i);
    sample->alleleDB = alleleDB;
    into.populations.Add(sample.release());
  }
  return true;
}

}  // namespace

// Belongs with a tree built from the samples alone, whose tips follow the order of `observed`.
bool Samples::readPopDataFromSims(const Samples& observed, Haplo_DB& haplotypes, TAlleleDB* alleleDB,
                                  const Mut_Type& model, bool genotypic) {
  return read_sims(*this, in_order(observed), observed.profile, haplotypes, alleleDB, model, genotypic);
}

// Belongs with a tree built from this same structure. `observed` supplies only the profile; names,
// sizes and sample order come from the groups.
bool Samples::readPopDataFromSims(const Samples& observed, const Structure& structure, Haplo_DB& haplotypes,
                                  TAlleleDB* alleleDB, const Mut_Type& model, bool genotypic) {
  return read_sims(*this, in_order(structure), observed.profile, haplotypes, alleleDB, model, genotypic);
}

// ---------------------------------------------------------------- collecting loci

namespace {

// An absent allele gives an empty text, so its gene copy still takes its place in the list and the
// pairing of the others does not shift.
const char* allele_name(const TAllele* allele) { return allele ? allele->name.text() : ""; }

// Text of each gene copy of a haploid sample at one locus: its haplotypes in
// order, each repeated by its count.
std::vector<const char*> gene_copies_at(const Population& sample, int locus) {
  // Haplotypes a and b with counts 2 and 1 give a, a, b. The pointers refer to the names held by
  // the alleles, so the list may be used only while those exist unchanged.
  std::vector<const char*> copies;
  for (long i = 0; i < sample.haplotypes.count(); ++i) {
    const PHaploDef* entry = sample.haplotypes[i];
    const HaploDef* def = entry ? entry->def : nullptr;
    const TAllele* allele = (def && locus >= 0 && locus < def->num_loci()) ? def->haplovect[locus] : nullptr;
    for (int c = 0; c < (entry ? entry->count : 0); ++c) copies.push_back(allele_name(allele));
  }
  return copies;
}

const char* chromosome_at(const TPhenotype& genotype, int which, int locus) {
  const TPopHaplotype* h = genotype.alleles[static_cast<std::size_t>(which)].get();
  return (h && locus >= 0 && locus < h->num_loci()) ? allele_name(h->allele(locus)) : "";
}

// The locus text of a gene copy with the locus separator after it, when the
// data have one.
void append_locus(my_string& chromosome, const char* text, char separator) {
  // The separator follows an empty text as well, so a missing allele still takes up one locus.
  chromosome += text;
  if (separator != '\0') chromosome += separator;
}

}  // namespace

// The first call, on an empty object, creates the individuals from the source; each later call
// appends one locus to them. Calls for one data set therefore need sources with the same samples
// in the same order.
void Samples::addLocus(const Samples& source, int locusIndex, int /*nLoci*/, bool genotypic) {
  const char separator = ProfileSettings::LocusSeparator;
  if (count() == 0) {
    if (&source == this) return;
    profile = source.profile;
    for (int i = 0; i < source.count(); ++i) {
      // For genotypic data this copy is all that the first call does: locusIndex is not used and
      // no text is appended.
      auto copy = std::make_unique<Population>(*source[i]);
      if (!genotypic) {
        TPhenotype pair(my_string("simPhen"), 1.0);
        int chromosome = 0;
        for (const char* text : gene_copies_at(*source[i], locusIndex)) {
          my_string& target = pair.content[static_cast<std::size_t>(chromosome)];
          // The working pair still holds the previous individual, so the text is cleared before
          // the locus is appended.
          target = my_string();
          append_locus(target, text, separator);
          if (chromosome == 1) copy->phenotypes.items.Add(new TPhenotype(pair));
          chromosome = 1 - chromosome;
        }
        // A last unpaired copy stands alone.
        if (chromosome == 1) {
          // With an odd number of copies the second chromosome still holds the previous
          // individual's text and must be emptied: copies a, a, b give the individuals a/a and b
          // with an empty partner.
          pair.content[1] = my_string();
          copy->phenotypes.items.Add(new TPhenotype(pair));
        }
      }
      populations.Add(copy.release());
    }
    return;
  }
  // Samples and individuals are matched by position, and any without a counterpart on the other
  // side are left as they are.
  for (int i = 0; i < count() && i < source.count(); ++i) {
    TPhenDB& genotypes = populations[i]->phenotypes;
    if (genotypic) {
      const TPhenDB& from = source[i]->phenotypes;
      for (int k = 0; k < genotypes.count() && k < from.count(); ++k)
        for (int which = 0; which < 2; ++which)
          append_locus(genotypes.items[k]->content[static_cast<std::size_t>(which)],
                       chromosome_at(*from.items[k], which, locusIndex), separator);
      continue;
    }
    const std::vector<const char*> copies = gene_copies_at(*source[i], locusIndex);
    for (std::size_t c = 0; c < copies.size(); ++c) {
      // Repeats the pairing of the first call: copy 5 goes to individual 2, chromosome 1. Copies
      // beyond the individuals created then are dropped.
      const int k = static_cast<int>(c / 2);
      if (k >= genotypes.count()) break;
      append_locus(genotypes.items[k]->content[c % 2], copies[c], separator);
    }
  }
}
