#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/numerics_support.h"
#include "input/alldb.h"
#include "phase/pheno.h"
#include "phase_fixtures.h"

namespace {

using AlleleList = std::vector<TAllele*>;
using Pair = std::pair<AlleleList, AlleleList>;

// Loci 0..n-1, each with the blank (recessive) allele "0" first, then a, b, c, d.
struct Loci {
  TAlleleDB db;
  explicit Loci(int n) {
    for (int l = 0; l < n; ++l)
      for (const char* name : {"0", "a", "b", "c", "d"}) db.InsertAllPos(l, my_string(name), 1.0);
  }
  TAllele* R(int l) { return db(l, 0); }
  // Allele by its letter at locus l.
  TAllele* at(int l, char c) { return db(l, my_string(std::string(1, c))); }
  AlleleList list(const std::string& s) {
    AlleleList out;
    for (std::size_t l = 0; l < s.size(); ++l) out.push_back(at(static_cast<int>(l), s[l]));
    return out;
  }
};

using phasetest::hap;

TPhenotype genotype_record(const AlleleList& first, const AlleleList& second) {
  std::unique_ptr<TPhenotype> p(phasetest::new_record(first, second));
  return *p;
}

AlleleList alleles_of(const TPopHaplotype* h) {
  AlleleList out;
  for (int i = 0; i < h->num_loci(); ++i) out.push_back(h->allele(i));
  return out;
}

Pair unordered(AlleleList x, AlleleList y) { return x < y ? Pair{x, y} : Pair{y, x}; }

// The genotypes built, as unordered pairs of allele lists, in list order.
std::vector<Pair> built(const TPhenotype& p) {
  std::vector<Pair> out;
  for (long i = 0; i < p.genotypes.count(); ++i)
    out.push_back(unordered(alleles_of(p.genotypes[i]->first), alleles_of(p.genotypes[i]->second)));
  return out;
}

// Independent enumeration: every unordered pair of haplotypes over the
// alleles present at each locus (and the recessive allele with recessive
// data) that shows the phenotype. With recessive data a visible homozygote
// may hide the recessive allele on either haplotype, at each locus on its own.
std::set<Pair> brute_force(Loci& x, const AlleleList& p1, const AlleleList& p2, bool recessive) {
  const std::size_t L = p1.size();
  std::vector<AlleleList> choices(L);
  for (std::size_t l = 0; l < L; ++l) {
    std::set<TAllele*> c{p1[l], p2[l]};
    if (recessive) c.insert(x.R(static_cast<int>(l)));
    choices[l].assign(c.begin(), c.end());
  }
  std::vector<AlleleList> haplotypes{AlleleList{}};
  for (std::size_t l = 0; l < L; ++l) {
    std::vector<AlleleList> next;
    for (const AlleleList& h : haplotypes)
      for (TAllele* a : choices[l]) {
        AlleleList e = h;
        e.push_back(a);
        next.push_back(e);
      }
    haplotypes = next;
  }
  auto shows = [&](const AlleleList& u, const AlleleList& v) {
    for (std::size_t l = 0; l < L; ++l) {
      TAllele* r = x.R(static_cast<int>(l));
      if (p1[l] != p2[l]) {
        if (!((u[l] == p1[l] && v[l] == p2[l]) || (u[l] == p2[l] && v[l] == p1[l]))) return false;
      } else if (!recessive || p1[l] == r) {
        if (u[l] != p1[l] || v[l] != p1[l]) return false;
      } else if (!((u[l] == p1[l] && (v[l] == p1[l] || v[l] == r)) || (v[l] == p1[l] && u[l] == r))) {
        return false;
      }
    }
    return true;
  };
  std::set<Pair> out;
  for (const AlleleList& u : haplotypes)
    for (const AlleleList& v : haplotypes)
      if (shows(u, v)) out.insert(unordered(u, v));
  return out;
}

TEST(Genotypes, MatchAnIndependentEnumeration) {
  // Two chromosomes per case, one letter per locus.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a", "a"},       {"a", "b"},       {"ab", "ab"},     {"ac", "bc"},      {"ac", "bd"},
      {"aaa", "bbb"},   {"abc", "abd"},   {"abca", "bacb"}, {"aaaa", "aaaa"},  {"abcd", "bcda"},
      {"a0", "b0"},     {"0a", "0a"},     {"ab0c", "ab0d"}, {"cdc", "cdc"},   {"acd", "bcd"},
  };
  for (bool recessive : {false, true}) {
    for (const auto& [s1, s2] : cases) {
      SCOPED_TRACE(s1 + "/" + s2 + (recessive ? " recessive" : " plain"));
      Loci x(static_cast<int>(s1.size()));
      TPhenotype p = genotype_record(x.list(s1), x.list(s2));
      TPopHaploDB set;
      p.build_genotypes(set, &x.db, recessive ? 1 : 0, false);
      const std::vector<Pair> got = built(p);
      const std::set<Pair> distinct(got.begin(), got.end());
      EXPECT_EQ(distinct.size(), got.size()) << "duplicate genotype";
      EXPECT_EQ(distinct, brute_force(x, x.list(s1), x.list(s2), recessive));
      EXPECT_EQ(p.numGenotypes, static_cast<std::int64_t>(got.size()));
      // Counted without building, from a fresh copy of the record.
      EXPECT_EQ(genotype_record(x.list(s1), x.list(s2)).num_phasings(&x.db, recessive ? 1 : 0),
                static_cast<std::int64_t>(got.size()));
      // Each genotype kept inserted its two haplotypes with weight 1.
      int hetero = 0;
      for (std::size_t l = 0; l < s1.size(); ++l) hetero += s1[l] != s2[l];
      double total = 0;
      for (long i = 0; i < set.items.count(); ++i) total += set.items[i]->freq;
      EXPECT_EQ(total, 2.0 * static_cast<double>(got.size()));
      EXPECT_EQ(p.numHeterozygousLoci, hetero);
    }
  }
}

TEST(Genotypes, OrderOfProduction) {
  Loci x(3);
  // Three heterozygous loci: the second locus exchanged for k = 1, the third for k = 2.
  TPhenotype p = genotype_record(x.list("aca"), x.list("bdb"));
  TPopHaploDB set;
  p.build_genotypes(set, &x.db, 0, false);
  const std::vector<Pair> expected = {unordered(x.list("aca"), x.list("bdb")), unordered(x.list("ada"), x.list("bcb")),
                                      unordered(x.list("acb"), x.list("bda")), unordered(x.list("adb"), x.list("bca"))};
  EXPECT_EQ(built(p), expected);
  // New haplotypes enter the set B before A.
  EXPECT_EQ(alleles_of(set.items[0]), x.list("bdb"));
  EXPECT_EQ(alleles_of(set.items[1]), x.list("aca"));
  EXPECT_EQ(p.genotypes[0]->first, set.items[1]);  // first is A as read

  // Recessive c/c, d/d: {cd, cd}, {cd, Rd}, {cd, cR}, {cd, RR}, then the
  // recessive alleles on both haplotypes, {cR, Rd}.
  Loci y(2);
  TPhenotype q = genotype_record(y.list("cd"), y.list("cd"));
  TPopHaploDB rset;
  q.build_genotypes(rset, &y.db, 1, false);
  EXPECT_EQ(built(q), (std::vector<Pair>{unordered(y.list("cd"), y.list("cd")), unordered(y.list("cd"), y.list("0d")),
                                         unordered(y.list("cd"), y.list("c0")), unordered(y.list("cd"), y.list("00")),
                                         unordered(y.list("c0"), y.list("0d"))}));
  EXPECT_EQ(q.singleHomozygousGenotype, 0);
  // The substituted haplotypes keep the mark of their substitution.
  EXPECT_EQ(rset.find(hap(y.list("0d")))->fixedFreq, 1);
  EXPECT_EQ(rset.find(hap(y.list("cd")))->fixedFreq, 0);

  // Recessive a/b, c/c: {ac, bc}, {ac, bR}, {bc, aR}.
  TPhenotype r = genotype_record(y.list("ac"), y.list("bc"));
  TPopHaploDB rset2;
  r.build_genotypes(rset2, &y.db, 1, false);
  EXPECT_EQ(built(r), (std::vector<Pair>{unordered(y.list("ac"), y.list("bc")), unordered(y.list("ac"), y.list("b0")),
                                         unordered(y.list("bc"), y.list("a0"))}));
}

TEST(Genotypes, HomozygousAndEmptyPhenotypes) {
  Loci x(2);
  TPhenotype p = genotype_record(x.list("ab"), x.list("ab"));
  TPopHaploDB set;
  p.build_genotypes(set, &x.db, 0, false);
  ASSERT_EQ(p.genotypes.count(), 1);
  EXPECT_EQ(p.genotypes[0]->first, p.genotypes[0]->second);
  EXPECT_EQ(p.singleHomozygousGenotype, 1);
  EXPECT_EQ(p.numHeterozygousLoci, 0);
  EXPECT_EQ(set.items[0]->freq, 2.0);

  TPhenotype empty = genotype_record({}, {});
  TPopHaploDB set0;
  empty.build_genotypes(set0, &x.db, 1, false);
  ASSERT_EQ(empty.genotypes.count(), 1);
  EXPECT_EQ(set0.count(), 1);
  EXPECT_EQ(empty.genotypes[0]->first, set0.items[0]);
  EXPECT_EQ(empty.genotypes[0]->second, set0.items[0]);

  // Two phenotypes share their haplotype entries; build_all_genotypes walks them all.
  TPhenDB db;
  db.items.Add(new TPhenotype(genotype_record(x.list("ab"), x.list("ab"))));
  db.items.Add(new TPhenotype(genotype_record(x.list("ab"), x.list("bb"))));
  TPopHaploDB shared;
  EXPECT_EQ(db.build_all_genotypes(shared, &x.db, 0), 1);
  EXPECT_EQ(shared.count(), 2);
  EXPECT_EQ(shared.find(hap(x.list("ab")))->freq, 3.0);
}

TEST(Genotypes, TooManyLociAreRefused) {
  // 33 heterozygous loci (plain), and 33 loci of which one is homozygous (recessive: 2^33 patterns).
  Loci x(33);
  const std::string a(33, 'a');
  std::string b(33, 'b');
  for (int recessive : {0, 1}) {
    numtest::RecordedReports reports;
    TPhenotype p = genotype_record(x.list(a), x.list(b));
    TPopHaploDB set;
    p.build_genotypes(set, &x.db, recessive, false);
    EXPECT_TRUE(reports.only(ERROR, "TPhenotype::build_genotypes()", 114));
    EXPECT_EQ(p.genotypes.count(), 0);
    EXPECT_EQ(set.count(), 0);
  }
  b[0] = 'a';
  numtest::RecordedReports reports;
  TPhenotype p = genotype_record(x.list(a), x.list(b));
  TPopHaploDB set;
  p.build_genotypes(set, &x.db, 1, false);
  EXPECT_TRUE(reports.only(ERROR, "TPhenotype::build_genotypes()", 114));
  EXPECT_EQ(p.genotypes.count(), 0);
}

TEST(Genotypes, BinaryIncrementCarriesAndWraps) {
  int d[3] = {1, 1, 0};
  TPhenotype::binary_inc(d, 3);
  EXPECT_EQ(std::vector<int>(d, d + 3), (std::vector<int>{0, 0, 1}));
  TPhenotype::binary_inc(d, 3);
  EXPECT_EQ(std::vector<int>(d, d + 3), (std::vector<int>{1, 0, 1}));
  int full[2] = {1, 1};
  TPhenotype::binary_inc(full, 2);  // nothing written past the counter
  EXPECT_EQ(std::vector<int>(full, full + 2), (std::vector<int>{0, 0}));
}

}  // namespace
