// Test support of the exports of a pass: hand-made samples with their
// allele frequencies in a project allele database, and the pooled allele
// database of the pass listing the same alleles (in the order given).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "config/settings.h"
#include "input/alldb.h"
#include "population/popgen.h"

namespace vs_test {

// One allele of a locus: its name and its frequency in each sample.
struct AlleleRow {
  std::string name;
  std::vector<double> freq;
};
using LocusRows = std::vector<AlleleRow>;

class PassAlleles {
public:
  PassAlleles() { PopGenetics::globalAllelicDB.destroy(); }
  ~PassAlleles() { PopGenetics::globalAllelicDB.destroy(); }
  PassAlleles(const PassAlleles&) = delete;
  PassAlleles& operator=(const PassAlleles&) = delete;

  // A sample at the next position of the project. The pass holds the
  // samples in the order added.
  PopGenetics& add_sample(const std::string& name, double size) {
    auto p = std::make_unique<PopGenetics>();
    p->name = name.c_str();
    p->sampleSize = size;
    p->sampleIndex = static_cast<int>(owned_.size());
    samples.push_back(p.get());
    owned_.push_back(std::move(p));
    return *samples.back();
  }

  // A locus in both databases. Rows name the alleles of the pooled locus in
  // this order; the project's locus holds them too, with their frequencies.
  void add_locus(const LocusRows& rows) {
    auto* pooled = new TLocus(my_string("L"));
    auto* known = new TLocus(my_string("L"));
    for (const AlleleRow& row : rows) {
      pooled->append_allele(my_string(std::string_view(row.name)), 1.0, 0);
      known->append_allele(my_string(std::string_view(row.name)), 1.0, 0);
      known->alleles[known->alleles.count() - 1]->popFreq.assign(row.freq.begin(), row.freq.end());
    }
    PopGenetics::globalAllelicDB.loci.Add(pooled);
    project.loci.Add(known);
  }

  // Settings that point at the project's database.
  void attach(settings& options) { options.allele_db = &project; }

  // Names of the pooled alleles of locus l, in their present order.
  std::vector<std::string> pooled_names(int l) const {
    std::vector<std::string> names;
    const TLocus* locus = PopGenetics::globalAllelicDB.locus_at(l);
    for (long a = 0; locus && a < locus->alleles.count(); ++a) names.push_back(locus->alleles[a]->name.str());
    return names;
  }

  std::vector<PopGenetics*> samples;
  TAlleleDB project;

private:
  std::vector<std::unique_ptr<PopGenetics>> owned_;
};

}  // namespace vs_test
