// The genetic structure of a project: named groups of samples for the
// hierarchical analyses. The group lists point at the sample objects that a
// Samples owns; a structure never owns a sample, and the Samples must
// outlive every use of its lists.
#pragma once

#include <iosfwd>
#include <istream>
#include <memory>
#include <vector>

#include "core/arrays.h"
#include "core/cstring.h"
#include "input/profile.h"

class Population;
class Samples;

// Groups read so far by the older structure reader; both readers start it at 0.
extern int NbGroupsRead;

class Structure {
public:
  using GroupList = MY_TIArrayAsVector<Population>;

  Structure();
  // An empty structure with a copy of the profile and its NbGroups.
  explicit Structure(ProfileSettings& projectProfile);
  Structure(const Structure& source);
  ~Structure() = default;

  // The profile, the name and the groups: the same sample pointers in the
  // same order (never owned).
  Structure& operator=(const Structure& source);

  // As the profile constructor on this structure (a null profile keeps the
  // profile and gives no group); any groups are released.
  void initialize(ProfileSettings* projectProfile);
  // No groups; the name and the profile stay.
  void reset();

  // Reads the body of a [[Structure]] section (the stream stands on the line
  // after its header): StructureName, NbGroups and one Group line per group
  // naming samples of `samples` between double quotes. `lineNumber` counts
  // every line read, `line` holds the last one (a [[Mantel]] header that
  // ended the section stays there for the caller). Each flag is set when its
  // keyword is met. True when the section is consistent; false after the log
  // lines and the numbered message.
  bool NewReadStructure(std::istream& in, ProfileSettings& projectProfile, Samples& samples, int& lineNumber,
                        my_string& line, bool& nameSeen, bool& nbGroupsSeen, bool& individualLevelSeen,
                        bool& groupSeen);

  // ---- older token form (population/structure_older.cpp)
  // Reads a [[Structure]] subsection of keyword-value items (StructureName,
  // NbGroups, DistMatLabel, Group={"name" ...}, profile keywords) up to the
  // next '[' or the end of the input. True when every announced group was
  // read; false after the numbered message.
  bool open(std::istream& in, ProfileSettings& projectProfile, Samples& samples);
  // One keyword of the subsection and its value.
  bool read_id_content(std::istream& in, Samples& samples, const my_string& keyword);
  // Listing mode: writes the groups of the subsection to the file
  // `fileName` (NbGroups, then "{", one member name per line, "}" per group).
  bool explore(std::istream& in, const char* fileName);
  // One keyword of the subsection for the listing, written to `out`.
  bool explore_content(std::istream& in, const my_string& keyword, std::ostream& out);

  // The heading of the AMOVA report and the structure as a section.
  void print_structure(std::ostream& os);
  // Whether this very sample object (not a namesake) belongs to a group.
  bool has_population(const Population* sample) const;
  // Called on a new structure: the groups of `source` over the samples of
  // the same names in `samples`. False when a member cannot be found (the
  // members found stay).
  bool build_one_loci_str(Samples* samples, Structure* source);

  // Members of group g; null outside the groups.
  GroupList* group(int g) const;
  // A new empty group at the end (size 0); its list never owns its samples.
  GroupList& add_group();

  ProfileSettings profile;
  my_string name;
  int nbPopulations = 0;  // samples placed in groups, over all groups
  int nbGroups = 0;
  std::vector<int> groupSizes;                    // one per group
  std::vector<std::unique_ptr<GroupList>> groups; // one per group, never owning
};

// The structure as a [[Structure]] section; nothing without groups.
std::ostream& operator<<(std::ostream& os, Structure& structure);
