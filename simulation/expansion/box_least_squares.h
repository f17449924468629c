// Local least squares within a box: damped Newton steps on the sum of
// squares, its gradient and Hessian from forward differences of the
// residuals (the Hessian keeps the residuals' curvature, since the residuals
// of a fit stay large at its minimum), a variable that sits on a bound with
// the gradient pushing it outwards left out of the step, and a variable
// that nears a bound tried on it.
// Marquardt (1963), J. Soc. Indust. Appl. Math. 11: 431-441.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <vector>

// Bounds of at most four variables.
struct LsqBox {
  static constexpr int kMaxDims = 4;
  using Point = std::array<double, kMaxDims>;

  int dims = 0;
  Point lo{}, hi{};

  // The point moved onto the box.
  Point clamp(Point u) const;
};

struct LsqOutcome {
  double ssd = 0.0;     // sum of squared residuals at the end point
  int iterations = 0;   // Jacobians formed
  bool converged = false;
  double lastStep = 0;  // largest change of a variable in the last step tried
};

// The residuals at a point of the box; count of them fixed per problem.
// A point where the model cannot be evaluated gives a non-finite residual.
using LsqResiduals = std::function<void(const LsqBox::Point& u, double* r)>;

// A local fit: its end point and how it ended.
struct LsqFit {
  LsqBox::Point u{};
  LsqOutcome outcome;
};

// Every combination of the axes' values, the last axis varying fastest.
std::vector<LsqBox::Point> grid_points(const std::vector<std::vector<double>>& axes);

// The working storage is kept between calls.
class BoxLeastSquares {
public:
  // Minimises the sum of squared residuals from `u` (moved onto the box
  // first) and leaves the end point in `u`. Ends converged when no step
  // lowers the sum by more than its rounding; not converged after
  // `maxIterations` Jacobians.
  LsqOutcome minimise(LsqBox::Point& u, const LsqBox& box, int residualCount, const LsqResiduals& residuals,
                      int maxIterations);

  // A fit from several starts, for sums with more than one local minimum:
  // the `starts` and the kGridPicks points of `grid` with the lowest sums are
  // each minimised, and the lowest end wins, the earlier start on ties.
  // `lateStart`, when given, is minimised last and wins only when its sum is
  // lower by more than kLateMargin of it: the end of a search from random
  // starts then changes the fit only where the fixed starts all missed the
  // minimum it found.
  LsqFit best_of_starts(const LsqBox& box, int residualCount, const LsqResiduals& residuals,
                        const std::vector<LsqBox::Point>& starts, const std::vector<LsqBox::Point>& grid,
                        const LsqBox::Point* lateStart, int maxIterations);

  static constexpr int kGridPicks = 3;
  static constexpr double kLateMargin = 1e-9;
  // Every start is first taken this many steps; the kContinued lowest then
  // go on to the end.
  static constexpr int kScreenIterations = 10;
  static constexpr std::size_t kContinued = 2;

private:
  using Matrix = std::array<LsqBox::Point, LsqBox::kMaxDims>;

  double sum_of_squares(const LsqBox::Point& u, const LsqResiduals& residuals, double* r) const;
  // g = J'r, gauss = J'J and hess = J'J + sum r_k r_k'' at u, from the
  // residuals r_ there; false when the model fails next to u.
  bool derivatives(const LsqBox::Point& u, const LsqBox& box, const LsqResiduals& residuals, LsqBox::Point& g,
                   Matrix& gauss, Matrix& hess);

  int count_ = 0;
  std::vector<double> r_, trial_, jump_, shifted_, paired_, jacobian_;
};
