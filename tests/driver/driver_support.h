// Test support of the run driver: a private current directory for tests of
// code that works in the current directory.
#pragma once

#include <filesystem>

#include "support/tempdir.h"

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
