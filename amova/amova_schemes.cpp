// The permutation schemes of the AMOVA tests: each reorders the gene-copy
// index vector, or the order of the populations, inside the blocks that the
// tested level leaves intact.
#include <cmath>
#include <iomanip>
#include <new>
#include <ostream>

#include "amova/amova.h"
#include "amova/permutations.h"
#include "core/report.h"
#include "phase/pheno.h"
#include "population/popbase.h"
#include "population/samples.h"
#include "population/structure.h"

namespace {

// Gene copies of the first population, or 0 when there is none. The schemes over the whole vector
// pass it as the stop position.
int first_size(const std::vector<Population*>& populations) {
  return populations.empty() || !populations[0] ? 0 : static_cast<int>(populations[0]->sampleSize);
}

double first_size_of(const std::vector<Population*>& group) {
  return group.empty() || !group[0] ? 0.0 : group[0]->sampleSize;
}

}  // namespace

// Shuffles the population pointers themselves, not the gene copies. The groups keep their old
// members until distribute_populations deals the new order out. Without groups the stop position
// is the number of populations.
void Amova::PPAG() {
  const int P = static_cast<int>(populations.size());
  const int P1 = groupPopulations.empty() ? P : static_cast<int>(groupPopulations[0].size());
  auto u = [] { return draw(); };
  amova_perm::shuffle_double(populations.data(), 0, P - 1, P1, u);
}

// Treats the whole index vector as one block, so copies cross population and group borders. The
// populations see the new order only after distribute_HaplotypeIndexVector.
void Amova::PHAPAG() {
  auto u = [] { return draw(); };
  amova_perm::shuffle_single(haplotypeIndexVector.data(), 0, static_cast<int>(totalGeneCopies) - 1,
                             first_size(populations), u);
}

// Shuffles each group's stretch of the vector separately, so no copy leaves its group. The stop is
// an absolute position, not a length: groups of 10 and 6 copies whose first populations hold 4 and
// 2 give the calls (0, 9, 4) and (10, 15, 12).
void Amova::PHAPWG() {
  auto u = [] { return draw(); };
  int s = 0;
  for (std::size_t g = 0; g < groupSizes.size(); ++g) {
    const int e = s + static_cast<int>(groupSizes[g]);
    const int L = static_cast<int>(s + first_size_of(groupPopulations[g]));
    amova_perm::shuffle_single(haplotypeIndexVector.data(), s, e - 1, L, u);
    s = e;
  }
}

// Each population is a block of its own, and the stop lies just past its first two copies: 6
// copies starting at 10 give (10, 15, 12). Neighbouring copies form an individual, so this breaks
// up individuals but keeps populations intact.
void Amova::PHAIWP() {
  auto u = [] { return draw(); };
  int s = 0;
  for (const Population* p : populations) {
    const int n = static_cast<int>(p->sampleSize);
    amova_perm::shuffle_single(haplotypeIndexVector.data(), s, s + n - 1, s + 2, u);
    s += n;
  }
}

// Positions here count individuals, half the gene copies. Groups of 10 and 6 copies whose first
// populations hold 4 and 2 become the blocks (0, 4, 2) and (5, 7, 6).
void Amova::PIAPWG() {
  auto u = [] { return draw(); };
  int s = 0;
  for (std::size_t g = 0; g < groupSizes.size(); ++g) {
    const int e = s + static_cast<int>(0.5 * groupSizes[g]);
    const int L = static_cast<int>(s + 0.5 * first_size_of(groupPopulations[g]));
    amova_perm::shuffle_pairs_double(haplotypeIndexVector.data(), s, e - 1, L, u);
    s = e;
  }
}

void Amova::PIAPAG() {
  auto u = [] { return draw(); };
  amova_perm::shuffle_pairs_double(haplotypeIndexVector.data(), 0, static_cast<int>(0.5 * totalGeneCopies - 1),
                                   static_cast<int>(0.5 * first_size(populations)), u);
}

// The arguments come as last, start, stop, while the shuffle takes start before last; keep the
// swap when editing a call.
void Amova::permute_genes(int last, int start, int stop) {
  auto u = [] { return draw(); };
  amova_perm::shuffle_single(haplotypeIndexVector.data(), start, last, stop, u);
}

// As in PIAPWG, the three positions count individuals and not gene copies.
void Amova::permute_indiv(int last, int start, int stop) {
  auto u = [] { return draw(); };
  amova_perm::shuffle_pairs_double(haplotypeIndexVector.data(), start, last, stop, u);
}

// The genotype vector holds what Load_Phen_Vector put there; positions
// past it are not moved.
void Amova::PPAPWG() {
  int s = 0;
  for (std::size_t g = 0; g < groupSizes.size(); ++g) {
    const int e = s + static_cast<int>(groupSizes[g]);
    permute_phenotypes(e - 1, s, static_cast<int>(s + first_size_of(groupPopulations[g])));
    s = e;
  }
}

void Amova::PPAPAG() { permute_phenotypes(static_cast<int>(totalGeneCopies) - 1, 0, first_size(populations)); }

void Amova::permute_phenotypes(int last, int start, int stop) {
  auto u = [] { return draw(); };
  const int held = static_cast<int>(phenotypeVector.count());
  // Cuts the block to the entries held: last = 19 with 12 entries becomes 11. With an empty vector
  // last becomes -1 and the next test returns before anything is moved.
  if (last >= held) last = held - 1;
  if (start < 0 || start > last) return;
  amova_perm::shuffle_double(phenotypeVector.data(), start, last, stop, u);
}

// Adds each phenotype record as many times as its count says, so that one entry stands for one
// individual. The entries of one record are the same pointer, and they follow the current order of
// the populations.
void Amova::Load_Phen_Vector() {
  phenotypeVector.Reallocate(11);
  for (const Population* p : populations) {
    if (!p) continue;
    double individuals = 0.0;
    for (long r = 0; r < p->phenotypes.items.count(); ++r) {
      TPhenotype* record = p->phenotypes.items[r];
      const long times = std::lround(record->count);
      for (long t = 0; t < times; ++t) phenotypeVector.Add(record);
      individuals += static_cast<double>(times);
    }
    // An individual has two gene copies, so 10 individuals match a sample size of 20, while 19 is
    // reported. The mismatch is only logged; the entries stay in the vector.
    if (std::fabs(2.0 * individuals - p->sampleSize) > 0.5)
      log_stream() << "     Amova::Load_Phen_Vector() Population size incompatibility during the load" << std::endl
                   << "            : " << individuals << "  ;;;  " << p->sampleSize << std::endl;
  }
}

// ---------------------------------------------------------------- writers

void* print_VEL_DOUBLE(double& value, void* stream) {
  // The format flags stay set on the stream after the return. The sign, the fill character and the
  // fixed notation reach whatever is written next unless the caller resets them.
  auto& os = *static_cast<std::ostream*>(stream);
  os << std::setprecision(10) << std::setw(13) << std::fixed << std::right << std::showpos << std::setfill('0')
     << value << std::endl;
  return stream;
}

// Writes the arrangement as bracketed groups of 1-based sample numbers, then its value. Group
// sizes 2 and 1 with the indexes 2, 0, 1 give [3,1],[2].
void Amova::print_p(FloatsAndPops& arrangement, std::ostream* file) {
  std::ostream& os = *file;
  os << "[";
  int position = 0;
  for (int g = 0; g < structure->nbGroups; ++g) {
    if (g > 0) os << "],[";
    const int size = g < static_cast<int>(structure->groupSizes.size()) ? structure->groupSizes[static_cast<std::size_t>(g)] : 0;
    for (int m = 0; m < size; ++m, ++position) {
      if (position >= arrangement.count) continue;
      if (m > 0) os << ",";
      os << std::noshowpos << arrangement.sampleIndexes[static_cast<std::size_t>(position)] + 1;
    }
  }
  os << "]\t\t";
  print_VEL_DOUBLE(arrangement.value, file);
  os << std::noshowpos;
}

std::ostream* Amova::print_popvect(std::ostream* file) {
  *file << "\nList of populations:\n" << std::endl;
  for (int i = 1; i <= samples->count(); ++i) *file << "   " << i << " : " << (*samples)[i - 1]->name << std::endl;
  *file << "\n\n";
  return file;
}

// ---------------------------------------------------------------- arrangements

FloatsAndPops::FloatsAndPops(double& value_, int count_, Population** populations) : value(value_), count(count_) {
  try {
    sampleIndexes.resize(static_cast<std::size_t>(count_ > 0 ? count_ : 0));
  } catch (const std::bad_alloc&) {
    report_out_of_memory("FloatsAndPops::FloatsAndPops()");
  }
  // Keeps sample indexes instead of the pointer order, so the arrangement stays readable after the
  // populations are shuffled again.
  for (int i = 0; i < count; ++i) sampleIndexes[static_cast<std::size_t>(i)] = populations[i]->sampleIndex;
}

FloatsAndPops& FloatsAndPops::operator=(const FloatsAndPops& other) {
  if (this == &other) return *this;
  value = other.value;
  count = other.count;
  try {
    sampleIndexes = other.sampleIndexes;
  } catch (const std::bad_alloc&) {
    sampleIndexes.clear();
    report_out_of_memory("FloatsAndPops::operator=");
  }
  return *this;
}
