// Test support: the observed fit of a mismatch distribution and refits of
// given or drawn replicates of it, through the bootstrap's own model and
// refit, as the bootstrap refits its replicates.
#pragma once

#include <array>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "simulation/expansion/expdem.h"
#include "simulation/expansion/spatialexp.h"
#include "tests/support/mismatch_double.h"

namespace vs_test {

// A sample of the observed counts whose replicates are coalescent samples
// of its size.
inline void observe(MismatchDouble& sample, const std::vector<int>& counts) {
  sample.set_counts(counts);
  double pairs = 0;
  for (int c : counts) pairs += c;
  sample.size = std::round((1.0 + std::sqrt(8.0 * pairs + 1.0)) * 0.5);
  sample.tree.allocate_tree(static_cast<int>(sample.size));
  sample.mode = MismatchDouble::Mode::Coalescent;
}

// The observed fit of a model and its replicates, through the bootstrap's
// own model and refit.
template <class Base>
class Replicates : public Base {
public:
  explicit Replicates(MismatchDouble* sample) : Base(sample, nullptr) {}

  // The observed fit; false when the model could not be fitted.
  bool fit_observed() {
    std::ostringstream out;
    this->numBootstraps = 0;
    if constexpr (std::is_same_v<Base, mismatchSpatialExpansion>) {
      this->init_data(0, 0, 0, 0, 1.0);
      this->solve_least_square_spatial_expansion_3_par(out);
      model_ = this->spatial_bootstrap_model();
    } else {
      this->init_data(0, 0, 0, 1.0);
      this->solve_least_square_rh(out);
      model_ = this->sudden_bootstrap_model();
    }
    fitted_ = model_.values();
    n_ = this->classBound;
    x_.assign(static_cast<std::size_t>(this->maxClasses + 10), 0.0);
    y_ = x_;
    return this->failed == 0;
  }

  // One replicate drawn into the class arrays; false when unusable.
  bool draw() {
    model_.assign(fitted_);
    return model_.simulate(x_.data(), y_.data(), n_) != 0;
  }

  // Given shares of the observed classes as the replicate.
  void take(const std::vector<double>& shares) {
    for (std::size_t k = 0; k < x_.size(); ++k) {
      x_[k] = static_cast<double>(k) - 1.0;
      y_[k] = k >= 1 && k <= shares.size() ? shares[k - 1] : 0.0;
    }
  }

  // The replicate refitted as the bootstrap refits it.
  int refit() { return this->refit_replicate(model_, fitted_, x_.data(), y_.data(), n_); }

  std::string shares() const {
    std::string s;
    char text[40];
    for (int k = 1; k < n_; ++k) {
      std::snprintf(text, sizeof text, "%s%.17g", k > 1 ? " " : "", y_[static_cast<std::size_t>(k)]);
      s += text;
    }
    return s;
  }

  std::string result() const {
    const std::array<double, 3> v = model_.values();
    // The bootstrap's order is τ θ0 θ1 and τ M θ; printed θ0 θ1 τ and θ M τ.
    const bool spatial = std::is_same_v<Base, mismatchSpatialExpansion>;
    const double p[] = {spatial ? v[2] : v[1], spatial ? v[1] : v[2], v[0]};
    char text[160];
    std::snprintf(text, sizeof text, "%.15e\t%.17g\t%.17g\t%.17g", this->lastSsd, p[0], p[1], p[2]);
    return text;
  }

private:
  typename Base::BootstrapModel model_;
  std::array<double, 3> fitted_{};
  int n_ = 0;
  std::vector<double> x_, y_;
};

}  // namespace vs_test
