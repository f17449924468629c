/*
 * Checks the ran3 generator against recorded draws, then its seeding and the random deviates built
 * on it. Draws come from one stream whose state lives outside the caller: a negative seed restarts
 * it, and any other value takes the next draw. That state outlives a test, so tests that expect
 * given numbers restart the stream first, and an exact draw at the end shows how many were used in
 * between. Distributions are checked by tolerances on large samples.
 */
#include "core/random.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "numerics_support.h"

// Expected draws come from tests/data/core/ran3_reference.py, an independent
// transcription of the generator's definition (values are the draws x 1e9).

namespace {

using numtest::RecordedReports;
using numtest::TempDir;

// Restarts the stream from seed and returns the first draw.
double restart(long seed) { return ran3(&seed); }

// The argument is a fresh variable holding 1, a value that continues the stream, so callers need
// no seed variable of their own.
double next_draw() {
  long one = 1;
  return ran3(&one);
}

TEST(Ran3, MatchesTheGeneratorDefinition) {
  struct Case {
    long seed;
    std::vector<long> draws;
  };
  const Case cases[] = {
      {-1, {298227348, 715119168, 33021107, 874393600, 534194424, 631586247}},
      {-12345, {860606660, 925464728, 418061483, 289637592, 142246568, 449612039}},
      {-161803398, {613610054, 771029073, 127708320, 332307521, 293628346, 774082943}},  // table seed 0
  };
  for (const auto& c : cases) {
    long idum = c.seed;
    for (std::size_t i = 0; i < c.draws.size(); ++i) {
      // The first pass hands over the negative seed and restarts the stream; later passes hand
      // over the 1 it left behind. Equality is exact, so the generator must scale its integers by
      // multiplying with 1e-9, as dividing by 1e9 could differ in the last bit.
      EXPECT_EQ(ran3(&idum), static_cast<double>(c.draws[i]) * 1e-9) << "seed " << c.seed << " draw " << i;
      EXPECT_EQ(idum, 1) << "a restart leaves the seed variable at 1";
    }
  }
  // Past the end of the lag table (draws 58 to 60 after seed -1).
  restart(-1);
  // The restart was draw 1 and this loop takes draws 2 to 57, so the next call is draw 58.
  for (int i = 2; i <= 57; ++i) next_draw();
  EXPECT_EQ(next_draw(), 34764833 * 1e-9);
  EXPECT_EQ(next_draw(), 489792499 * 1e-9);
  EXPECT_EQ(next_draw(), 718272582 * 1e-9);
}

TEST(Ran3, NonNegativeSeedContinuesTheStream) {
  restart(-1);
  next_draw();
  long five = 5;
  EXPECT_EQ(ran3(&five), 33021107 * 1e-9);
  EXPECT_EQ(five, 5) << "a running stream leaves the seed variable alone";
  long zero = 0;
  EXPECT_EQ(ran3(&zero), 874393600 * 1e-9);
}

TEST(Ran3, OutOfRangeSeedsStayUniform) {
  // Seeds beyond the seed constant would give negative table entries; they
  // must still give numbers in [0, 1).
  for (long seed : {-161803399L, -999999999999L, LONG_MIN}) {
    // LONG_MIN is the hardest of these seeds, because its magnitude does not fit a long and plain
    // negation would overflow.
    double u = restart(seed);
    for (int i = 0; i < 200; ++i, u = next_draw()) {
      ASSERT_GE(u, 0.0) << seed;
      ASSERT_LT(u, 1.0) << seed;
    }
  }
}

// Runs a block with the working directory in a fresh temporary folder.
class InWorkDir : public ::testing::Test {
protected:
  // The seed file is written under a relative name, so changing the working directory keeps it out
  // of the source tree and lets each test start without one.
  void SetUp() override {
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_.path());
  }
  // The old directory is restored before dir_ is destroyed, so the process does not stay in the
  // temporary folder.
  void TearDown() override { std::filesystem::current_path(old_); }
  bool seed_file_exists() const { return std::filesystem::exists(dir_ / "randseed.txt"); }
  TempDir dir_;
  std::filesystem::path old_;
};

TEST_F(InWorkDir, GivenSeedIsLoggedAndUsed) {
  RecordedReports r;
  initialize_ran3(-5);
  EXPECT_EQ(r.log.str(), "Random generator initialized with seed=-5\n");
  EXPECT_FALSE(seed_file_exists());
  EXPECT_TRUE(r.entries.empty());
  EXPECT_EQ(next_draw(), 283560628 * 1e-9) << "the first draw after the restart is discarded";
  EXPECT_EQ(next_draw(), 560689623 * 1e-9);
}

TEST_F(InWorkDir, TooLargeSeedFallsBackToTheClockSilently) {
  RecordedReports r;
  // The magnitude is one above the largest seed in the table of the first test, the one whose
  // table seed is 0. The request is answered by a warning entry, with neither a log line nor a
  // seed file.
  initialize_ran3(-161803399);
  EXPECT_TRUE(r.only(WARNING, "initialize_ran3(const int seed) ", 181));
  EXPECT_EQ(r.log.str(), "");
  EXPECT_FALSE(seed_file_exists());
}

TEST_F(InWorkDir, ClockSeedReproducesTheRun) {
  // Neither 0 nor 1 is negative, so both ask for a clock seed. The second pass finds the file of
  // the first, and its content must again equal the one new log line, so the file is replaced and
  // not appended to.
  for (long request : {0L, 1L}) {
    RecordedReports r;
    initialize_ran3(request);
    const std::string line = r.log.str();
    const std::string head = "Random number generator initialized with lidum=";
    ASSERT_EQ(line.rfind(head, 0), 0u) << line;
    ASSERT_EQ(line.back(), '\n');
    const long seed = std::stol(line.substr(head.size()));
    EXPECT_LT(seed, 0) << "only a negative seed restarts the stream";
    EXPECT_GE(seed, -2000000L);

    std::ifstream f(dir_ / "randseed.txt");
    std::string content((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, line);

    const double a = next_draw();
    const double b = next_draw();
    // Initialisation discards the first draw after the restart. Here restart takes that same draw
    // and its result is ignored, so the two sequences line up.
    restart(seed);
    EXPECT_EQ(next_draw(), a) << "the logged seed restarts the same stream";
    EXPECT_EQ(next_draw(), b);
  }
}

TEST(ClockSeed, SeedRule) {
  // This value depends on the C library's rand, and the worked sums below use it as their last
  // argument.
  EXPECT_EQ(clock_offset(), 383) << "rand() mod 1000 after srandom(1) on this platform";
  // X = 123 * 500000 + (0 - 383) * 383 = 61353311 = 30 * 1999617 + 1364801
  EXPECT_EQ(clock_mix(1700000123, 500000, 0, 383), 1364801);
  // X = 0 * 0 + (5 - 383) * 383 = -144774: the remainder keeps the sign
  EXPECT_EQ(clock_mix(1000, 0, 5, 383), -144774);
  // X = 3 * 666539 = 1999617, a multiple of the modulus
  EXPECT_EQ(clock_mix(2003, 666539, 383, 383), 0);

  // A positive clock value is negated, a negative one is kept, and 0 becomes minus the modulus.
  // The results therefore lie between -1999617 and -1, far inside the seed range of ran3.
  EXPECT_EQ(restart_seed(1364801, 383), -1364801);
  EXPECT_EQ(restart_seed(-144774, 383), -144774) << "negative clock values must restart too";
  EXPECT_EQ(restart_seed(0, 383), -1999617) << "0 would only continue the stream";
}

TEST(Deviates, DrawOrderFromTheStream) {
  // After seed -2024 (its restart draw discarded), each deviate in turn; the
  // expected values follow the same definitions on the reference stream.
  restart(-2024);
  // The results can be followed by hand from the reference draws quoted in recmat_test.cpp for the
  // same seed. The first, 0.954387563, gives ln(1 - 0.954387563) / ln(0.95) = 60.2, cut to 60. The
  // second, 0.401373074, gives ln(0.401373074) / ln(0.9) = 8.7, cut to 8. The next three have the
  // product 0.06556, whose negative logarithm is 2.7247. Reordering these calls would change the
  // values that follow.
  EXPECT_EQ(expdev(0.05), 60);
  EXPECT_EQ(geometric(0.9), 8);
  EXPECT_NEAR(igamma_dev(3), 2.724743242571944, 1e-12);
  int idx[5] = {-1, -1, -1, -1, -1};
  bootstrap_index(idx, 5);
  EXPECT_EQ(std::vector<int>(idx, idx + 5), (std::vector<int>{3, 3, 0, 2, 4}));
  long ten = 10;
  EXPECT_EQ(rand_long(&ten), 6);
  long one = 1;
  EXPECT_EQ(poidev(3.5f, &one), 1.0f);
  EXPECT_NEAR(igamma_dev(8), 13.866216796495067, 1e-12);
  EXPECT_NEAR(gamma_dev(2.5), 2.093358639634694, 1e-12);
  EXPECT_EQ(poidev(20.0f, &one), 13.0f);
  EXPECT_EQ(next_draw(), 266578297 * 1e-9) << "no deviate made an extra or a missing draw";
}

TEST(Deviates, EdgesDrawNothing) {
  restart(-1);
  EXPECT_EQ(geometric(1.0), 0);
  EXPECT_EQ(geometric(1e-11), 0);
  EXPECT_EQ(expdev(1.0), 0);
  EXPECT_EQ(expdev(0.0), INT_MAX) << "a success that never comes";
  EXPECT_EQ(igamma_dev(0), 0.0);
  EXPECT_EQ(gamma_dev(-1.0), 0.0);
  // With a count of 0 the index array must not be written, which the sentinel shows.
  int sentinel = 42;
  bootstrap_index(&sentinel, 0);
  EXPECT_EQ(sentinel, 42);
  EXPECT_EQ(next_draw(), 715119168 * 1e-9) << "none of these touched the stream";

  long n = 1;
  for (int i = 0; i < 50; ++i) EXPECT_EQ(rand_long(&n), 0);
  EXPECT_EQ(n, 1);
}

// Sample mean and variance of many deviates.
template <class Draw>
std::pair<double, double> moments(int count, Draw draw) {
  double s = 0.0;
  double s2 = 0.0;
  for (int i = 0; i < count; ++i) {
    const double v = draw();
    s += v;
    s2 += v * v;
  }
  // This is the population variance, divided by count and not by count - 1; for the sample size
  // used below the difference is far under the tolerance.
  const double m = s / count;
  return {m, s2 / count - m * m};
}

TEST(Deviates, Moments) {
  // Tolerances are five standard errors of the mean and of the variance
  // (the latter from the excess kurtosis of each law).
  constexpr int kN = 40000;
  restart(-77);
  long one = 1;
  struct Case {
    const char* what;
    std::pair<double, double> got;
    double mean;
    double variance;
    double excessKurtosis;
  };
  // Braced initialisers are evaluated in order, so the samples follow each other on one stream and
  // inserting a row changes the later ones. The parameters of the two discrete laws differ in
  // meaning: geometric(0.9) continues with probability 0.9, so q = 0.1 and the mean is 9, while
  // expdev(0.2) succeeds with probability 0.2, so the mean is 4.
  const Case cases[] = {
      {"poidev(3.5)", moments(kN, [&] { return poidev(3.5f, &one); }), 3.5, 3.5, 1 / 3.5},
      {"poidev(30)", moments(kN, [&] { return poidev(30.0f, &one); }), 30.0, 30.0, 1 / 30.0},
      {"igamma_dev(2)", moments(kN, [] { return igamma_dev(2); }), 2.0, 2.0, 6 / 2.0},
      {"igamma_dev(8)", moments(kN, [] { return igamma_dev(8); }), 8.0, 8.0, 6 / 8.0},
      {"gamma_dev(0.3)", moments(kN, [] { return gamma_dev(0.3); }), 0.3, 0.3, 6 / 0.3},
      {"gamma_dev(2.5)", moments(kN, [] { return gamma_dev(2.5); }), 2.5, 2.5, 6 / 2.5},
      // Failures before a success of probability q: mean (1-q)/q, variance (1-q)/q^2.
      {"geometric(0.9)", moments(kN, [] { return geometric(0.9); }), 9.0, 90.0, 6 + 0.01 / 0.9},
      {"expdev(0.2)", moments(kN, [] { return expdev(0.2); }), 4.0, 20.0, 6 + 0.04 / 0.8},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(c.got.first, c.mean, 5 * std::sqrt(c.variance / kN)) << c.what;
    EXPECT_NEAR(c.got.second, c.variance, 5 * c.variance * std::sqrt((c.excessKurtosis + 2) / kN)) << c.what;
  }

  // There are 70000 indices over 7 values, so 10000 hits are expected for each. The standard
  // deviation is about 93, which puts the tolerance of 400 above four of them. The range is
  // asserted first because v is used as a subscript.
  std::vector<int> hits(7, 0);
  std::vector<int> idx(7);
  for (int i = 0; i < 10000; ++i) {
    bootstrap_index(idx.data(), 7);
    for (int v : idx) {
      ASSERT_GE(v, 0);
      ASSERT_LT(v, 7);
      ++hits[v];
    }
  }
  for (int h : hits) EXPECT_NEAR(h, 10000, 400);
}

}  // namespace
