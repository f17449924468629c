/*
 * Keeps a project's haplotype definitions in one ordered list and fills that list from text lines,
 * either the project's own or an external file's. Each definition read is checked against the ids
 * already listed, validated, then appended. Lookups by content and by id go through two hash
 * indexes that hold positions in the list and are brought up to date only when a lookup needs
 * them. Code that replaces the list or edits contents therefore has to drop the indexes. Once the
 * list is filled, its definitions can be tied to rows of a user distance matrix, by label or by
 * order.
 */
#include "input/hapldb.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "config/errors.h"
#include "config/settings.h"
#include "core/public.h"
#include "input/datalines.h"
#include "input/dmat.h"
#include "input/keyvalue.h"
#include "input/proj_prep.h"

namespace {

const char* const kReadList = "Haplo_DB::NewReadHaplotypeList()";

void log_line(const std::string& text) {
  if (_AOS_) *_AOS_ << text << std::endl;
}

std::string quoted(const my_string& s) { return "\"" + s.str() + "\""; }

bool ends_the_list(const my_string& line) {
  my_string upper(line);
  upper.Upper();
  return upper.contains("DISTANCEMATRIX") || upper.contains("[SAMPLES]") || upper.contains("[STRUCTURE]") ||
         upper.contains("[MANTEL]");
}

// Returns false so that the reader can log, raise the error and leave in a single return
// statement.
bool missing_closing_brace() {
  log_line("\tMissing closing brace in Haplotype definition list, aborting reading procedure");
  E.error(ERROR, kReadList, 194);
  return false;
}

}  // namespace

// Takes ownership of `def` and returns its position in the list. A zero from the array's Add means
// failure: the definition is deleted here, so the caller must not touch it again, and the result
// is -1.
int Haplo_DB::add(HaploDef* def) {
  long n = defs.Add(def);
  if (n == 0) {
    delete def;
    report_out_of_memory("Haplo_DB::add()");
  }
  return static_cast<int>(n - 1);
}

void Haplo_DB::drop_index() const {
  byContent_.clear();
  indexed_ = 0;
  lastIndexed_ = nullptr;
  idSlots_.clear();
  idsIndexed_ = 0;
  lastIdIndexed_ = nullptr;
}

// Hashes only the definitions appended since the last lookup. A shorter list, or another pointer
// at the last indexed position, shows that the list was replaced and forces a full rebuild. A
// content edited in place goes unnoticed, so whoever edits one must call drop_index.
void Haplo_DB::extend_index() const {
  const long n = defs.count();
  if (n < indexed_ || (indexed_ > 0 && defs[indexed_ - 1] != lastIndexed_)) drop_index();
  if (indexed_ == n) return;
  const std::hash<std::string_view> hash;
  for (; indexed_ < n; ++indexed_) byContent_.emplace(hash(defs[indexed_]->content.view()), indexed_);
  // n is at least 1 here, since an empty list has already returned with indexed_ equal to n.
  lastIndexed_ = defs[n - 1];
}

HaploDef* Haplo_DB::find(const my_string& text) const {
  extend_index();
  const auto [first, last] = byContent_.equal_range(std::hash<std::string_view>()(text.view()));
  long best = -1;
  // Different contents can share a hash, so the text itself is compared. Entries of equal hash
  // come in no useful order; keeping the smallest position yields the first match in the list.
  for (auto it = first; it != last; ++it)
    if ((best < 0 || it->second < best) && defs[it->second]->content == text) best = it->second;
  return best < 0 ? nullptr : defs[best];
}

void Haplo_DB::clear_definitions() {
  defs.Flush();
  // The pointer test in extend_index is not enough after a flush: a new definition may be
  // allocated at the address of the old last one.
  drop_index();
}

// Both indexes hold positions in the list that has just moved away, so both are dropped. The list
// names stay where they are.
void Haplo_DB::swap_definitions(Haplo_DB& other) {
  defs.swap(other.defs);
  drop_index();
  other.drop_index();
}

namespace {

using IdSlots = std::vector<std::pair<std::size_t, long>>;

// Open addressing with linear probing. The number of slots must be a power of two for the mask to
// work, and one slot must be free for the search to end. With 16 slots, hash 47 starts at 47 & 15
// = 15 and, if that is taken, goes on to slot 0.
void put_id(IdSlots& slots, std::size_t hash, long position) {
  const std::size_t mask = slots.size() - 1;
  std::size_t i = hash & mask;
  while (slots[i].second >= 0) i = (i + 1) & mask;
  slots[i] = {hash, position};
}

}  // namespace

HaploDef* Haplo_DB::find_id(const my_string& id) const {
  const long n = defs.count();
  if (n < idsIndexed_ || (idsIndexed_ > 0 && defs[idsIndexed_ - 1] != lastIdIndexed_)) {
    idSlots_.clear();
    idsIndexed_ = 0;
  }
  const std::hash<std::string_view> hash;
  if (idsIndexed_ < n) {
    // At least two slots per definition keep half the table free, so probes stay short and always
    // meet an empty slot. Nine definitions want 18 slots and get 32.
    const auto wanted = static_cast<std::size_t>(2 * n);
    if (idSlots_.size() < wanted) {
      std::size_t size = 16;
      while (size < wanted) size *= 2;
      // A negative position marks a free slot. The stored hashes let entries move to the larger
      // table without hashing the ids again.
      IdSlots grown(size, {0, -1});
      for (const auto& [h, position] : idSlots_)
        if (position >= 0) put_id(grown, h, position);
      idSlots_.swap(grown);
    }
    for (; idsIndexed_ < n; ++idsIndexed_) put_id(idSlots_, hash(defs[idsIndexed_]->id.view()), idsIndexed_);
    lastIdIndexed_ = defs[n - 1];
  }
  if (idSlots_.empty()) return nullptr;
  // The first definition of the list with that id.
  const std::size_t h = hash(id.view());
  const std::size_t mask = idSlots_.size() - 1;
  long best = -1;
  // The run of occupied slots also holds ids with other hashes, so the walk goes on to the first
  // free slot, comparing hash first and text second.
  for (std::size_t i = h & mask; idSlots_[i].second >= 0; i = (i + 1) & mask) {
    const long position = idSlots_[i].second;
    if (idSlots_[i].first == h && (best < 0 || position < best) && defs[position]->id == id) best = position;
  }
  return best < 0 ? nullptr : defs[best];
}

// Appends one definition per line until the list ends. The project's own list must be closed by a
// brace, whereas an external one may also end with its file or at a section heading. A repeated id
// or invalid content empties the whole list before false is returned.
bool Haplo_DB::NewReadHaplotypeList(std::istream& in, ProfileSettings& profile, bool external, int& lineNo) {
  if (in.fail()) {
    log_line("\tUnable to read haplotype list, aborting reading procedure");
    E.error(ERROR, kReadList, 40);
    return false;
  }
  const char separator = ProfileSettings::LocusSeparator;
  bool braceSeen = false;
  int expectedLoci = -1;
  std::string raw;
  // Lines of any length are read whole; an external file's lines are
  // cleaned as the project's own (it may be read without the cleaner's copy).
  DataLineReader lines(in, external, lineNo, separator);
  for (;;) {
    if (braceSeen) return true;
    if (!lines.next(raw, kHaplListIdColumns)) return external ? true : missing_closing_brace();
    std::size_t first = raw.find_first_not_of(" \t");
    // A line of blanks only gives an empty view; passing npos to substr would throw.
    my_string line = my_string::whole(std::string_view(raw).substr(first == std::string::npos ? raw.size() : first));
    clearLineAfterPoundSign(line);

    if (ends_the_list(line)) return external ? true : missing_closing_brace();
    // A line that starts with the brace holds no definition. When the brace follows other text,
    // the line is still processed and the loop ends on its next turn.
    if (line.contains('}')) {
      braceSeen = true;
      if (line[0] == '}') continue;
    }
    if (line.view().find_first_not_of(" \t") == std::string_view::npos) continue;

    DataFields fields(line.view());
    my_string id = my_string::whole(fields.next());
    if (find_id(id)) {
      clear_definitions();
      log_line("\tHaplotype " + quoted(id) + " listed on line " + std::to_string(lineNo) +
               " is already defined previously, aborting reading procedure...");
      E.error(ERROR, kReadList, 31);
      return false;
    }
    int numLoci = 0;
    // A DNA sequence loses its separators here as it does in a sample, so
    // that a definition reads the same in the list and inline.
    my_string content = my_string::whole(
        locus_content_text(fields.pieces(), separator, ProfileSettings::DataType == DNA, numLoci));
    // The first definition sets the number of loci that the later ones must match.
    if (expectedLoci < 0) expectedLoci = numLoci;
    if (numLoci != expectedLoci) {
      log_line("\tNumber of loci for haplotype " + quoted(id) + " is different (" + std::to_string(numLoci) +
               ") from that previously defined (" + std::to_string(expectedLoci) + ") on line " +
               std::to_string(lineNo));
      E.error(ERROR, kReadList, 69);
      return false;
    }
    auto entry = std::make_unique<HaploDef>();
    if (!entry->read_data(content, profile)) {
      clear_definitions();
      log_line("\tUnable to read haplotype definition on line " + std::to_string(lineNo) +
               ", aborting reading procedure");
      E.error(ERROR, kReadList, 33);
      return false;
    }
    // The id has to be in place before the next find_id, which hashes it into the index.
    entry->id = id;
    add(entry.release());
  }
}

// `path` is filled by the opening call and serves both messages. Without run settings the project
// directory is passed as empty.
bool Haplo_DB::OpenExternHaplotypeList(const my_string& name, int lineNo, std::ifstream& file,
                                       const cleaner* prepared) const {
  my_string path;
  const my_string projectDir = profile.runSettings ? profile.runSettings->project_dir : my_string();
  if (open_extern_file(name, projectDir, prepared, file, path)) {
    log_line("\tReading haplotype list in external file " + quoted(path));
    return true;
  }
  log_line("\tWarning: External file " + quoted(path) + " listed on line " + std::to_string(lineNo) +
           " cannot be open. Check that it exists. Aborting reading project");
  E.error(ERROR, "Project::newOpen()", 36);
  return false;
}

// Gives each definition the row of the label equal to its id. With labels A, B, X and definitions
// A and B, the rows are 0 and 1, X only brings a warning, and the result is true. A further
// definition C would keep -1 and make the result false.
bool Haplo_DB::associate_with1(const DistMat& m) {
  for (long i = 0; i < defs.count(); ++i) defs[i]->matrixIndex = -1;
  if (m.labels.empty()) {
    E.error(WARNING, "Haplo_DB::associate_with1()", 29);
    return false;
  }
  int unknown = 0;
  const int size = std::min(m.MatrixSize, static_cast<int>(m.labels.size()));
  for (int i = 0; i < size; ++i) {
    const my_string& label = m.labels[static_cast<std::size_t>(i)];
    if (HaploDef* def = find_id(label)) {
      def->matrixIndex = i;
      continue;
    }
    E.error(WARNING, "Haplo_DB::associate_with1()", 28);
    log_line("\tHaplotype " + quoted(label) + " defined in the labels of the user-defined");
    log_line("\tdistance matrix was not found in any population sample");
    ++unknown;
  }
  for (long i = 0; i < defs.count(); ++i)
    if (defs[i]->matrixIndex == -1) {
      E.error(ERROR, "Haplo_DB::associate_with1()", 173);
      return false;
    }
  if (unknown > 0) {
    log_line("      During the association of the Distance matrix LABELS and ");
    log_line("      the haplotype list, " + std::to_string(unknown) + " LABELS where found");
    log_line("      that did not correspond to any haplotype defined in the samples.");
    log_line("      To be sure that there is no error in the data input file");
    log_line("      check if all LABELS or Haplotype names are valid.");
  }
  return true;
}

// Used when rows follow the order of the list, so the sizes must agree unless the matrix is
// uniform.
bool Haplo_DB::associate_with2(const DistMat& m) {
  if (m.MatrixSize != defs.count() && !m.matrix.uniform) {
    E.error(ERROR, "Haplo_DB::associate_with2()", 30);
    return false;
  }
  link_by_position();
  return true;
}

void Haplo_DB::link_by_position() {
  for (long i = 0; i < defs.count(); ++i) defs[i]->matrixIndex = static_cast<int>(i);
}

void Haplo_DB::rm_separators(char sep) {
  for (long i = 0; i < defs.count(); ++i) {
    std::string text = defs[i]->content.str();
    std::erase(text, sep);
    defs[i]->content = my_string::whole(text);
  }
  // The contents have changed, so their stored hashes no longer match.
  drop_index();
}

void Haplo_DB::reset() {
  listName = "no_name";
  clear_definitions();
}

// An empty list writes nothing, not even the heading. The closing brace stands on its own line, a
// form NewReadHaplotypeList accepts as the end.
std::ostream& operator<<(std::ostream& os, Haplo_DB& list) {
  if (list.count() == 0) return os;
  os << "\n\t[[HaplotypeDefinition]]\n\n";
  os << "\t\tHaplListName=\"" << (list.listName == "UNKNOWN" ? my_string("generated by velmora") : list.listName)
     << "\"\n";
  os << "\t\tHaplList={\n";
  for (int i = 0; i < list.count(); ++i) os << *list[i] << std::endl;
  os << "\t\t}\n" << std::endl;
  return os;
}

// `stream` must have been converted from a std::ostream pointer, as the cast back cannot check it;
// null writes nothing.
void Print(HaploDef& def, void* stream) {
  if (!stream) return;
  *static_cast<std::ostream*>(stream) << def << std::endl;
}
