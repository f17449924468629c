// A haplotype list: the owning list of the haplotype definitions of a
// project (its [[HaplotypeDefinition]] section, then every id the sample data
// introduce), searched by allelic content, linked to the user distance matrix
// by label or by position, and written back as a project-file section.
#pragma once

#include <cstddef>
#include <fstream>
#include <iosfwd>
#include <istream>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/arrays.h"
#include "core/cstring.h"
#include "input/hapdef.h"
#include "input/profile.h"

class DistMat;
class cleaner;

class Haplo_DB {
public:
  Haplo_DB() = default;
  Haplo_DB(const Haplo_DB&) = delete;
  Haplo_DB& operator=(const Haplo_DB&) = delete;
  ~Haplo_DB() = default;

  // Reads the definition lines of a HaplList, one "id content" per line, up
  // to a line with '}' (an external file may simply end). `lineNo` counts
  // every line read. Lines of an external file are first cleaned as the
  // project's own lines are, so that they read exactly as the same lines
  // inline. False after the log line and the numbered message; a duplicate
  // id or an invalid content empties the list.
  bool NewReadHaplotypeList(std::istream& in, ProfileSettings& profile, bool external, int& lineNo);

  // Opens the file of a "HaplList = EXTERN" line (line `lineNo` of the
  // project): the cleaned copy that `prepared` made of that name when there
  // is one, else the file itself, a name beginning with '/' as it stands and
  // any other in the project folder of the profile's settings. Logs the
  // file read; false after the complaint (ERROR 36) when it cannot be opened.
  bool OpenExternHaplotypeList(const my_string& name, int lineNo, std::ifstream& file,
                               const cleaner* prepared = nullptr) const;

  // ---- older token form (input/hapldb_older.cpp)
  // Takes the profile, deletes every definition, then reads the subsection.
  bool open(std::istream& in, const ProfileSettings& profile);
  // Keyword after keyword up to the next '[' or the end of the input; a
  // rejected keyword (WARNING 41) empties the list.
  bool get_settings(std::istream& in);
  // HaplListName, HaplList (inline in braces or EXTERN), or a profile keyword.
  bool read_id_content(std::istream& in, const my_string& keyword);
  // Definition lines "id content" up to the first item that is no id.
  bool read_haplotype(std::istream& in);
  // Path of the file of "HaplList = EXTERN": a name holding '/' or '\' as
  // it stands, any other in the project folder of the profile's settings.
  void build_ext_name(my_string& out, const my_string& name) const;

  // First definition whose content (not id) is exactly `text`; null if none.
  // Looked up through an index of the contents' hashes, so that reading n
  // gene copies stays linear in n.
  HaploDef* find(const my_string& text) const;
  // First definition with exactly that id; null if none. Looked up through
  // an index of the ids' hashes, kept apart from that of the contents (a
  // definition being read gets its id before its content).
  HaploDef* find_id(const my_string& id) const;

  // Links the definitions to the rows of a labelled matrix by id.
  bool associate_with1(const DistMat& m);
  // Links the definitions to the rows of a matrix by position.
  bool associate_with2(const DistMat& m);
  // Each definition's row is its place in the list.
  void link_by_position();

  // Removes every `sep` from every content.
  void rm_separators(char sep);
  // Name back to "no_name", every definition deleted.
  void reset();

  int count() const { return static_cast<int>(defs.count()); }
  HaploDef* operator[](int i) const { return defs[i]; }
  // Takes ownership of the definition; returns its position.
  int add(HaploDef* def);
  // Deletes every definition (the name stays).
  void clear_definitions();
  // Exchanges the definitions (not the name or profile) with `other`.
  void swap_definitions(Haplo_DB& other);

  ProfileSettings profile;
  my_string listName = "no_name";
  MY_TIArrayAsVector<HaploDef> defs{9, 100};

private:
  // Forgets the content and id indexes; the next look-up rebuilds them.
  // Every change to the list other than an append must call it.
  void drop_index() const;
  // Brings the index up to the definitions appended since the last look-up.
  void extend_index() const;

  // Hash of a content -> positions of the definitions with that hash, in
  // list order; a hit is confirmed against the content itself.
  mutable std::unordered_multimap<std::size_t, long> byContent_;
  mutable long indexed_ = 0;
  // The last indexed definition, to notice a list emptied or exchanged
  // behind the index's back (a stale index is then rebuilt, never trusted).
  mutable const HaploDef* lastIndexed_ = nullptr;
  // The same for the ids, in a flat table (open addressing, at most half
  // full) of hashes and positions; a position of -1 marks a free slot.
  mutable std::vector<std::pair<std::size_t, long>> idSlots_;
  mutable long idsIndexed_ = 0;
  mutable const HaploDef* lastIdIndexed_ = nullptr;
};

// The list as a [[HaplotypeDefinition]] section; nothing when it is empty.
std::ostream& operator<<(std::ostream& os, Haplo_DB& list);

// Writes one definition and a line end to the output stream `stream`.
void Print(HaploDef& def, void* stream);
