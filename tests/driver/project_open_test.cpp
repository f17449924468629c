// Reading whole projects in the older token form: every data type reads
// into the same objects as its twin in the current form; the subsections
// and their limits; the small directive readers of the module.
#include "driver/project_open.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

#include "driver/project.h"
#include "population/popbase.h"
#include "support/log_fixture.h"
#include "support/project_reading.h"

namespace {

namespace fs = std::filesystem;

// The loci of a content text under the separator in force: one per
// character without a separator. The two forms write the separator
// differently (';' as written, or the blank of the cleaned copy), the loci
// are the same.
std::string loci(const my_string& content) {
  std::string out;
  const char separator = ProfileSettings::LocusSeparator;
  if (separator == '\0') {
    for (char c : content.view()) out += std::string(1, c) + "|";
    return out;
  }
  for (const std::string& piece : split_loci(content.view(), separator)) out += piece + "|";
  return out;
}

// Everything a project read holds that the analyses use, in a form tests compare.
std::string describe_opened(const Project& p) {
  std::ostringstream o;
  const ProfileSettings& pr = p.profile;
  o << "title=" << pr.Title << " samples=" << pr.NbSamples << " type=" << ProfileSettings::DataType
    << " genotypic=" << pr.GenotypicData << " phase=" << pr.GameticPhase << " missing=" << pr.MissingData
    << " frequency=" << pr.Frequency << " recessive=" << pr.RecessiveData << ":" << pr.RecessiveAllele
    << " thresholds=" << pr.EpsilonValue << "," << pr.FrequencyThreshold << "\n";
  o << "list " << p.haplotypeList.listName << ":";
  for (int i = 0; i < p.haplotypeList.count(); ++i) {
    const HaploDef& d = *p.haplotypeList[i];
    o << " " << d.id << "=[" << loci(d.content) << "]x" << d.totalCount;
  }
  o << "\nmatrix " << p.userDistMat.MatrixName << " " << p.userDistMat.MatrixSize << ":";
  for (const my_string& label : p.userDistMat.labels) o << " " << label;
  for (int i = 0; i < p.userDistMat.MatrixSize; ++i)
    for (int j = 0; j <= i; ++j) o << " " << p.userDistMat.matrix(i, j);
  for (int s = 0; s < p.samples->count(); ++s) {
    const Population& sample = *(*p.samples)[s];
    o << "\nsample " << typeid(sample).name() << " " << sample.name << " #" << sample.sampleIndex
      << " size=" << sample.sampleSize << " inverse=" << sample.invSampleSize << " copies=" << sample.numHaplotypes
      << " profile=" << sample.profile.GenotypicData << sample.profile.MissingData << sample.profile.Frequency << ":";
    for (long h = 0; h < sample.haplotypes.count(); ++h)
      o << " " << sample.haplotypes[h]->def->id << "x" << sample.haplotypes[h]->count;
    for (long g = 0; g < sample.phenotypes.items.count(); ++g) {
      const TPhenotype& r = *sample.phenotypes.items[g];
      o << " " << r.name << "x" << r.count << "[" << loci(r.content[0]) << "/" << loci(r.content[1]) << "]";
    }
  }
  const Structure& st = *p.structure;
  o << "\nstructure " << st.name << " " << st.nbGroups << " placed=" << st.nbPopulations << ":";
  for (int g = 0; g < st.nbGroups && st.group(g); ++g) {
    o << " {";
    for (long k = 0; k < st.group(g)->count(); ++k) o << " " << (*st.group(g))[k]->name;
    o << " }" << st.groupSizes[static_cast<std::size_t>(g)];
  }
  const Mantel& m = p.mantel;
  o << "\nmantel " << m.matrixSize << "x" << m.matrixNumber << " " << m.yMatrixType << ":";
  if (m.yMatrixLabels)
    for (const my_string& label : *m.yMatrixLabels) o << " " << label;
  o << " used";
  for (long k = 0; k < m.usedYMatrixLabels.count(); ++k) o << " " << m.usedYMatrixLabels[k];
  for (int i = 0; i < m.x1.dim; ++i)
    for (int j = 0; j <= i; ++j) o << " " << m.x1(i, j);
  return o.str();
}

// The allele database after the preparation of the samples: the alleles of
// every locus.
std::string describe_alleles(const TAlleleDB& db) {
  std::ostringstream o;
  for (int l = 0; l < db.num_loci(); ++l) {
    o << "locus " << l << ":";
    for (int a = 0; db(l, a); ++a) o << " " << db(l, a)->name;
    o << "\n";
  }
  return o.str();
}

class OlderProject : public vs_test::LogFixture {
protected:
  void SetUp() override {
    LogFixture::SetUp();
    for (const char* folder : {"projects", "older"})
      fs::copy(fs::path(VS_TEST_DATA_DIR) / "driver" / folder, dir_ / folder, fs::copy_options::recursive);
    savedInput_ = settings::input_file;
    vs_test::ProjectReading::reset_statics();
  }
  void TearDown() override {
    settings::input_file = savedInput_;
    vs_test::ProjectReading::reset_statics();
    LogFixture::TearDown();
  }

  // A fresh project reading `path` in the older form; files that the project
  // names lie in its folder.
  vs_test::ProjectReading& open_older(const fs::path& path, int& result) {
    older_ = std::make_unique<vs_test::ProjectReading>();
    older_->project = std::make_unique<Project>();
    Project& p = *older_->project;
    const my_string folder((path.parent_path().string() + "/").c_str());
    p.runSettings.project_dir = folder;
    p.runSettings.result_dir = folder;
    p.profile.runSettings = &p.runSettings;
    settings::input_file = my_string(path.string().c_str());
    result = p.open();
    return *older_;
  }
  int open_text(const std::string& text) {
    const fs::path path = write_file("case" + std::to_string(cases_++) + "/p.vlp", text);
    int result = 0;
    open_older(path, result);
    return result;
  }
  Project& older() { return *older_->project; }

  std::unique_ptr<vs_test::ProjectReading> older_;
  my_string savedInput_;
  int cases_ = 0;
};

// Each older project has a twin written in the current form; both read into
// the same samples, definitions, matrices, structure and Mantel data, and
// give the same alleles once the samples are prepared.
TEST_F(OlderProject, ReadsLikeItsCurrentTwin) {
  for (const char* name : {"dna_haplotypic.vlp", "rflp_extern.vlp", "microsat_genotypic.vlp",
                           "standard_recessive.vlp", "frequency.vlp"}) {
    SCOPED_TRACE(name);
    vs_test::ProjectReading::reset_statics();
    vs_test::ProjectReading current;
    ASSERT_EQ(current.read((dir_ / "projects" / name).string()), 1) << log_text();
    const std::string expected = describe_opened(*current.project);
    ASSERT_EQ(current.prepare(), 1) << log_text();
    const std::string expectedAlleles = describe_alleles(current.project->alleleDB);

    vs_test::ProjectReading::reset_statics();
    int result = 0;
    vs_test::ProjectReading& reading = open_older(dir_ / "older" / name, result);
    ASSERT_EQ(result, 1) << log_text();
    EXPECT_EQ(describe_opened(older()), expected);
    ASSERT_EQ(reading.prepare(), 1) << log_text();
    EXPECT_EQ(describe_alleles(older().alleleDB), expectedAlleles);
  }
}

TEST_F(OlderProject, OlderFormKeepsTheSampleLocations) {
  int result = 0;
  open_older(dir_ / "older" / "dna_haplotypic.vlp", result);
  ASSERT_EQ(result, 1) << log_text();
  EXPECT_DOUBLE_EQ((*older().samples)[0]->coordX, 46.2);
  EXPECT_DOUBLE_EQ((*older().samples)[0]->coordY, 6.15);
  EXPECT_DOUBLE_EQ((*older().samples)[1]->coordX, -33.9);
  EXPECT_DOUBLE_EQ((*older().samples)[1]->coordY, 18.4);
  const std::string log = log_text();
  EXPECT_NE(log.find("Reading general settings in input file ...\ndone ! ("), std::string::npos);
  EXPECT_NE(log.find("Reading data section in input file ...\n\tReading haplotype list ...\n\tdone ! ("),
            std::string::npos);
  EXPECT_NE(log.find("\tReading genetic structure ...\n"), std::string::npos);
}

TEST_F(OlderProject, SubsectionsAndTheirLimits) {
  const std::string profile = "[Profile]\nNbSamples=1 DataType=STANDARD GenotypicData=0\n";
  const std::string samples = "[[Samples]]\nSampleName=\"a\" SampleData={ x 1 A\n}\n";
  const std::string structure = "[[Structure]]\nNbGroups=1 Group={\"a\"}\n";
  const std::string list = "[[HaplotypeDefinition]]\nHaplList={ y B\n}\n";
  const std::string matrix = "[[DistanceMatrix]]\nMatrixSize=1\nMatrixData={\ny\n0\n}\n";
  const std::string mantel = "[[Mantel]]\nMatrixSize=3\nDistMatMantel={\n0\n1 0\n2 3 0\n}\n";

  // Four subsections are read; a fifth is refused.
  EXPECT_EQ(open_text(profile + "[Data]\n" + list + matrix + samples + structure), 1) << log_text();
  EXPECT_EQ(older().haplotypeList.count(), 2);  // y, then x from the sample
  EXPECT_EQ(open_text(profile + "[Data]\n" + list + matrix + samples + structure + mantel), 0);
  EXPECT_TRUE(logged("Project::open()", 131)) << log_text();

  // A file that ends after its profile: no [Data], no subsection.
  EXPECT_EQ(open_text(profile), 0);
  EXPECT_TRUE(logged("position_after() (5)", 102));
  EXPECT_TRUE(logged("Project::open()", 128));

  EXPECT_EQ(open_text(profile + "[Data]\n" + structure + samples), 0);
  EXPECT_TRUE(logged("Project::open()", 172));
  EXPECT_EQ(open_text(profile + "[Data]\n" + mantel + samples), 0);
  EXPECT_TRUE(logged("Project::open()", 196));

  // A haplotype list named in the profile but none read (genotypes define none).
  EXPECT_EQ(open_text("[Profile]\nNbSamples=1 UsedHaplList=\"mine\" GenotypicData=1\n[Data]\n"
                      "[[Samples]]\nSampleName=\"a\" SampleData={ g 1 A\n B\n}\n"),
            1);
  EXPECT_TRUE(logged("Project::open()", 130));

  EXPECT_EQ(open_text("[Profile]\nNbSamples=x\n"), 0);
  EXPECT_TRUE(logged("Project::open()", 127));

  settings::input_file = my_string((dir_ / "none.vlp").string().c_str());
  EXPECT_EQ(older().open(), 0);
  EXPECT_TRUE(logged("Project::open()", 126));

  // Fewer samples than announced.
  EXPECT_EQ(open_text("[Profile]\nNbSamples=2\n[Data]\n" + samples), 0);
  EXPECT_TRUE(log_has("\n\tUnable to read the specified number of populations.\n"));
}

TEST_F(OlderProject, MatrixNotReadWhenTheProfileSaysNone) {
  const fs::path path = write_file("m/p.vlp",
                                   "[Profile]\nNbSamples=1\n[Data]\n[[DistanceMatrix]]\nMatrixSize=1\n"
                                   "MatrixData={\nx\n0\n}\n[[Samples]]\nSampleName=\"a\" SampleData={ x 1 A\n}\n");
  older_ = std::make_unique<vs_test::ProjectReading>();
  older_->project = std::make_unique<Project>();
  older().profile.GivenDistMat = 0;
  settings::input_file = my_string(path.string().c_str());
  EXPECT_EQ(older().open(), 1) << log_text();
  EXPECT_TRUE(logged("Project::open()", 129));
  EXPECT_EQ(older().userDistMat.MatrixSize, 0);
  EXPECT_EQ(older().samples->count(), 1);
}

TEST_F(OlderProject, SmallOperationsOfTheModule) {
  const fs::path example = write_file("example.vlp", "old content");
  Project p;
  p.create_vlp_example(example.string().c_str());
  EXPECT_TRUE(fs::exists(example));
  EXPECT_EQ(fs::file_size(example), 0u);

  std::istringstream in("  Explore 42 x");
  std::string word;
  EXPECT_TRUE(read_directive_my_string(in, word));
  EXPECT_EQ(word, "explore");
  EXPECT_EQ(read_directive_value(in), 42);
  EXPECT_EQ(read_directive_value(in), -1);
}

}  // namespace
