// Haplotype classes at distance 0: the classes, the report of their
// frequencies in the samples, and the merging of their entries.
#include "population/haplclasses.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "config/xml.h"
#include "core/trimat.h"
#include "input/dmat.h"
#include "population/pop_support.h"
#include "population/popsta.h"
#include "population/samples.h"
#include "support/log_fixture.h"

namespace {

using Classes = std::vector<std::vector<int>>;

// A stored matrix from its lower triangle, row by row.
TriMat triangle(int n, const std::vector<double>& cells) {
  TriMat m(n);
  std::size_t k = 0;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j <= i; ++j) m(i, j) = cells[k++];
  return m;
}

Classes class_lists(const TriMat& d, const std::vector<int>& rows) {
  return zero_distance_class_lists(ZeroDistances::among(d, rows), rows);
}

TEST(HaplotypeClasses, ZeroDistanceIsNotClosedTransitively) {
  // h1-h2 0, h2-h3 0, h1-h3 1.
  const TriMat d = triangle(3, {0, 0, 0, 1, 0, 0});
  EXPECT_EQ(class_lists(d, {0, 1, 2}), (Classes{{0, 1}, {2}}));
}

// X (h0, h3, h4: one sequence under three labels), Y (h1) differing from X
// at one site, W (h2) missing data there, at 0 from both: W joins the
// first class, X's, and so do h3 and h4; Y stays alone.
TEST(HaplotypeClasses, CopiesOfOneSequenceShareTheirClass) {
  // Lower triangle row by row: h1-h0 1, h2 at 0 from all, h3 and h4 at 1 from h1 only.
  const TriMat d = triangle(5, {0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0});
  const std::vector<int> rows = {0, 1, 2, 3, 4};
  EXPECT_EQ(zero_distance_classes(ZeroDistances::among(d, rows), rows), (std::vector<int>{0, 1, 0, 0, 0}));

  // A chain h1-h2 0, h2-h3 0, h1-h3 1: h1 with h2, h3 alone.
  const TriMat three = triangle(3, {0, 0, 0, 1, 0, 0});
  const std::vector<int> threeRows = {0, 1, 2};
  EXPECT_EQ(zero_distance_classes(ZeroDistances::among(three, threeRows), threeRows), (std::vector<int>{0, 0, 2}));
}

// Four definitions pairwise at 0 (h1, h2, h4, h5) with X (h3) between them
// in the list, at 0 from h4 only: the four are one class, X alone (taking
// the class of the last earlier definition at 0 would give h4 X's class).
TEST(HaplotypeClasses, DefinitionsPairwiseAtZeroAreOneClass) {
  // X at 1 from h1, h2 and h5; every other pair at 0.
  const TriMat d = triangle(5, {0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0});
  const std::vector<int> rows = {0, 1, 2, 3, 4};
  EXPECT_EQ(zero_distance_classes(ZeroDistances::among(d, rows), rows), (std::vector<int>{0, 0, 2, 0, 0}));
}

// Rows alike lie apart in the matrix: rows 0, 3 and 5 (AC), rows 1 and 4
// (A?), at 0 from the first ones but 1 from row 6 (GT) where those are at
// 2; row 2 at 1 from every row and from itself.
TEST(HaplotypeClasses, RowsAlikeFarApartMakeOneGroup) {
  const TriMat d = triangle(7, {0,                      // row 0
                                0, 0,                   // row 1
                                1, 1, 1,                // row 2
                                0, 0, 1, 0,             // row 3
                                0, 0, 1, 0, 0,          // row 4
                                0, 0, 1, 0, 0, 0,       // row 5
                                2, 1, 1, 2, 1, 2, 0});  // row 6
  const ZeroDistances zero = ZeroDistances::among(d, std::vector<int>{5, 0, 3, 1, 4, 6, 2});
  std::vector<int> groups;
  for (int r = 0; r < 7; ++r) groups.push_back(zero.group_of(r));
  EXPECT_EQ(groups, (std::vector<int>{0, 1, 2, 0, 1, 0, 3}));
  EXPECT_EQ(zero.groups(), 4);
  EXPECT_FALSE(zero.self_zero(2));
  EXPECT_TRUE(zero.self_zero(3));
  EXPECT_EQ(std::vector<int>(zero.neighbours(0).begin(), zero.neighbours(0).end()), std::vector<int>{1});
  EXPECT_TRUE(zero.neighbours(3).empty());
}

TEST(HaplotypeClasses, UniformMatrices) {
  TriMat d(0);
  d.uniform = 1;
  d.diagonalValue = 0.0;
  d.offDiagonalValue = 1.0;
  EXPECT_EQ(class_lists(d, {0, 1, 2}), (Classes{{0}, {1}, {2}}));
  d.offDiagonalValue = 0.0;
  EXPECT_EQ(class_lists(d, {0, 1, 2}), (Classes{{0, 1, 2}}));
}

// The matrix rows need not follow the list: the rows of the definitions
// decide (here h1 is row 2, h2 row 0, h3 row 1, and h1-h3 is 0).
TEST(HaplotypeClasses, RowsOfTheDefinitionsDecide) {
  const TriMat d = triangle(3, {0, 1, 0, 1, 0, 0});  // rows 2 and 1 at distance 0
  EXPECT_EQ(class_lists(d, {2, 0, 1}), (Classes{{0, 2}, {1}}));
}

// The classes and merges as written, pair by pair on the matrix, against
// those found by group. Definitions fall into groups of copies (the same
// distance to everyone, 0 between them); some groups lie at distance 0
// from one another without closing transitively, as missing data make
// them; the list comes in a shuffled order.
struct Literal {
  // The classes below as lists, in the order of their first members.
  static Classes class_lists(const TriMat& d, const std::vector<int>& rows) {
    const std::vector<int> cls = classes(d, rows);
    Classes out;
    std::vector<int> values;
    for (std::size_t k = 0; k < rows.size(); ++k) {
      const bool alone = d(rows[k], rows[k]) != 0.0 && cls[k] == rows[k];
      const auto at = std::find(values.begin(), values.end(), cls[k]);
      if (alone || at == values.end()) {
        values.push_back(alone ? -1 : cls[k]);
        out.push_back({static_cast<int>(k)});
      } else {
        out[static_cast<std::size_t>(at - values.begin())].push_back(static_cast<int>(k));
      }
    }
    return out;
  }
  // Each definition joins the first class all of whose members are at 0.
  static std::vector<int> classes(const TriMat& d, const std::vector<int>& rows) {
    const std::size_t n = rows.size();
    std::vector<int> cls = rows;
    std::vector<std::vector<std::size_t>> open;
    for (std::size_t j = 0; j < n; ++j) {
      bool placed = false;
      for (auto& members : open) {
        bool all = true;
        for (std::size_t i : members) all = all && d(rows[i], rows[j]) == 0.0;
        if (!all) continue;
        cls[j] = cls[members.front()];
        members.push_back(j);
        placed = true;
        break;
      }
      if (!placed && d(rows[j], rows[j]) == 0.0) open.push_back({j});
    }
    return cls;
  }
};

TEST(HaplotypeClasses, ByGroupAsPairByPair) {
  std::mt19937 random(20261216);
  for (int trial = 0; trial < 200; ++trial) {
    SCOPED_TRACE(trial);
    const int groups = 1 + static_cast<int>(random() % 7);
    const int n = 1 + static_cast<int>(random() % 40);
    std::vector<std::pair<int, int>> pairs;
    std::vector<std::vector<bool>> zero(static_cast<std::size_t>(groups), std::vector<bool>(groups, false));
    for (int g = 0; g < groups; ++g) {
      zero[g][g] = true;
      for (int h = 0; h < g; ++h)
        if (random() % 3 == 0) {
          pairs.emplace_back(g, h);
          zero[g][h] = zero[h][g] = true;
        }
    }
    // Row r of the matrix belongs to group groupOf[r]; one group takes most.
    std::vector<int> groupOf(static_cast<std::size_t>(n));
    for (int& g : groupOf) g = random() % 2 ? 0 : static_cast<int>(random() % groups);
    TriMat d(n);
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < i; ++j)
        d(i, j) = zero[groupOf[i]][groupOf[j]] ? 0.0 : 1.0 + static_cast<double>(random() % 3);
    const ZeroDistances byGroup(groupOf, groups, pairs);
    std::vector<int> rows(static_cast<std::size_t>(n));
    std::iota(rows.begin(), rows.end(), 0);
    std::shuffle(rows.begin(), rows.end(), random);

    EXPECT_EQ(zero_distance_class_lists(byGroup, rows), Literal::class_lists(d, rows));
    const std::vector<int> cls = zero_distance_classes(byGroup, rows);
    EXPECT_EQ(cls, Literal::classes(d, rows));
    EXPECT_EQ(zero_distance_classes(ZeroDistances::among(d, rows), rows), cls);

    // A sample of some of the rows, a row now and then twice (two entries of
    // one definition): the copies of each class through the class map, in
    // the order of its first entry, against a plain sum by class value.
    std::vector<HaploDef> defs(static_cast<std::size_t>(n));
    std::vector<const HaploDef*> list;
    for (int r : rows) list.push_back(&defs[static_cast<std::size_t>(r)]);
    HaplotypeClassMap map;
    map.assign(list, cls);
    std::vector<int> entries, counts;
    for (int r : rows)
      if (random() % 4 != 0) {
        entries.push_back(r);
        counts.push_back(1 + static_cast<int>(random() % 5));
      }
    if (trial % 3 == 0 && !entries.empty()) {
      entries.push_back(entries[random() % entries.size()]);
      counts.push_back(2);
    }
    MY_TIArrayAsVector<PHaploDef> sample(10, 10);
    for (std::size_t e = 0; e < entries.size(); ++e)
      sample.Add(new PHaploDef{&defs[static_cast<std::size_t>(entries[e])], counts[e]});
    std::vector<int> valueOfRow(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k) valueOfRow[static_cast<std::size_t>(rows[k])] = cls[static_cast<std::size_t>(k)];
    std::vector<int> order;
    std::vector<double> expected;
    for (std::size_t e = 0; e < entries.size(); ++e) {
      const int v = valueOfRow[static_cast<std::size_t>(entries[e])];
      const auto at = std::find(order.begin(), order.end(), v);
      if (at == order.end()) {
        order.push_back(v);
        expected.push_back(counts[e]);
      } else {
        expected[static_cast<std::size_t>(at - order.begin())] += counts[e];
      }
    }
    EXPECT_EQ(class_counts(sample, &map), expected);
  }
}

// The shared pairs of one class of identical haplotypes: one line each up
// to kSharedPairsBound haplotypes of the two samples, one line for the class
// beyond, where its first pair would come.
TEST(SharedHaplotypes, ALargeClassIsWrittenOnce) {
  ASSERT_EQ(kSharedPairsBound, 50);
  vs_test::ProjectData data;
  // Row 0: the class of copies (group 0); rows 1, 2: b and c (groups 1, 2).
  const ZeroDistances zero({0, 1, 2}, 3, {});
  auto def = [&](const std::string& id, int row) {
    HaploDef* h = data.def(id.c_str(), "A");
    h->matrixIndex = row;
    return h;
  };
  PopulStandard p, q;
  p.name = "P";
  q.name = "Q";
  vs_test::add_entry(p, def("b1", 1), 1);
  std::string copiesOfP;
  for (int k = 1; k <= 51; ++k) {
    vs_test::add_entry(p, def("a" + std::to_string(k), 0), 1);
    copiesOfP += (k > 1 ? " = a" : "a") + std::to_string(k);
  }
  vs_test::add_entry(p, def("b2", 1), 1);
  vs_test::add_entry(q, def("x1", 0), 1);
  vs_test::add_entry(q, def("b3", 1), 1);

  std::ostringstream out;
  p.print_out_redondant(&p, &out, zero);
  EXPECT_EQ(out.str(), "\n   Haplotypes shared between \"P\" and \"P\":\n\n"
                       "\t\tb1 = b2\n"
                       "\t\tclass of 51: " + copiesOfP + "\n");
  out.str("");
  p.print_out_redondant(&q, &out, zero);
  EXPECT_EQ(out.str(), "\n   Haplotypes shared between \"P\" and \"Q\":\n\n"
                       "\t\tb1 = b3\n"
                       "\t\tclass of 52: " + copiesOfP + " = x1\n"
                       "\t\tb2 = b3\n");
  out.str("");
  q.print_out_redondant(&p, &out, zero);
  EXPECT_EQ(out.str(), "\n   Haplotypes shared between \"Q\" and \"P\":\n\n"
                       "\t\tclass of 52: x1 = " + copiesOfP + "\n"
                       "\t\tb3 = b1\n"
                       "\t\tb3 = b2\n");

  // 25 and 25: at the bound, every pair on its own line.
  PopulStandard r, t;
  for (int k = 0; k < 25; ++k) {
    vs_test::add_entry(r, def("r" + std::to_string(k), 2), 1);
    vs_test::add_entry(t, def("t" + std::to_string(k), 2), 1);
  }
  out.str("");
  r.print_out_redondant(&t, &out, zero);
  const std::string text = out.str();
  EXPECT_EQ(std::count(text.begin(), text.end(), '='), 25 * 25);
  EXPECT_EQ(text.find("class"), std::string::npos);
  EXPECT_NE(text.find("\t\tr0 = t0\n\t\tr0 = t1\n"), std::string::npos);
}

// Under the key the report reads the classes alone (here each definition
// a group of its own, as copies with missing data here and there are), and
// writes each class shared once, where its first pair would come: a pair
// as such, a larger class with all its members in the two samples.
TEST(SharedHaplotypes, UnderTheKeyEachClassIsWrittenOnce) {
  vs_test::ProjectData data;
  std::vector<const HaploDef*> list;
  std::vector<int> classes;
  auto def = [&](const std::string& id, int cls) {
    HaploDef* h = data.def(id.c_str(), "A");
    h->matrixIndex = static_cast<int>(list.size());
    list.push_back(h);
    classes.push_back(cls);
    return h;
  };
  PopulStandard p, q;
  p.name = "P";
  q.name = "Q";
  vs_test::add_entry(p, def("b1", 0), 1);
  std::string copies;
  for (int k = 1; k <= 30; ++k) {
    vs_test::add_entry(p, def("a" + std::to_string(k), 1), 1);
    copies += (k > 1 ? " = a" : "a") + std::to_string(k);
  }
  const std::string copiesOfP = copies;
  vs_test::add_entry(p, def("b2", 0), 1);
  vs_test::add_entry(p, def("c1", 2), 1);
  vs_test::add_entry(p, def("d1", 3), 1);
  for (int k = 1; k <= 25; ++k) {
    vs_test::add_entry(q, def("x" + std::to_string(k), 1), 1);
    copies += " = x" + std::to_string(k);
  }
  vs_test::add_entry(q, def("b3", 0), 1);
  vs_test::add_entry(q, def("c2", 2), 1);
  HaplotypeClassMap map;
  map.assign(list, classes);
  p.haplotypeClasses = q.haplotypeClasses = &map;
  const ZeroDistances unread;

  std::ostringstream out;
  p.print_out_redondant(&q, &out, unread);
  EXPECT_EQ(out.str(), "\n   Haplotypes shared between \"P\" and \"Q\":\n\n"
                       "\t\tclass of 3: b1 = b2 = b3\n"
                       "\t\tclass of 55: " + copies + "\n"
                       "\t\tc1 = c2\n");
  out.str("");
  p.print_out_redondant(&p, &out, unread);
  EXPECT_EQ(out.str(), "\n   Haplotypes shared between \"P\" and \"P\":\n\n"
                       "\t\tb1 = b2\n"
                       "\t\tclass of 30: " + copiesOfP + "\n");
}

class HaplotypeClassReport : public vs_test::LogFixture {
protected:
  void SetUp() override {
    LogFixture::SetUp();
    xmlOutput = false;
    matrix_.matrix = triangle(3, {0, 0, 0, 2, 2, 0});  // h1-h2 0, h3 apart
    matrix_.MatrixSize = 3;
    h_[0] = data_.def("h1", "ACGT");
    h_[1] = data_.def("h2", "ACGA");
    h_[2] = data_.def("h3", "TTTT");
    for (int i = 0; i < 3; ++i) h_[i]->matrixIndex = i;
  }
  Population& add_sample(const char* name, double size) {
    auto* p = new PopulStandard;
    p->name = name;
    p->sampleSize = size;
    samples_.populations.Add(p);
    return *p;
  }

  vs_test::ProjectData data_;
  HaploDef* h_[3] = {};
  DistMat matrix_;
  Samples samples_;
};

TEST_F(HaplotypeClassReport, ClassesAndTheirFrequencies) {
  Population& north = add_sample("north", 3);
  vs_test::add_entry(north, h_[0], 2);
  vs_test::add_entry(north, h_[2], 1);
  vs_test::add_entry(add_sample("s", 4), h_[1], 4);
  add_sample("e", 0);  // a sample without entries keeps zeros

  std::ostringstream out;
  samples_.print_out_haplo_cl(&out, matrix_, &data_.list);
  EXPECT_EQ(samples_.numClasses, 2);

  // N = 5, I = 2, three samples: W = 3 * 10 + 2 + 10 = 42.
  const std::string dashes(42, '-');
  const std::string blanks(42, ' ');
  const std::string header = "  Haplotype:     north         s         e\n"
                             "                   (3)       (4)       (0)\n";
  const std::string expected =
      "\n\nHaplotype frequency distribution among the samples:\n" + std::string(51, '=') + "\n\n" +
      "\nHaplotype list\n==============\n" + "Haplotype id" + std::string(18, ' ') + "Haplotype definition\n" +
      "------------" + std::string(18, ' ') + std::string(20, '-') + "\n" +
      "   h1\n" + "   h2" + std::string(25, ' ') + "ACGA\n\n" + "   h3" + std::string(25, ' ') + "TTTT\n\n" +
      "\n\n\nHaplotype frequencies in populations\n====================================\n\n" + dashes + "\n" +
      header + dashes + "\n" +
      // Each count in a field of N + 2 = 7, then three blanks.
      "h1          \n"
      "h2                2         4         0   \n" + blanks + "\n" +
      "h3                1         0         0   \n" + blanks + "\n" +
      "\n\nRelative frequencies:\n\n" + header + dashes + "\n" +
      "h1          \n"
      "h2            0.667         1         0   \n" + blanks + "\n" +
      "h3            0.333         0         0   \n" + blanks + "\n";
  EXPECT_EQ(out.str(), expected);
}

TEST_F(HaplotypeClassReport, MatrixOfAnotherSizeIsRefused) {
  matrix_.MatrixSize = 2;
  matrix_.matrix = triangle(2, {0, 1, 0});
  std::ostringstream out;
  samples_.print_out_haplo_cl(&out, matrix_, &data_.list);
  EXPECT_TRUE(out.str().empty());
  EXPECT_TRUE(logged(" Samples::print_out_haplo_cl()", 135));
}

// The key points the samples at its classes: the entries stay as read, the
// counts of haplotypes read the classes.
TEST_F(HaplotypeClassReport, EntriesStayAsReadAndCountByClass) {
  Population& sample = add_sample("north", 6);
  vs_test::add_entry(sample, h_[0], 2);
  vs_test::add_entry(sample, h_[2], 1);
  vs_test::add_entry(sample, h_[1], 3);
  h_[0]->totalCount = 2;
  h_[1]->totalCount = 3;
  h_[2]->totalCount = 1;
  sample.numHaplotypes = 3;
  HaplotypeClassMap map;
  const HaploDef* list[] = {h_[0], h_[1], h_[2]};
  map.assign(list, {0, 0, 2});
  samples_.IdentifyIdenticalHaplotypes(&map);
  ASSERT_EQ(sample.haplotypes.count(), 3);
  EXPECT_EQ(sample.haplotypes[2]->def, h_[1]);
  EXPECT_EQ(sample.haplotypes[2]->count, 3);
  EXPECT_EQ(h_[1]->totalCount, 3);
  EXPECT_EQ(sample.original_haplotype_count(), 3);
  EXPECT_EQ(sample.haplotype_count(), 2);
  EXPECT_EQ(sample.haplotype_class_counts(), (std::vector<double>{5, 1}));

  // Without the key each entry counts.
  samples_.IdentifyIdenticalHaplotypes(nullptr);
  EXPECT_EQ(sample.haplotype_count(), 3);
  EXPECT_EQ(sample.haplotype_class_counts(), (std::vector<double>{2, 1, 3}));
}
}  // namespace
