// Test support for conversions between data formats: a test folder with a
// log and a program folder, conversions through translate_data, and the
// projects they write read back as the translator's export step reads them.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>

#include "driver/project.h"
#include "driver/translate.h"
#include "driver/velstart.h"
#include "input/proj_prep.h"
#include "phase/hpopdb.h"
#include "phase/pheno.h"
#include "population/popbase.h"
#include "support/log_fixture.h"
#include "support/project_reading.h"

namespace vs_test {

// A haploid project of standard data, in the older token form.
inline const std::string kHaploid =
    "[Profile]\n  Title=\"Haploid standard\"\n  NbSamples=2\n  GenotypicData=0\n  DataType=STANDARD\n"
    "  LocusSeparator=WHITESPACE\n  MissingData='?'\n[Data]\n  [[Samples]]\n"
    "    SampleName=\"north\"\n    SampleSize=4\n    SampleData={\n      h1 3 A B\n      h2 1 C B\n    }\n"
    "    SampleName=\"south\"\n    SampleSize=2\n    SampleData={\n      h3 2 C D\n    }\n";

// A diploid project of standard data with a missing allele.
inline const std::string kDiploid =
    "[Profile]\n  Title=\"Diploid standard\"\n  NbSamples=1\n  GenotypicData=1\n  GameticPhase=0\n"
    "  DataType=STANDARD\n  LocusSeparator=WHITESPACE\n  MissingData='?'\n[Data]\n  [[Samples]]\n"
    "    SampleName=\"only\"\n    SampleSize=6\n    SampleData={\n      i1 2 A B\n           C B\n"
    "      i2 1 C ?\n           A D\n    }\n";

// Diploid microsatellite data over two samples.
inline const std::string kMicrosat =
    "[Profile]\n  Title=\"Repeats\"\n  NbSamples=2\n  GenotypicData=1\n  GameticPhase=0\n"
    "  DataType=MICROSAT\n  LocusSeparator=WHITESPACE\n  MissingData='?'\n[Data]\n  [[Samples]]\n"
    "    SampleName=\"lake\"\n    SampleSize=4\n    SampleData={\n      m1 1 120 33 201\n           122 35 201\n"
    "      m2 1 124 33 199\n           120 33 ?\n    }\n"
    "    SampleName=\"river\"\n    SampleSize=4\n    SampleData={\n      m3 1 122 37 199\n           122 33 203\n"
    "      m4 1 118 35 201\n           124 37 199\n    }\n";

// Haplotypes shared between samples, whose names agree in their first six
// letters: the labels of the foreign formats must still tell them apart.
inline const std::string kSharedHaploid =
    "[Profile]\n  Title=\"Shared\"\n  NbSamples=2\n  GenotypicData=0\n  DataType=STANDARD\n"
    "  LocusSeparator=WHITESPACE\n  MissingData='?'\n[Data]\n  [[Samples]]\n"
    "    SampleName=\"north\"\n    SampleSize=3\n    SampleData={\n      sample_A 2 A B\n      sample_B 1 C B\n    }\n"
    "    SampleName=\"south\"\n    SampleSize=3\n    SampleData={\n      sample_A 1 A B\n      sample_C 2 C D\n    }\n";
inline const std::string kSharedDna =
    "[Profile]\n  Title=\"Shared sequences\"\n  NbSamples=2\n  GenotypicData=0\n  DataType=DNA\n"
    "  LocusSeparator=NONE\n  MissingData='?'\n[Data]\n  [[Samples]]\n"
    "    SampleName=\"first\"\n    SampleSize=3\n    SampleData={\n      sample_A 2 ACGTA\n      sample_B 1 ACGTT\n    }\n"
    "    SampleName=\"second\"\n    SampleSize=2\n    SampleData={\n      sample_A 1 ACGTA\n      sample_C 1 TCGTT\n"
    "    }\n";
// Individuals whose names hold a comma, which ends a name in GenePop.
inline const std::string kCommaNames =
    "[Profile]\n  Title=\"Commas\"\n  NbSamples=1\n  GenotypicData=1\n  GameticPhase=0\n"
    "  DataType=STANDARD\n  LocusSeparator=WHITESPACE\n  MissingData='?'\n[Data]\n  [[Samples]]\n"
    "    SampleName=\"only\"\n    SampleSize=6\n    SampleData={\n      ind,1 1 A B\n           C B\n"
    "      ind,2 2 C A\n           A D\n    }\n";

class Translating : public vs_test::LogFixture {
protected:
  void SetUp() override {
    LogFixture::SetUp();
    savedInput_ = settings::input_file;
    vs_test::ProjectReading::reset_statics();
    PPP = std::make_unique<Project>();
    savedProgram_ = VelmoraExeDirectory;
    VelmoraExeDirectory = (dir_ / "program").string() + "/";
    fs::create_directories(dir_ / "program");
  }
  void TearDown() override {
    PPP.reset();
    VelmoraExeDirectory = savedProgram_;
    settings::input_file = savedInput_;
    vs_test::ProjectReading::reset_statics();
    LogFixture::TearDown();
  }

  // Converts `in` (a file of the test folder) into `out`; translate_data's result.
  int convert(const std::string& inFormat, const std::string& in, const std::string& outFormat,
              const std::string& out, int diploid = 0) {
    Translation job;
    job.inCode = translator_format_code(inFormat);
    job.outCode = translator_format_code(outFormat);
    job.inFile = (dir_ / in).string();
    job.outFile = (dir_ / out).string();
    job.genotypicData = diploid;
    return translate_data(job);
  }
  std::string text(const std::string& name) const { return read_text((dir_ / name).string()); }

  // Reads a project file of the test folder as the translator's export step
  // would after a run's cleaning: the cleaned copy, the older reader, the
  // preparation of the samples. 1 when read and prepared.
  int read_back(const std::string& name) {
    reading_ = std::make_unique<vs_test::ProjectReading>();
    reading_->project = std::make_unique<Project>();
    copies_ = std::make_unique<cleaner>();
    if (!copies_->execute(' ', (dir_ / name).string().c_str())) return -1;
    Project& p = *reading_->project;
    settings::input_file = copies_->get_clean_proj();
    p.runSettings.project_dir = copies_->projectDir;
    p.runSettings.result_dir = my_string(copies_->get_proj_dir());
    p.runSettings.cleaned_copies = copies_.get();
    p.profile.initialize();
    p.profile.runSettings = &p.runSettings;
    const int opened = p.open();
    copies_->rm_clean_files();
    return opened == 1 ? reading_->prepare() : 0;
  }
  Project& read() { return *reading_->project; }

  // Every gene copy of the project read back, sample by sample: the
  // individual (its name up to `cut`), then per locus its allele: the name,
  // or with `coded` the position of the allele in the allele database
  // counted from 1 (0 for missing data), which is what a GenePop file keeps
  // of it.
  std::string genotypes(bool coded, char cut = '\0') {
    Project& p = read();
    std::ostringstream o;
    auto code = [&](int l, const TAllele* a) {
      if (!a) return std::string("-");
      if (!coded) return a->name.str();
      if (a->name.len() > 0 && a->name[0] == p.profile.MissingData) return std::string("0");
      return std::to_string(p.alleleDB.locus_at(l)->find_allele_pos_by_name(a->name) + 1);
    };
    auto name = [&](const my_string& n) {
      const std::string s = n.str();
      return cut ? s.substr(0, s.rfind(cut)) : s;
    };
    for (int s = 0; s < p.samples->count(); ++s) {
      const Population& sample = *(*p.samples)[s];
      o << "sample " << s << "\n";
      for (long h = 0; h < sample.haplotypes.count() && p.profile.GenotypicData == 0; ++h) {
        const PHaploDef& e = *sample.haplotypes[h];
        for (int k = 0; k < e.count; ++k) {
          o << name(e.def->id) << ":";
          for (int l = 0; l < p.alleleDB.num_loci(); ++l) o << " " << code(l, e.def->haplovect[l]);
          o << "\n";
        }
      }
      for (long g = 0; g < sample.phenotypes.items.count(); ++g) {
        const TPhenotype& r = *sample.phenotypes.items[g];
        for (int k = 0; k < static_cast<int>(r.count + 0.1); ++k) {
          o << name(r.name) << ":";
          for (int l = 0; l < p.alleleDB.num_loci(); ++l)
            o << " " << code(l, r.alleles[0]->allele(l)) << "/" << code(l, r.alleles[1]->allele(l));
          o << "\n";
        }
      }
    }
    return o.str();
  }

  // The content of every gene copy of the haplotypic project read back, one
  // line each, in sample order.
  std::string sequences() {
    std::string o;
    Project& p = read();
    for (int s = 0; s < p.samples->count(); ++s) {
      const Population& sample = *(*p.samples)[s];
      for (long h = 0; h < sample.haplotypes.count(); ++h)
        for (int k = 0; k < sample.haplotypes[h]->count; ++k) o += sample.haplotypes[h]->def->content.str() + "\n";
    }
    return o;
  }

  my_string savedInput_;
  std::string savedProgram_;
  std::unique_ptr<vs_test::ProjectReading> reading_;
  std::unique_ptr<cleaner> copies_;
};

}  // namespace vs_test
