// Classes of haplotypes that a distance matrix does not tell apart: the
// haplotypes at distance 0 from one another.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/arrays.h"

class Haplo_DB;
class HaploDef;
class TriMat;
class Population;

// Which matrix rows lie at distance 0 from one another, held once per
// group of rows that the distances do not tell apart (the same distance to
// every row, 0 between them): many copies of one haplotype make one group,
// and the pairs at distance 0 are kept between groups, so that nothing here
// grows with the square of the copies.
class ZeroDistances {
public:
  ZeroDistances() = default;
  // Rows 0 .. group.size() - 1 in the groups `group` (from 0 to groups - 1;
  // -1 for a row at distance 0 from none), every group at distance 0 from
  // itself, and the pairs of distinct groups at distance 0 (either order).
  ZeroDistances(std::vector<int> group, int groups, const std::vector<std::pair<int, int>>& zeroPairs);
  // The rows `rows` of a matrix (to be asked about those only), read
  // through its element access: rows alike (the same distance to every row
  // given, 0 from themselves) make one group, a uniform matrix at 0
  // everywhere one group of all; rows outside the matrix read as it reads
  // them (WARNING 1, once, and the diagonal value) and make one group.
  // Reads every pair of the rows given.
  static ZeroDistances among(const TriMat& m, std::span<const int> rows);

  int groups() const { return static_cast<int>(selfZero_.size()); }
  // The group of a row; -1 for a row at distance 0 from none.
  int group_of(int row) const {
    if (row >= 0 && static_cast<std::size_t>(row) < groupOfRow_.size()) return groupOfRow_[static_cast<std::size_t>(row)];
    return outside_;
  }
  bool self_zero(int g) const { return selfZero_[static_cast<std::size_t>(g)] != 0; }
  // The other groups at distance 0 from group g, in increasing order.
  std::span<const int> neighbours(int g) const {
    const auto from = static_cast<std::size_t>(start_[static_cast<std::size_t>(g)]);
    const auto to = static_cast<std::size_t>(start_[static_cast<std::size_t>(g) + 1]);
    return {adjacent_.data() + from, to - from};
  }
  // Whether two groups (-1 for none) lie at distance 0.
  bool at_zero(int g, int h) const;
  bool rows_at_zero(int a, int b) const { return at_zero(group_of(a), group_of(b)); }
  // The groups at distance 0 from group g, g itself first when it lies at 0
  // from itself, then its neighbours; calls f(h) for each.
  template <class F>
  void for_zero_groups(int g, F f) const {
    if (g < 0) return;
    if (self_zero(g)) f(g);
    for (int h : neighbours(g)) f(h);
  }

private:
  void link(const std::vector<std::pair<int, int>>& zeroPairs);

  std::vector<int> groupOfRow_;
  int outside_ = -1;  // the group of any row beyond groupOfRow_
  std::vector<char> selfZero_;
  std::vector<int> start_{0};  // neighbours of g: adjacent_[start_[g] .. start_[g + 1])
  std::vector<int> adjacent_;
};

// The class of each definition (matrix rows `rows`, in list order) when
// redundant definitions are merged: a definition joins the first class
// opened so far all of whose members lie at distance 0 from it, else opens
// one of its own (the value of a class is its first member's row).
// Definitions pairwise at distance 0 are thus one class; where missing
// data make distance 0 intransitive (one sequence at 0 from two that
// differ), the earlier class keeps the sequence between them and the
// other opens a class. Copies of one sequence always share their class.
std::vector<int> zero_distance_classes(const ZeroDistances& zero, const std::vector<int>& rows);

// The classes of zero_distance_classes as lists of list positions, in the
// order of their first members, each in list order, so that the report of
// the classes shows those the merge makes.
std::vector<std::vector<int>> zero_distance_class_lists(const ZeroDistances& zero, const std::vector<int>& rows);
// The same lists from the class value of each position.
std::vector<std::vector<int>> class_lists(const std::vector<int>& classes);

// The classes of the haplotype key (haplotypes defined from the distance
// matrix): each definition of the project's list that shares its class with
// another, mapped to the class's first definition. The samples keep their
// entries as read; what counts haplotypes counts the classes of their
// entries here, everything else reads the entries themselves. One map per
// project, the samples and pooled groups of its passes pointing at it.
class HaplotypeClassMap {
public:
  using ByDefinition = std::unordered_map<const HaploDef*, const HaploDef*>;

  // `classes` holds the class value of each definition of `list`, in list
  // order (zero_distance_classes over the list's rows).
  void assign(std::span<const HaploDef* const> list, const std::vector<int>& classes);
  void clear() {
    first_.clear();
    assigned_ = false;
  }
  // Whether the key made classes in this run (each may be of one member).
  bool assigned() const { return assigned_; }
  // No class of several definitions.
  bool empty() const { return first_.empty(); }
  // The first definition of the class of `def`; `def` itself outside a class.
  const HaploDef* class_of(const HaploDef* def) const {
    const auto at = first_.find(def);
    return at == first_.end() ? def : at->second;
  }
  const ByDefinition& by_definition() const { return first_; }

private:
  ByDefinition first_;
  bool assigned_ = false;
};

// The gene copies of each haplotype of `entries`: of each class of `map`
// (in the order of its first entry; entries of one definition are one
// class), or of each entry without a map.
std::vector<double> class_counts(const MY_TIArrayAsVector<PHaploDef>& entries, const HaplotypeClassMap* map);

// In the report of haplotypes shared between two samples, pairs at
// distance 0 are listed one per line up to this many haplotypes on either
// side taken together; a larger class is written once (see
// Population::print_out_redondant).
inline constexpr int kSharedPairsBound = 50;
