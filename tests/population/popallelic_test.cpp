// Microsatellite and standard-data samples: checks, census, distance
// matrices and molecular diversity on small diploid samples of known phase.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "config/settings.h"
#include "pop_support.h"
#include "population/popallelic.h"
#include "population/popmic.h"
#include "population/popsta.h"
#include "support/log_fixture.h"

namespace {

using vs_test::DataKind;
using vs_test::LogFixture;

using MicrosatSample = vs_test::SampleOf<PopulMicrosat>;
using StandardSample = vs_test::SampleOf<PopulStandard>;

using vs_test::census_settings;

// Diploid data of known phase: two gene copies per individual.
template <class Sample>
void make_diploid(Sample& d) {
  d.p.profile.GenotypicData = 1;
  d.p.profile.GameticPhase = 1;
}

class AllelicSampleTest : public LogFixture {
protected:
  std::string file(const char* name) const { return (dir_ / name).string(); }
  // Whether a line of the log holds message msgNo from `where` under the severity tag.
  bool logged_as(const char* tag, const std::string& where, int msgNo) const {
    const std::string entry = "from function \"" + where + "\" : " + E.message_text(msgNo).str();
    std::istringstream lines(log_text());
    for (std::string line; std::getline(lines, line);)
      if (line.find(entry) != std::string::npos && line.find(tag) != std::string::npos) return true;
    return false;
  }
};

// Three individuals, six gene copies in four haplotypes; the third locus is
// missing in two copies.
const std::initializer_list<std::pair<const char*, int>> kMicrosat = {
    {"100;104;?", 2}, {"102;104;110", 2}, {"100;106;110", 1}, {"102;104;112", 1}};

TEST_F(AllelicSampleTest, MicrosatelliteMatrixOfSquaredSizeDifferences) {
  DataKind kind(MICROSAT, ';');
  MicrosatSample d(kMicrosat, ';');
  make_diploid(d);
  PopulMicrosat& p = d.p;
  settings s = census_settings(0.5);
  ASSERT_EQ(p.check_data(), 1);
  ASSERT_EQ(p.evaluate_polymorphism(s), 1);
  EXPECT_EQ(p.missingLevel, 0.5);
  EXPECT_EQ(p.numUsableSites, 3);
  EXPECT_EQ(p.numPolymorphicSites, 3);

  const vs_test::MatrixListing listing = vs_test::matrix_listing(p, s, 0, file("matrix.txt"));
  ASSERT_EQ(listing.result, 1);
  // Squared differences: 4, 4, 8, 4, 4, 12 (the missing locus skipped).
  EXPECT_EQ(p.maxDistance, 12);
  EXPECT_EQ(p.numHaplotypes, 4);
  EXPECT_EQ(listing.text,
            "\nInter-haplotypic distance matrix:\n\n"
            "          0.0000  0.0000  0.0000\n"
            "  4.0000          0.0000  0.0000\n"
            "  4.0000  8.0000          0.0000\n"
            "  4.0000  4.0000 12.0000        \n");
  EXPECT_TRUE(log_has("\t\tBeginning distance computations ...\n\t\tdone ! ("));
  EXPECT_TRUE(log_has(" ms)\n\t\tWriting matrix to file ...\n\t\tdone ! ("));
  // Squared differences give no mean number of differences.
  ASSERT_EQ(p.compute_molecular_diversity(s), 1);
  EXPECT_EQ(p.meanPairwiseDiff, 0.0);
  EXPECT_EQ(p.meanPairwiseDiffSd, 0.0);
  EXPECT_EQ(p.geneDiversityOverLoci, 0.0);
  EXPECT_EQ(p.geneDiversityOverLociSd, 0.0);
}

TEST_F(AllelicSampleTest, MicrosatelliteDifferencesAndTheirMean) {
  DataKind kind(MICROSAT, ';');
  MicrosatSample d(kMicrosat, ';');
  make_diploid(d);
  PopulMicrosat& p = d.p;
  settings s = census_settings(0.5);
  p.evaluate_polymorphism(s);
  p.useSquaredSizeDifference = 0;
  ASSERT_EQ(p.compute_distance_matrix(nullptr, &s, 0), 1);
  ASSERT_NE(p.distMatrix, nullptr);
  // Loci of different size: 1, 1, 2, 1, 1, 3.
  const RectMat& m = *p.distMatrix;
  EXPECT_EQ(m(1, 0), 1.0);
  EXPECT_EQ(m(2, 1), 2.0);
  EXPECT_EQ(m(3, 2), 3.0);
  EXPECT_EQ(p.maxDistance, 3);
  ASSERT_EQ(p.compute_molecular_diversity(s), 1);
  // S = 2x2x1 + 1x2x1 + 1x2x2 + 1x2x1 + 1x2x1 + 1x1x3 = 17 over 15 pairs,
  // n = 6 gene copies, L = 3 usable loci (Nei 1987).
  const double m1 = 17.0 / 15;
  EXPECT_DOUBLE_EQ(p.meanPairwiseDiff, m1);
  EXPECT_DOUBLE_EQ(p.meanPairwiseDiffSd, std::sqrt((3 * 42 * m1 + 2 * 45 * m1 * m1) / 360));
  const double g = m1 / 3;
  EXPECT_DOUBLE_EQ(p.geneDiversityOverLoci, g);
  EXPECT_DOUBLE_EQ(p.geneDiversityOverLociSd, std::sqrt(7 * g / (3 * 5 * 3) + 2 * 45 * g * g / (9 * 30)));

  // A stricter missing level drops the third locus: 1, 1, 2, 1, 0, 2,
  // summed pair by pair where no matrix is there.
  settings strict = census_settings(0.3);
  p.evaluate_polymorphism(strict);
  p.distMatrix.reset();
  ASSERT_EQ(p.compute_molecular_diversity(strict), 1);
  EXPECT_EQ(p.numUsableSites, 2);
  EXPECT_EQ(p.distMatrix, nullptr);
  EXPECT_EQ(p.maxDistance, 2);
  EXPECT_DOUBLE_EQ(p.meanPairwiseDiff, 14.0 / 15);
  EXPECT_DOUBLE_EQ(p.geneDiversityOverLoci, 7.0 / 15);
}

TEST_F(AllelicSampleTest, MicrosatelliteSizesThatAreNoNumbers) {
  DataKind kind(MICROSAT, ';');
  settings s = census_settings(0.5);
  // A name that is not a number reads as 0, without a message.
  MicrosatSample word({{"abc;2", 1}, {"3;2", 1}}, ';');
  word.p.evaluate_polymorphism(s);
  ASSERT_EQ(word.p.compute_distance_matrix(nullptr, &s, 0), 1);
  EXPECT_EQ((*word.p.distMatrix)(1, 0), 9.0);
  EXPECT_EQ(log_text().find("#["), std::string::npos);
  for (const char* name : {"inf", "nan"}) {
    MicrosatSample d({{"3;2", 1}, {"4;2", 1}}, ';');
    d.p.haplotypes[1]->def->content = (std::string(name) + ";2").c_str();
    d.p.haplotypes[1]->def->build_haplovect(&d.data.db, ';', 0, 0.0);
    d.p.evaluate_polymorphism(s);
    EXPECT_EQ(d.p.compute_distance_matrix(nullptr, &s, 0), 0) << name;
    EXPECT_TRUE(logged_as("#[ERROR # ", "PopulMicrosat::compute_distance_matrix()", 121)) << name;
    EXPECT_EQ(d.p.distMatrix, nullptr) << name;  // no half-filled matrix left
  }
}

// Two individuals, four gene copies; the second locus is missing in one.
const std::initializer_list<std::pair<const char*, int>> kStandardGenotypes = {{"A;X", 2}, {"B;Y", 1}, {"B;?", 1}};

TEST_F(AllelicSampleTest, StandardDataCountsLociWithDifferentAlleles) {
  DataKind kind(STANDARD, ';');
  StandardSample d(kStandardGenotypes, ';');
  make_diploid(d);
  PopulStandard& p = d.p;
  settings s = census_settings(0.3);
  ASSERT_EQ(p.check_data(), 1);
  ASSERT_EQ(p.evaluate_polymorphism(s), 1);
  EXPECT_EQ(p.numUsableSites, 2);
  const vs_test::MatrixListing listing = vs_test::matrix_listing(p, s, 1, file("matrix.txt"));
  ASSERT_EQ(listing.result, 1);
  // B;Y and B;? share their allele where both are known: distance 0.
  EXPECT_EQ(listing.text,
            "\nInter-haplotypic distance matrix:\n\n"
            "          0.0000  0.0000\n"
            "  2.0000          0.0000\n"
            "  1.0000  0.0000        \n");
  EXPECT_EQ(p.maxDistance, 2);

  // S = 2x1x2 + 2x1x1 + 1x1x0 = 6 over 4 x 3 / 2 pairs: mean 1, and 1/2 per locus.
  ASSERT_EQ(p.compute_molecular_diversity(s), 1);
  EXPECT_DOUBLE_EQ(p.meanLocusDifferences, 1.0);
  EXPECT_DOUBLE_EQ(p.meanLocusDifferencesSd, std::sqrt((3 * 20 + 2 * 23) / 154.0));
  EXPECT_DOUBLE_EQ(p.geneDiversityOverLoci, 0.5);
  EXPECT_DOUBLE_EQ(p.geneDiversityOverLociSd, std::sqrt(5 * 0.5 / (3 * 3 * 2) + 2 * 23 * 0.25 / (9 * 12)));
  EXPECT_EQ(p.meanPairwiseDiff, 0.0);  // a standard sample keeps its own fields
}

// The sums of the two tests above from the allele counts of each locus,
// and the results they give equal to the matrix's to the last bit.
TEST_F(AllelicSampleTest, PairDifferenceSumsFromAlleleCounts) {
  {
    DataKind kind(MICROSAT, ';');
    for (const double level : {0.5, 0.3}) {
      MicrosatSample counted(kMicrosat, ';'), matrix(kMicrosat, ';');
      settings s = census_settings(level);
      for (MicrosatSample* m : {&counted, &matrix}) {
        make_diploid(*m);
        m->p.evaluate_polymorphism(s);
        m->p.useSquaredSizeDifference = 0;
      }
      const std::optional<double> sum = counted.p.pair_difference_sum();
      EXPECT_EQ(sum, level == 0.5 ? 17.0 : 14.0);
      ASSERT_EQ(counted.p.molecular_diversity_from_sum(*sum), 1);
      ASSERT_EQ(matrix.p.compute_molecular_diversity(s), 1);
      EXPECT_EQ(counted.p.meanPairwiseDiff, matrix.p.meanPairwiseDiff);
      EXPECT_EQ(counted.p.meanPairwiseDiffSd, matrix.p.meanPairwiseDiffSd);
      EXPECT_EQ(counted.p.geneDiversityOverLoci, matrix.p.geneDiversityOverLoci);
      EXPECT_EQ(counted.p.geneDiversityOverLociSd, matrix.p.geneDiversityOverLociSd);
    }
    // Sizes read as equal numbers are one allele; a size that is no finite
    // number leaves the sum to the matrix, which reports it.
    settings s = census_settings(0.5);
    MicrosatSample sizes({{"100;2", 1}, {"0100;3", 2}, {"?;2", 1}}, ';');
    sizes.p.evaluate_polymorphism(s);
    EXPECT_EQ(sizes.p.pair_difference_sum(), 4.0);  // locus 2 only: 2 x 2 pairs
    MicrosatSample nan({{"3;2", 1}, {"4;2", 1}}, ';');
    nan.p.haplotypes[1]->def->content = "nan;2";
    nan.p.haplotypes[1]->def->build_haplovect(&nan.data.db, ';', 0, 0.0);
    nan.p.evaluate_polymorphism(s);
    EXPECT_EQ(nan.p.pair_difference_sum(), std::nullopt);
  }
  DataKind kind(STANDARD, ';');
  StandardSample d(kStandardGenotypes, ';');
  make_diploid(d);
  settings s = census_settings(0.3);
  d.p.evaluate_polymorphism(s);
  EXPECT_EQ(d.p.pair_difference_sum(), 6.0);
}

TEST_F(AllelicSampleTest, PairSumInPlaceOfAMatrix) {
  DataKind kind(STANDARD, ';');
  StandardSample d(kStandardGenotypes, ';');
  PopulStandard& p = d.p;
  settings s = census_settings(0.3);
  p.evaluate_polymorphism(s);
  ASSERT_EQ(p.compute_distance_matrix(nullptr, &s, 0), 1);
  const std::size_t before = log_text().size();
  const auto sum = allelic_pair_sum(p, [&p] { return p.pair_difference_sum(); });
  EXPECT_EQ(sum, 6.0);
  EXPECT_EQ(p.distMatrix, nullptr);  // an earlier matrix is not left to pass for this one
  EXPECT_EQ(log_text().substr(before, 48), "\t\tBeginning distance computations ...\n\t\tdone ! (");
  // Nothing done or written where the sum cannot be had, or for no haplotypes.
  const std::size_t after = log_text().size();
  EXPECT_EQ(allelic_pair_sum(p, [] { return std::optional<double>{}; }), std::nullopt);
  PopulStandard empty;
  EXPECT_EQ(allelic_pair_sum(empty, [] { return std::optional<double>{1.0}; }), std::nullopt);
  EXPECT_EQ(log_text().size(), after);
}

TEST_F(AllelicSampleTest, OneHaplotypeHasNothingToAverage) {
  DataKind kind(STANDARD, ';');
  StandardSample d({{"A;X", 3}}, ';');
  settings s = census_settings(0.0);
  d.p.evaluate_polymorphism(s);
  ASSERT_EQ(d.p.compute_molecular_diversity(s), 1);
  EXPECT_EQ(d.p.meanLocusDifferences, 0.0);
  EXPECT_EQ(d.p.geneDiversityOverLoci, 0.0);
}

TEST_F(AllelicSampleTest, EmptySamples) {
  settings s = census_settings(0.05);
  PopulMicrosat mic;
  EXPECT_EQ(mic.check_data(), 1);
  EXPECT_EQ(mic.compute_distance_matrix(nullptr, &s, 0), 0);
  EXPECT_TRUE(logged("PopulMicrosat::compute_distance_matrix()", 108));
  EXPECT_EQ(mic.compute_molecular_diversity(s), 0);
  EXPECT_TRUE(logged("PopulMicrosat::compute_molecular_diversity()", 108));
  PopulStandard sta;
  EXPECT_EQ(sta.check_data(), 1);
  EXPECT_EQ(sta.compute_distance_matrix(nullptr, &s, 0), 0);
  EXPECT_TRUE(logged("PopulStandard::compute_distance_matrix()", 108));
  EXPECT_EQ(sta.compute_molecular_diversity(s), 0);
  EXPECT_TRUE(logged("PopulStandard::compute_molecular_diversity(settings& www)", 108));
}

TEST_F(AllelicSampleTest, CheckDataReportsCountsBySampleKind) {
  DataKind kind(MICROSAT, ';');
  {
    MicrosatSample d({{"1;2", 2}, {"1;3", 1}}, ';');
    d.p.sampleSize = 4;
    d.p.numHaplotypes = 3;
    EXPECT_EQ(d.p.check_data(), 0);
    EXPECT_EQ(d.p.sampleSize, 3);
    EXPECT_TRUE(logged_as("#[WARNING # ", "PopulMicrosat::check_data()", 110));
    EXPECT_TRUE(logged_as("#[ERROR # ", "PopulMicrosat::check_data()", 111));
  }
  {
    StandardSample d({{"A;B", 2}, {"A", 1}}, ';');
    d.p.numHaplotypes = 3;
    EXPECT_EQ(d.p.check_data(), 0);  // different numbers of loci are not checked
    EXPECT_TRUE(logged_as("#[WARNING # ", "PopulStandard::check_data()", 111));
    // Known-phase genotypes: silently the number of entries.
    make_diploid(d);
    EXPECT_EQ(d.p.check_data(), 1);
    EXPECT_EQ(d.p.numHaplotypes, 2);
    d.p.sampleSize = 0;
    EXPECT_EQ(d.p.check_data(), 1);
    EXPECT_EQ(d.p.sampleSize, 3);
  }
}

TEST_F(AllelicSampleTest, StopRequestEndsTheMatrix) {
  DataKind kind(STANDARD, ';');
  StandardSample d(kStandardGenotypes, ';');
  settings s = census_settings(0.3);
  d.p.evaluate_polymorphism(s);
  s.stop_requested = 1;
  EXPECT_EQ(d.p.compute_distance_matrix(nullptr, &s, 0), 0);
  EXPECT_FALSE(log_has("done !"));
}

}  // namespace

namespace {

// The sums over pairs are the same whether the distances are kept in a
// matrix or summed pair by pair (over rows of entries alike, without one):
// 100;104;? x2 and 100;104;110 x1 hold the same allele at the one locus
// that tells entries apart (locus 1), 102;104;110 x1 another. Squared size
// differences: 3 pairs at 0 among the first three copies, 3 at (100 -
// 102)^2 = 4 against the last. Standard data read the same alleles as
// names: 3 pairs at 0 and 3 at 1.
TEST_F(AllelicSampleTest, SumsOverPairsWithOrWithoutAMatrix) {
  const std::initializer_list<std::pair<const char*, int>> entries = {
      {"100;104;?", 2}, {"100;104;110", 1}, {"102;104;110", 1}};
  for (const TDataType type : {MICROSAT, STANDARD}) {
    SCOPED_TRACE(type);
    DataKind kind(type, ';');
    MicrosatSample m(entries, ';');
    StandardSample st(entries, ';');
    PopGenetics& p = type == MICROSAT ? static_cast<PopGenetics&>(m.p) : st.p;
    settings s = census_settings(0.5);
    ASSERT_EQ(p.evaluate_polymorphism(s), 1);
    std::fstream none;
    const int far = type == MICROSAT ? 4 : 1;
    for (const bool keep : {false, true}) {
      SCOPED_TRACE(keep);
      ASSERT_EQ(keep ? p.compute_distance_matrix(nullptr, &s, 0) : p.compute_pair_distances(&s, 0), 1);
      EXPECT_EQ(p.distMatrix != nullptr, keep);
      EXPECT_EQ(p.maxDistance, far);
      ASSERT_EQ(p.compute_mm_distr(none, s), 1);
      ASSERT_EQ(p.observedMismatch.size(), static_cast<std::size_t>(2 * far + 1));
      EXPECT_EQ(p.observedMismatch[0], 3);
      EXPECT_EQ(p.observedMismatch[static_cast<std::size_t>(far)], 3);
    }
  }
}

}  // namespace
