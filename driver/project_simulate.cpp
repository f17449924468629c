// Simulated data sets with the samples and structure of the project, for
// the scan of loci under selection.
#include <ostream>
#include <vector>

#include "core/report.h"
#include "driver/project.h"

namespace {

// The mutation pass and the reading of the tips, shared by both models.
// `read` appends the simulated samples; false when it stopped.
template <class Read>
int mutate_and_read(Samples& working, const double& theta, const int& nLoci, const Mut_Type& model, const double& a,
                    const double& h, const double& fraction, const double& transProb, const int& intParam,
                    Read read) {
  // The count of placed mutations is kept here because it becomes the return value on success.
  // Zero is therefore a valid result, and failure has to be told apart by -1.
  const long mutations = working.sprinkle_mutations(theta / 2.0, nLoci, model, a, h, fraction, transProb, intParam);
  const TTree& tree = working.genealogy;
  // A pass that could not run leaves the tips without states.
  const bool mutated = tree.pool_fits() && tree.nodes[0].has_sequence();
  // The short circuit keeps the reader from running on tips without states. In the same way,
  // nodes[0] is looked at only once pool_fits() has held.
  const bool complete = mutated && read();
  // The demes are cleaned on success and on failure alike, but after read(), which works on the
  // same samples.
  working.genealogy.cleanDemes();
  if (!complete) return -1;
  return static_cast<int>(mutations);
}

// Points every member of `working` at the working sample of its name;
// nothing changes unless every member is found.
void repoint(Structure& working, const Structure& given, const Samples& samples) {
  // The matches are collected first and written in a second walk, so an early return leaves
  // `working` as it was. Both walks go by group and then by member and skip the same null groups,
  // which keeps `found` in step: with groups of 2 and 3 members, found[2] belongs to the first
  // member of the second group.
  std::vector<Population*> found;
  for (int k = 0; k < given.nbGroups; ++k) {
    const Structure::GroupList* members = given.group(k);
    const Structure::GroupList* target = working.group(k);
    if (!members) continue;
    if (!target || target->count() != members->count()) return;
    for (long j = 0; j < members->count(); ++j) {
      Population* match = nullptr;
      // The search stops at the first sample with the name, so names must be distinct for two
      // members to get two different samples.
      for (int i = 0; i < samples.count() && !match; ++i)
        if (samples[i]->name.view() == (*members)[j]->name.view()) match = samples[i];
      if (!match) return;
      found.push_back(match);
    }
  }
  std::size_t next = 0;
  for (int k = 0; k < given.nbGroups; ++k) {
    const Structure::GroupList* members = given.group(k);
    if (!members) continue;
    Structure::GroupList& target = *working.group(k);
    for (long j = 0; j < members->count(); ++j) target[j] = found[next++];
  }
}

}  // namespace

int Project::simulateSample(const double& theta, const int& nLoci, const Mut_Type& model, const double& a,
                            const double& h, const double& fraction, const double& transProb, const int& intParam,
                            const double& F, Samples* observed, Structure* given, int d, bool genotypic) {
  if (!samples || !structure || !observed || !given) return -1;
  Samples& working = *samples;
  // This overload gives the tree builder the samples without their groups; `given` serves solely
  // to repoint the structure afterwards.
  if (!working.genealogy.build_tree_struct_pop(*observed, theta, F, d)) {
    log_stream() << "\tProject::simulateSample(): Unable to simulate samples\n";
    return -1;
  }
  const int result = mutate_and_read(working, theta, nLoci, model, a, h, fraction, transProb, intParam, [&] {
    return working.readPopDataFromSims(*observed, haplotypeList, &alleleDB, model, genotypic);
  });
  working.numHaplotypeDefs = haplotypeList.count();
  // Members are repointed only after a complete reading, since the simulated samples they are
  // matched with by name must exist by then.
  if (result >= 0) repoint(*structure, *given, working);
  return result;
}

int Project::simulateSample(const double& theta, const int& nLoci, const Mut_Type& model, const double& a,
                            const double& h, const double& fraction, const double& transProb, const int& intParam,
                            const double& F, const double& Fct, Samples* observed, Structure* given, int d, int g,
                            bool genotypic) {
  if (!samples || !structure || !observed || !given) return -1;
  Samples& working = *samples;
  // In the hierarchical model the groups shape the genealogy itself, so `given` goes to the tree
  // builder and to the reader as well as to repoint().
  if (!working.genealogy.build_tree_struct_pop(*observed, *given, theta, F, Fct, d, g)) {
    log_stream() << "\tProject::simulateSample(): Unable to simulate samples\n"
                 << "\tpotentially due to migration rates not within interval ]0..1[\n";
    return -1;
  }
  const int result = mutate_and_read(working, theta, nLoci, model, a, h, fraction, transProb, intParam, [&] {
    return working.readPopDataFromSims(*observed, *given, haplotypeList, &alleleDB, model, genotypic);
  });
  working.numHaplotypeDefs = haplotypeList.count();
  if (result >= 0) repoint(*structure, *given, working);
  return result;
}
