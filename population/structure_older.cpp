// The [[Structure]] subsection in the older token form of the project file,
// and its listing for a calling program.
#include <cctype>
#include <fstream>
#include <ostream>
#include <string>

#include "config/errors.h"
#include "core/plainfile.h"
#include "core/public.h"
#include "input/tokens.h"
#include "population/popbase.h"
#include "population/samples.h"
#include "population/structure.h"

namespace {

constexpr const char* kOpen = "Structure::open()";
constexpr const char* kContent = "Structure::read_id_content()";
constexpr const char* kExplore = "Structure::explore(ifstream& ifs)";
constexpr const char* kExploreContent = "Structure::explore_content()";
constexpr int kEof = std::char_traits<char>::eof();
constexpr long long kMaxGroups = 1000;

my_string label(const char* where, const std::string& what) {
  return my_string::whole(std::string(where) + " (" + what + ")");
}

// NbGroupsRead counts finished groups, so the one being read is the next: after 2 finished groups
// the label says group#3.
my_string group_label(const char* where) {
  return label(where, "group#" + std::to_string(NbGroupsRead + 1));
}

std::string quoted(const my_string& s) { return "\"" + s.str() + "\""; }

Population* sample_named(const Samples& samples, const my_string& name) {
  for (int i = 0; i < samples.count(); ++i)
    if (samples[i]->name == name) return samples[i];
  return nullptr;
}

}  // namespace

// Alternates between taking a keyword and letting read_id_content consume its value. A refused
// item empties the structure before the outer message 55 is raised, so no partly read groups
// remain from it. Success needs as many finished groups as announced, 0 and 0 included.
bool Structure::open(std::istream& in, ProfileSettings& projectProfile, Samples& samples) {
  reset();
  profile = projectProfile;
  NbGroupsRead = 0;
  my_string keyword;
  while (get_next_ident(in, keyword)) {
    if (!is_identifier(keyword)) {
      E.error(ERROR, kOpen, 54);
      return false;
    }
    if (!read_id_content(in, samples, keyword)) {
      reset();
      E.error(ERROR, label(kOpen, quoted(keyword)), 55);
      return false;
    }
  }
  if (NbGroupsRead == nbGroups) return true;
  E.error(ERROR, kOpen, 47);
  return false;
}

bool Structure::read_id_content(std::istream& in, Samples& samples, const my_string& keyword) {
  if (keyword == "structurename") {
    my_string value;
    if (!get_qstring(in, value)) {
      E.error(ERROR, kContent, 46);
      return false;
    }
    if (value == "EXTERN") {
      // An external structure file is only checked, never read.
      if (!get_qstring(in, value)) {
        E.error(ERROR, kContent, 46);
        return false;
      }
      // A file name may still carry its quotes, so the last and then the first character are
      // dropped: a quoted a.txt has 7 characters and loses index 6, then index 0.
      if (value.contains('"')) {
        value.remove(value.len() - 1, 1);
        value.remove(0, 1);
      }
      std::ifstream file;
      if (!open_regular_file(value.text(), file)) {
        E.error(ERROR, kContent, 45);
        return false;
      }
      log_stream() << "\t\tMust read External AMOVA Group file...\n";
    }
    name = value;
    return true;
  }
  if (keyword == "nbgroups") {
    long long value = 0;
    // Read as long long, so that a number too large for int still reaches the range test; text or
    // a number beyond long long fails here.
    if (!(in >> value)) {
      E.error(ERROR, kContent, 47);
      return false;
    }
    if (value < 0 || value > kMaxGroups) {
      E.error(ERROR, kContent, 47);
      return true;
    }
    nbGroups = static_cast<int>(value);
    return true;
  }
  if (keyword == "distmatlabel") {
    my_string value;
    if (!get_qstring(in, value)) {
      E.error(ERROR, kContent, 48);
      return false;
    }
    profile.DistMatLabel = value;
    return true;
  }
  if (!(keyword == "group")) {
    // A keyword that is none of the structure's own is offered to the profile; it is an error only
    // when the profile refuses it too.
    if (profile.read_profile_id_content(in, keyword)) return true;
    E.error(ERROR, kContent, 54);
    return false;
  }

  if (nbGroups == 0) {
    E.error(ERROR, kContent, 49);
    return false;
  }
  if (NbGroupsRead >= nbGroups) {
    reset();
    E.error(ERROR, kContent, 53);
    return false;
  }
  my_string skipped;
  // Everything up to the opening brace, an equal sign included, is thrown away; a failed stream
  // afterwards means that no brace came.
  skipped.read_to_delim(in, '{');
  if (in.fail()) {
    E.error(ERROR, group_label(kContent), 50);
    return false;
  }
  // Groups are made as they arrive: a count read from the file reserves nothing.
  GroupList& list = add_group();
  const std::size_t g = groups.size() - 1;
  my_string member;
  while (get_qstring(in, member)) {
    Population* sample = sample_named(samples, member);
    if (!sample) {
      E.error(ERROR, label(kContent, quoted(member)), 51);
      // This destroys the list that `list` refers to, so the method must leave without touching it
      // again.
      reset();
      NbGroupsRead = 0;
      return false;
    }
    // A sample may stand in one group only, once: the analyses size their
    // per-sample arrays by the samples placed.
    if (has_population(sample)) {
      E.error(ERROR, group_label(kContent), 206);
      return false;
    }
    if (list.Add(sample) == 0) {
      E.error(ERROR, group_label(kContent), 51);
      return false;
    }
    // has_population looks at the first groupSizes[g] members only, so the size must grow with
    // each add for a repeat within this group to be seen: when a name is given twice, the size is
    // 1 as the second one is tested, and message 206 follows.
    ++groupSizes[g];
    ++nbPopulations;
  }
  if (!skip_to_closing_brace(in)) {
    E.error(ERROR, group_label(kContent), 52);
    return false;
  }
  if (list.count() == 0) {
    E.error(ERROR, group_label(kContent), 205);
    return false;
  }
  // Raised only for a complete group; open compares this number with nbGroups at the end.
  ++NbGroupsRead;
  return true;
}

// Follows the loop of open, but writes names instead of looking up samples, so no group is made
// and a repeated or unknown name passes. It still changes nbGroups, and the profile when a profile
// keyword is met.
bool Structure::explore(std::istream& in, const char* fileName) {
  PlainOFStream out(fileName, std::ios::out | std::ios::trunc);
  NbGroupsRead = 0;
  my_string keyword;
  while (get_next_ident(in, keyword)) {
    if (!is_identifier(keyword)) {
      E.error(ERROR, kExplore, 54);
      return false;
    }
    if (!explore_content(in, keyword, out)) {
      E.error(ERROR, my_string::whole(std::string(kExplore) + " (" + quoted(keyword) + ")"), 55);
      return false;
    }
  }
  if (NbGroupsRead == nbGroups) return true;
  E.error(ERROR, kExploreContent, 47);
  return false;
}

bool Structure::explore_content(std::istream& in, const my_string& keyword, std::ostream& out) {
  if (keyword == "structurename" || keyword == "distmatlabel") {
    my_string value;
    // The value is read only to move the stream past it; the listing does not show it.
    if (get_qstring(in, value)) return true;
    E.error(ERROR, kExploreContent, keyword == "structurename" ? 56 : 57);
    return false;
  }
  if (keyword == "nbgroups") {
    if (!(in >> nbGroups)) {
      E.error(ERROR, kExploreContent, 47);
      return false;
    }
    if (nbGroups >= 0 && nbGroups <= kMaxGroups)
      out << nbGroups << std::endl;
    else
      E.error(ERROR, kExploreContent, 47);
    return true;
  }
  if (!(keyword == "group")) {
    if (profile.read_profile_id_content(in, keyword)) return true;
    E.error(ERROR, kExploreContent, 54);
    return false;
  }

  if (nbGroups == 0) {
    E.error(ERROR, kExploreContent, 49);
    return false;
  }
  // Groups past the announced number are passed over.
  if (NbGroupsRead >= nbGroups) return true;
  // Output is written while the input is read, so a failure further on leaves the listing with an
  // opened group.
  out << "{" << std::endl;
  for (int c = in.get(); c != '{'; c = in.get()) {
    if (c == kEof) {
      E.error(ERROR, group_label(kExploreContent), 50);
      return false;
    }
  }
  my_string member;
  while (get_qstring(in, member)) out << member << std::endl;
  if (!skip_to_closing_brace(in)) {
    E.error(ERROR, group_label(kExploreContent), 52);
    return false;
  }
  out << "}" << std::endl;
  ++NbGroupsRead;
  return true;
}
