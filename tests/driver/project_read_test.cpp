// Reading whole projects: every data type, haploid and diploid, inline and
// EXTERN, with structure and Mantel sections, read through the cleaned copy
// as a run reads them; the [Profile] keywords; and every rejection.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "config/names.h"
#include "driver/project.h"
#include "population/popdna.h"
#include "stats/sentinels.h"
#include "support/log_fixture.h"
#include "support/project_reading.h"

namespace {

namespace fs = std::filesystem;

// The project as read, in a form tests compare.
std::string describe(const Project& p) {
  // The result is a plain string, so one comparison covers the whole project and a failed one
  // prints both texts. It is also a snapshot: it holds no pointer into the project and can be kept
  // while another project is read.
  std::ostringstream o;
  const ProfileSettings& pr = p.profile;
  // DataType and LocusSeparator are static, so they tell the state of the latest reading, not of
  // `p`; describe a project before the next one is read. The separator is printed as a number
  // because neither '\0' nor a blank would show: 0 stands for none, 32 for a blank.
  o << "title=" << pr.Title << " samples=" << pr.NbSamples << " type=" << ProfileSettings::DataType
    << " genotypic=" << pr.GenotypicData << " phase=" << pr.GameticPhase << " missing=" << pr.MissingData
    << " frequency=" << pr.Frequency << " recessive=" << pr.RecessiveData << ":" << pr.RecessiveAllele
    << " separator=" << static_cast<int>(ProfileSettings::LocusSeparator) << "\n";
  // Brackets keep empty contents and leading blanks visible, as in "f1=[]x5" and "r1=[ 0 1 1
  // 0]x4". totalCount sums the copies over the samples: h2 with 2 in north and 1 in south prints
  // as x3.
  o << "list " << p.haplotypeList.listName << ":";
  for (int i = 0; i < p.haplotypeList.count(); ++i) {
    const HaploDef& d = *p.haplotypeList[i];
    o << " " << d.id << "=[" << d.content << "]x" << d.totalCount;
  }
  o << "\nmatrix " << p.userDistMat.MatrixName << " " << p.userDistMat.MatrixSize << ":";
  for (const my_string& label : p.userDistMat.labels) o << " " << label;
  // Walks the lower triangle with its diagonal, row by row. Size 2 visits (0,0), (1,0) and (1,1),
  // printed as "0 1 0"; size 0 prints nothing.
  for (int i = 0; i < p.userDistMat.MatrixSize; ++i)
    for (int j = 0; j <= i; ++j) o << " " << p.userDistMat.matrix(i, j);
  for (int s = 0; s < p.samples->count(); ++s) {
    const Population& sample = *(*p.samples)[s];
    // sampleSize counts gene copies while numHaplotypes counts entries, two for one genotype. With
    // g1 twice and g2 once, the size is 2 * 3 = 6 and copies is 2 * 2 = 4; haplotypes h1x3 h2x2
    // give 5 and 2.
    o << "\nsample " << sample.name << " #" << sample.sampleIndex << " size=" << sample.sampleSize
      << " copies=" << sample.numHaplotypes << ":";
    for (long h = 0; h < sample.haplotypes.count(); ++h)
      o << " " << sample.haplotypes[h]->def->id << "x" << sample.haplotypes[h]->count;
    // Genotypes are printed as they were read. Before prepare() the gametes are not yet among the
    // haplotypes, so a genotypic project shows these entries alone; a haplotypic one has none.
    for (long g = 0; g < sample.phenotypes.items.count(); ++g) {
      const TPhenotype& r = *sample.phenotypes.items[g];
      o << " " << r.name << "x" << r.count << "[" << r.content[0] << "|" << r.content[1] << "]";
    }
  }
  const Structure& st = *p.structure;
  o << "\nstructure " << st.name << " " << st.nbGroups << ":";
  // nbGroups is the declared number and does not prove that the groups are there, so the loop ends
  // at the first null group instead of dereferencing it.
  for (int g = 0; g < st.nbGroups && st.group(g); ++g) {
    o << " {";
    for (long k = 0; k < st.group(g)->count(); ++k) o << " " << (*st.group(g))[k]->name;
    o << " }";
  }
  o << "\nmantel " << p.mantel.matrixSize << "x" << p.mantel.matrixNumber;
  return o.str();
}

// Tests read a fixture file or a text built in the test; the reading returns 1 when the project is
// accepted and 0 when it is rejected. project() then gives the project as read, and prepare()
// changes it further, so what is expected of the raw contents has to be checked before prepare().
class ProjectRead : public vs_test::ProjectReadingTest {
protected:
  void SetUp() override {
    ProjectReadingTest::SetUp();
    // The base SetUp comes first because the copy goes into its dir_. Copying the whole tree
    // brings the EXTERN files along with the projects that name them. This overload of copy throws
    // on failure, so a missing data directory fails the test here and not later as an odd reading
    // error.
    fs::copy(fs::path(VS_TEST_DATA_DIR) / "driver" / "projects", dir_ / "projects", fs::copy_options::recursive);
  }

  // `name` is relative to the copied projects directory; the result is that of the reading, 1 for
  // success.
  int read_fixture(const std::string& name) { return read_path((dir_ / "projects" / name).string()); }
};

// Covers the two steps apart: the reading keeps h3 as written, "acgc?", and prepare() turns it
// into "ACGC?". The missing-data character stays in place and counts as a locus, hence 5 loci.
TEST_F(ProjectRead, DnaHaplotypesWithListMatrixAndStructure) {
  ASSERT_EQ(read_fixture("dna_haplotypic.vlp"), 1) << log_text();
  EXPECT_EQ(describe(project()),
            "title=DNA haplotypes of two coasts samples=2 type=0 genotypic=0 phase=1 missing=? frequency=0 "
            "recessive=0:null separator=0\n"
            "list coast list: h1=[ACGTA]x3 h2=[ACGTT]x3 h3=[acgc?]x3\n"
            "matrix coast distances 2: h1 h2 0 1 0\n"
            "sample north #0 size=5 copies=2: h1x3 h2x2\n"
            "sample south #1 size=4 copies=2: h2x1 h3x3\n"
            "structure two coasts 2: { north } { south }\n"
            "mantel 0x0");
  // The sample objects are created by data type, so for DNA the base pointer must lead to a
  // PopulDNA. dynamic_cast gives null for another class, which a comparison of the description
  // could not tell.
  EXPECT_NE(dynamic_cast<PopulDNA*>((*project().samples)[0]), nullptr);
  EXPECT_TRUE(logged("Population::New_read_gametic_data(),  h2 : ", 146));
  ASSERT_EQ(prepare(), 1);
  EXPECT_EQ(project().haplotypeList[2]->content, "ACGC?");
  EXPECT_EQ(project().haplotypeList[2]->num_loci(), 5);
}

// The first description has to be taken before the second reading, since project() refers to the
// latest project. The messy fixture must then give exactly the same text, contents and counts
// included.
TEST_F(ProjectRead, CarriageReturnsTabsAndCommentsReadAlike) {
  ASSERT_EQ(read_fixture("dna_haplotypic.vlp"), 1);
  const std::string clean = describe(project());
  ASSERT_EQ(read_fixture("dna_haplotypic_messy.vlp"), 1) << log_text();
  EXPECT_EQ(describe(project()), clean);
}

// As read, the contents still hold a blank before each locus and the separator is 32. Preparing
// packs " 0 1 1 0" into "0110" and sets the separator to '\0', so later code must index the loci
// by character and not split at blanks.
TEST_F(ProjectRead, RflpWithExternListAndSample) {
  ASSERT_EQ(read_fixture("rflp_extern.vlp"), 1) << log_text();
  EXPECT_EQ(describe(project()),
            "title=Restriction sites samples=2 type=1 genotypic=0 phase=1 missing=? frequency=0 "
            "recessive=0:null separator=32\n"
            "list sites: r1=[ 0 1 1 0]x4 r2=[ 0 1 0 0]x5 r3=[ 1 1 ? 0]x2\n"
            "matrix  0:\n"
            "sample lake #0 size=6 copies=2: r1x4 r2x2\n"
            "sample river #1 size=5 copies=2: r2x3 r3x2\n"
            "structure  0:\n"
            "mantel 0x0");
  EXPECT_TRUE(logged("Samples::NewRead()", 191));
  ASSERT_EQ(prepare(), 1);
  EXPECT_EQ(project().haplotypeList[0]->content, "0110");
  EXPECT_EQ(ProfileSettings::LocusSeparator, '\0');
}

// Mantel "3x2" is the matrix size followed by the number of matrices; x1(2, 1) lies below the
// diagonal, in the third row and second column.
TEST_F(ProjectRead, MicrosatelliteGenotypesOfUnknownPhaseWithMantelSection) {
  ASSERT_EQ(read_fixture("microsat_genotypic.vlp"), 1) << log_text();
  EXPECT_EQ(describe(project()),
            "title=Microsatellite genotypes samples=3 type=2 genotypic=1 phase=0 missing=? frequency=0 "
            "recessive=0:null separator=32\n"
            "list no_name:\n"
            "matrix  0:\n"
            "sample pop1 #0 size=4 copies=4: i1x1[ 102 98 ?| 104 98 ?] i2x1[ 102 100 ?| 102 100 ?]\n"
            "sample pop2 #1 size=2 copies=2: j1x1[ 100 96 ?| 102 98 ?]\n"
            "sample pop3 #2 size=2 copies=2: k1x1[ 104 98 ?| 104 98 ?]\n"
            "structure one group 1: { pop1 pop2 pop3 }\n"
            "mantel 3x2");
  EXPECT_DOUBLE_EQ(project().mantel.x1(2, 1), 17.25);
  ASSERT_EQ(prepare(), 1);
  // In pop1, i1 gives two different gametes, 102 98 ? and 104 98 ?, while i2 gives 102 100 ?
  // twice. Equal gametes share one entry, so its 4 copies end as 3 haplotypes.
  EXPECT_EQ(project().alleleDB.num_loci(), 3);
  // Gametes: each genotype gives two haplotypes.
  EXPECT_EQ((*project().samples)[0]->haplotypes.count(), 3);
}

// This fixture sets '-' as missing data, so the "xx" in the contents is an ordinary allele name to
// the reader. RecessiveData and RecessiveAllele together give the "1:xx" in the description.
TEST_F(ProjectRead, StandardGenotypesOfKnownPhaseWithRecessiveAllele) {
  ASSERT_EQ(read_fixture("standard_recessive.vlp"), 1) << log_text();
  EXPECT_EQ(describe(project()),
            "title=Standard genotypes with a recessive allele samples=2 type=3 genotypic=1 phase=1 missing=- "
            "frequency=0 recessive=1:xx separator=32\n"
            "list no_name:\n"
            "matrix  0:\n"
            "sample inland #0 size=6 copies=4: g1x2[ A B xx| A C D] g2x1[ A A D| B C D]\n"
            "sample island #1 size=4 copies=2: g3x2[ B B xx| A C xx]\n"
            "structure  0:\n"
            "mantel 0x0");
  ASSERT_EQ(prepare(), 1);
  // The recessive allele is the blank allele at position 0 of every locus.
  EXPECT_EQ(project().alleleDB(2, 0)->name, "xx");
}

// Although frequency=1 marks relative frequencies, the counts after reading are whole copies that
// add up to the sample size: 5 + 15 = 20 and 5 + 5 = 10. Such haplotypes have an id but no
// content, hence the empty brackets.
TEST_F(ProjectRead, RelativeHaplotypeFrequencies) {
  ASSERT_EQ(read_fixture("frequency.vlp"), 1) << log_text();
  EXPECT_EQ(describe(project()),
            "title=Haplotype frequencies samples=2 type=4 genotypic=0 phase=1 missing=? frequency=1 "
            "recessive=0:null separator=0\n"
            "list no_name: f1=[]x5 f2=[]x20 f3=[]x5\n"
            "matrix  0:\n"
            "sample first #0 size=20 copies=2: f1x5 f2x15\n"
            "sample second #1 size=10 copies=2: f2x5 f3x5\n"
            "structure  0:\n"
            "mantel 0x0");
  // Neither the separator nor the missing-data character is asked of them.
  EXPECT_FALSE(log_has("LocusSeparator\" not found"));
  // The search is for text that must be absent, so it follows the wording of the message: if that
  // wording changes, these two checks pass without testing a thing.
  EXPECT_FALSE(log_has("MissingData\" not found"));
  EXPECT_EQ(prepare(), 1);
}

TEST_F(ProjectRead, DiploidSequencesLoseTheIndividualsOfMissingData) {
  ASSERT_EQ(read_fixture("dna_genotypic.vlp"), 1) << log_text();
  ASSERT_EQ(prepare(), 1);
  const Population& only = *(*project().samples)[0];
  EXPECT_EQ(only.phenotypes.count(), 2);
  EXPECT_DOUBLE_EQ(only.sampleSize, 4.0);
  // The gametes of the two individuals left: ACGT twice, ACGA, AC?T.
  ASSERT_EQ(only.haplotypes.count(), 3);
  // The counts have to agree with the size: ACGT is held twice and the other two gametes once, 2 +
  // 1 + 1 = 4.
  EXPECT_EQ(only.haplotypes[0]->count, 2);
}

// Ties the writers to the reader: what the head, sample and footer functions put out must be
// accepted as a project. The title holds an equal sign, blanks and parentheses on purpose, since a
// reader that split the line at the last '=' would lose part of it.
TEST_F(ProjectRead, TitleOfAGeneratedHeadReadsBack) {
  std::ostringstream text;
  write_Velmora_header_gibbs("Phase set 7 = best (estimated)", 1, MICROSAT, text);
  write_Velmora_sample_header_gibbs("pop 1", 1, text);
  // The genotype itself is written by hand in the two-line form: name, count and first gamete,
  // then the second gamete on a line of its own.
  text << "\t\t\ti1 1 102 98\n\t\t\t102 100\n";
  write_Velmora_sample_footer_gibbs(text);
  ASSERT_EQ(read_text(text.str()), 1) << log_text();
  EXPECT_EQ(project().profile.Title, "Phase set 7 = best (estimated)");
  EXPECT_EQ(project().profile.GameticPhase, 1);
  EXPECT_EQ((*project().samples)[0]->name, "pop 1");
}

// A valid project whose lines the cases below change.
std::string base_project(const std::string& samplesTail = "", const std::string& profileTail = "") {
  return "[Profile]\nTitle=\"base\"\nNbSamples=2\nDataType=STANDARD\nGenotypicData=0\nLocusSeparator=WHITESPACE\n"
         "MissingData='?'\n" +
         profileTail +
         "[Data]\n[[Samples]]\nSampleName=\"a\"\nSampleSize=2\nSampleData={\nx 2 A B\n}\n"
         "SampleName=\"b\"\nSampleSize=1\nSampleData={\ny 1 A C\n}\n" +
         samplesTail;
}

TEST_F(ProjectRead, ProfileKeywords) {
  struct Case {
    const char* name;
    const char* lines;
    // A plain function pointer is enough because the lambdas below capture nothing; one with a
    // capture would not convert.
    std::string (*value)(const Project&);
    const char* expected;
  };
  auto title = [](const Project& p) { return p.profile.Title.str(); };
  auto type = [](const Project&) { return std::to_string(ProfileSettings::DataType); };
  auto frequency = [](const Project& p) { return std::to_string(p.profile.Frequency); };
  auto genotypic = [](const Project& p) { return std::to_string(p.profile.GenotypicData); };
  auto phase = [](const Project& p) { return std::to_string(p.profile.GameticPhase); };
  auto separator = [](const Project&) { return std::to_string(static_cast<int>(ProfileSettings::LocusSeparator)); };
  auto recessive = [](const Project& p) {
    return p.profile.RecessiveAllele.str() + "/" + std::to_string(p.profile.RecessiveData);
  };
  auto missing = [](const Project& p) { return std::string(1, p.profile.MissingData); };
  auto thresholds = [](const Project& p) {
    std::ostringstream o;
    o << p.profile.FrequencyThreshold << "/" << p.profile.EpsilonValue;
    return o.str();
  };
  // Some refused values leave the base value in place: SNP keeps STANDARD (3) and ':;' keeps the
  // blank (32). Others change it: a recessive allele with a blank also switches RecessiveData back
  // to 0, and two missing-data characters give '?' even after a valid '-'. Number parsing differs
  // too, as "2.5x" is read as 2.5 while "nan" leaves 1e-05. The escapes in '\?\?' keep the two
  // question marks and the quote from forming a trigraph.
  const std::vector<Case> cases = {
      {"keyword in any case, anywhere", "   the title=\"found\"\n", title, "found"},
      {"comment line", "#Title=\"not read\"\n", title, "base"},
      {"title with a comment sign", "Title=\"A#B\"\n", title, ""},
      {"title holding an equal sign", "Title=\"x=y\"\n", title, "x=y"},
      {"data type in lower case", "DataType=dna\n", type, "0"},
      {"unknown data type", "DataType=SNP\n", type, "3"},
      {"frequency written in lower case", "Frequency=abs\n", frequency, "0"},
      {"relative frequencies", "Frequency=REL\n", frequency, "1"},
      {"genotypic flag out of range", "GenotypicData=2\n", genotypic, "0"},
      {"gametic phase truncated", "GameticPhase=0.5\n", phase, "0"},
      {"separator none", "LocusSeparator=NONE\n", separator, "0"},
      {"separator as backslash zero", "LocusSeparator=\\0\n", separator, "0"},
      {"separator of two characters", "LocusSeparator=':;'\n", separator, "32"},
      // The cleaned copy has turned tabs into blanks and says so.
      {"separator tab", "LocusSeparator=TAB\n", separator, "32"},
      {"recessive allele with a blank", "RecessiveData=1\nRecessiveAllele=\"a b\"\n", recessive, "null/0"},
      {"recessive allele without quotes", "RecessiveData=1\nRecessiveAllele=nul\n", recessive, "nul/1"},
      {"missing data of two characters", "MissingData='-'\nMissingData='\?\?'\n", missing, "?"},
      {"missing data", "MissingData=\"-\"\n", missing, "-"},
      {"thresholds", "FrequencyThreshold=0.01\nEpsilonValue=1e-9\n", thresholds, "0.01/1e-09"},
      {"threshold that is no number", "FrequencyThreshold=nan\nEpsilonValue=2.5x\n", thresholds, "1e-05/2.5"},
      {"obsolete keyword", "CompDistMatrix=1\n", title, "base"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Data type and separator are static and would otherwise carry over from one case to the next,
    // making the result depend on the order of the table.
    vs_test::ProjectReading::reset_statics();
    // A failed reading ends the whole test, because the line below needs a valid project.
    ASSERT_EQ(read_text(base_project("", c.lines)), 1) << log_text();
    EXPECT_EQ(c.value(project()), c.expected);
  }
  // The log gathers the messages of the whole loop, so these checks tell that a message was
  // written by some case but not by which. A new case that expects a message needs a number or
  // text not already produced by another.
  EXPECT_TRUE(logged("ProfileSettings::read_DataType()", 75));
  EXPECT_TRUE(logged("Project::newOpen()", 87));
  EXPECT_TRUE(log_has(" : Invalid value (\"abs\") assigned to keyword \"Frequency\"\n"));
  EXPECT_TRUE(logged("Project::newOpen()", 74));
  EXPECT_TRUE(logged("Project::newOpen()", 82));
  EXPECT_TRUE(log_has(" : Invalid value (':;\") assigned to keyword \"LocusSeparator\"\n"));
  EXPECT_TRUE(logged("Project::newOpen()", 90));
  EXPECT_TRUE(log_has(" : Invalid value (\"a b\") assigned to keyword \"RecessiveAllele\"\n"));
  EXPECT_TRUE(logged("Project::newOpen()", 78));
  EXPECT_TRUE(log_has("Keyword \"CompDistMatrix\" is now obsolete. Please set this parameter directly throug the "
                      "interface\n"));
}

TEST_F(ProjectRead, EmptyNbSamplesIsZero) {
  ASSERT_EQ(read_text(base_project("", "NbSamples=\n")), 1);
  EXPECT_EQ(project().profile.NbSamples, 0);
  // There are two counts. The project's profile keeps the value read, 0 for an empty one, while
  // the samples' own profile is brought to the number of samples found, here 2.
  EXPECT_EQ(project().samples->profile.NbSamples, 2);
}

TEST_F(ProjectRead, DistanceMatrixAfterTheSamplesIsNotSeen) {
  // The return value is the real test: the same size 0 in a section placed before the samples is
  // rejected with message 15, so 1 shows that the section was passed over.
  ASSERT_EQ(read_text(base_project("[[DistanceMatrix]]\nMatrixSize=0\n")), 1);
  EXPECT_EQ(project().userDistMat.MatrixSize, 0);
}

struct Rejection {
  const char* name;
  // Owns its text, as the cases build it from temporary strings; a pointer would dangle once the
  // table is made.
  std::string text;
  const char* detail;
  int msgNo;
  // Cases that leave out the last value take this function name, so just the rejections raised
  // elsewhere have to state theirs.
  const char* where = "Project::newOpen()";
};

TEST_F(ProjectRead, ProjectsThatAreRejected) {
  // Complete but for the [Profile] line, so that nothing else can cause the rejection.
  const std::string noProfile = "Title=\"x\"\nNbSamples=1\nDataType=STANDARD\nGenotypicData=0\n"
                                "LocusSeparator=WHITESPACE\n[Data]\n[[Samples]]\nSampleName=\"a\"\nSampleData={\n"
                                "x 1 A\n}\n";
  // A valid list. The duplicate case cuts off its last two characters, the closing brace and
  // newline, and appends a second h1 and a new end.
  const std::string hapList = "[[HaplotypeDefinition]]\nHaplListName=\"l\"\nHaplList={\nh1 A\n}\n";
  // Cases edit the valid project by position. Replacing 0 characters at "[[Samples]]" inserts a
  // section before the samples; 15 characters from SampleName="a" take out the whole line with its
  // newline. The position is found in one call of base_project() and used on another, which works
  // because equal arguments give equal text. Keep the lengths in step with base_project(): a wrong
  // one would damage a neighbouring line and raise a different message.
  const std::vector<Rejection> cases = {
      {"no [Profile] line", noProfile, "\t[PROFILE] section not defined. Check your project file.\n\n", 203},
      {"no NbSamples", "[Profile]\nDataType=DNA\n[Data]\n", "Keyword \"NbSamples\" not found.", 203},
      {"no [Data] and no samples", "[Profile]\nNbSamples=1\nDataType=DNA\nGenotypicData=0\nLocusSeparator=NONE\n",
       "\tSection \"Samples\" not found in project.", 203},
      {"no gametic phase for genotypes",
       "[Profile]\nNbSamples=1\nDataType=DNA\nGenotypicData=1\nLocusSeparator=NONE\n[Data]\n[[Samples]]\n"
       "SampleName=\"a\"\nSampleData={\nd 1 A\nA\n}\n",
       "Keyword \"GameticPhase\" not found.", 203},
      {"sample data never given", base_project("").substr(0, base_project("").find("SampleName")) +
                                      "SampleName=\"a\"\n",
       "Keyword \"SampleData\" not found in Samples section.", 203},
      {"unreadable NbSamples", base_project("", "NbSamples=two\n"), "Bad value after keyword 'NbSamples'", 95},
      {"NbSamples past an int", base_project("", "NbSamples=1e12\n"), "Bad value after keyword 'NbSamples'", 95},
      {"data before the name", base_project("", "").replace(base_project().find("SampleName=\"a\""), 15, ""),
       "Warning: Keyword \"SampleName\" not found while data is defined for population #1", 207,
       "Samples::NewRead()"},
      {"unreadable sample name", base_project().replace(base_project().find("\"a\""), 3, "a"),
       "No open quote after keyword 'SampleName'", 62, "Samples::NewRead()"},
      {"sample block without its brace", base_project().replace(base_project().find("}\nSampleName=\"b\""), 2, ""),
       "New section found on line 14 before finding closing brace", 194,
       "Population::New_read_gametic_data()"},
      {"locus count", base_project().replace(base_project().find("x 2 A B"), 7, "x 1 A B\nz 1 A B C"),
       "Number of loci for haplotype \"z\" is different (3) from that previously defined (2) on line 14", 70,
       "Population::New_read_gametic_data()"},
      {"structure before the samples",
       "[Profile]\nNbSamples=1\n[Data]\n[[Structure]]\nNbGroups=1\n[[Samples]]\n",
       "[STRUCTURE] section defined before the [SAMPLES] section. Aborting reading project\n", 172, "Project::open()"},
      {"structure without samples", base_project().substr(0, base_project().find("SampleName")) + "[[Structure]]\n",
       "No samples were defined before the [STRUCTURE] section.", 172, "Project::open()"},
      {"mantel before the samples", "[Profile]\n[Data]\n[[Mantel]]\n",
       "[MANTEL] section defined before the [SAMPLES] section.", 196, "Project::open()"},
      {"unknown group member", base_project("[[Structure]]\nNbGroups=1\nGroup={\"c\"}\n"),
       "Sample \"c\" defined in Group #1 on line 22 has not been defined", 51, "Structure::NewReadStructure"},
      {"group member twice", base_project("[[Structure]]\nNbGroups=2\nGroup={\"a\"}\nGroup={\"b\" \"a\"}\n"),
       "has been alredy included in group #1", 206, "Structure::NewReadStructure"},
      {"unquoted group members", base_project("[[Structure]]\nNbGroups=1\nGroup={a b}\n"),
       "for unquoted sample names", 205, "Structure::NewReadStructure"},
      {"group count", base_project("[[Structure]]\nNbGroups=2\nGroup={\"a\" \"b\"}\n"),
       "2were expected, while 1 have been found!", 47, "Structure::NewReadStructure"},
      {"structure without groups",
       base_project("[[Structure]]\nStructureName=\"s\"\n"),
       "Keyword \"NbGroups\" not found in Structure section.", 203},
      {"group count at the Mantel section",
       base_project("[[Structure]]\nNbGroups=2\nGroup={\"a\"}\n[[Mantel]]\nMatrixSize=2\n"),
       "2were expected, while 1 have been found!", 47, "Structure::NewReadStructure"},
      {"mantel section lacking keys",
       base_project("[[Mantel]]\nMatrixSize=3\nMatrixNumber=2\nDistMatMantel={\n0\n1 0\n2 3 0\n}\n"),
       "Keyword \"YMatrixLabels\" not found in Mantel section.", 203},
      {"matrix size 0", base_project().replace(base_project().find("[[Samples]]"), 0,
                                               "[[DistanceMatrix]]\nMatrixName=\"m\"\nMatrixSize=0\n"),
       "\tBad size (0) for distance matrix \"m\". Check size (0) reported on line 11", 15},
      {"matrix before [Data]", base_project("", "DistanceMatrix\n"),
       "DistanceMatrix keyword declared before the beginning of the 'Data' section..., aborting project reading!",
       189},
      {"matrix without data", base_project().replace(base_project().find("[[Samples]]"), 0,
                                                     "[[DistanceMatrix]]\nMatrixSize=2\n"),
       "Keyword \"MatrixData\" not found in Distance Matrix section.", 203},
      {"label position", base_project().replace(base_project().find("[[Samples]]"), 0,
                                                "[[DistanceMatrix]]\nLabelPosition=DIAGONAL\n"),
       "\tInvalid keyword for LabelPosition on line10. Aborting reading project.", 16},
      {"list before its section", base_project().replace(base_project().find("[[Samples]]"), 0, "HaplList={\n}\n"),
       "HaplList keyword declared before the beginning of the 'HaplotypeDefinition' section...", 189},
      {"list name without quotes", base_project().replace(base_project().find("[[Samples]]"), 0,
                                                          "[[HaplotypeDefinition]]\nHaplListName=l\n"),
       "Keyword \"HaplList\" not found in Haplotype section.", 203},
      {"list file missing", base_project().replace(base_project().find("[[Samples]]"), 0,
                                                   "[[HaplotypeDefinition]]\nHaplList=EXTERN \"none.txt\"\n"),
       "none.txt\" listed on line 10 cannot be open.", 36},
      {"list file without a name", base_project().replace(base_project().find("[[Samples]]"), 0,
                                                          "[[HaplotypeDefinition]]\nHaplList=EXTERN none.txt\n"),
       "No external file name can be read on line 10", 36},
      {"matrix file missing", base_project().replace(base_project().find("[[Samples]]"), 0,
                                                     "[[DistanceMatrix]]\nMatrixSize=1\nMatrixData=EXTERN \"m.txt\"\n"),
       "m.txt\" listed on line 11 cannot be open.", 200},
      {"list with a duplicate", base_project().replace(base_project().find("[[Samples]]"), 0,
                                                       hapList.substr(0, hapList.size() - 2) + "h1 C\n}\n"),
       "Haplotype \"h1\" listed on line", 31, "Haplo_DB::NewReadHaplotypeList()"},
  };
  for (const Rejection& c : cases) {
    SCOPED_TRACE(c.name);
    vs_test::ProjectReading::reset_statics();
    // EXPECT, not ASSERT: nothing below reads the project, so the remaining cases can still run
    // after a failure.
    EXPECT_EQ(read_text(c.text), 0);
    EXPECT_TRUE(log_has(c.detail)) << log_text();
    // Message number and reporting function are checked besides the text, since several cases
    // share a number, such as 203, and differ by the keyword named.
    EXPECT_TRUE(logged(c.where, c.msgNo));
  }
}

TEST_F(ProjectRead, SamplesMissingFromTheCountAreNotExpected) {
  // NbSamples=3 for two samples: the count is adjusted at the end of the
  // file and at a structure section alike.
  ASSERT_EQ(read_text(base_project("", "NbSamples=3\n")), 1);
  EXPECT_EQ(project().samples->profile.NbSamples, 2);
  ASSERT_EQ(read_text(base_project("[[Structure]]\nNbGroups=1\nGroup={\"a\" \"b\"}\n", "NbSamples=3\n")), 1);
  EXPECT_EQ(project().samples->profile.NbSamples, 2);
  EXPECT_TRUE(logged("Samples::NewRead()", 95));
}

TEST_F(ProjectRead, DuplicateSampleNamesAreRenamed) {
  ASSERT_EQ(read_text(base_project().replace(base_project().find("\"b\""), 3, "\"a\"")), 1);
  // The second "a" gets a digit appended, so names stay distinct for the group lines, which refer
  // to samples by name.
  EXPECT_EQ((*project().samples)[1]->name, "a0");
  EXPECT_TRUE(logged("Samples::NewRead()", 65));
}

TEST_F(ProjectRead, SecondSamplesSectionDropsTheStructureOfTheFirst) {
  // NbGroups=1 with two groups is deliberate: the extra group ends the structure section, and the
  // [[Samples]] line after it is then taken as a new start.
  const std::string twice = base_project("[[Structure]]\nNbGroups=1\nGroup={\"a\" \"b\"}\nGroup={\"a\"}\n") +
                            "[[Samples]]\nSampleName=\"c\"\nSampleData={\nz 1 A B\n}\n";
  ASSERT_EQ(read_text(twice), 1);
  EXPECT_EQ(project().samples->count(), 1);
  // Groups point to samples, and those of the first section are gone, so the structure has to be
  // emptied with them.
  EXPECT_EQ(project().structure->nbGroups, 0);
  // The copies of the first samples no longer count.
  EXPECT_EQ(project().haplotypeList.find_id("x")->totalCount, 0);
  EXPECT_EQ(project().haplotypeList.find_id("z")->totalCount, 1);
}

TEST_F(ProjectRead, DefinitionsTheSamplesPointToStay) {
  // A [[HaplotypeDefinition]] line after the samples (here behind a
  // structure that ended at a group past its count) keeps the list.
  const std::string late = base_project("[[Structure]]\nNbGroups=1\nGroup={\"a\" \"b\"}\nGroup={\"a\"}\n") +
                           "[[HaplotypeDefinition]]\n";
  // The reading fails, yet the project must stay consistent, so the checks go on after the 0.
  ASSERT_EQ(read_text(late), 0);  // its list is missing
  EXPECT_EQ(project().haplotypeList.count(), 2);
  // Compares addresses, not contents: the sample's entry must still point at the very definition
  // in the list. Emptying the list at the section line would leave that pointer dangling.
  EXPECT_EQ((*project().samples)[0]->haplotypes[0]->def, project().haplotypeList[0]);
}

TEST_F(ProjectRead, UnopenableProjectFile) {
  reading_ = std::make_unique<vs_test::ProjectReading>();
  // newOpen() takes no path; it opens the file named by this static setting, which therefore has
  // to be set before the call.
  settings::input_file = my_string((dir_ / "absent.vlp").string().c_str());
  Project p;
  EXPECT_EQ(p.newOpen(), 0);
  EXPECT_TRUE(logged("Project::newOpen()", 126));
}

// The call is handed the run's own project, so this test records the state that both share, makes
// the call and compares. A scratch project that released or reset shared data would show up as a
// difference.
TEST_F(ProjectRead, ScratchProjectOfTheGlobalAmovaFreesNothingOfTheRun) {
  ASSERT_EQ(read_fixture("microsat_genotypic.vlp"), 1);
  ASSERT_EQ(prepare(), 1);
  Project& p = project();
  Samples& samples = *p.samples;
  samples.profile.runSettings = &p.runSettings;
  Haplo_DB* const link = &p.haplotypeList;
  p.runSettings.current_haplo_db = link;
  // The hit list is static. One entry is put in so that a clearing by the call would be seen; with
  // an empty list the count would be 0 before and after.
  TNode::hits.Add(7);
  const long hits = TNode::hits.count();
  const std::string input = settings::input_file.str();
  // Taken after prepare(), so it covers the prepared contents and the gametes as well as the
  // profile, groups and Mantel sizes.
  const std::string before = describe(p);
  const int loci = p.alleleDB.num_loci();

  Haplo_DB gametes;
  // The sentinel is the expected result for this project; the checks that follow matter just as
  // much, since they look at what the call left behind.
  EXPECT_DOUBLE_EQ(samples.minimalAMOVA(gametes, p), not_available);

  EXPECT_EQ(p.runSettings.current_haplo_db, link);
  EXPECT_EQ(TNode::hits.count(), hits);
  EXPECT_EQ(settings::input_file.str(), input);
  EXPECT_EQ(describe(p), before);
  EXPECT_EQ(p.alleleDB.num_loci(), loci);
  // Removes the entry added above, which would otherwise stay in the static list for later tests
  // of the same process.
  TNode::clear_hits();
}

}  // namespace
