// PopGenetics members over the loci of a sample: the per-locus allele
// numbers and heterozygosities with their table, and the census of
// polymorphic loci of haplotypes and of genotypes.
#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string_view>
#include <vector>

#include "config/datatype.h"
#include "core/report.h"
#include "input/alldb.h"
#include "input/hapdef.h"
#include "stats/locuscensus.h"
#include "stats/locusdiv.h"
#include "population/popgen.h"
#include "stats/record_alleles.h"

namespace {

// Counts every locus of a sample into its per-locus lists, the pooled
// database and the project's per-sample frequencies; `count(l, tally)`
// feeds locus l, unless `one(l, row)` has counted it already (a locus of
// one allele; never with sizes). Returns one row per locus for the table
// and the summaries.
template <class Count, class One>
std::vector<LocusRow> count_loci(PopGenetics& p, bool genotypeForm, bool sizes, Count count, One one) {
  const int L = p.numLoci != 0 ? p.numLoci : p.num_loci();
  p.locusGeneCopies.Reallocate(L);
  p.locusNumAlleles.Reallocate(L);
  p.locusObsHet.Reallocate(L);
  p.locusExpHet.Reallocate(L);
  if (ProfileSettings::DataType == MICROSAT) {
    p.locusMinSize.Reallocate(L);
    p.locusMaxSize.Reallocate(L);
    p.locusMeanSize.Reallocate(L);
    p.locusSizeRange.Reallocate(L);
    p.locusGarzaWilliamson.Reallocate(L);
  }
  // The first sample of a pass makes the pooled loci; the others add to them.
  if (PopGenetics::globalAllelicDB.num_loci() == 0) PopGenetics::globalAllelicDB.resize(L);

  // Fresh rows, each formed in place.
  std::vector<LocusRow> rows(static_cast<std::size_t>(std::max(L, 0)));
  const std::vector<int>& polymorphic = p.polymorphicLoci;
  const int flagged = static_cast<int>(polymorphic.size());
  LocusAlleleTally tally;
  for (int l = 0; l < L; ++l) {
    LocusRow& r = rows[static_cast<std::size_t>(l)];
    if (sizes || !one(l, r)) {
      tally.clear();
      count(l, tally);
      store_sample_frequencies(tally, p.sampleIndex);
      r.geneCopies = tally.gene_copies();
      r.numAlleles = tally.num_alleles();
      r.obsHet = genotypeForm ? tally.observed_heterozygosity() : 0.0;
      r.expHet = tally.expected_heterozygosity();
      if (sizes) r.sizes = allele_size_stats(tally);
    }
    r.polymorphic = l < flagged && polymorphic[static_cast<std::size_t>(l)] != 0;
    p.locusNumAlleles.Add(r.numAlleles);
    p.locusGeneCopies.Add(static_cast<int>(std::min<long long>(r.geneCopies, INT_MAX)));
    if (genotypeForm) p.locusObsHet.Add(r.obsHet);
    p.locusExpHet.Add(r.expHet);
    if (sizes) {
      p.locusMinSize.Add(r.sizes.minSize);
      p.locusMaxSize.Add(r.sizes.maxSize);
      p.locusMeanSize.Add(r.sizes.meanSize);
      p.locusSizeRange.Add(r.sizes.range);
      p.locusGarzaWilliamson.Add(r.sizes.garzaWilliamson);
    }
  }
  return rows;
}

// The alleles that each locus meets among a sample's haplotypes. When every
// definition holds its positions as bytes in one allele database, the loci
// are taken a block at a time. A locus where all definitions reaching it
// hold the record of the longest one, or share their position there (most
// sites of sequences), is not read further: its copies and hits are those
// of the definitions that long. The other loci of the block are read with
// every haplotype passing through the block before the next, so that a
// locus's alleles keep the order in which the haplotypes meet them.
// Otherwise (or at a locus of an allele numbered 16 or more) the haplotypes
// are read one by one for each locus.
class HaplotypeLoci {
public:
  explicit HaplotypeLoci(const MY_TIArrayAsVector<PHaploDef>& haplotypes) : haplotypes_(haplotypes) {
    long longest = 0;
    for (long i = 0; i < haplotypes.count(); ++i) {
      const HaploDef* def = haplotypes[i]->def;
      if (!def || def->num_loci() == 0) continue;
      TAlleleDB* db = def->haplovect.positional_db();
      const SharedPositions* shared = def->haplovect.shared_positions();
      const bool first = !db_;
      if (!db || (db_ && db != db_) || (!def->haplovect.narrow_positions() && !shared) ||
          (!first && shared != shared_)) {
        db_ = nullptr;
        return;
      }
      db_ = db;
      shared_ = shared;
      if (def->haplovect.count() > longest) {
        longest = def->haplovect.count();
        reference_ = def->haplovect.narrow_positions();
      }
    }
    if (!db_) return;
    // Copies and hits of the definitions reaching each locus, by differences.
    reach_.assign(static_cast<std::size_t>(longest) + 1, Reach{});
    for (long i = 0; i < haplotypes.count(); ++i) {
      const HaploDef* def = haplotypes[i]->def;
      if (!def || def->num_loci() == 0) continue;
      const std::size_t n = static_cast<std::size_t>(def->haplovect.count());
      reach_[0].copies += haplotypes[i]->count;
      reach_[0].hits += 1;
      reach_[n].copies -= haplotypes[i]->count;
      reach_[n].hits -= 1;
    }
    for (std::size_t l = 1; l < reach_.size(); ++l) {
      reach_[l].copies += reach_[l - 1].copies;
      reach_[l].hits += reach_[l - 1].hits;
    }
  }

  // The one record that every haplotype reaching locus l holds there.
  struct One {
    TAllele* allele = nullptr;  // null: none met
    int copies = 0;
    int hits = 0;
  };

  // Whether locus l is met as one record (or none) by all the haplotypes;
  // then `one` holds it. Loci are asked for in increasing order, each
  // before it is fed.
  bool single(int l, One& one) {
    one = {};
    if (!db_) return false;
    if (l >= static_cast<int>(reach_.size()) - 1) return true;  // no definition reaches it
    if (l < first_ || l >= first_ + kBlock) scan(l - l % kBlock);
    if (role_[static_cast<std::size_t>(l - first_)] != Role::Shared) return false;
    const std::uint8_t position = shared_ ? shared_->common[static_cast<std::size_t>(l)] : reference_[l];
    const Reach& r = reach_[static_cast<std::size_t>(l)];
    if (position != kNone && r.hits > 0) one = {allele_of(l, position), static_cast<int>(r.copies), static_cast<int>(r.hits)};
    return true;
  }

  // Locus l into `met`, as met.add for each haplotype in turn; loci are
  // asked for in increasing order.
  void feed(int l, LocusAllelePool& met) {
    if (One one; single(l, one)) {
      if (one.allele) met.add(one.allele, one.copies, one.hits);
      return;
    }
    const std::size_t slot = static_cast<std::size_t>(l - first_);
    if (!db_ || role_[slot] == Role::ReadAll) {
      for (long i = 0; i < haplotypes_.count(); ++i)
        if (TAllele* a = allele_at(haplotypes_[i]->def, l)) met.add(a, haplotypes_[i]->count);
      return;
    }
    for (int k = 0; k < used_[slot]; ++k) {
      const std::uint8_t position = order_[slot][static_cast<std::size_t>(k)];
      const Tally& t = tallies_[slot * kDirect + position];
      if (TAllele* a = allele_of(l, position)) met.add(a, t.copies, t.hits);
    }
  }

private:
  // The record at a position of locus l, as the database's accessor gives it.
  TAllele* allele_of(int l, int position) const {
    const TLocus* locus = db_->locus_at(l);
    return locus ? locus->alleles[position] : nullptr;
  }

  static constexpr int kBlock = 512;
  // Positions tallied in place; a locus holding a higher one is read one by one.
  static constexpr std::size_t kDirect = 16;
  static constexpr std::uint8_t kNone = 255;
  enum class Role : char { Shared, Gathered, ReadAll };
  struct Tally {
    int copies;
    int hits;
  };
  struct Reach {
    long long copies = 0;
    long long hits = 0;
  };

  void scan(int first) {
    first_ = first;
    const int end = std::min(first + kBlock, static_cast<int>(reach_.size()) - 1);
    // Where some definition departs from the longest one, eight loci a word.
    std::array<std::uint64_t, kBlock / 8> differs{};
    const std::uint8_t* reference = shared_ ? nullptr : reference_ + first;
    for (long i = 0; i < haplotypes_.count() && !shared_; ++i) {
      const HaploDef* def = haplotypes_[i]->def;
      if (!def || def->haplovect.count() <= first) continue;
      const std::uint8_t* own = def->haplovect.narrow_positions() + first;
      if (own == reference) continue;
      const std::size_t n = static_cast<std::size_t>(std::min<long>(def->haplovect.count(), end) - first);
      mark_differing_bytes(differs.data(), own, reference, n);
    }
    role_.fill(Role::Shared);
    // The loci where some definition departs, kept without a branch per locus.
    std::vector<int> gathered(static_cast<std::size_t>(std::max(end - first, 0)));
    std::size_t met = 0;
    if (shared_) {
      const std::int32_t* own = shared_->own.data();
      for (int l = first; l < end; ++l) {
        gathered[met] = l;
        met += own[l] >= 0;
      }
    } else {
      for (int l = first; l < end; ++l) {
        gathered[met] = l;
        met += byte_marked(differs.data(), static_cast<std::size_t>(l - first));
      }
    }
    gathered.resize(met);
    if (gathered.empty()) return;
    if (!tallies_) tallies_ = std::make_unique_for_overwrite<Tally[]>(kBlock * kDirect);
    for (int l : gathered) {
      const std::size_t slot = static_cast<std::size_t>(l - first);
      role_[slot] = Role::Gathered;
      used_[slot] = 0;
      std::fill_n(&tallies_[slot * kDirect], kDirect, Tally{});
    }
    // Definition by definition, each over its positions at the gathered
    // loci in a run: a locus still meets the definitions in their order. Its
    // alleles are tallied by position, each noted when first met.
    Tally* const tallies = tallies_.get();  // held apart: the stores below do not move it
    const auto tally = [&](std::size_t slot, std::uint8_t position, int copies) {
      if (position >= kDirect) {
        if (position != kNone) role_[slot] = Role::ReadAll;
        return;
      }
      Tally& t = tallies[slot * kDirect + position];
      if (t.hits++ == 0) order_[slot][static_cast<std::size_t>(used_[slot]++)] = position;
      t.copies += copies;
    };
    std::vector<std::uint16_t> slots;
    slots.reserve(gathered.size());
    for (int l : gathered) slots.push_back(static_cast<std::uint16_t>(l - first));
    // Each definition's positions there: the own bytes of the gathered loci
    // follow one another where positions are shared.
    struct Run {
      const std::uint8_t* own;
      std::size_t reach;  // gathered loci the definition reaches
      int copies;
    };
    std::vector<Run> runs;
    runs.reserve(static_cast<std::size_t>(haplotypes_.count()));
    for (long i = 0; i < haplotypes_.count(); ++i) {
      const HaploDef* def = haplotypes_[i]->def;
      if (!def) continue;
      const AlleleVector& v = def->haplovect;
      const std::size_t reach = static_cast<std::size_t>(
          std::lower_bound(gathered.begin(), gathered.end(), v.count()) - gathered.begin());
      if (reach == 0) continue;
      const std::uint8_t* own = shared_ ? v.own_bytes() + shared_->own[static_cast<std::size_t>(gathered[0])]
                                        : v.narrow_positions() + first;
      runs.push_back({own, reach, haplotypes_[i]->count});
    }
    // Half a block at a time, so that its tallies stay in the nearest cache.
    constexpr std::size_t kStretch = kBlock / 2;
    for (std::size_t from = 0; from < gathered.size(); from += kStretch)
      for (const Run& r : runs) {
        const std::size_t to = std::min(r.reach, from + kStretch);
        if (shared_)
          for (std::size_t g = from; g < to; ++g) tally(slots[g], r.own[g], r.copies);
        else
          for (std::size_t g = from; g < to; ++g) tally(slots[g], r.own[slots[g]], r.copies);
      }
  }

  const MY_TIArrayAsVector<PHaploDef>& haplotypes_;
  TAlleleDB* db_ = nullptr;
  const SharedPositions* shared_ = nullptr;   // the positions all definitions share, if any
  const std::uint8_t* reference_ = nullptr;  // else the positions of the longest definition
  std::vector<Reach> reach_;
  int first_ = -kBlock;
  std::unique_ptr<Tally[]> tallies_;  // per locus of the block, by position
  std::array<std::array<std::uint8_t, kDirect>, kBlock> order_;  // its positions as first met
  std::array<int, kBlock> used_{};
  std::array<Role, kBlock> role_{};
};

void store_locus_summary(PopGenetics& p, const LocusSummary& s) {
  p.meanGeneCopies = s.geneCopies.mean;
  p.sdGeneCopies = s.geneCopies.sd;
  p.meanNumAlleles = s.numAlleles.mean;
  p.sdNumAlleles = s.numAlleles.sd;
  p.meanExpHet = s.expHet.mean;
  p.sdExpHet = s.expHet.sd;
  if (ProfileSettings::DataType != MICROSAT) return;
  p.meanSizeRange = s.sizeRange.mean;
  p.sdSizeRange = s.sizeRange.sd;
  p.meanGarzaWilliamson = s.garzaWilliamson.mean;
  p.sdGarzaWilliamson = s.garzaWilliamson.sd;
}

}  // namespace

void PopGenetics::OutputAllelelNumberAndHetPerLocusHapl(std::ostream& os, const settings& /*options*/,
                                                        bool /*sizes1*/, bool /*sizes2*/, bool /*print*/) {
  const TDataType type = ProfileSettings::DataType;
  if (type == FREQUENCY) return;
  const bool microsat = type == MICROSAT;
  const char missing = profile.MissingData;
  const bool dna = type == DNA;
  LocusAllelePool met(missing, dna);
  HaplotypeLoci loci(haplotypes);
  auto count = [&](int l, LocusAlleleTally& tally) {
    met.clear();
    loci.feed(l, met);
    met.pool(globalAllelicDB, l);
    met.tally(tally);
  };
  // Most sites of sequences: one record for all, counted without the lists.
  auto one = [&](int l, LocusRow& r) {
    HaplotypeLoci::One o;
    if (!loci.single(l, o)) return false;
    if (o.allele) count_one_allele(globalAllelicDB, l, *o.allele, o.copies, o.hits, sampleIndex, missing, dna, r);
    return true;
  };
  const std::vector<LocusRow> rows = count_loci(*this, false, microsat, count, one);
  const PolymorphicLocusStats polymorphicStats = polymorphic_locus_stats(rows);
  write_locus_table(os, rows, polymorphicStats, false, microsat);
  store_locus_summary(*this, stored_locus_summary(rows, polymorphicStats, false, dna, microsat));
}

void PopGenetics::OutputAllelelNumberAndHetPerLocusDipl(TPhenDB& /*genotypes*/, std::ostream& os,
                                                        const settings& /*options*/, bool sizes1, bool sizes2,
                                                        bool print) {
  const TDataType type = ProfileSettings::DataType;
  if (type == FREQUENCY) return;
  const bool sizes = type == MICROSAT && (sizes1 || sizes2);
  const char missing = profile.MissingData;
  const bool dna = type == DNA;
  // The sample's own genotypes are counted (the callers pass them).
  LocusAllelePool met(missing, dna);
  const std::vector<LocusRow> rows = count_loci(*this, true, sizes, [&](int l, LocusAlleleTally& tally) {
    met.clear();
    for (long g = 0; g < phenotypes.items.count(); ++g) {
      const TPhenotype& genotype = *phenotypes.items[g];
      const int w = static_cast<int>(genotype.count);
      TAllele* a1 = allele_at(genotype, 0, l);
      TAllele* a2 = allele_at(genotype, 1, l);
      const bool usable1 = a1 && met.add(a1, w);
      const bool usable2 = a2 && met.add(a2, w);
      tally.add_genotype(a1, usable1, a2, usable2, w);
    }
    met.pool(globalAllelicDB, l);
  }, [](int, LocusRow&) { return false; });
  const PolymorphicLocusStats polymorphicStats = polymorphic_locus_stats(rows);
  if (print) write_locus_table(os, rows, polymorphicStats, true, sizes);
  store_locus_summary(*this, stored_locus_summary(rows, polymorphicStats, true, dna, sizes));
}

int PopGenetics::compare_haplotypes() {
  if (haplotypes.count() == 0) {
    report(ERROR, my_string("PopGenetics::compare_haplotypes()"), 108);
    return 0;
  }
  LocusCensus c = haplotype_locus_census(haplotype_entries(), profile.MissingData, sampleSize, missingLevel);
  usableSites = std::move(c.usable);
  polymorphicLoci = std::move(c.polymorphic);
  missingFraction = std::move(c.missingFraction);
  numUsableSites = c.numUsable;
  numPolymorphicSites = c.numPolymorphic;
  return 1;
}

int PopGenetics::compare_phenotypes() {
  const int L = alleleDB ? alleleDB->num_loci() : 0;
  std::vector<GenotypeNames> names;
  names.reserve(static_cast<std::size_t>(phenotypes.items.count()));
  for (long g = 0; g < phenotypes.items.count(); ++g) {
    const TPhenotype& genotype = *phenotypes.items[g];
    GenotypeNames n;
    for (int l = 0; l < L; ++l) {
      const TAllele* a1 = allele_at(genotype, 0, l);
      const TAllele* a2 = allele_at(genotype, 1, l);
      // A genotype lacking a locus shows nothing from there on.
      if (a1 && n.first.size() == static_cast<std::size_t>(l)) n.first.push_back(a1->name.view());
      if (a2 && n.second.size() == static_cast<std::size_t>(l)) n.second.push_back(a2->name.view());
    }
    names.push_back(std::move(n));
  }
  polymorphicLoci = genotype_polymorphic_loci(names, L, profile.MissingData);
  numPolymorphicSites = static_cast<int>(std::count(polymorphicLoci.begin(), polymorphicLoci.end(), 1));
  return 1;
}
