// The samples of the group pass: one pooled sample per group of the
// genetic structure, and a flat structure of one group holding them all.
#include <climits>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "core/report.h"
#include "driver/project.h"
#include "population/popkind.h"

namespace {

// The haplotypes that the samples merged by distance are one haplotype in
// the group as well: the group's entries of one class become its first
// entry of that class. A class holds definitions at distance 0 from one
// another, so the class alone decides. The definitions' totals stay as the
// samples' merge left them, for the pass of the samples.
void merge_classes(Population& group, const std::unordered_map<const HaploDef*, const HaploDef*>& countedAs) {
  PHaploDefList& entries = group.haplotypes;
  std::unordered_map<const HaploDef*, PHaploDef*> first;
  std::unordered_set<const PHaploDef*> merged;
  for (long e = 0; e < entries.count(); ++e) {
    PHaploDef& entry = *entries[e];
    const auto found = countedAs.find(entry.def);
    if (found == countedAs.end()) continue;
    const auto [at, opened] = first.try_emplace(found->second, &entry);
    if (opened) continue;
    const long long sum = static_cast<long long>(at->second->count) + entry.count;
    at->second->count = sum > INT_MAX ? INT_MAX : static_cast<int>(sum);
    merged.insert(&entry);
  }
  group.numOriginalHaplotypes = static_cast<int>(entries.count());
  if (!merged.empty()) entries.remove_if([&](const PHaploDef* entry) { return merged.count(entry) != 0; });
  group.numHaplotypes = static_cast<int>(entries.count());
}

// The entries of the group's samples as read, before their merge, pooled
// by sequence as the group pools their entries: what the group computes
// over sites rests on them, whichever classes its own merge joins.
void pool_site_entries(Population& group, const Structure::GroupList& members) {
  group.siteEntries.clear();
  std::unordered_map<std::string_view, std::size_t> at;
  auto add = [&](const PHaploDef& e) {
    if (!e.def) return;
    const auto [where, added] = at.try_emplace(e.def->content.view(), group.siteEntries.size());
    if (added)
      group.siteEntries.push_back(e);
    else
      group.siteEntries[where->second].count += e.count;
  };
  for (long k = 0; k < members.count(); ++k) {
    const Population* member = members[k];
    if (!member) continue;
    if (!member->siteEntries.empty())
      for (const PHaploDef& e : member->siteEntries) add(e);
    else
      for (long e = 0; e < member->haplotypes.count(); ++e) add(*member->haplotypes[e]);
  }
}

}  // namespace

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
  if (!mergedDefinitions.empty())
    for (int g = 0; g < G; ++g) {
      if (const Structure::GroupList* members = projectStructure.group(g)) pool_site_entries(*pooled[g], *members);
      merge_classes(*pooled[g], mergedDefinitions);
    }
  for (int g = 0; g < pooled.count(); ++g)
    if (all.Add(pooled[g]) == 0) report_out_of_memory("Project::poolSamplesInGroups()");
  flat.nbGroups = 1;
  flat.name = "Pooled flat structure";
  flat.nbPopulations = G;
  flat.groupSizes[0] = G;
}
