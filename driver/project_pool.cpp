// The samples of the group pass: one pooled sample per group of the
// genetic structure, and a flat structure of one group holding them all.
#include <memory>
#include <string>

#include "core/report.h"
#include "driver/project.h"
#include "population/popkind.h"

void Project::poolSamplesInGroups(const Samples& projectSamples, const Structure& projectStructure, Samples& pooled,
                                  Structure& flat) {
  const int G = projectStructure.nbGroups;
  Structure::GroupList& all = flat.add_group();

  ProfileSettings sampleProfile = projectSamples.profile;
  for (int g = 0; g < G; ++g) {
    Population plain(my_string(std::string_view("Group" + std::to_string(g + 1))), g, sampleProfile);
    plain.isPooledGroup = true;
    std::unique_ptr<PopGenetics> group = new_sample_of_type(ProfileSettings::DataType, &plain);
    if (pooled.populations.Add(group.get()) == 0) report_out_of_memory("Project::poolSamplesInGroups()");
    group.release();
  }
  for (int g = 0; g < G; ++g) {
    const Structure::GroupList* members = projectStructure.group(g);
    if (!members) continue;
    for (long k = 0; k < members->count(); ++k)
      if (const Population* member = (*members)[k]) *pooled[g] += *member;
  }
  if (projectSamples.profile.GenotypicData != 0) {
    pooled.phen_to_gam(&haplotypeList, &profile, &runSettings);
    gametesBuilt = 1;
  }
  // A group counts its haplotypes by the classes of its samples' key.
  pooled.IdentifyIdenticalHaplotypes(haplotypeClasses.assigned() ? &haplotypeClasses : nullptr);
  for (int g = 0; g < pooled.count(); ++g)
    if (all.Add(pooled[g]) == 0) report_out_of_memory("Project::poolSamplesInGroups()");
  flat.nbGroups = 1;
  flat.name = "Pooled flat structure";
  flat.nbPopulations = G;
  flat.groupSizes[0] = G;
}
