// Classes of haplotypes that a distance matrix does not tell apart: the
// haplotypes at distance 0 from one another.
#pragma once

#include <span>
#include <utility>
#include <vector>

class TriMat;

// Classes of the haplotypes whose matrix rows are `rows`, in list order:
// each haplotype not yet placed opens a class, which every unplaced
// haplotype at distance 0 from it joins. The relation is not closed
// transitively: a haplotype at distance 0 from a later member only stays
// out. Members are list positions.
std::vector<std::vector<int>> zero_distance_class_lists(const TriMat& distances, const std::vector<int>& rows);

// The merges of one sample's entries (matrix rows `rows`, in list order):
// every pair (i, j), i < j, whose rows bear the same value in `classes`
// and lie at distance 0, in the order the pairs are met; entry j goes into
// entry i. A row outside `classes` belongs to no class.
std::vector<std::pair<int, int>> zero_distance_merges(const TriMat& distances, const std::vector<int>& rows,
                                                      std::span<const int> classes);
