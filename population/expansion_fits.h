// The least-squares fits of the sudden-expansion and the spatial-expansion
// models to a sample's mismatch distribution, as the sequence drivers run
// them in their mismatch task: one fit object per call, bound to the sample
// and the settings, its results copied into the sample.
#pragma once

#include <iosfwd>

class PopGenetics;
class settings;

// The sudden-expansion fit with its bootstrap (NumBootExpDem replicates),
// printed into `out`. theta0, tau and theta1, each followed by a tab, go to
// `batch` when given; demographicExpansion receives tau, theta0, theta1 and
// the fit's sixteen further results. Returns the fit's failed flag.
int fit_sudden_expansion(PopGenetics& sample, settings& options, std::ostream& out, std::ostream* batch);

// The columns of the sudden-expansion fit on its batch line.
inline constexpr int kSuddenBatchColumns = 3;

// The spatial-expansion fits that MismatchSpatialExpNumParams asks for (3:
// three parameters with bootstrap; 4: four parameters; 2: four, then
// three), printed into `out`. theta0, tau, theta1 and M, each followed by a
// tab, go to `batch3` for the three-parameter fit and to `batch4` for the
// four-parameter fit when given, not available for a fit that is not asked
// for; spatialExpansion receives tau, theta0, M, the first twelve further
// results and the four percentiles of M of the last fit. When no fit is
// asked for, every result is not available. Returns the failed flag.
int fit_spatial_expansion(PopGenetics& sample, settings& options, std::ostream& out, std::ostream* batch3,
                          std::ostream* batch4);

// The columns of a spatial fit on a batch line, each followed by a tab.
inline constexpr int kSpatialBatchColumns = 4;
