// The counts and pair sums that the AMOVA permutations recompute for each
// sample after every reordering of the gene copies.
#include <algorithm>
#include <new>
#include <ostream>

#include "config/settings.h"
#include "core/report.h"
#include "input/dmat.h"
#include "input/hapldb.h"
#include "stats/pairsums.h"
#include "population/popbase.h"

namespace {

// Keeps, for one sample, a count per haplotype and a list of the haplotypes present, and derives
// the within- and between-sample pair sums from them. The arrays are created first, then filled
// from a slice of haplotype indices after each permutation, and the sums read that state. The list
// lets a sum or a reset skip the haplotypes the sample lacks.
auto squared_distance(const DistMat& matrix) {
  const TriMat& m = matrix.matrix;
  return [&m](int a, int b) { return m(a, b); };
}

}  // namespace

void Population::CreatePermutationVectors(const int& n) {
  DeletePermutationVectors();
  const int size = std::max(n, 0);
  try {
    permCounts.assign(static_cast<std::size_t>(size), 0.0);
    presentHaplotypes.assign(static_cast<std::size_t>(size), 0);
  } catch (const std::bad_alloc&) {
    DeletePermutationVectors();
    report_out_of_memory("Population::CreatePermutationVectors()");
  }
  permHaplCount = size;
}

// The slice must hold at least sampleSize indices. For example, 4, 1, 4 leaves a count of 1 at
// index 1 and of 2 at index 4, with 1 and 4 listed as present.
void Population::SetUpVectorsAfterPermutation(const int* slice) {
  // Only the haplotypes of the last arrangement can hold a count.
  for (int i = 0; i < numPresent; ++i) permCounts[static_cast<std::size_t>(presentHaplotypes[i])] = 0.0;
  numPresent = 0;
  const int n = static_cast<int>(sampleSize);
  // Freed arrays keep their recorded length: count only into what exists.
  const int limit = std::min(permHaplCount, static_cast<int>(permCounts.size()));
  for (int i = 0; i < n; ++i) {
    const int index = slice[i];
    if (index < 0 || index >= limit) {
      const settings* s = profile.runSettings;
      const int listed = s && s->current_haplo_db ? s->current_haplo_db->count() : 0;
      log_stream() << "\nAbnormal behaviour for pop:" << name << "\nnb_gene_copies=" << sampleSize
                   << "\nHDB.Nb_haplo=" << listed << "\ni=" << i << " H_vect:" << index << std::endl;
      report(ERROR, "Population::SetUpVectorsAfterPermutation", 1);
      continue;
    }
    double& c = permCounts[static_cast<std::size_t>(index)];
    // A zero count marks the first copy of a haplotype, so each index is listed once; this test
    // has to come before the increment.
    if (c == 0.0) presentHaplotypes[static_cast<std::size_t>(numPresent++)] = index;
    c += 1.0;
  }
  // ComputeSSDWP takes the front and back of this list as its smallest and largest index.
  // Unsorted, a bad index in the middle would slip past that range check and reach the raw matrix
  // cells.
  std::sort(presentHaplotypes.begin(), presentHaplotypes.begin() + numPresent);
}

// Returns a reference to the member, so a later call on the same sample changes the value the
// caller sees; copy it to keep it. The per-copy value is refreshed alongside and is 0 for an empty
// sample.
const double& Population::ComputeSSDWP(const DistMat& matrix) {
  const std::span<const double> counts(permCounts);
  const std::span<const int> present(presentHaplotypes.data(), static_cast<std::size_t>(numPresent));
  const TriMat& m = matrix.matrix;
  // Runs once per sample and permutation: straight along the stored rows
  // when every index lies in the matrix (the accessor reports the others).
  if (m.uniform)
    ssdWithin = within_pair_sum_uniform(m.diagonalValue, m.offDiagonalValue, counts, present);
  else if (present.empty() || (present.front() >= 0 && present.back() < m.dim))
    ssdWithin = within_pair_sum_rows(m.cells.data(), counts, present);
  else
    ssdWithin = within_pair_sum(counts, present, squared_distance(matrix));
  ssdWithinPerCopy = sampleSize > 0.0 ? ssdWithin / sampleSize : 0.0;
  return ssdWithin;
}

const double& Population::SSDWP_div_freq(const DistMat& matrix) {
  ComputeSSDWP(matrix);
  return ssdWithinPerCopy;
}

// Both samples need their counts and lists set up for the current permutation, and other must not
// be null. The result is returned without touching either sample's stored sums.
double Population::ComputeSSDAP(const Population* other, const DistMat& matrix) {
  return between_pair_sum(
      std::span<const double>(permCounts),
      std::span<const int>(presentHaplotypes.data(), static_cast<std::size_t>(numPresent)),
      std::span<const double>(other->permCounts),
      std::span<const int>(other->presentHaplotypes.data(), static_cast<std::size_t>(other->numPresent)),
      squared_distance(matrix));
}

// Rebuilds the list from the counts already in place. The upward scan leaves it in ascending
// order, so no sort is needed.
void Population::SetUpVectorOfExistingHaplotypes() {
  numPresent = 0;
  for (int a = 0; a < permHaplCount; ++a)
    if (permCounts[static_cast<std::size_t>(a)] != 0.0) presentHaplotypes[static_cast<std::size_t>(numPresent++)] = a;
}
