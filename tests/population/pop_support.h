// Test support for the population model: a project's haplotype list and
// allele database to hang samples on, and scoped settings of the run-wide
// data type and locus separator.
#pragma once

#include <fstream>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "config/datatype.h"
#include "config/settings.h"
#include "input/alldb.h"
#include "input/hapdef.h"
#include "input/hapldb.h"
#include "population/popgen.h"

namespace vs_test {

// Settings of a site census that allows the given share of missing data.
inline settings census_settings(double missingLevel) {
  settings s;
  s.AllowedLevelOfMissingData = missingLevel;
  return s;
}

// The data type and locus separator of the run for the life of the object.
class DataKind {
public:
  DataKind(TDataType type, char separator) : type_(ProjectDataKind::DataType), sep_(ProjectDataKind::LocusSeparator) {
    ProjectDataKind::DataType = type;
    ProjectDataKind::LocusSeparator = separator;
  }
  ~DataKind() {
    ProjectDataKind::DataType = type_;
    ProjectDataKind::LocusSeparator = sep_;
  }

private:
  TDataType type_;
  char sep_;
};

// A project's haplotype list and allele database.
struct ProjectData {
  Haplo_DB list;
  TAlleleDB db;

  // A definition of the list, its alleles entered into the database.
  HaploDef* def(const char* id, const char* content, char separator = 0) {
    auto* d = new HaploDef;
    d->id = id;
    d->content = content;
    d->build_haplovect(&db, separator, 0, 0.0);
    list.add(d);
    return d;
  }
};

inline void add_entry(Population& p, HaploDef* d, int count) { p.haplotypes.Add(new PHaploDef{d, count}); }

inline TPhenotype* add_genotype(Population& p, const char* name, double count, const char* first, const char* second) {
  auto* g = new TPhenotype(my_string(name), count);
  g->content = {my_string(first), my_string(second)};
  p.phenotypes.items.Add(g);
  return g;
}

// A sample of class P named "s" holding haplotypes h1, h2, ... with the given
// contents (alleles split by the separator, 0: one per character) and gene
// copies; sample size and number of haplotypes set.
template <class P>
struct SampleOf {
  ProjectData data;
  P p;
  SampleOf(std::initializer_list<std::pair<const char*, int>> haplotypes, char separator = 0) {
    p.name = "s";
    for (const auto& [content, copies] : haplotypes) {
      std::string id("h");
      id += std::to_string(p.haplotypes.count() + 1);
      add_entry(p, data.def(id.c_str(), content, separator), copies);
      p.sampleSize += copies;
    }
    p.numHaplotypes = static_cast<int>(p.haplotypes.count());
  }
};

// The sample's distance matrix as printed into a file at `path`; the text
// written even when the computation fails, and whether it succeeded.
struct MatrixListing {
  int result = 0;
  std::string text;
};
inline MatrixListing matrix_listing(PopGenetics& p, settings& s, int flag, const std::string& path) {
  MatrixListing m;
  {
    std::fstream out(path, std::ios::out | std::ios::trunc);
    m.result = p.compute_distance_matrix(&out, &s, flag);
  }
  std::ifstream in(path);
  m.text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return m;
}

}  // namespace vs_test
