/*
 * Builds, copies and prints groups of samples, and reads them from the line-based [[Structure]]
 * section. NewReadStructure takes the section line by line and picks a branch by keyword; a Group
 * line goes to a SectionReader, which consumes the continuation lines itself, looks each quoted
 * name up in the samples and adds the sample to the newest group. Both work on the caller's
 * stream, line and line counter, so either goes on where the other stopped. NbGroups must be read
 * before the first Group line. The groups and their sizes grow together in add_group.
 */
#include "population/structure.h"

#include <climits>
#include <ostream>
#include <sstream>
#include <string>

#include "config/errors.h"
#include "input/datalines.h"
#include "input/keyvalue.h"
#include "input/tokens.h"
#include "population/popbase.h"
#include "population/samples.h"

int NbGroupsRead = 0;

namespace {

constexpr const char* kReader = "Structure::NewReadStructure";

// Main-loop lines a [[Structure]] section may take (continuation lines of a
// group are not counted).
constexpr int kMaxSectionLines = 9999;

std::string quoted(const my_string& s) { return "\"" + s.str() + "\""; }

bool has_quote(const my_string& line) { return line.contains('"'); }

// The line read, without its leading blanks and its comment; its upper-case copy.
void take_line(const std::string& raw, my_string& line, my_string& upper) {
  // A line of blanks gives npos; substr is then called with raw.size(), which yields an empty
  // view, where npos itself would throw std::out_of_range.
  const std::size_t first = raw.find_first_not_of(" \t");
  line = my_string::whole(std::string_view(raw).substr(first == std::string::npos ? raw.size() : first));
  clearLineAfterPoundSign(line);
  // The copy is taken after the comment is cut, so a keyword inside a comment starts no branch.
  upper = line;
  upper.Upper();
}

// Whether this very sample object is among the first `members` of `list`.
bool holds(const Structure::GroupList& list, long members, const Population* sample) {
  for (long k = 0; k < members && k < list.count(); ++k)
    if (list[k] == sample) return true;
  return false;
}

// The first sample of `samples` bearing exactly `name`.
Population* sample_named(const Samples& samples, const my_string& name) {
  for (int i = 0; i < samples.count(); ++i)
    if (samples[i]->name == name) return samples[i];
  return nullptr;
}

// Reading one [[Structure]] section into a structure.
class SectionReader {
public:
  // The next line of the section, a rejected section, or its end.
  enum class Outcome { Next, Reject, SectionEnd };

  SectionReader(Structure& s, std::istream& in, Samples& samples, int& lineNumber, my_string& line)
      : s_(s), in_(in), samples_(samples), lineNumber_(lineNumber), line_(line) {}

  // The count check that closes the section: every announced group read.
  bool end_of_section() const {
    // What is compared is the number of groups made, not of Group lines met, so an extra line that
    // read_group declined does not matter, and a section with neither NbGroups nor groups passes
    // as 0 == 0.
    const int read = static_cast<int>(s_.groups.size());
    if (s_.nbGroups == read) return true;
    log_stream() << "\tInvalid number of groups defined. " << s_.nbGroups << "were expected, while " << read
                 << " have been found!\n"
                 << "\tCheck your [[Structure]] section, for missing group or unquoted sample names\n"
                 << "\tAborting reading project." << std::endl;
    E.error(ERROR, kReader, 47);
    return false;
  }

  // A Group line (`upper` its upper-case copy) and its continuation lines.
  Outcome read_group(const my_string& upper) {
    // The index the new group will take, so i + 1 is its number in the messages. With NbGroups =
    // 2, a third Group line finds i = 2 and ends the section, whose count check then passes.
    const int i = static_cast<int>(s_.groups.size());
    if (s_.nbGroups == 0) {
      log_stream() << "\tError: Unexpected \"Group\" section found on line " << lineNumber_
                   << ". Expected number of group is zero. Check that \"NbGroups\" has been previously defined. "
                      "Aborting reading project."
                   << std::endl;
      E.error(ERROR, kReader, 49);
      return Outcome::Reject;
    }
    // A Group line past the announced number ends the section.
    if (i >= s_.nbGroups) return Outcome::SectionEnd;

    group_ = &s_.add_group();
    // Without an equal sign after the keyword the group stays empty.
    const std::size_t keyword = upper.view().find("GROUP");
    // Returning through close_group rejects the section with message 205, since the new list holds
    // nothing.
    if (keyword == std::string_view::npos || upper.view().find('=', keyword) == std::string_view::npos)
      return close_group();

    bool braceSeen = scan_after_brace(line_);
    if (failed_) return Outcome::Reject;
    if (!line_.contains('}')) {
      std::string raw;
      while (in_.good() && read_whole_line(in_, raw)) {
        ++lineNumber_;
        my_string upperNext;
        take_line(raw, line_, upperNext);
        // The next section begins inside an unfinished group: the group
        // ends there, and so does this section.
        if (upperNext.contains("[MANTEL]")) {
          // The interrupted group must still hold a sample; if it does, the count check of
          // end_of_section decides the section.
          const Outcome closed = close_group();
          return closed == Outcome::Reject ? closed : Outcome::SectionEnd;
        }
        if (line_.contains('{')) {
          braceSeen = scan_after_brace(line_);
        } else if (!braceSeen) {
          if (line_.contains('}')) {
            log_stream() << "\tError: Missing opening brace in Group #" << i + 1 << ". Aborting reading project"
                         << std::endl;
            E.error(ERROR, kReader, 50);
            return Outcome::Reject;
          }
          continue;
        } else {
          scan(line_, line_.view());
        }
        // scan returns nothing, so a refused name is known only through failed_; it must be tested
        // before the closing brace, or a group with earlier members would close as good.
        if (failed_) return Outcome::Reject;
        if (line_.contains('}')) break;
      }
    }
    return close_group();
  }

private:
  // Scans the text after the line's first '{' (the whole line without
  // one); true when there was a brace.
  bool scan_after_brace(const my_string& line) {
    const int brace = line.find_first_of('{');
    scan(line, brace < 0 ? line.view() : line.view().substr(static_cast<std::size_t>(brace) + 1));
    return brace >= 0;
  }

  // The sample names of `text`, taken one after the other up to the first
  // item that is no name; names count only on a line holding a double quote.
  void scan(const my_string& line, std::string_view text) {
    if (!has_quote(line)) return;
    std::istringstream items{std::string(text)};
    my_string name;
    while (!failed_ && get_qstring(items, name)) add_member(name);
  }

  // Looks the name up, refuses a sample that a group already holds, then adds it and raises both
  // counts. Each refusal logs, raises its numbered message and sets failed_, which stops the loop
  // in scan and makes read_group reject the section.
  void add_member(const my_string& name) {
    const int i = static_cast<int>(s_.groups.size()) - 1;
    Population* sample = sample_named(samples_, name);
    if (!sample) {
      log_stream() << "\tError: Sample " << quoted(name) << " defined in Group #" << i + 1 << " on line "
                   << lineNumber_ << " has not been defined in the [Samples] section.\n"
                   << "\tAborting reading project." << std::endl;
      E.error(ERROR, kReader, 51);
      failed_ = true;
      return;
    }
    // The range includes the group being read, so a name repeated within one group is refused too.
    // For Group #2, i is 1 and the lists 0 and 1 are searched; the message gives g + 1.
    for (int g = 0; g <= i; ++g) {
      const Structure::GroupList& earlier = *s_.groups[static_cast<std::size_t>(g)];
      if (!holds(earlier, earlier.count(), sample)) continue;
      log_stream() << "\tError: Sample " << quoted(name) << " defined in Group #" << i + 1 << " on line "
                   << lineNumber_ << " has been alredy included in group #" << g + 1 << ".\n"
                   << "\tAborting reading project." << std::endl;
      E.error(ERROR, kReader, 206);
      failed_ = true;
      return;
    }
    if (group_->Add(sample) == 0) {
      log_stream() << "\tUnable to add sample " << quoted(name) << " to Group #" << i + 1 << std::endl;
      E.error(ERROR, kReader, 0);
      failed_ = true;
      return;
    }
    // Raised only after the add succeeded, which keeps groupSizes[i] equal to the list's count, as
    // has_population relies on.
    ++s_.groupSizes[static_cast<std::size_t>(i)];
    ++s_.nbPopulations;
  }

  // A group must hold at least one sample.
  Outcome close_group() {
    if (group_->count() > 0) return Outcome::Next;
    log_stream() << "\t\tError while exploring structure of Group # " << s_.groups.size()
                 << ". It does not contain any population sample\n"
                 << "\t\t\tCheck your [[Structure]] section, for unquoted sample names\n"
                 << "\t\tAborting reading project." << std::endl;
    E.error(ERROR, kReader, 205);
    return Outcome::Reject;
  }

  Structure& s_;
  std::istream& in_;
  Samples& samples_;
  int& lineNumber_;
  my_string& line_;
  // Points at a list held through a unique_ptr, so it stays valid when the groups vector grows.
  Structure::GroupList* group_ = nullptr;
  // Once set it is not cleared: read_group returns Reject and NewReadStructure gives up the
  // section.
  bool failed_ = false;
};

}  // namespace

Structure::Structure() = default;

Structure::Structure(ProfileSettings& projectProfile) { initialize(&projectProfile); }

Structure::Structure(const Structure& source) { *this = source; }

Structure& Structure::operator=(const Structure& source) {
  // Without this test groups.clear() would empty the source before its lists are copied.
  if (this == &source) return *this;
  profile = source.profile;
  name = source.name;
  nbPopulations = source.nbPopulations;
  nbGroups = source.nbGroups;
  groupSizes = source.groupSizes;
  groups.clear();
  for (const auto& list : source.groups) {
    auto copy = std::make_unique<GroupList>(list->capacity() - 1, list->delta());
    // Set before any sample goes in: both structures now point at the same samples, which belong
    // to a Samples, and neither list may delete them.
    copy->ownsElements = false;
    for (long k = 0; k < list->count(); ++k)
      if (copy->Add((*list)[k]) == 0) report_out_of_memory("Structure::operator=()");
    groups.push_back(std::move(copy));
  }
  return *this;
}

void Structure::initialize(ProfileSettings* projectProfile) {
  // reset() zeroes nbGroups, so it must come before the announced number is taken from the
  // profile.
  reset();
  if (projectProfile) profile = *projectProfile;
  nbGroups = projectProfile ? projectProfile->NbGroups : 0;
}

void Structure::reset() {
  groups.clear();
  groupSizes.clear();
  nbPopulations = 0;
  nbGroups = 0;
}

// groups and groupSizes must grow together, since one index serves both. The reference stays good
// when more groups are added, because the vector moves the unique_ptr and not the list; reset()
// ends it.
Structure::GroupList& Structure::add_group() {
  auto list = std::make_unique<GroupList>();
  list->ownsElements = false;
  groups.push_back(std::move(list));
  groupSizes.push_back(0);
  return *groups.back();
}

Structure::GroupList* Structure::group(int g) const {
  return g >= 0 && g < static_cast<int>(groups.size()) ? groups[static_cast<std::size_t>(g)].get() : nullptr;
}

bool Structure::NewReadStructure(std::istream& in, ProfileSettings& projectProfile, Samples& samples, int& lineNumber,
                                 my_string& line, bool& nameSeen, bool& nbGroupsSeen, bool& individualLevelSeen,
                                 bool& groupSeen) {
  // reset() clears nbGroups, and the profile's own NbGroups is not taken over here, so the section
  // has to announce its number before a Group line.
  reset();
  profile = projectProfile;
  NbGroupsRead = 0;
  SectionReader reader(*this, in, samples, lineNumber, line);
  std::string raw;
  // The budget bounds the lines read by this loop; when it or the input runs out, the count check
  // still decides the result.
  for (int budget = kMaxSectionLines; budget > 0 && in.good(); --budget) {
    if (!read_whole_line(in, raw)) break;
    ++lineNumber;
    my_string upper;
    take_line(raw, line, upper);
    if (line.is_null()) continue;

    if (upper.contains("[MANTEL]")) return reader.end_of_section();

    // The order of the keyword tests matters, as they search the whole line, quoted text included.
    // StructureName goes first because its value may contain GROUP, and NBGROUPS must precede
    // GROUP, which it contains.
    if (upper.contains("STRUCTURENAME")) {
      nameSeen = true;
      if (!checkForPresenceOfEqualSign(line, "StructureName", lineNumber)) continue;
      if (line.contains("EXTERN")) {
        E.error(ERROR, "Structure::NewReadStructure()", 195);
        log_stream() << "\tWarning: External definition of the GENETIC STRUCTURE is not possible anymore.\n"
                     << "\tPlease incorporate it into the project. Skipping reading of the Genetic structure."
                     << std::endl;
        break;
      }
      my_string value;
      if (!getQuotedString(line, value, "StructureName", lineNumber)) {
        // The rest of the section cannot be trusted: no structure is used
        // on part of its definition.
        log_stream() << "\tWarning: Bad value assigned to StructureName on line " << lineNumber << std::endl;
        E.error(WARNING, kReader, 46);
        return false;
      }
      name = value;
      continue;
    }

    if (upper.contains("NBGROUPS")) {
      nbGroupsSeen = true;
      if (!checkForPresenceOfEqualSign(line, "NbGroups", lineNumber)) continue;
      double value = 0.0;
      // The range is tested as a double, before the cast, because converting a value outside int
      // is undefined. A fraction that gets past here is cut: 2.7 gives 2 groups.
      if (!getValue(line, value, "NbGroups", lineNumber) || value < 0.0 || value > INT_MAX) {
        log_stream() << "\tWarning: Bad value assigned to NbGroups on line " << lineNumber << std::endl;
        E.error(WARNING, kReader, 47);
        return false;
      }
      nbGroups = static_cast<int>(value);
      continue;
    }

    if (upper.contains("DISTMATLABEL")) {
      log_stream() << "\tWarning: Keyword \"DistMatLabel\" is obsolete. Skipping keyword." << std::endl;
      continue;
    }

    if (upper.contains("INDIVIDUALLEVEL")) {
      individualLevelSeen = true;
      log_stream() << "\tWarning: Keyword \"IndividualLevel\" defined on line " << lineNumber
                   << " is obsolete. Activation of this option is now made through the interface." << std::endl;
      continue;
    }

    if (upper.contains("GROUP")) {
      groupSeen = true;
      switch (reader.read_group(upper)) {
        case SectionReader::Outcome::Next: continue;
        case SectionReader::Outcome::Reject: return false;
        case SectionReader::Outcome::SectionEnd: return reader.end_of_section();
      }
    }
  }
  return reader.end_of_section();
}

bool Structure::has_population(const Population* sample) const {
  for (std::size_t g = 0; g < groups.size(); ++g)
    if (holds(*groups[g], groupSizes[g], sample)) return true;
  return false;
}

// Matches by name, since the samples given may be other objects than those the source points at.
// The first missing name stops the filling but not the making of groups, so each source group
// still has a list. For source groups of 3 and 2 samples whose second name is missing, the sizes
// become 1 and 0, nbPopulations is 1 and the result is false.
bool Structure::build_one_loci_str(Samples* samples, Structure* source) {
  if (!source) return false;
  if (samples) profile = samples->profile;
  name = source->name;
  nbGroups = source->nbGroups;
  bool complete = samples && samples->count() > 0;
  for (const auto& sourceGroup : source->groups) {
    GroupList& list = add_group();
    for (long k = 0; complete && k < sourceGroup->count(); ++k) {
      Population* sample = sample_named(*samples, (*sourceGroup)[k]->name);
      if (!sample) {
        complete = false;
        break;
      }
      if (list.Add(sample) == 0) report_out_of_memory("Structure::build_one_loci_str()");
    }
  }
  // Sizes tell the members actually held, so that nothing reads past a
  // group that could not be rebuilt whole.
  nbPopulations = 0;
  for (std::size_t g = 0; g < groups.size(); ++g) {
    groupSizes[g] = static_cast<int>(groups[g]->count());
    nbPopulations += groupSizes[g];
  }
  if (!complete) log_stream() << "\tStructure::build_one_loci_str(): impossible to reproduce structure" << std::endl;
  return complete;
}

std::ostream& operator<<(std::ostream& os, Structure& structure) {
  if (structure.nbGroups == 0) return os;
  os << "\n\t[[Structure]]\n\n";
  os << "\t\tStructureName = \"" << structure.name << "\"\n";
  os << "\t\tNbGroups = " << structure.nbGroups << "\n";
  // Runs over the announced number, not the lists held: group(g) gives null past the end, and such
  // a group prints as empty braces.
  for (int g = 0; g < structure.nbGroups; ++g) {
    os << "\t#Group" << g + 1 << "\n";
    os << "\t\tGroup={\n\t\t";
    if (const Structure::GroupList* list = structure.group(g))
      for (long k = 0; k < list->count(); ++k) os << "\"" << (*list)[k]->name << "\"\n\t\t";
    os << "}\n";
    os << "\n" << std::flush;
  }
  return os;
}

void Structure::print_structure(std::ostream& os) {
  const std::string rule(65, '=');
  os << "\n" << rule << "\n  AMOVA ANALYSIS" << "\n" << rule << "\n\n";
  os << "\n---------------------------\n"
     << "Genetic structure to test :\n"
     << "---------------------------\n\n";
  os << "No. of Groups = " << nbGroups << "\n\n";
  os << *this;
  os << "---------------------------\n" << std::endl;
}
