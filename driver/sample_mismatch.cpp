// Mismatch analysis over samples: the fits of the sudden and spatial
// expansion models to each sample's mismatch distribution.
#include <array>
#include <string>
#include <vector>

#include "config/settings.h"
#include "driver/sample_tables.h"

namespace {

using Fit = std::array<double, 19> PopGenetics::*;

// Positions of a parameter's 2.5, 5, 95 and 97.5 % percentiles in a fit.
constexpr std::array<const char*, 4> kPercentiles{"2.5%", "5%", "95%", "97.5%"};

// Values at or above this are written in scientific notation in the M row.
constexpr double kLargeMigration = 100000.0;

void write_block(TableWriter& w, Fit fit, const std::array<const char*, 3>& parameters, std::string_view title) {
  w.out << "\n" << title << "\n";
  printLine(w.out, static_cast<int>(title.size()));
  const bool boot = w.options.NumBootExpDem != 0;
  const RowLayout layout = w.layout(25, 5, 5);
  // A fit that was refused or failed holds -1 everywhere; every fitted value
  // is otherwise non-negative, so negative cells are N.A. and stay out of the
  // mean.
  auto row = [&](const std::string& label, int position, const RowLayout& l) {
    w.row(label,
          w.cells(RowForm::Guarded,
                  [fit, position](const PopGenetics& p) { return (p.*fit)[static_cast<std::size_t>(position)]; }),
          RowForm::Guarded, l);
  };
  for (int k = 0; k < 3; ++k) {
    const std::string name = parameters[static_cast<std::size_t>(k)];
    RowLayout valueLayout = layout;
    if (name == "M") valueLayout.scientificFrom = kLargeMigration;
    row(name, k, valueLayout);
    if (!boot) continue;
    for (int q = 0; q < 4; ++q) row(name + " qt " + kPercentiles[static_cast<std::size_t>(q)], 7 + 4 * k + q, layout);
  }
  row("SSD", 3, layout);
  if (boot) row("Model (SSD) p-value", 4, layout);
  row("Raggedness index", 5, layout);
  if (boot) row("Raggedness p-value", 6, layout);
}

}  // namespace

void write_mismatch_section(TableWriter& w) {
  const TableSpec& table = kMismatchTable;
  const int length = w.begin(table);
  if (w.options.MismatchDemogExp)
    write_block(w, &PopGenetics::demographicExpansion, {"Tau", "Theta0", "Theta1"}, "Demographic expansion");
  if (w.options.MismatchSpatialExp)
    write_block(w, &PopGenetics::spatialExpansion, {"Tau", "Theta", "M"}, "Spatial expansion");
  w.end(table, length);
}
