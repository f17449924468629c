#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/random.h"
#include "phase/em_engine.h"
#include "phase/haplo_store.h"
#include "phase_fixtures.h"

namespace {

using phasetest::new_record;

// Alleles of n loci, each named by the locus and a letter.
struct StoreLoci {
  TAlleleDB db;
  std::vector<std::vector<TAllele*>> lists;
  StoreLoci(int n, int alleles) {
    for (int l = 0; l < n; ++l) {
      lists.emplace_back();
      for (int k = 0; k < alleles; ++k) {
        const std::string name = std::to_string(l) + static_cast<char>('a' + k);
        db.InsertAllPos(l, my_string(name.c_str()), 1.0);
        lists.back().push_back(db(l, k));
      }
    }
  }
};

std::vector<HaploStore::Word> packed_row(const HaploStore& s, const std::vector<HaploStore::Code>& codes) {
  std::vector<HaploStore::Word> w(static_cast<std::size_t>(s.words()));
  s.pack(codes.data(), w.data());
  return w;
}

// One set of pairs serves record after record: each clear forgets every
// pair, however many clears come before, and growth after a clear brings
// back none of the pairs forgotten.
TEST(HaploStore, PairsOfRowsClearedBetweenRecords) {
  RowPairs seen;
  const std::uint64_t pair = std::uint64_t{3} << 32 | 7;
  ASSERT_TRUE(seen.emplace(pair, 0).second);
  for (int round = 0; round < 600; ++round) {
    seen.clear();
    ASSERT_EQ(seen.find(pair), nullptr) << "after " << round + 1 << " clears";
  }
  EXPECT_EQ(seen.size(), 0u);
  for (std::uint64_t k = 0; k < 10; ++k) ASSERT_TRUE(seen.emplace(k, 0).second);
  seen.clear();
  for (std::uint64_t k = 100; k < 200; ++k) EXPECT_TRUE(seen.emplace(k, 0).second) << k;
  for (std::uint64_t k = 100; k < 200; ++k) EXPECT_FALSE(seen.emplace(k, 0).second) << k;
  EXPECT_EQ(seen.size(), 100u);
  for (std::uint64_t k = 0; k < 10; ++k) EXPECT_EQ(seen.find(k), nullptr) << k;
}

TEST(HaploStore, RowsAreFoundByTheirAllelesAndKeepTheirOrder) {
  // Loci of 2, 1 and 5 alleles: 1 + 0 + 3 bits in one word.
  StoreLoci x(3, 5);
  HaploStore s({{x.lists[0][0], x.lists[0][1]}, {x.lists[1][0]}, x.lists[2]});
  EXPECT_EQ(s.words(), 1);
  const std::vector<std::vector<HaploStore::Code>> rows = {{0, 0, 4}, {1, 0, 4}, {1, 0, 0}, {0, 0, 3}};
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const auto [at, added] = s.insert(packed_row(s, rows[i]).data());
    EXPECT_EQ(at, static_cast<long>(i));
    EXPECT_TRUE(added);
  }
  const auto again = s.insert(packed_row(s, {1, 0, 0}).data());
  EXPECT_EQ(again.first, 2);
  EXPECT_FALSE(again.second);
  EXPECT_EQ(s.size(), 4);
  EXPECT_EQ(s.find(packed_row(s, {1, 0, 3}).data()), -1);
  EXPECT_EQ(s.allele(1, 0), x.lists[0][1]);
  EXPECT_EQ(s.allele(1, 2), x.lists[2][4]);
  EXPECT_EQ(s.code_at(3, 2), 3u);
  HaploStore::Code c = 9;
  EXPECT_TRUE(s.known_code(2, x.lists[2][2], c));
  EXPECT_EQ(c, 2u);
  EXPECT_FALSE(s.known_code(1, x.lists[1][1], c)) << "an allele the locus was not given";
  EXPECT_FALSE(s.known_code(3, x.lists[2][2], c)) << "a locus past the store";

  // Without the last locus rows 0 and 3, and 1 and 2, become equal: the
  // first of each pair is the one found.
  const HaploStore cut = s.kept_columns({1, 1, 0});
  EXPECT_EQ(cut.loci(), 2);
  EXPECT_EQ(cut.size(), 4);
  EXPECT_EQ(cut.find(packed_row(cut, {0, 0}).data()), 0);
  EXPECT_EQ(cut.find(packed_row(cut, {1, 0}).data()), 1);
  EXPECT_EQ(cut.allele(2, 0), x.lists[0][1]);

  const HaploStore kept = s.kept_rows({0, 1, 0, 1});
  EXPECT_EQ(kept.size(), 2);
  EXPECT_EQ(kept.find(packed_row(kept, {0, 0, 3}).data()), 1);
  EXPECT_EQ(kept.find(packed_row(kept, {0, 0, 4}).data()), -1);
}

// Fixed flags of flat rows are kept only once a row is fixed, those of the
// rows before it then as 0; the random starts, copies and kept rows read
// them as the flags of every row.
TEST(HaploStore, FixedFlagsOfFlatRows) {
  StoreLoci x(2, 3);
  TPopHaploDB set;
  set.flat = std::make_unique<FlatHaplotypes>();
  FlatHaplotypes& f = *set.flat;
  f.rows = HaploStore(x.lists);
  f.set_origins({FlatHaplotypes::Origin{my_string("h"), ' ', 0.0, 0.0}});
  f.insert(packed_row(f.rows, {0, 0}).data(), 0, false, 1.0);
  f.insert(packed_row(f.rows, {0, 1}).data(), 0, false, 1.0);
  EXPECT_TRUE(f.fixedFreq.empty());

  // Random starts of a set without flags and of one whose flags are all 0
  // draw the same weights.
  std::vector<double> none;
  std::vector<double> zeros;
  const Ran3State before = save_ran3();
  random_start_frequencies(f.fixedFreq, 2, 1000, none);
  restore_ran3(before);
  random_start_frequencies({0, 0}, 2, 1000, zeros);
  EXPECT_EQ(none, zeros);

  f.insert(packed_row(f.rows, {2, 2}).data(), 0, true, 1.0);
  f.insert(packed_row(f.rows, {1, 0}).data(), 0, false, 1.0);
  f.insert(packed_row(f.rows, {0, 1}).data(), 0, true, 1.0);  // an existing row stays as it is
  EXPECT_EQ(f.fixedFreq, (std::vector<char>{0, 0, 1, 0}));
  EXPECT_TRUE(f.fixed(2));
  EXPECT_FALSE(f.fixed(1));
  EXPECT_EQ(set.haplotype_copy(2).fixedFreq, 1);
  EXPECT_EQ(set.haplotype_copy(3).fixedFreq, 0);
  EXPECT_EQ(f.kept_rows({1, 0, 1, 1}).fixedFreq, (std::vector<char>{0, 1, 0}));

  // The flat start weighs the fixed row as the objects' start does.
  TPopHaploDB objects;
  for (long i = 0; i < 4; ++i) objects.items.Add(new TPopHaplotype(set.haplotype_copy(i)));
  restore_ran3(before);
  objects.assign_rand_init_freq(1000);
  restore_ran3(before);
  std::vector<double> flat;
  random_start_frequencies(f.fixedFreq, 4, 1000, flat);
  for (long i = 0; i < 4; ++i) EXPECT_EQ(flat[static_cast<std::size_t>(i)], objects.items[i]->freq) << i;
}

TEST(HaploStore, RowsOfSeveralWords) {
  // 30 loci of 5 alleles, 3 bits each: 21 loci fill a word, the rest a second.
  StoreLoci x(30, 5);
  HaploStore s(x.lists);
  EXPECT_EQ(s.words(), 2);
  std::vector<HaploStore::Code> a(30, 0);
  std::vector<HaploStore::Code> b = a;
  b[29] = 4;
  std::vector<HaploStore::Code> c = a;
  c[20] = 4;
  EXPECT_EQ(s.insert(packed_row(s, a).data()).first, 0);
  EXPECT_EQ(s.insert(packed_row(s, b).data()).first, 1);
  EXPECT_EQ(s.insert(packed_row(s, c).data()).first, 2);
  EXPECT_EQ(s.allele(1, 29), x.lists[29][4]);
  EXPECT_EQ(s.allele(2, 20), x.lists[20][4]);
  EXPECT_EQ(s.allele(2, 21), x.lists[21][0]);
  // Growth of the index keeps every row.
  std::vector<HaploStore::Code> d = a;
  for (HaploStore::Code i = 0; i < 125; ++i) {
    d[0] = i % 5;
    d[10] = i / 5 % 5;
    d[25] = i / 25;
    s.insert(packed_row(s, d).data());
  }
  EXPECT_EQ(s.size(), 3 + 125 - 1) << "row a comes again";
  EXPECT_EQ(s.find(packed_row(s, b).data()), 1);
}

// Loci of one allele take no bits: one first, and one after 64 loci of two
// alleles that fill a word to its last bit. Each still reads back, and the
// table order over them is that of the names.
TEST(HaploStore, LociOfOneAlleleFirstAndAfterAFullWord) {
  StoreLoci two(64, 2);
  StoreLoci one(2, 1);
  std::vector<std::vector<TAllele*>> lists = {one.lists[0]};
  lists.insert(lists.end(), two.lists.begin(), two.lists.end());
  lists.push_back(one.lists[1]);
  lists.push_back(two.lists[0]);
  HaploStore s(lists);
  const std::size_t L = lists.size();
  std::vector<HaploStore::Code> a(L, 0);
  std::vector<HaploStore::Code> b(L, 0);
  for (std::size_t l = 1; l < L; l += 2) b[l] = l == 65 ? 0 : 1;
  b[66] = 1;
  ASSERT_EQ(s.insert(packed_row(s, a).data()).first, 0);
  ASSERT_EQ(s.insert(packed_row(s, b).data()).first, 1);
  for (std::size_t l = 0; l < L; ++l) {
    EXPECT_EQ(s.code_at(0, static_cast<int>(l)), 0u) << l;
    EXPECT_EQ(s.code_at(1, static_cast<int>(l)), b[l]) << l;
    EXPECT_LT(s.code_shift(static_cast<int>(l)), 64) << l;
  }
  EXPECT_EQ(s.allele(1, 0), one.lists[0][0]);
  EXPECT_EQ(s.allele(1, 65), one.lists[1][0]);
  EXPECT_EQ(s.allele(1, 66), two.lists[0][1]);
  // Row 0 names every locus "..a", row 1 begins "0b" at the second locus.
  const RowOrder order(s);
  ASSERT_TRUE(order.packs());
  EXPECT_EQ(order.sorted_rows(), (std::vector<std::uint32_t>{0, 1}));
}

// Three loci, the recessive allele first at each, and a fourth of one
// allele: ten records of one to three heterozygous loci and hidden recessive
// alleles.
struct StoreSample {
  StoreLoci x{3, 3};
  TAllele* mono = nullptr;
  StoreSample() {
    x.db.InsertAllPos(3, my_string("m"), 1.0);
    mono = x.db(3, 0);
  }
  TPhenDB records() {
    const std::vector<std::pair<std::string, std::string>> data = {
        {"bbb", "ccc"}, {"bcb", "cbc"}, {"bbc", "bbc"}, {"abc", "acb"}, {"ccc", "ccc"},
        {"bcc", "cbb"}, {"aab", "aac"}, {"bbb", "bbb"}, {"cbc", "bcb"}, {"bcb", "ccc"}};
    TPhenDB db;
    double n = 1;
    for (const auto& [a, b] : data) {
      db.items.Add(new_record(list(a), list(b), n));
      n = n == 1 ? 2 : 1;
    }
    return db;
  }
  std::vector<TAllele*> list(const std::string& s) {
    std::vector<TAllele*> out;
    for (std::size_t l = 0; l < s.size(); ++l) out.push_back(x.lists[l][static_cast<std::size_t>(s[l] - 'a')]);
    out.push_back(mono);
    return out;
  }
};

// The estimate of a set and its two tables, from a fixed seed.
struct StoreEstimate {
  EmResult result;
  std::string haplotypes;
  std::string genotypes;
  std::string sampled;
};

StoreEstimate estimate_in(bool flat, int recessive, bool compact) {
  StoreSample s;
  TPhenDB db = s.records();
  TPopHaploDB set;
  if (flat) set.use_flat_storage();
  EmOptions o;
  o.numStarts = 7;
  o.maxIterations = 50;
  o.recessive = recessive;
  o.alleleDB = &s.x.db;
  // Compaction drops the fourth locus and prints it from the reference.
  o.compact = compact;
  long seed = -29;
  ran3(&seed);
  StoreEstimate e;
  e.result = em_haplotype_frequencies(db, set, o, 0.0);
  EXPECT_EQ(set.items.count() == 0, flat);
  EXPECT_EQ(db.phasings != nullptr, flat);
  std::ostringstream h;
  set.print(h, 1, 0.01, true);
  e.haplotypes = h.str();
  std::ostringstream g;
  db.printGenotypeFrequencies(g, 0.001);
  e.genotypes = g.str();
  // Individuals drawn from the estimate, as the bootstrap does.
  const TPhenDB drawn(5, set);
  std::ostringstream d;
  d << drawn;
  e.sampled = d.str();
  return e;
}

TEST(HaploStore, FlatAndObjectSetsGiveOneEstimate) {
  for (int recessive : {0, 1})
    for (bool compact : {false, true}) {
      const StoreEstimate objects = estimate_in(false, recessive, compact);
      const StoreEstimate flat = estimate_in(true, recessive, compact);
      const std::string which = std::to_string(recessive) + (compact ? " compact" : "");
      EXPECT_EQ(flat.result.lnLikelihood, objects.result.lnLikelihood) << which;
      EXPECT_EQ(flat.result.numMaxima, objects.result.numMaxima) << which;
      EXPECT_EQ(flat.haplotypes, objects.haplotypes) << which;
      EXPECT_EQ(flat.genotypes, objects.genotypes) << which;
      EXPECT_EQ(flat.sampled, objects.sampled) << which;
      EXPECT_NE(objects.genotypes.find("Hapl. IDs"), std::string::npos);
    }
}

TEST(HaploStore, BootstrapSumsAcrossTheTwoForms) {
  // An estimate in flat form takes the frequencies of a replicate of
  // either form, matched by alleles.
  StoreSample s;
  TPhenDB db = s.records();
  TPopHaploDB flat;
  flat.use_flat_storage();
  EmOptions o;
  o.numStarts = 3;
  em_haplotype_frequencies(db, flat, o, 0.0);
  ASSERT_TRUE(flat.flat);
  TPopHaploDB replicate;
  replicate.insert(phasetest::hap(s.list("bbb")), 0.25);
  replicate.insert(phasetest::hap(s.list("ccc")), 0.5);
  TPopHaploDB copy(flat);
  copy.reset_freq();
  copy.flat->freq[0] = 0.125;
  flat.sums_hapl_frequencies(replicate, -1.0);
  flat.sums_hapl_frequencies(copy, -1.0);
  flat.calc_sd(2);
  TPopHaplotype bbb = phasetest::hap(s.list("bbb"));
  for (long i = 0; i < flat.count(); ++i) {
    const TPopHaplotype h = flat.haplotype_copy(i);
    const double a = h == bbb ? 0.25 : h == phasetest::hap(s.list("ccc")) ? 0.5 : 0.0;
    const double b = i == 0 ? 0.125 : 0.0;
    const double mean = (a + b) / 2;
    const double sd = std::sqrt((a - mean) * (a - mean) + (b - mean) * (b - mean));
    EXPECT_NEAR(h.sdOrSumSquares, h.freq > 0.0 ? sd : 0.0, 1e-15) << i;
  }
}

// The table of a flat set orders its rows by their keys as a sort by
// allele names would, equal names in row order, and numbers them and sums
// their frequencies in that order: loci whose code order is not their name
// order, two alleles of one name, a locus of one allele, one of 1100
// alleles, and rows of two words.
TEST(HaploStore, TableOrderOfFlatRowsAsASortByNames) {
  std::vector<std::unique_ptr<TAllele>> owned;
  std::vector<std::vector<TAllele*>> lists(23);
  auto add = [&](int l, const std::string& name) {
    owned.push_back(std::make_unique<TAllele>(my_string(name.c_str()), 1.0, l));
    lists[static_cast<std::size_t>(l)].push_back(owned.back().get());
  };
  for (const char* n : {"b", "a", "b"}) add(0, n);
  add(1, "m");
  for (int k = 0; k < 1100; ++k) add(2, std::to_string(k));
  for (int l = 3; l < 23; ++l)
    for (char c = 'e'; c >= 'a'; --c) add(l, std::string(1, c));

  // About a thousand rows of which many differ only in the allele of two
  // names; a tenth above 0.01, some at exactly 0.01 (not listed), the
  // others multiples of 1e-7, whose total the order of addition moves.
  TPopHaploDB set;
  set.flat = std::make_unique<FlatHaplotypes>();
  FlatHaplotypes& f = *set.flat;
  f.rows = HaploStore(lists);
  f.set_origins({FlatHaplotypes::Origin{my_string("x"), ':', 0.0, 0.0}});
  ASSERT_EQ(f.rows.words(), 2);
  std::vector<HaploStore::Code> codes(23, 0);
  std::vector<HaploStore::Word> w(static_cast<std::size_t>(f.rows.words()));
  std::mt19937 rng(7);
  for (int i = 0; i < 3000; ++i) {
    codes[0] = static_cast<HaploStore::Code>(rng() % 3);
    codes[2] = static_cast<HaploStore::Code>(rng() % 3 * 500);
    for (int l = 19; l < 22; ++l) codes[static_cast<std::size_t>(l)] = static_cast<HaploStore::Code>(rng() % 5);
    f.rows.pack(codes.data(), w.data());
    f.insert(w.data(), 0, false, 0.0);
  }
  for (double& p : f.freq) {
    const double u = static_cast<double>(rng() % 1000) / 1000.0;
    p = u < 0.1 ? 0.02 + u : u < 0.15 ? 0.01 : u / 1e4;
  }
  const long n = f.size();
  ASSERT_GT(n, 500);

  // The sort by the names themselves.
  auto names = [&](long i) {
    std::vector<std::string> v;
    for (int l = 0; l < 23; ++l) v.push_back(f.rows.allele(i, l)->name.str());
    return v;
  };
  std::vector<long> order(static_cast<std::size_t>(n));
  for (long i = 0; i < n; ++i) order[static_cast<std::size_t>(i)] = i;
  std::stable_sort(order.begin(), order.end(), [&](long a, long b) { return names(a) < names(b); });
  int ties = 0;
  for (std::size_t k = 1; k < order.size(); ++k) ties += names(order[k - 1]) == names(order[k]);
  ASSERT_GT(ties, 50) << "rows of equal names";
  const double threshold = 0.01;
  std::vector<std::int32_t> expected(static_cast<std::size_t>(n));
  int listed = 0;
  int unlisted = 0;
  double sum = 0.0;
  std::string lines;
  for (long i : order) {
    sum += f.freq[static_cast<std::size_t>(i)];
    if (f.freq[static_cast<std::size_t>(i)] > threshold) {
      expected[static_cast<std::size_t>(i)] = ++listed;
      std::ostringstream line;
      f.print(line, i);
      lines += line.str() + "\n";
    } else {
      expected[static_cast<std::size_t>(i)] = -(++unlisted);
    }
  }
  ASSERT_GT(listed, 10);

  std::ostringstream table;
  set.print(table, 0, threshold, true);
  std::string shown;
  std::istringstream in(table.str());
  for (std::string line; std::getline(in, line);)
    if (const auto tab = line.find('\t'); tab != std::string::npos) shown += line.substr(tab + 1) + "\n";
  EXPECT_EQ(shown, lines);
  char total[64];
  std::snprintf(total, sizeof total, " haplotype frequencies : %.6f\n", sum);
  EXPECT_NE(table.str().find(total), std::string::npos) << table.str().substr(table.str().size() - 100);
  for (long i = 0; i < n; ++i) EXPECT_EQ(f.output_id(i), expected[static_cast<std::size_t>(i)]) << "row " << i;
}

}  // namespace
