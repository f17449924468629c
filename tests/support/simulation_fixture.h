// Test support: a project log, and the run-wide tables of the coalescent
// simulations (per-site hit counts, site rates) set back around each test.
#pragma once

#include "simulation/genealogy/genealgy.h"
#include "support/log_fixture.h"

namespace vs_test {

class SimulationFixture : public LogFixture {
protected:
  void SetUp() override {
    LogFixture::SetUp();
    TNode::clear_hits();
  }
  void TearDown() override {
    TNode::clear_hits();
    TNode::mut_rates = GammaRates();
    LogFixture::TearDown();
  }
};

}  // namespace vs_test
