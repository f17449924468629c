#include "driver/sumrow.h"

#include <cmath>
#include <iomanip>
#include <string>
#include <vector>

#include "core/numtext.h"
#include "stats/locusdiv.h"
#include "stats/sentinels.h"

Cell classify_cell(double value, RowForm form) {
  if (std::isnan(value)) return {value, CellKind::NotAvailable};
  if (form != RowForm::Plain && value < 0.0) return {value, CellKind::NotAvailable};
  if (std::isinf(value) || std::fabs(value) >= infinite_theta) return {value, CellKind::Infinite};
  return {value, CellKind::Value};
}

double line_value(const Cell& cell) {
  switch (cell.kind) {
    case CellKind::NotAvailable:
      return std::numeric_limits<double>::quiet_NaN();
    case CellKind::Infinite:
      return cell.value < 0.0 ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    case CellKind::Value:
    case CellKind::Conventional:
      break;
  }
  return cell.value;
}

RowSummary summarize_row(std::span<const Cell> cells, RowForm form) {
  std::vector<double> values;
  values.reserve(cells.size());
  for (const Cell& c : cells) {
    if (c.kind == CellKind::NotAvailable && form == RowForm::Flagged) return {};
    if (c.kind == CellKind::Value) values.push_back(c.value);
  }
  if (values.empty()) return {};
  const MeanSd m = mean_and_sd(values);
  return {true, m.mean, m.sd};
}

double summary_mean(const RowSummary& s) { return s.available ? s.mean : std::numeric_limits<double>::quiet_NaN(); }
double summary_sd(const RowSummary& s) { return s.available ? s.sd : std::numeric_limits<double>::quiet_NaN(); }

void write_cell(std::ostream& out, const Cell& cell, int width, int decimals) {
  out << std::right << std::fixed << std::showpoint;
  if (cell.kind == CellKind::NotAvailable) {
    out << std::setw(width) << "N.A.";
  } else if (decimals < 0 && std::fabs(cell.value) < 1e18) {
    put_integer(out, static_cast<long long>(cell.value), width);
  } else {
    const int shown = decimals < 0 ? 0 : decimals;
    out.precision(shown);  // later output relies on the precision left here
    put_fixed(out, cell.value, width, shown);
  }
}

RowSummary write_row(std::ostream& out, std::string_view label, std::span<const Cell> cells, RowForm form,
                     const RowLayout& layout) {
  out << std::right << std::setw(layout.labelWidth) << label;
  for (const Cell& c : cells) {
    if (c.kind != CellKind::NotAvailable && c.value >= layout.scientificFrom) {
      const int decimals = layout.cellDecimals < 0 ? 0 : layout.cellDecimals;
      out << std::scientific << std::setprecision(decimals) << std::setw(layout.cellWidth) << c.value << std::fixed;
    } else {
      write_cell(out, c, layout.cellWidth, layout.cellDecimals);
    }
  }
  const RowSummary s = summarize_row(cells, form);
  const CellKind kind = s.available ? CellKind::Value : CellKind::NotAvailable;
  const int decimals = layout.summaryDecimals;
  write_cell(out, {s.mean, kind}, kSummaryWidth, decimals);
  write_cell(out, {s.sd, kind}, kSummaryWidth, decimals);
  return s;
}

std::ostream& printLine(std::ostream& out, int count) {
  if (count > 0) out << std::string(static_cast<std::size_t>(count), '-');
  return out << "\n";
}
