#include "population/expansion_fits.h"

#include <algorithm>
#include <ostream>

#include "config/settings.h"
#include "population/popgen.h"
#include "stats/sentinels.h"
#include "simulation/expansion/expdem.h"
#include "simulation/expansion/spatialexp.h"

// Rogers and Harpending, Mol. Biol. Evol. 9 (1992); Ray et al., Genome Res. 13 (2003); Excoffier, Mol. Ecol. 13 (2004).

namespace {

// The settings every fit of a sample starts from.
template <class Fit>
void set_up(Fit& fit, const PopGenetics& sample, const settings& options) {
  fit.popName = sample.name;
  fit.model = 2;
  fit.alpha = 0.05;
  fit.transitionRatio = 0.33;
  fit.numBootstraps = options.NumBootExpDem;
  fit.numPolymorphicSites = sample.numPolymorphicSites;
}

}  // namespace

int fit_sudden_expansion(PopGenetics& sample, settings& options, std::ostream& out, std::ostream* batch) {
  ann_missmatch fit(&sample, &options);
  set_up(fit, sample, options);
  fit.init_data(0.0, 0.0, 0.0, 1.0);
  fit.solve_least_square_rh(out);
  if (batch) *batch << fit.theta0 << "\t" << fit.tau << "\t" << fit.theta1 << "\t";
  auto& r = sample.demographicExpansion;
  r[0] = fit.tau;
  r[1] = fit.theta0;
  r[2] = fit.theta1;
  std::copy(fit.fitResults.begin(), fit.fitResults.end(), r.begin() + 3);
  return fit.failed;
}

namespace {

// θ0, τ, θ1 and M of a spatial fit on its batch line, or not available
// when the fit did not run.
void spatial_columns(std::ostream* batch, const mismatchSpatialExpansion* fit) {
  if (!batch) return;
  if (fit)
    *batch << fit->theta0 << "\t" << fit->tau << "\t" << fit->theta1 << "\t" << fit->migration << "\t";
  else
    for (int c = 0; c < kSpatialBatchColumns; ++c) *batch << not_available << "\t";
}

}  // namespace

int fit_spatial_expansion(PopGenetics& sample, settings& options, std::ostream& out, std::ostream* batch3,
                          std::ostream* batch4) {
  mismatchSpatialExpansion fit(&sample, &options);
  set_up(fit, sample, options);
  fit.init_data(0.0, 0.0, 0.0, 0.0, 1.0);
  const int mode = options.MismatchSpatialExpNumParams;
  const bool fourParams = mode == 4 || mode == 2;
  const bool threeParams = mode == 3 || mode == 2;
  if (fourParams) fit.solve_least_square_spatial_expansion_4_par(out);
  spatial_columns(batch4, fourParams ? &fit : nullptr);
  if (threeParams) fit.solve_least_square_spatial_expansion_3_par(out);
  spatial_columns(batch3, threeParams ? &fit : nullptr);
  // Without a fit the start values are no estimates.
  if (!fourParams && !threeParams) {
    fit.theta0 = fit.theta1 = fit.tau = fit.migration = not_available;
    fit.fitResults.fill(not_available);
    fit.migrationPercentiles.fill(not_available);
  }
  auto& r = sample.spatialExpansion;
  r[0] = fit.tau;
  r[1] = fit.theta0;
  r[2] = fit.migration;
  std::copy(fit.fitResults.begin(), fit.fitResults.begin() + 12, r.begin() + 3);
  std::copy(fit.migrationPercentiles.begin(), fit.migrationPercentiles.end(), r.begin() + 15);
  return fit.failed;
}
