/*
 * Tests the result object of one population sample: its fresh state, its reset, its copies, the
 * class chosen for each data type, and the haplotype and allele frequency tables it computes. The
 * table tests follow one path: a DataKind sets the data type, definitions or genotypes with copy
 * numbers fill the sample, a calculation runs, and its fields, printed text or log are compared
 * with values worked out by hand. Some state is static or global, namely the pooled allele
 * database, the matrix BMat, the hit counts of TNode and the batch file of allele frequencies. The
 * tests that change it put it back themselves, since the fixture does not.
 */
#include "population/popgen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "config/glbobj.h"
#include "config/settings.h"
#include "pop_support.h"
#include "population/popdna.h"
#include "population/popkind.h"
#include "population/popmic.h"
#include "population/poprflp.h"
#include "population/popsta.h"
#include "support/log_fixture.h"

namespace {
// An empty sampler for the tests of ownership.
const TPhenDB noGenotypes;
settings noSettings;
}  // namespace

namespace {

using vs_test::add_entry;
using vs_test::add_genotype;
using vs_test::DataKind;
using vs_test::LogFixture;
using vs_test::ProjectData;

// Adds nothing to LogFixture, which supplies the log checks and the folder dir_. Unlike a fixture
// with its own SetUp, it does not clear PopGenetics::globalAllelicDB, so a test that counts
// alleles must destroy the pooled database before and after.
class PopGeneticsTest : public LogFixture {};

// The results that start at -1 (not computed).
std::vector<double PopGenetics::*> unset_results() {
  // Pointers to members let one loop check the same default on many fields. The Fu results fuFs
  // and fuFsPValue are left out because they start at 0, as the next test checks.
  return {&PopGenetics::tajimaDPValue, &PopGenetics::thetaK,        &PopGenetics::thetaKLow,
          &PopGenetics::thetaKHigh,    &PopGenetics::thetaS,        &PopGenetics::thetaSSd,
          &PopGenetics::thetaH,        &PopGenetics::thetaHSd,      &PopGenetics::thetaPi,
          &PopGenetics::thetaPiSd,     &PopGenetics::homozygosity,  &PopGenetics::geneDiversity,
          &PopGenetics::slatkinPValue, &PopGenetics::ewObservedF,   &PopGenetics::ewExpectedF,
          &PopGenetics::ewPValue,      &PopGenetics::probKOrMore,   &PopGenetics::chakrabortyPValue,
          &PopGenetics::chakrabortyExpectedNumAlleles, &PopGenetics::fuExpectedNumAlleles};
}

TEST_F(PopGeneticsTest, FreshResults) {
  PopGenetics p;
  for (auto field : unset_results()) EXPECT_EQ(p.*field, -1.0);
  EXPECT_EQ(p.doSlatkinTest, 1);
  for (double v : {p.tajimaDValue, p.fuFs, p.fuFsPValue, p.sumSquaredFreqs, p.geneDiversitySd,
                   p.slatkinObservedStatistic, p.missingLevel, p.numSimMutations, p.meanPairwiseDiff,
                   p.meanPairwiseDiffSd, p.mismatchMean, p.raggedness, p.meanExpHet, p.sdGeneCopies,
                   p.expectedNumAlleles})
    EXPECT_EQ(v, 0.0);
  for (int v : {p.numPolymorphicSites, p.numUsableSites, p.numLoci, p.maxDistance, p.lastMismatchClass,
                p.mismatchDf, p.numPrivateSubstSites})
    EXPECT_EQ(v, 0);
  for (double v : p.demographicExpansion) EXPECT_EQ(v, 0.0);
  EXPECT_EQ(p.distMatrix, nullptr);
  EXPECT_EQ(p.gibbsSample, nullptr);
  EXPECT_FALSE(p.tree.holds_nodes());
  EXPECT_TRUE(p.arbitraryHaplotype.content.is_null());
  EXPECT_EQ(p.locusNumAlleles.count(), 0);
  EXPECT_EQ(p.sampleIndex, -1);
  // The base analyses do nothing.
  settings s;
  // A plain PopGenetics answers 0 to these calls, even with a null first argument for the distance
  // matrix.
  EXPECT_EQ(p.check_data(), 0);
  EXPECT_EQ(p.compute_distance_matrix(nullptr, &s, 1), 0);
  EXPECT_EQ(p.evaluate_polymorphism(s), 0);
}

TEST_F(PopGeneticsTest, NumberOfLociIsCachedOnceKnown) {
  ProjectData data;
  PopGenetics p;
  EXPECT_EQ(p.num_loci(), 0);
  // The 0 of an empty sample is not kept as an answer: once a haplotype is added, the next call
  // counts again and finds 3.
  EXPECT_EQ(p.numLoci, 0);
  add_entry(p, data.def("a", "ACG"), 1);
  EXPECT_EQ(p.num_loci(), 3);
  // After the flush the only haplotype has 5 sites, yet the answer stays 3, so a stored nonzero
  // count wins over the present haplotypes. Code that swaps the haplotypes of a sample has to
  // reset numLoci, for instance through initialize().
  p.haplotypes.Flush();
  add_entry(p, data.def("b", "ACGTT"), 1);
  EXPECT_EQ(p.num_loci(), 3);
}

TEST_F(PopGeneticsTest, InitializeReleasesResultsAndKeepsTheMarkedOnes) {
  PopGenetics p;
  p.distMatrix = std::make_unique<RectMat>(2, 2);
  p.observedMismatch = {1, 2, 3};
  p.expectedMismatch = {1.0, 2.0, 3.0};
  p.usableSites = {1, 1};
  p.missingFraction = {0.0, 0.5};
  p.gibbsSample = std::make_unique<TGenotSample>(noGenotypes, nullptr, noSettings, '?');
  p.table = {{1, 2}, {3, 4}};
  p.thetaS = 2.5;
  p.numLoci = 4;
  // From here on, fields that initialize() keeps are mixed with ones it resets: the Fu results,
  // mismatchTau, lastMismatchClass and the per-locus vector must survive, while the haplotype
  // content and the name must not.
  p.fuFs = -3.2;
  p.fuFsPValue = 0.01;
  p.mismatchTau = 4;
  p.lastMismatchClass = 6;
  p.locusExpHet.Add(0.4);
  p.arbitraryHaplotype.content = "ACGT";
  p.name = "kept by nobody";
  p.initialize();
  EXPECT_EQ(p.distMatrix, nullptr);
  EXPECT_TRUE(p.observedMismatch.empty());
  EXPECT_TRUE(p.expectedMismatch.empty());
  EXPECT_TRUE(p.usableSites.empty());
  EXPECT_TRUE(p.missingFraction.empty());
  EXPECT_EQ(p.gibbsSample, nullptr);
  EXPECT_TRUE(p.table.empty());
  EXPECT_EQ(p.thetaS, -1.0);
  EXPECT_EQ(p.numLoci, 0);
  EXPECT_TRUE(p.arbitraryHaplotype.content.is_null());
  EXPECT_TRUE(p.name.is_null());
  // Kept.
  EXPECT_EQ(p.fuFs, -3.2);
  EXPECT_EQ(p.fuFsPValue, 0.01);
  EXPECT_EQ(p.mismatchTau, 4);
  EXPECT_EQ(p.lastMismatchClass, 6);
  ASSERT_EQ(p.locusExpHet.count(), 1);
  EXPECT_EQ(p.locusExpHet[0], 0.4);
}

TEST_F(PopGeneticsTest, StirlingTableShrinksWithoutForgettingItWasBuilt) {
  // BMat and its flag are static, so one sample's clean_bnum() changes them for all samples. The
  // matrix goes from 30 by 10 to 5 by 5 while the flag stays 1, so the flag alone does not tell
  // how large the table is.
  PopGenetics::BMat.re_allocate_matrix(30, 10);
  PopGenetics::_B_num_exist = 1;
  PopGenetics p;
  p.clean_bnum();
  EXPECT_EQ(PopGenetics::BMat.nRows, 5);
  EXPECT_EQ(PopGenetics::BMat.nCols, 5);
  EXPECT_EQ(PopGenetics::_B_num_exist, 1);
  // Puts the static flag back, or the tests that run afterwards in this process would start with
  // it set.
  PopGenetics::_B_num_exist = 0;
}

TEST_F(PopGeneticsTest, DestroyingASimulatingSampleEmptiesTheHitCounts) {
  // The hit counts belong to the class TNode and not to one tree. The idle sample has no nodes and
  // must leave the entry alone; only the sample whose tree was allocated empties the list when it
  // is destroyed.
  TNode::hits.Add(4);
  { PopGenetics idle; }
  EXPECT_EQ(TNode::hits.count(), 1);
  {
    PopGenetics simulating;
    simulating.tree.allocate_tree(3);
  }
  EXPECT_EQ(TNode::hits.count(), 0);
}

TEST_F(PopGeneticsTest, CopiesAreDeep) {
  ProjectData data;
  PopGenetics p;
  p.name = "p";
  add_entry(p, data.def("a", "AC"), 2);
  p.distMatrix = std::make_unique<RectMat>(2, 2);
  (*p.distMatrix)(1, 0) = 3.0;
  p.observedMismatch = {2, 1};
  p.thetaPi = 1.25;
  p.fuFs = -1;
  p.locusNumAlleles.Add(3);
  p.spatialExpansion[18] = 7;
  // The tree and the Gibbs sample are filled in the source only to show that a copy takes neither:
  // the copy has a tree without nodes and a null gibbsSample.
  p.tree.allocate_tree(2);
  p.gibbsSample = std::make_unique<TGenotSample>(noGenotypes, nullptr, noSettings, '?');
  PopGenetics q(p);
  EXPECT_EQ(q.name, "p");
  EXPECT_EQ(q.haplotypes.count(), 1);
  ASSERT_NE(q.distMatrix, nullptr);
  // Different addresses with equal contents show that the matrix itself was duplicated. Two
  // samples sharing one matrix could not each own it through a unique_ptr.
  EXPECT_NE(q.distMatrix.get(), p.distMatrix.get());
  EXPECT_EQ((*q.distMatrix)(1, 0), 3.0);
  EXPECT_EQ(q.observedMismatch, (std::vector<int>{2, 1}));
  EXPECT_EQ(q.thetaPi, 1.25);
  EXPECT_EQ(q.fuFs, -1);
  EXPECT_EQ(q.locusNumAlleles[0], 3);
  EXPECT_EQ(q.spatialExpansion[18], 7);
  EXPECT_FALSE(q.tree.holds_nodes());
  EXPECT_EQ(q.gibbsSample, nullptr);
  // Assignment has to duplicate the matrix just as the copy constructor does.
  PopGenetics r;
  r = p;
  EXPECT_EQ(r.thetaPi, 1.25);
  EXPECT_NE(r.distMatrix.get(), p.distMatrix.get());
  TNode::clear_hits();
}

// ---------------------------------------------------------------- the sample classes

TEST_F(PopGeneticsTest, SampleClassesTakeTheSampleAsRead) {
  ProjectData data;
  ProfileSettings profile;
  Population read(my_string("pop"), 1, profile);
  read.alleleDB = &data.db;
  read.sampleSize = 3;
  add_entry(read, data.def("a", "AC"), 3);
  // Gives the source a gene copy, and alleleDB above is set as well, so that the checks in the
  // loop can tell "not taken over" from "was empty anyway".
  read.geneCopies.Add(new PHaploDef{data.list[0], 1});
  std::vector<std::unique_ptr<Population>> samples;
  samples.push_back(std::make_unique<PopulDNA>(read));
  samples.push_back(std::make_unique<PopulRFLP>(read));
  samples.push_back(std::make_unique<PopulMicrosat>(read));
  samples.push_back(std::make_unique<PopulStandard>(read));
  for (const auto& s : samples) {
    EXPECT_EQ(s->name, "pop");
    EXPECT_EQ(s->sampleIndex, 1);
    EXPECT_EQ(s->sampleSize, 3);
    ASSERT_EQ(s->haplotypes.count(), 1);
    EXPECT_EQ(s->haplotypes[0]->def, data.list[0]);
    // Building a sample class from a Population takes the name, index, size and haplotypes, but
    // not the allele database or the gene copies. Code that needs alleleDB must set it on the new
    // object.
    EXPECT_EQ(s->alleleDB, nullptr);
    EXPECT_EQ(s->geneCopies.count(), 0);
    EXPECT_EQ(static_cast<PopGenetics*>(s.get())->thetaK, -1.0);
  }
  const auto& dna = static_cast<PopulDNA&>(*samples[0]);
  EXPECT_EQ(dna.transitionWeight, 1.0);
  EXPECT_EQ(dna.deletionWeight, 1.0);
  EXPECT_EQ(dna.distanceFunction, nullptr);
  ASSERT_EQ(dna.ambiguityCodes.count(), 11);
  std::string codes;
  for (long i = 0; i < dna.ambiguityCodes.count(); ++i) codes += dna.ambiguityCodes[i];
  EXPECT_EQ(codes, "RYMKSWHBVDN");
  // The sample holds a single haplotype, so the arbitrary haplotype can only repeat its content,
  // AC.
  EXPECT_EQ(static_cast<PopulDNA&>(*samples[0]).build_arbitrary_haplotype(), 1);
  EXPECT_EQ(static_cast<PopulDNA&>(*samples[0]).arbitraryHaplotype.content, "AC");
  EXPECT_EQ(static_cast<PopulRFLP&>(*samples[1]).deletionWeight, 1.0);
  EXPECT_EQ(static_cast<PopulMicrosat&>(*samples[2]).useSquaredSizeDifference, 1);
  EXPECT_EQ(static_cast<PopulStandard&>(*samples[3]).meanLocusDifferences, 0.0);
  // Deleting through the base pointer runs the whole chain (checked by the sanitizers).
  samples.clear();
  // The four samples pointed to the same definition, and it is still in the list after they are
  // gone: a sample refers to its definitions and does not own them.
  EXPECT_EQ(data.list.count(), 1);

  PopulDNA again(read);
  PopulDNA copy(again);
  // Still 11 codes and not 22: a copy must not add the defaults on top of the codes it has copied.
  EXPECT_EQ(copy.ambiguityCodes.count(), 11);
  EXPECT_EQ(copy.name, "pop");
  // The defaults again: the codes are not added twice.
  again.initialize_DNA();
  EXPECT_EQ(again.ambiguityCodes.count(), 11);
  // initialize_DNA() resets the inherited part too, so the name is lost; call it before filling a
  // sample, not after.
  EXPECT_TRUE(again.name.is_null());
  PopulMicrosat mic;
  mic = read;
  EXPECT_EQ(mic.name, "pop");
  EXPECT_EQ(mic.useSquaredSizeDifference, 1);
}

TEST_F(PopGeneticsTest, ClassOfEachDataType) {
  Population read(my_string("r"));
  // The value 7 stands for a type outside the named ones. It must end in PopulStandard, as
  // FREQUENCY does, instead of giving a null pointer.
  const std::vector<std::pair<int, const char*>> kinds = {
      {DNA, "PopulDNA"}, {RFLP, "PopulRFLP"}, {MICROSAT, "PopulMicrosat"},
      {STANDARD, "PopulStandard"}, {FREQUENCY, "PopulStandard"}, {7, "PopulStandard"}};
  for (const auto& [type, cls] : kinds) {
    std::unique_ptr<PopGenetics> s = new_sample_of_type(static_cast<TDataType>(type), &read);
    const std::string name = cls;
    // Each cast is compared both ways, so an object must be of the expected class and of none of
    // the other three.
    EXPECT_EQ(dynamic_cast<PopulDNA*>(s.get()) != nullptr, name == "PopulDNA") << type;
    EXPECT_EQ(dynamic_cast<PopulRFLP*>(s.get()) != nullptr, name == "PopulRFLP") << type;
    EXPECT_EQ(dynamic_cast<PopulMicrosat*>(s.get()) != nullptr, name == "PopulMicrosat") << type;
    EXPECT_EQ(dynamic_cast<PopulStandard*>(s.get()) != nullptr, name == "PopulStandard") << type;
    EXPECT_EQ(s->name, "r");
  }
  // Without a source sample the new object starts with a null name.
  EXPECT_TRUE(new_sample_of_type(DNA)->name.is_null());
}

// ---------------------------------------------------------------- frequency tables

// A result document in the test folder.
struct Document {
  std::string path;
  std::fstream stream;
  settings s;
  // The settings keep a pointer to the stream inside this object, so a Document has to stay where
  // it was built for as long as its settings are in use. The path is declared before the stream
  // and so is initialised first.
  explicit Document(const std::string& p, TAlleleDB* db) : path(p), stream(p, std::ios::out | std::ios::trunc) {
    s.result_stream = &stream;
    s.allele_db = db;
    // Off by default here; a test that expects the allele section after the haplotype table
    // switches it on.
    s.ComputeAllAllelesEM = 0;
  }
  std::string text() {
    // The text is read back through the path, so whatever still sits in the stream's buffer must
    // reach the file first.
    stream.flush();
    return read_text(path);
  }
};

// Stops before the title of the last column, which depends on the data: "Haplotype:" where
// definitions have alleles, "Ext ID:" for frequency data.
const std::string kHaploHead = "\nHaplotype database content:\n\n  No.     Freq.      s.d.";

TEST_F(PopGeneticsTest, HaplotypeTableMergesEqualAlleles) {
  DataKind kind(STANDARD, ';');
  ProjectData data;
  PopGenetics p;
  p.name = "s";
  p.sampleSize = 8;
  // h1 and h2 spell the same alleles and share a row: 3 + 1 = 4 of 8 copies, or 0.5, the same as
  // the 4 copies of h3.
  add_entry(p, data.def("h1", "a;c", ';'), 3);
  add_entry(p, data.def("h2", "a;c", ';'), 1);  // same alleles, other definition
  add_entry(p, data.def("h3", "b;d", ';'), 4);
  Document doc((dir_ / "r.htm").string(), &data.db);
  doc.s.ComputeAllAllelesEM = 1;
  p.calc_hapl_dat_hapl_freq(doc.s);
  // s.d. = sqrt(0.5 x 0.5) / sqrt(8 - 1) = 0.188982
  EXPECT_EQ(doc.text(), kHaploHead + "    Haplotype:\n"
                                     "    1  0.500000  0.188982    a;c\n"
                                     "    2  0.500000  0.188982    b;d\n"
                                     "\nAllele Data base content:\n\n"
                                     "\nAlleles for the locus 0:\n\n"
                                     "  No.     Freq.      s.d.  Allele:\n"
                                     "    1  0.500000  0.188982   a\n"
                                     "    2  0.500000  0.188982   b\n"
                                     "\nAlleles for the locus 1:\n\n"
                                     "  No.     Freq.      s.d.  Allele:\n"
                                     "    1  0.500000  0.188982   c\n"
                                     "    2  0.500000  0.188982   d\n");
  EXPECT_EQ(log_text(), "");
}

TEST_F(PopGeneticsTest, HaplotypeTableOfFrequencyDataByIdentifier) {
  DataKind kind(FREQUENCY, '\0');
  Haplo_DB list;
  // These definitions have an identifier and no content, so rows can only be merged by identifier:
  // f1 gets 2 + 1 = 3 of 4 copies, or 0.75.
  auto bare = [&](const char* id) {
    auto* d = new HaploDef;
    d->id = id;
    list.add(d);
    return d;
  };
  PopGenetics p;
  p.sampleSize = 4;
  add_entry(p, bare("f1"), 2);
  add_entry(p, bare("f2"), 1);
  add_entry(p, bare("f1"), 1);  // another definition of the same identifier
  TAlleleDB empty;
  Document doc((dir_ / "r.htm").string(), &empty);
  doc.s.ComputeAllAllelesEM = 1;
  p.calc_hapl_dat_hapl_freq(doc.s);
  // s.d. = sqrt(0.75 x 0.25) / sqrt(3) = 0.25
  EXPECT_EQ(doc.text(), kHaploHead + "    Ext ID:\n"
                                     "    1  0.750000  0.250000    f1\n"
                                     "    2  0.250000  0.250000    f2\n"
                                     "\nAllele Data base content:\n\n");
}

TEST_F(PopGeneticsTest, HaplotypeTableOfNothingReportsAZeroSum) {
  DataKind kind(DNA, '\0');
  ProjectData data;
  PopGenetics p;
  // The definition is present but with 0 copies, so the frequencies sum to zero. The function then
  // logs a message and writes nothing, not even the heading.
  add_entry(p, data.def("h1", "AC"), 0);
  Document doc((dir_ / "r.htm").string(), &data.db);
  p.calc_hapl_dat_hapl_freq(doc.s);
  EXPECT_EQ(doc.text(), "");
  EXPECT_TRUE(logged("PopGenetics::calc_hapl_dat_hapl_freq()", 170));
}

// Runs the frequency tables with the allele-frequency batch file open.
void frequencies_with_batch_file(PopGenetics& p, Document& doc, const std::string& batchPath) {
  // The flag and the stream are globals that work as a pair, so both are set before the
  // calculation and cleared after it.
  _ALLELE_FREQS_ = 1;
  ofs_allele_freqs = std::make_unique<std::ofstream>(batchPath);
  doc.s.ComputeAllAllelesEM = 1;
  p.calc_hapl_dat_hapl_freq(doc.s);
  // Destroying the stream flushes and closes the file, which the callers need before they read it
  // back.
  ofs_allele_freqs.reset();
  _ALLELE_FREQS_ = 0;
}

TEST_F(PopGeneticsTest, DnaSiteFrequenciesAndTheBatchLine) {
  DataKind kind(DNA, '\0');
  ProjectData data;
  PopGenetics p;
  p.name = "d";
  // Frequencies are taken over the copies, 3 and 1 of 4, and not over this size. The size enters
  // the s.d. only: 1 - 1 would divide by zero, so 1 is used and the s.d. is sqrt(0.75 x 0.25) =
  // 0.433013.
  p.sampleSize = 1;  // divisor 1
  add_entry(p, data.def("h1", "AC"), 3);
  add_entry(p, data.def("h2", "AT"), 1);
  const std::string batchPath = (dir_ / "allele_freqs.sum").string();
  Document doc((dir_ / "r.htm").string(), &data.db);
  frequencies_with_batch_file(p, doc, batchPath);
  EXPECT_EQ(doc.text(), kHaploHead + "    Haplotype:\n"
                                     "    1  0.750000  0.433013    AC\n"
                                     "    2  0.250000  0.433013    AT\n"
                                     "\nAllele Data base content:\n\n"
                                     "Site#\tStates\tState frequencies\n=====\t======\t=================\n"
                                     "    1\t1\tA : 1.0000\t\n"
                                     "    2\t2\tC : 0.7500\tT : 0.2500\t\n");
  // The batch line lists frequencies without allele names, so a locus may take several columns:
  // one for site 1, two for site 2.
  EXPECT_EQ(read_text(batchPath), "\tSample \"d\"\tLocus_1\t1\tLocus_2\t0.75\t0.25\n");
}

TEST_F(PopGeneticsTest, LocusWithoutAllelesStillClosesTheBatchLine) {
  DataKind kind(DNA, '\0');
  ProjectData data;
  data.def("long", "ACG");  // the project has three sites; the sample's definition only two
  PopGenetics p;
  p.name = "d";
  p.sampleSize = 2;
  add_entry(p, data.def("h1", "AC"), 2);
  const std::string batchPath = (dir_ / "allele_freqs.sum").string();
  Document doc((dir_ / "r.htm").string(), &data.db);
  frequencies_with_batch_file(p, doc, batchPath);
  EXPECT_TRUE(logged("PopGenetics::calc_hapl_dat_hapl_freq()", 170));
  // The third site has no alleles in this sample and gets no column, but the line must still end,
  // or the next sample would be written onto it.
  EXPECT_EQ(read_text(batchPath), "\tSample \"d\"\tLocus_1\t1\tLocus_2\t1\n");
}

TEST_F(PopGeneticsTest, MeanAlleleSizes) {
  DataKind kind(MICROSAT, ';');
  ProjectData data;
  PopGenetics hap;
  add_entry(hap, data.def("a", "12.4;100", ';'), 1);
  add_entry(hap, data.def("b", "12.6;?", ';'), 1);
  // With no copies this definition carries no weight; counted once, it would move the first mean
  // from 12.5 to (12 + 13 + 50) / 3 = 25.
  add_entry(hap, data.def("c", "50;50", ';'), 0);  // no copies
  hap.computeMeanAlleleSizes();
  ASSERT_EQ(hap.locusMeanSize.count(), 2);
  EXPECT_DOUBLE_EQ(hap.locusMeanSize[0], 12.5);  // sizes 12 and 13
  EXPECT_DOUBLE_EQ(hap.locusMeanSize[1], 100);   // '?' is missing data

  PopGenetics dip;
  dip.alleleDB = &data.db;
  add_genotype(dip, "i1", 2, "10;20", "12;?");
  add_genotype(dip, "i2", 1, "14;20", "14;20");
  dip.build_allele_vectors(';');
  dip.numLoci = 2;
  dip.computeMeanAlleleSizes();
  ASSERT_EQ(dip.locusMeanSize.count(), 2);
  // Each individual adds both of its alleles, so the homozygote 14/14 counts twice: (20 + 24 + 28)
  // / 6 = 12.
  EXPECT_DOUBLE_EQ(dip.locusMeanSize[0], (10 * 2 + 12 * 2 + 14 + 14) / 6.0);
  EXPECT_DOUBLE_EQ(dip.locusMeanSize[1], 20);
}

TEST_F(PopGeneticsTest, AlleleCountsOfHaplotypesLeaveMissingDataOut) {
  DataKind kind(DNA, '\0');
  ProjectData data;
  PopGenetics p;
  p.sampleIndex = 1;
  add_entry(p, data.def("h1", "AN?"), 2);
  add_entry(p, data.def("h2", "GR?"), 3);
  add_entry(p, data.def("h3", "A-?"), 1);
  // Two slots, because sampleIndex is 1 and the frequencies of this sample go to popFreq[1].
  data.db.create_pop_freq_vector(2);
  PopGenetics::globalAllelicDB.destroy();
  settings s;
  s.ComputeMissDataFreq = false;
  p.computeAlleFreqHapl(s);
  ASSERT_EQ(p.locusNumAlleles.count(), 3);
  EXPECT_EQ(p.locusNumAlleles[0], 2);
  // A has 2 + 1 copies and G has 3, which makes 6 in all and a frequency of 3 / 6 for A.
  EXPECT_EQ(p.locusGeneCopies[0], 6);
  EXPECT_EQ(p.locusNumAlleles[1], 1);  // N and R are ambiguity codes, '-' counts
  EXPECT_EQ(p.locusGeneCopies[1], 1);
  EXPECT_EQ(p.locusNumAlleles[2], 0);
  EXPECT_EQ(p.locusGeneCopies[2], 0);
  EXPECT_DOUBLE_EQ(data.db(0, my_string("A"))->popFreq[1], 0.5);
  // The divisor is the number of usable copies at the site: with N and R left out, the single gap
  // copy is the whole total.
  EXPECT_DOUBLE_EQ(data.db(1, my_string("-"))->popFreq[1], 1.0);
  EXPECT_EQ(data.db(2, my_string("?"))->popFreq[1], 0.0);
  // The pooled database knows every allele, the unusable ones without copies.
  TAlleleDB& pooled = PopGenetics::globalAllelicDB;
  ASSERT_EQ(pooled.num_loci(), 3);
  EXPECT_EQ(pooled(0, my_string("G"))->count, 3.0);
  EXPECT_EQ(pooled(1, my_string("N"))->count, 0.0);
  EXPECT_EQ(pooled(1, my_string("-"))->count, 1.0);
  EXPECT_EQ(pooled(2, my_string("?"))->count, 0.0);

  // Counting missing data as well.
  s.ComputeMissDataFreq = true;
  // The pooled database is deliberately not cleared before this second call. The per-locus results
  // are replaced, while the pooled counts grow.
  p.computeAlleFreqHapl(s);
  EXPECT_EQ(p.locusNumAlleles[1], 3);
  // N, R and the gap now count with 2, 3 and 1 copies, so R has 3 / 6; the third site likewise has
  // 6 copies of "?".
  EXPECT_EQ(p.locusGeneCopies[1], 6);
  EXPECT_EQ(p.locusGeneCopies[2], 6);
  EXPECT_DOUBLE_EQ(data.db(1, my_string("R"))->popFreq[1], 0.5);
  EXPECT_EQ(pooled(0, my_string("G"))->count, 6.0);  // accumulates over calls
  PopGenetics::globalAllelicDB.destroy();
}

TEST_F(PopGeneticsTest, AlleleCountsOfGenotypes) {
  DataKind kind(STANDARD, ';');
  ProjectData data;
  PopGenetics p;
  p.sampleIndex = 0;
  p.alleleDB = &data.db;
  add_genotype(p, "i1", 2, "1;?", "2;?");
  // The count 1.7 is cut to 1, not rounded to 2. Locus 1 then has 2 x 2 copies from i1 and one
  // from i2, 5 in all: three of allele 1 (0.6) and two of allele 2 (0.4).
  add_genotype(p, "i2", 1.7, "1;5", "?;5");  // counts as one individual
  p.build_allele_vectors(';');
  data.db.create_pop_freq_vector(1);
  p.numLoci = 2;
  PopGenetics::globalAllelicDB.destroy();
  settings s;
  s.ComputeMissDataFreq = false;
  p.computeAlleFreqDipl(p.phenotypes, s);
  ASSERT_EQ(p.locusNumAlleles.count(), 2);
  EXPECT_EQ(p.locusNumAlleles[0], 2);
  EXPECT_EQ(p.locusGeneCopies[0], 5);  // the missing allele of i2 adds nothing
  EXPECT_EQ(p.locusNumAlleles[1], 1);
  // Both copies come from i2, since i1 has no known allele at this locus.
  EXPECT_EQ(p.locusGeneCopies[1], 2);
  EXPECT_DOUBLE_EQ(data.db(0, my_string("1"))->popFreq[0], 0.6);
  EXPECT_DOUBLE_EQ(data.db(0, my_string("2"))->popFreq[0], 0.4);
  PopGenetics::globalAllelicDB.destroy();

  // For frequency data both counting functions return without adding a locus.
  DataKind frequency(FREQUENCY, '\0');
  PopGenetics f;
  f.computeAlleFreqDipl(f.phenotypes, s);
  f.computeAlleFreqHapl(s);
  EXPECT_EQ(f.locusNumAlleles.count(), 0);
}

}  // namespace
