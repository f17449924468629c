#include "population/haplclasses.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdint>
#include <iomanip>
#include <map>
#include <numeric>
#include <ostream>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "config/errors.h"
#include "config/xml.h"
#include "core/held_text.h"
#include "core/trimat.h"
#include "input/dmat.h"
#include "input/hapldb.h"
#include "population/sample_parts.h"
#include "population/samples.h"

namespace {

constexpr const char* kClasses = " Samples::print_out_haplo_cl()";

// The matrix rows of definitions: a definition's matrixIndex, or, when it
// was never linked to a row, its place in the list (the row of a matrix
// that follows the list); -1 without a definition.
class MatrixRows {
public:
  explicit MatrixRows(const Haplo_DB* list) : list_(list) {}
  int operator()(const HaploDef* def) {
    if (!def) return -1;
    if (def->matrixIndex >= 0 || !list_) return def->matrixIndex;
    if (places_.empty())
      for (int i = 0; i < list_->count(); ++i) places_.emplace((*list_)[i], i);
    const auto at = places_.find(def);
    return at == places_.end() ? -1 : at->second;
  }

private:
  const Haplo_DB* list_;
  std::unordered_map<const HaploDef*, int> places_;
};

int matrix_size(const DistMat& m) { return m.MatrixSize > 0 ? m.MatrixSize : m.matrix.dim; }

std::vector<int> groups_of(const ZeroDistances& zero, const std::vector<int>& rows) {
  std::vector<int> g(rows.size());
  for (std::size_t k = 0; k < rows.size(); ++k) g[k] = zero.group_of(rows[k]);
  return g;
}

std::uint64_t pair_key(int a, int b) {
  return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(a)) << 32) | static_cast<std::uint32_t>(b);
}

// Positions 0 .. n - 1 bucketed by group (-1 left out), in increasing order
// within each: the members of group g are members[begin[g] .. begin[g + 1]).
struct GroupMembers {
  GroupMembers(const std::vector<int>& gid, int groups) : begin(static_cast<std::size_t>(groups) + 1, 0) {
    for (int g : gid)
      if (g >= 0) ++begin[static_cast<std::size_t>(g) + 1];
    for (std::size_t g = 1; g < begin.size(); ++g) begin[g] += begin[g - 1];
    members.resize(static_cast<std::size_t>(begin.back()));
    std::vector<int> fill(begin.begin(), begin.end() - 1);
    for (std::size_t k = 0; k < gid.size(); ++k)
      if (gid[k] >= 0) members[static_cast<std::size_t>(fill[static_cast<std::size_t>(gid[k])]++)] = static_cast<int>(k);
  }
  std::vector<int> begin;
  std::vector<int> members;
};

// The layout of the frequency tables: the widest sample name and haplotype
// id set the columns.
struct TableLayout {
  int nameWidth = 0;  // N
  int idWidth = 0;    // I
  int lineWidth = 0;  // W
};

void write_table_header(std::ostream& os, const Samples& samples, const TableLayout& t) {
  os << std::right << std::setw(t.idWidth + 10) << "Haplotype:";
  for (int s = 0; s < samples.count(); ++s) os << std::setw(t.nameWidth + 5) << samples[s]->name;
  os << "\n" << std::string(static_cast<std::size_t>(t.idWidth + 10), ' ');
  for (int s = 0; s < samples.count(); ++s)
    os << std::setw(t.nameWidth + 5) << "(" + std::to_string(static_cast<int>(samples[s]->sampleSize)) + ")";
  os << "\n";
}

void write_table_rows(std::ostream& os, const std::vector<std::vector<int>>& classes, const Haplo_DB& list,
                      const std::vector<std::vector<double>>& table, const TableLayout& t) {
  for (std::size_t c = 0; c < classes.size(); ++c) {
    for (std::size_t m = 0; m < classes[c].size(); ++m) {
      os << std::right << std::setw(t.idWidth) << list[classes[c][m]]->id << std::string(10, ' ');
      if (m + 1 == classes[c].size())
        for (double value : table[c]) os << std::setw(t.nameWidth + 2) << value << "   ";
      os << "\n";
    }
    os << std::string(static_cast<std::size_t>(t.lineWidth), ' ') << "\n";
  }
}

TXmlTag table_tag(const char* name) {
  TXmlTag tag(name);
  tag.attributeName = "samp";
  tag.attributeValue = "whatever";
  return tag;
}

// The entries of a sample with a definition, by the group of its row.
std::unordered_map<int, std::vector<long>> entries_by_group(const Population& p, const ZeroDistances& zero) {
  std::unordered_map<int, std::vector<long>> by;
  for (long e = 0; e < p.haplotypes.count(); ++e) {
    const HaploDef* def = p.haplotypes[e]->def;
    if (!def) continue;
    const int g = zero.group_of(def->matrixIndex);
    if (g >= 0) by[g].push_back(e);
  }
  return by;
}

// For each of the rows `own` (increasing) of a stored matrix, the first of
// them alike it: the same value against every row given and 0 against
// itself (and so 0 between them); itself where none is, and for a row not
// at 0 from itself. Rows are hashed by a sum over their cells, then each
// row is checked against the first row of its hash, all of them in one
// walk over the stored triangle (row by row, where a column would touch a
// line of memory per cell); a row that fails is compared cell by cell with
// the first rows of its hash.
std::vector<std::size_t> first_alike_rows(const TriMat& m, const std::vector<int>& own) {
  const std::size_t k = own.size();
  // Row own[a] of the stored triangle: its cells (own[a], 0 .. own[a]).
  auto row = [&](std::size_t a) {
    const auto i = static_cast<std::size_t>(own[a]);
    return m.cells.data() + i * (i + 1) / 2;
  };
  auto at = [&](const double* r, std::size_t c) { return r[static_cast<std::size_t>(own[c])]; };
  // One term of a row's hash: a value at a column (0 and -0 alike).
  std::vector<std::uint64_t> key(k);
  for (std::size_t c = 0; c < k; ++c) key[c] = (std::uint64_t{c} + 1) * 0x9e3779b97f4a7c15ULL;
  auto term = [&](std::size_t c, double v) {
    const std::uint64_t x = (v == 0.0 ? 0 : std::bit_cast<std::uint64_t>(v)) ^ key[c];
    return std::rotl(x * 0xbf58476d1ce4e5b9ULL, 29) * 0x94d049bb133111ebULL;
  };
  std::vector<std::uint64_t> hash(k, 0);
  std::vector<char> selfZero(k, 0);
  for (std::size_t a = 0; a < k; ++a) {
    const double* r = row(a);
    for (std::size_t c = 0; c < a; ++c) {
      const double v = at(r, c);
      hash[a] += term(c, v);
      hash[c] += term(a, v);
    }
    const double own_value = at(r, a);
    selfZero[a] = own_value == 0.0;
    hash[a] += term(a, own_value);
  }
  // Each row against the first row of its hash (b < a).
  std::vector<std::size_t> first(k);
  std::unordered_map<std::uint64_t, std::size_t> firstOfHash;
  struct Check {
    std::size_t b, a;
    bool alike;
  };
  std::vector<Check> checks;
  for (std::size_t a = 0; a < k; ++a) {
    first[a] = a;
    if (!selfZero[a]) continue;
    const auto [found, added] = firstOfHash.try_emplace(hash[a], a);
    if (!added) checks.push_back({found->second, a, true});
  }
  std::vector<std::size_t> byFirst(checks.size());
  std::iota(byFirst.begin(), byFirst.end(), std::size_t{0});
  std::stable_sort(byFirst.begin(), byFirst.end(),
                   [&](std::size_t i, std::size_t j) { return checks[i].b < checks[j].b; });
  // Cell c of rows a and b: below b in both rows; from b to a in row a
  // against column b of row c; beyond a in row c, columns a and b.
  std::vector<double> cells(k);
  std::vector<Check*> active;
  std::size_t started = 0;
  for (std::size_t r = 0; r < k; ++r) {
    const double* stored = row(r);
    for (std::size_t c = 0; c <= r; ++c) cells[c] = at(stored, c);
    for (; started < byFirst.size() && checks[byFirst[started]].b <= r; ++started)
      active.push_back(&checks[byFirst[started]]);
    for (Check* x : active) {
      if (r > x->a) {
        x->alike = x->alike && cells[x->a] == cells[x->b];
        continue;
      }
      const double* rowA = row(x->a);
      if (r == x->a) {
        const double* rowB = row(x->b);
        for (std::size_t c = 0; c < x->b && x->alike; ++c) x->alike = at(rowA, c) == at(rowB, c);
      }
      x->alike = x->alike && cells[x->b] == at(rowA, r);
    }
    std::erase_if(active, [](const Check* x) { return !x->alike; });
  }
  auto alike = [&](std::size_t a, std::size_t b) {
    for (std::size_t c = 0; c < k; ++c)
      if (m(own[a], own[c]) != m(own[b], own[c])) return false;
    return true;
  };
  std::unordered_multimap<std::uint64_t, std::size_t> firsts;  // the first rows of groups, by hash
  std::size_t next = 0;
  for (std::size_t a = 0; a < k; ++a) {
    if (!selfZero[a]) continue;
    if (next < checks.size() && checks[next].a == a) {
      const Check& x = checks[next++];
      if (x.alike) {
        first[a] = x.b;
        continue;
      }
      // Not the row its hash suggests: the first rows of that hash in turn.
      for (auto [at, end] = firsts.equal_range(hash[a]); at != end; ++at)
        if (first[a] == a && at->second < a && alike(a, at->second)) first[a] = at->second;
      if (first[a] != a) continue;
    }
    firsts.emplace(hash[a], a);
  }
  return first;
}

}  // namespace

// ---------------------------------------------------------------- zero distances

ZeroDistances::ZeroDistances(std::vector<int> group, int groups, const std::vector<std::pair<int, int>>& zeroPairs)
    : groupOfRow_(std::move(group)), selfZero_(static_cast<std::size_t>(groups), 1) {
  link(zeroPairs);
}

void ZeroDistances::link(const std::vector<std::pair<int, int>>& zeroPairs) {
  const std::size_t n = selfZero_.size();
  start_.assign(n + 1, 0);
  for (const auto& [a, b] : zeroPairs) {
    if (a == b) continue;
    ++start_[static_cast<std::size_t>(a) + 1];
    ++start_[static_cast<std::size_t>(b) + 1];
  }
  for (std::size_t g = 1; g <= n; ++g) start_[g] += start_[g - 1];
  adjacent_.assign(static_cast<std::size_t>(start_[n]), 0);
  std::vector<int> fill(start_.begin(), start_.end() - 1);
  for (const auto& [a, b] : zeroPairs) {
    if (a == b) continue;
    adjacent_[static_cast<std::size_t>(fill[static_cast<std::size_t>(a)]++)] = b;
    adjacent_[static_cast<std::size_t>(fill[static_cast<std::size_t>(b)]++)] = a;
  }
  // Sorted, each neighbour once.
  std::vector<int> kept;
  kept.reserve(adjacent_.size());
  std::vector<int> newStart(n + 1, 0);
  for (std::size_t g = 0; g < n; ++g) {
    const auto from = adjacent_.begin() + start_[g];
    const auto to = adjacent_.begin() + start_[g + 1];
    std::sort(from, to);
    newStart[g] = static_cast<int>(kept.size());
    std::unique_copy(from, to, std::back_inserter(kept));
  }
  newStart[n] = static_cast<int>(kept.size());
  adjacent_ = std::move(kept);
  start_ = std::move(newStart);
}

bool ZeroDistances::at_zero(int g, int h) const {
  if (g < 0 || h < 0) return false;
  if (g == h) return self_zero(g);
  const std::span<const int> near = neighbours(g);
  return std::binary_search(near.begin(), near.end(), h);
}

ZeroDistances ZeroDistances::among(const TriMat& m, std::span<const int> rows) {
  std::vector<int> own;  // the distinct rows read as the matrix's own
  int outsideRow = INT_MIN;
  for (int r : rows) {
    if (r >= 0 && (m.uniform || r < m.dim))
      own.push_back(r);
    else if (outsideRow == INT_MIN)
      outsideRow = r;
  }
  std::sort(own.begin(), own.end());
  own.erase(std::unique(own.begin(), own.end()), own.end());

  ZeroDistances z;
  const int top = own.empty() ? 0 : own.back() + 1;
  z.groupOfRow_.assign(static_cast<std::size_t>(top), -1);
  std::vector<std::pair<int, int>> pairs;
  if (m.uniform && m.diagonalValue == 0.0 && m.offDiagonalValue == 0.0) {
    // Every row at distance 0 from every other: one group.
    for (int r : own) z.groupOfRow_[static_cast<std::size_t>(r)] = 0;
    if (outsideRow != INT_MIN) z.outside_ = 0;
    z.selfZero_.assign(own.empty() && outsideRow == INT_MIN ? 0 : 1, 1);
    z.link(pairs);
    return z;
  }
  if (m.uniform) {
    // Each row apart from the others (0 between them all is the case above).
    for (std::size_t a = 0; a < own.size(); ++a) {
      z.groupOfRow_[static_cast<std::size_t>(own[a])] = static_cast<int>(a);
      z.selfZero_.push_back(m.diagonalValue == 0.0);
      if (m.offDiagonalValue == 0.0)
        for (std::size_t b = 0; b < a; ++b) pairs.emplace_back(static_cast<int>(a), static_cast<int>(b));
    }
  } else {
    // Rows alike (the same distance to every row given, 0 from themselves,
    // and so between them) make one group; the groups are then compared by
    // their first rows. The triangle is read row after row, as it is
    // stored: a row's own cells, then its cells below the diagonal.
    const std::vector<std::size_t> first = first_alike_rows(m, own);
    std::vector<int> groupOf(own.size(), -1);
    std::vector<std::size_t> firsts;
    for (std::size_t a = 0; a < own.size(); ++a) {
      if (first[a] == a) {
        groupOf[a] = static_cast<int>(firsts.size());
        firsts.push_back(a);
        z.selfZero_.push_back(m(own[a], own[a]) == 0.0);
      } else {
        groupOf[a] = groupOf[first[a]];
      }
      z.groupOfRow_[static_cast<std::size_t>(own[a])] = groupOf[a];
    }
    for (std::size_t g = 0; g < firsts.size(); ++g)
      for (std::size_t h = 0; h < g; ++h)
        if (m(own[firsts[g]], own[firsts[h]]) == 0.0) pairs.emplace_back(static_cast<int>(g), static_cast<int>(h));
  }
  if (outsideRow != INT_MIN) {
    // One read: its warning, and the value every read outside gives (a
    // uniform matrix answers any row, a row against another its off value).
    const double self = m(outsideRow, outsideRow);
    const double other = m.uniform ? m.offDiagonalValue : self;
    z.outside_ = z.groups();
    z.selfZero_.push_back(self == 0.0);
    if (other == 0.0)
      for (int g = 0; g < z.outside_; ++g) pairs.emplace_back(z.outside_, g);
  }
  z.link(pairs);
  return z;
}

// ---------------------------------------------------------------- classes

std::vector<int> zero_distance_classes(const ZeroDistances& zero, const std::vector<int>& rows) {
  const std::vector<int> gid = groups_of(zero, rows);
  std::vector<int> cls = rows;
  // The classes opened so far, in order: the definition that opened each
  // and the distinct groups it holds; for each group, the classes holding it.
  std::vector<int> opener;
  std::vector<std::vector<int>> groupsIn;
  std::vector<std::vector<int>> holding(static_cast<std::size_t>(zero.groups()));
  std::vector<int> seen;  // classes looked at for the current definition
  for (std::size_t j = 0; j < rows.size(); ++j) {
    const int g = gid[j];
    // The first class every member of which lies at distance 0 from j: only
    // a class holding a group at distance 0 from j's can be one.
    int chosen = INT_MAX;
    seen.clear();
    zero.for_zero_groups(g, [&](int h) {
      for (int c : holding[static_cast<std::size_t>(h)]) {
        if (c >= chosen || std::find(seen.begin(), seen.end(), c) != seen.end()) continue;
        seen.push_back(c);
        const std::vector<int>& in = groupsIn[static_cast<std::size_t>(c)];
        if (std::all_of(in.begin(), in.end(), [&](int k) { return zero.at_zero(g, k); })) chosen = c;
      }
    });
    if (chosen == INT_MAX) {
      // Opens a class; a definition at distance 0 from none stays alone.
      if (g < 0) continue;
      chosen = static_cast<int>(opener.size());
      opener.push_back(static_cast<int>(j));
      groupsIn.emplace_back();
    }
    cls[j] = cls[static_cast<std::size_t>(opener[static_cast<std::size_t>(chosen)])];
    std::vector<int>& in = groupsIn[static_cast<std::size_t>(chosen)];
    if (std::find(in.begin(), in.end(), g) == in.end()) {
      in.push_back(g);
      holding[static_cast<std::size_t>(g)].push_back(chosen);
    }
  }
  return cls;
}

std::vector<std::vector<int>> zero_distance_class_lists(const ZeroDistances& zero, const std::vector<int>& rows) {
  const std::vector<int> gid = groups_of(zero, rows);
  const std::vector<int> cls = zero_distance_classes(zero, rows);
  std::vector<std::vector<int>> classes;
  std::unordered_map<int, std::size_t> listOf;  // class value -> its list
  for (std::size_t k = 0; k < rows.size(); ++k) {
    if (gid[k] < 0) {
      classes.push_back({static_cast<int>(k)});  // at distance 0 from none
      continue;
    }
    const auto [at, opened] = listOf.emplace(cls[k], classes.size());
    if (opened) classes.emplace_back();
    classes[at->second].push_back(static_cast<int>(k));
  }
  return classes;
}

std::vector<std::vector<int>> class_lists(const std::vector<int>& classes) {
  std::vector<std::vector<int>> lists;
  std::unordered_map<int, std::size_t> listOf;  // class value -> its list
  for (std::size_t k = 0; k < classes.size(); ++k) {
    const auto [at, opened] = listOf.emplace(classes[k], lists.size());
    if (opened) lists.emplace_back();
    lists[at->second].push_back(static_cast<int>(k));
  }
  return lists;
}

// ---------------------------------------------------------------- the class map

void HaplotypeClassMap::assign(std::span<const HaploDef* const> list, const std::vector<int>& classes) {
  first_.clear();
  assigned_ = true;
  std::unordered_map<int, std::vector<const HaploDef*>> members;
  const std::size_t n = std::min(list.size(), classes.size());
  for (std::size_t i = 0; i < n; ++i) members[classes[i]].push_back(list[i]);
  for (const auto& [value, defs] : members)
    if (defs.size() > 1)
      for (const HaploDef* def : defs) first_.emplace(def, defs.front());
}

std::vector<double> class_counts(const MY_TIArrayAsVector<PHaploDef>& entries, const HaplotypeClassMap* map) {
  std::vector<double> counts;
  counts.reserve(static_cast<std::size_t>(entries.count()));
  if (!map) {
    for (long i = 0; i < entries.count(); ++i) counts.push_back(entries[i] ? entries[i]->count : 0.0);
    return counts;
  }
  std::unordered_map<const HaploDef*, std::size_t> at;  // a class's place in `counts`
  for (long i = 0; i < entries.count(); ++i) {
    const PHaploDef* e = entries[i];
    if (!e) {
      counts.push_back(0.0);
      continue;
    }
    // An entry without a definition is a class of its own.
    if (!e->def) {
      counts.push_back(e->count);
      continue;
    }
    const auto [where, opened] = at.try_emplace(map->class_of(e->def), counts.size());
    if (opened)
      counts.push_back(e->count);
    else
      counts[where->second] += e->count;
  }
  return counts;
}

std::vector<double> Population::haplotype_class_counts() const { return class_counts(haplotypes, haplotypeClasses); }

int Population::haplotype_count() const {
  if (!haplotypeClasses) return numHaplotypes;
  return static_cast<int>(haplotype_class_counts().size());
}

// ---------------------------------------------------------------- shared haplotypes

namespace {

// The lines of shared haplotypes between two samples: the header before
// the first one, then pairs "\t\ta = b" or whole classes "\t\tclass of
// <n>: a = b = ...".
class SharedLines {
public:
  SharedLines(std::ostream& out, const Population& mine, const Population& theirs)
      : out_(out), mine_(mine), theirs_(theirs) {}
  void pair(const HaploDef& a, const HaploDef& b) {
    head();
    out_ << "\t\t" << a.id << " = " << b.id << "\n";
  }
  // The members in order: entries of this sample, then of the other.
  void whole_class(const std::vector<long>& mine, const std::vector<long>& theirs) {
    head();
    out_ << "\t\tclass of " << mine.size() + theirs.size() << ":";
    const char* sep = " ";
    for (long e : mine) {
      out_ << sep << mine_.haplotypes[e]->def->id;
      sep = " = ";
    }
    for (long e : theirs) out_ << sep << theirs_.haplotypes[e]->def->id;
    out_ << "\n";
  }

private:
  void head() {
    if (headed_) return;
    out_ << "\n   Haplotypes shared between \"" << mine_.name << "\" and \"" << theirs_.name << "\":\n" << std::endl;
    headed_ = true;
  }
  std::ostream& out_;
  const Population& mine_;
  const Population& theirs_;
  bool headed_ = false;
};

// The entries of a sample with a definition, by the key's class of their
// definition.
std::unordered_map<const HaploDef*, std::vector<long>> entries_by_class(const Population& p,
                                                                        const HaplotypeClassMap& classes) {
  std::unordered_map<const HaploDef*, std::vector<long>> by;
  for (long e = 0; e < p.haplotypes.count(); ++e)
    if (const HaploDef* def = p.haplotypes[e]->def) by[classes.class_of(def)].push_back(e);
  return by;
}

// The report under the key: the members of a class lie pairwise at 0, so
// a class shared by the two samples (or held twice in one) is written once,
// where its first pair would come, with its members: a pair as such, a
// larger class as "class of <n>:". The work and the lines grow with the
// entries, not with the pairs.
void write_shared_classes(const Population& mine, const Population& theirs, std::ostream& out,
                          const HaplotypeClassMap& classes) {
  const bool self = &mine == &theirs;
  const auto ours = entries_by_class(mine, classes);
  const auto othersOwn = self ? decltype(ours){} : entries_by_class(theirs, classes);
  const auto& others = self ? ours : othersOwn;
  SharedLines lines(out, mine, theirs);
  std::unordered_set<const HaploDef*> written;
  const std::vector<long> none;
  for (long i = 0; i < mine.haplotypes.count(); ++i) {
    const HaploDef* def = mine.haplotypes[i]->def;
    if (!def) continue;
    const HaploDef* cls = classes.class_of(def);
    const auto at = others.find(cls);
    if (at == others.end() || !written.insert(cls).second) continue;
    const std::vector<long>& js = at->second;
    const std::vector<long>& own = ours.at(cls);
    if (self && own.size() < 2) continue;
    if ((self ? own.size() : own.size() + js.size()) == 2)
      lines.pair(*def, *theirs.haplotypes[self ? own[1] : js.front()]->def);
    else
      lines.whole_class(own, self ? none : js);
  }
}

}  // namespace

int Population::print_out_redondant(Population* other, std::ostream* out, const ZeroDistances& zero) {
  if (!other || !out) return 1;
  if (haplotypeClasses) {
    write_shared_classes(*this, *other, *out, *haplotypeClasses);
    return 1;
  }
  const bool self = other == this;
  const auto mine = entries_by_group(*this, zero);
  const auto theirsOwn = self ? decltype(mine){} : entries_by_group(*other, zero);
  const auto& theirs = self ? mine : theirsOwn;
  auto size_in = [](const std::unordered_map<int, std::vector<long>>& by, int g) {
    const auto at = by.find(g);
    return at == by.end() ? std::size_t{0} : at->second.size();
  };
  // A class of more haplotypes than the bound, on both sides together, is
  // written once, where its first pair would come; its key (either order of
  // the two groups within one sample).
  auto block_key = [&](int g, int h) { return self && h < g ? pair_key(h, g) : pair_key(g, h); };
  auto written_once = [&](int g, int h) {
    const std::size_t members =
        self ? (g == h ? size_in(mine, g) : size_in(mine, g) + size_in(mine, h)) : size_in(mine, g) + size_in(theirs, h);
    return members > static_cast<std::size_t>(kSharedPairsBound);
  };
  SharedLines lines(*out, *this, *other);
  auto write_class = [&](int g, int h) {
    std::vector<long> members = mine.at(g);
    if (self && g != h) {
      const std::vector<long>& more = mine.at(h);
      members.insert(members.end(), more.begin(), more.end());
      std::sort(members.begin(), members.end());
    }
    lines.whole_class(members, self ? std::vector<long>{} : theirs.at(h));
  };

  struct Partner {
    long j;
    int group;
    bool wholeClass;
    bool operator<(const Partner& o) const { return j < o.j; }
  };
  std::unordered_set<std::uint64_t> classesWritten;
  std::vector<Partner> partners;
  for (long i = 0; i < haplotypes.count(); ++i) {
    const HaploDef* def = haplotypes[i]->def;
    if (!def) continue;
    const int g = zero.group_of(def->matrixIndex);
    partners.clear();
    zero.for_zero_groups(g, [&](int h) {
      const auto at = theirs.find(h);
      if (at == theirs.end()) return;
      const std::vector<long>& js = at->second;
      const auto from = self ? std::upper_bound(js.begin(), js.end(), i) : js.begin();
      if (from == js.end()) return;
      if (!written_once(g, h)) {
        for (auto p = from; p != js.end(); ++p) partners.push_back({*p, h, false});
      } else if (!classesWritten.contains(block_key(g, h))) {
        partners.push_back({*from, h, true});
      }
    });
    std::sort(partners.begin(), partners.end());
    for (const Partner& p : partners) {
      if (p.wholeClass) {
        if (!classesWritten.insert(block_key(g, p.group)).second) continue;
        write_class(g, p.group);
        continue;
      }
      lines.pair(*def, *other->haplotypes[p.j]->def);
    }
  }
  return 1;
}

// ---------------------------------------------------------------- the class report

void Samples::print_out_haplo_cl(std::ostream* out, const DistMat& matrix, Haplo_DB* haplotypeList) {
  if (!out || !haplotypeList) return;
  const Haplo_DB& list = *haplotypeList;
  if (!matrix.matrix.uniform && matrix_size(matrix) != list.count()) {
    E.error(ERROR, kClasses, 135);
    return;
  }
  MatrixRows row_of(haplotypeList);
  std::vector<int> rows;
  for (int k = 0; k < list.count(); ++k) rows.push_back(row_of(list[k]));
  for (int s = 0; s < count(); ++s)
    for (long e = 0; e < populations[s]->haplotypes.count(); ++e)
      rows.push_back(row_of(populations[s]->haplotypes[e]->def));
  print_out_haplo_cl(out, ZeroDistances::among(matrix.matrix, rows), haplotypeList);
}

void Samples::print_out_haplo_cl(std::ostream* out, const ZeroDistances& zero, Haplo_DB* haplotypeList) {
  if (!out || !haplotypeList) return;
  MatrixRows row_of(haplotypeList);
  std::vector<int> rows;
  for (int k = 0; k < haplotypeList->count(); ++k) rows.push_back(row_of((*haplotypeList)[k]));
  print_out_haplo_cl(out, zero_distance_class_lists(zero, rows), haplotypeList);
}

void Samples::print_out_haplo_cl(std::ostream* out, const std::vector<std::vector<int>>& classes,
                                 Haplo_DB* haplotypeList) {
  if (!out || !haplotypeList) return;
  const Haplo_DB& list = *haplotypeList;
  const int n = list.count();
  MatrixRows row_of(haplotypeList);
  std::vector<int> rows;
  for (int k = 0; k < n; ++k) rows.push_back(row_of(list[k]));

  // Counts of every class in every sample: its members' entries.
  const auto numSamples = static_cast<std::size_t>(count());
  std::unordered_map<int, std::size_t> classOfRow;
  for (std::size_t c = 0; c < classes.size(); ++c)
    for (int k : classes[c]) classOfRow.emplace(rows[static_cast<std::size_t>(k)], c);
  std::vector<std::vector<double>> table(classes.size(), std::vector<double>(numSamples, 0.0));
  for (int s = 0; s < count(); ++s) {
    const PHaploDefList& entries = populations[s]->haplotypes;
    for (long e = 0; e < entries.count(); ++e) {
      const auto at = classOfRow.find(row_of(entries[e]->def));
      if (at != classOfRow.end()) table[at->second][static_cast<std::size_t>(s)] += entries[e]->count;
    }
  }

  TableLayout layout;
  for (int s = 0; s < count(); ++s) layout.nameWidth = std::max(layout.nameWidth, populations[s]->name.len());
  for (int k = 0; k < n; ++k) layout.idWidth = std::max(layout.idWidth, list[k]->id.len());
  layout.lineWidth = count() * (layout.nameWidth + 5) + layout.idWidth + 10;
  const std::string dashes(static_cast<std::size_t>(layout.lineWidth), '-');

  std::ostream& os = *out;
  os << "\n\nHaplotype frequency distribution among the samples:\n" << std::string(51, '=') << "\n\n";
  os << "\nHaplotype list" << "\n==============\n";
  os << "Haplotype id" << std::string(18, ' ') << "Haplotype definition\n";
  os << "------------" << std::string(18, ' ') << std::string(20, '-') << "\n";
  for (const std::vector<int>& members : classes) {
    for (std::size_t m = 0; m < members.size(); ++m) {
      const HaploDef& def = *list[members[m]];
      const std::size_t width = 3 + def.id.view().size();
      os << "   " << def.id.view();
      // The content on the last member's line, from column 30 at the earliest
      // (a sequence can be long: written as it stands, not copied, and held
      // by reference where the document waits for its settings summary).
      if (m + 1 == members.size()) {
        os << std::string(width < 30 ? 30 - width : 1, ' ');
        write_lasting(os, def.content.view());
      }
      os << "\n";
    }
    os << "\n";
  }

  os << "\n\n" << "\nHaplotype frequencies in populations" << "\n====================================\n\n";
  const TXmlTag absolute = table_tag("absHapFreq");
  if (xmlOutput) os << absolute.open() << "\n";
  os << dashes << "\n";
  write_table_header(os, *this, layout);
  os << dashes << "\n";
  write_table_rows(os, classes, list, table, layout);
  numClasses = static_cast<int>(classes.size());
  if (xmlOutput) os << absolute.close() << "\n";

  for (std::size_t s = 0; s < numSamples; ++s) {
    double sum = 0.0;
    for (const std::vector<double>& row : table) sum += row[s];
    if (sum > 0.0)
      for (std::vector<double>& row : table) row[s] /= sum;
  }
  os << "\n\nRelative frequencies:\n\n";
  const TXmlTag relative = table_tag("relHapFreq");
  if (xmlOutput) os << relative.open() << "\n";
  write_table_header(os, *this, layout);
  os << dashes << "\n";
  os.precision(3);
  write_table_rows(os, classes, list, table, layout);
  if (xmlOutput) os << relative.close() << "\n";
}

// ---------------------------------------------------------------- the key's classes

void Samples::IdentifyIdenticalHaplotypes(const HaplotypeClassMap* classes) {
  for (int s = 0; s < count(); ++s) populations[s]->haplotypeClasses = classes;
}
