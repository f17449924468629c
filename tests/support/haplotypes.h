// Test support: a sample's haplotype list made from plain texts, each entry
// a definition owning its content (a sequence, or alleles split by a
// separator and entered into an allele database) with its gene-copy count.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/arrays.h"
#include "input/alldb.h"
#include "input/hapdef.h"

namespace vs_test {

class HaplotypeList {
public:
  HaplotypeList() = default;
  HaplotypeList(std::initializer_list<std::pair<std::string, int>> entries) {
    for (const auto& [content, count] : entries) add(content, count);
  }

  void add(const std::string& content, int count) {
    auto def = std::make_unique<HaploDef>();
    const std::string id = std::string("h").append(std::to_string(defs_.size()));
    def->id = my_string(id.c_str());
    def->content = my_string(content.c_str());
    list_.push_back(PHaploDef{def.get(), count});
    defs_.push_back(std::move(def));
  }

  // Allele records for every entry: one locus per character (separator 0)
  // or per piece between separators.
  void build_alleles(char separator = 0) {
    for (auto& d : defs_) d->build_haplovect(&db_, separator, 0, 1.0);
  }

  const std::vector<PHaploDef>& list() const { return list_; }
  HaploDef& def(int i) { return *defs_[i]; }
  TAlleleDB& db() { return db_; }

private:
  std::vector<std::unique_ptr<HaploDef>> defs_;
  std::vector<PHaploDef> list_;
  TAlleleDB db_;
};

}  // namespace vs_test
