// Test support of the run driver: a private current directory for tests of
// code that works in the current directory, and the values of a slot of the
// summary-statistics table.
#pragma once

#include <filesystem>
#include <vector>

#include "config/sumstat.h"
#include "support/tempdir.h"

inline std::vector<double> values(const TSumStat::ValueList& list) {
  std::vector<double> v;
  for (long i = 0; i < list.count(); ++i) v.push_back(list[i]);
  return v;
}

class InTempDir : public ::testing::Test {
protected:
  void SetUp() override {
    saved_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_.path());
  }
  void TearDown() override { std::filesystem::current_path(saved_); }

  std::string here(const std::string& name) const { return dir_.file(name); }

  TempDir dir_;
  std::filesystem::path saved_;
};
