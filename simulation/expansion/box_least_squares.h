// Local least squares within a box: damped Newton steps on the sum of
// squares, its gradient and Hessian from the model's derivatives where it
// gives them, else from forward differences of the residuals (the Hessian
// keeps the residuals' curvature, since the residuals of a fit stay large at
// its minimum; Gauss-Newton steps where that Hessian, damped, is not
// positive definite), a variable that sits on a bound with
// the gradient pushing it outwards left out of the step, and a variable
// that nears a bound tried on it.
// Marquardt (1963), J. Soc. Indust. Appl. Math. 11: 431-441.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <vector>

#include "simulation/expansion/default_init_allocator.h"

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
  bool returned = false;  // stopped on its way back to an end found before
};

// Whether a local fit at a point of the given sum is on its way back to an
// end found before.
using LsqStop = std::function<bool(const LsqBox::Point& u, double ssd)>;

// The residuals at a point of the box; count of them fixed per problem.
// A point where the model cannot be evaluated gives a non-finite residual.
using LsqResiduals = std::function<void(const LsqBox::Point& u, double* r)>;

// Where the model gives them: the first derivatives of the residuals at a
// point into jacobian (the residuals' count of values per variable,
// variable after variable) and Σ_k r_k times the second derivatives of r_k
// into curvature, r the residuals there; false where the model cannot be
// evaluated.
using LsqDerivatives = std::function<bool(const LsqBox::Point& u, const double* r, double* jacobian,
                                          std::array<LsqBox::Point, LsqBox::kMaxDims>& curvature)>;

// Where the model gives it: the sum of squares at a point as the residuals
// give it, with the residuals into r, where it is below `bound`; a sum not
// below it may be left at any value not below it, r in part. A fit that
// only asks whether a point is lower than one it holds reads no more.
using LsqBoundedSum = std::function<double(const LsqBox::Point& u, double bound, double* r)>;

// Where the model gives it: LsqBoundedSum at `count` points at once, the
// residuals left out, into sums (each below `bound` as LsqBoundedSum gives
// it, the others at any value not below it), the model's work shared
// between the points.
using LsqBoundedSums = std::function<void(const LsqBox::Point* u, int count, double bound, double* sums)>;

// Where the model gives it: whether every point of the box from lo to hi
// (of the fit's coordinates) has a sum of squares above `than`; false
// where it cannot tell.
using LsqRegionBound = std::function<bool(const LsqBox::Point& lo, const LsqBox::Point& hi, double than)>;

// A local fit: its end point and how it ended.
struct LsqFit {
  LsqBox::Point u{};
  LsqOutcome outcome;
};

// The working storage is kept between calls.
class BoxLeastSquares {
public:
  // Minimises the sum of squared residuals from `u` (moved onto the box
  // first) and leaves the end point in `u`. Ends converged when no step
  // lowers the sum by more than its rounding; not converged after
  // `maxIterations` Jacobians. The derivatives are the model's where
  // `derivatives` gives them, else differences of the residuals.
  LsqOutcome minimise(LsqBox::Point& u, const LsqBox& box, int residualCount, const LsqResiduals& residuals,
                      int maxIterations, const LsqDerivatives& derivatives = {});

  // The lowest minimum of the box, the same on every call: the sum of
  // squares at every point of the grid spanned by `axes` (one list of
  // values per variable), then a local fit from each of `starts` and from
  // the lowest point of every basin of the grid (a point below all its
  // neighbours, diagonal ones included) whose sum is within `basinMargin`
  // of the lowest point's sum (at most 1 + basinMargin times it), the
  // lowest first, at most `maxBasins` of them, but for a basin whose cell
  // (the box of its grid neighbours) `exceeds` shows fitting worse than the
  // best end found. The lowest end wins; an end replaces an earlier one
  // only when lower by more than kRoundingMargin of its sum. A fit that
  // comes back to an end found before, no lower (within half a step of the
  // grid of it in every coordinate, the step at most the axis's median step),
  // stops: it would end there. Then hops: from every end of a start or a
  // basin, lowest first, a local fit from each point one step of the grid
  // away from it, along each axis (the step of the grid's interval that
  // holds the end, both ways), and diagonally too in a box of up to three
  // variables unless `alongAxes` is set: a basin narrower than the grid
  // that lies next to an end has no point of its own on the grid. An end
  // that is the same end as one hopped from, or whose neighbourhood
  // `exceeds` shows fitting worse than the best end, is not hopped from;
  // from a lower end that a hop finds the hops go on, `hops` times at most.
  // `sweep`, when given, fills the sums of
  // the whole grid in its order (the last axis varying fastest) where the
  // model shares work between points; they equal the sums of `residuals` at
  // each point to rounding, but for a sum above `reach` times the lowest of
  // the sums filled before it, which may be left at any value above that.
  // `offsetGrids` are further grids over the box, the same axes moved by
  // part of a step, screened alike: their basins within the reach of their
  // own lowest sum are fitted as well (before the hops, which go from their
  // ends too), at most each one's `maxBasins`; a basin that falls between
  // the points of one grid lies on another. Hops keep to the first grid.
  struct Screen {
    std::vector<std::vector<double>> axes;
    std::function<void(double* sums, double reach)> sweep{};
    double basinMargin = 1.0;
    std::size_t maxBasins = 16;
    int hops = 0;
    // Before its fit, a basin's lowest point moves to the lowest of its
    // neighbours half a step of the grid away, then a quarter, ... `zooms`
    // times: a valley narrower than the grid's steps is entered near its
    // floor, where a local fit stays in it.
    int zooms = 0;
    // Basins and hops by the neighbours along the axes alone, as a box of
    // four variables hops: on a coarse grid a valley that runs between the
    // axes shows no point lower than all its diagonal neighbours.
    bool alongAxes = false;
    std::vector<Screen> offsetGrids{};
    // The curve's bound over a region (read of the first grid alone).
    LsqRegionBound exceeds{};
  };
  // `bounded`, where given, sums the points that are only compared with a
  // lower sum held (a local fit's trial steps, a basin's approach), and
  // `boundedMany` a basin's approach all neighbours of a step at once.
  LsqFit global_minimum(const LsqBox& box, int residualCount, const LsqResiduals& residuals, const Screen& screen,
                        const std::vector<LsqBox::Point>& starts, int maxIterations,
                        const LsqDerivatives& derivatives = {}, const LsqBoundedSum& bounded = {},
                        const LsqBoundedSums& boundedMany = {});

  static constexpr double kRoundingMargin = 1e-12;

  // True when a sum is lower than `than` by more than `margin` of it.
  static bool clearly_lower(double s, double than, double margin);

  // The indexes of a grid's basins whose sum is at most `reach`, lowest
  // sum first (the lower index first of equal sums), from the sums at its
  // points (the last axis varying fastest), by the neighbours along the axes
  // alone when `alongAxes` is set: points below every neighbour, the lower
  // index counting as lower among equal sums.
  std::vector<std::size_t> grid_basins(const double* sums, const std::vector<std::size_t>& sizes, double reach,
                                       bool alongAxes) const;

private:
  // A basin's lowest point, the grid's steps there, its sum and the zooms
  // it is approached by: all that its approach depends on.
  struct Approach {
    LsqBox::Point point, step;
    double sum = 0.0;
    int zooms = 0;
    bool operator==(const Approach&) const = default;
  };
  // A basin of a screen's grid: its approach, and its cell, from the grid's
  // point before it to the one after it along each axis.
  struct Basin {
    Approach approach;
    LsqBox::Point lo, hi;
  };
  // The sums of a screen's grid (its offset grids left out), then its
  // basins, lowest first, within its reach and count. A basin approached as
  // one in `skip` (an offset grid's basin at a point the first grid shares,
  // as M at its floor in the box of four parameters) is left out: its
  // approach and fit would be that one's, and end where it ended or stop on
  // the way back there.
  std::vector<Basin> screen_basins(const LsqBox& box, const LsqResiduals& residuals, const Screen& screen,
                                   const std::vector<Approach>* skip);
  using Matrix = std::array<LsqBox::Point, LsqBox::kMaxDims>;

  double sum_of_squares(const LsqBox::Point& u, const LsqResiduals& residuals, double* r) const;
  // The sum at u where it is below `bound` (by `bounded` where given),
  // else a value not below it.
  double sum_below(const LsqBox::Point& u, double bound, const LsqResiduals& residuals,
                   const LsqBoundedSum& bounded, double* r) const;
  // g = J'r, gauss = J'J and hess = J'J + sum r_k r_k'' at u, from the
  // residuals r_ there; false when the model fails next to u.
  bool derivatives(const LsqBox::Point& u, const LsqBox& box, const LsqResiduals& residuals,
                   const LsqDerivatives& model, LsqBox::Point& g, Matrix& gauss, Matrix& hess);

  // minimise(), ended early when `stop` holds after a step.
  LsqOutcome descend(LsqBox::Point& u, const LsqBox& box, int residualCount, const LsqResiduals& residuals,
                     int maxIterations, const LsqDerivatives& model, const LsqStop& stop,
                     const LsqBoundedSum& bounded = {});
  // g, gauss and hess from the Jacobian in jacobian_, the residuals r_ and
  // the curvature term.
  void normal_equations(int p, LsqBox::Point& g, Matrix& gauss, Matrix& hess, const Matrix& curvature) const;

  // The step of the grid's interval that holds v on an axis (0 for an
  // axis of one value).
  static double grid_step(const std::vector<double>& axis, double v);
  // A basin's lowest point u, of sum s, moved along ever finer neighbours.
  LsqBox::Point zoom(LsqBox::Point u, double s, const LsqBox& box, const LsqResiduals& residuals,
                     const Screen& screen, const LsqBoundedSum& bounded, const LsqBoundedSums& boundedMany);


  int count_ = 0;
  std::vector<double> r_, trial_, jump_, shifted_, paired_, jacobian_;
  // A screen's sums, each written before it is read, and grid_basins' points
  // without a lower row neighbour, written before they are read (most of
  // it never is: a grid holds few candidates). Both are as large as a
  // grid, and a project fits one sample after another, each with a fit of
  // its own: the thread keeps them between fits, so that their pages are
  // not handed back and faulted in again for every sample. The sums are
  // read until a screen's basins are approached, through its callbacks: a
  // screen run from within them finds the sums held and takes its own.
  struct GridScratch {
    std::vector<double, DefaultInitAllocator<double>> sums;
    std::vector<std::size_t, DefaultInitAllocator<std::size_t>> candidates;
    bool sumsHeld = false;
  };
  static GridScratch& grid_scratch();
  // A grid's neighbours (offsets along each axis, distance in the grid's
  // order), kept for the next screen of the same sizes.
  struct Neighbourhood {
    std::vector<std::size_t> sizes;
    bool alongAxes = false, valid = false;
    std::vector<std::array<int, LsqBox::kMaxDims>> offsets;
    std::vector<std::ptrdiff_t> delta;
  };
  const Neighbourhood& neighbourhood(const std::vector<std::size_t>& sizes, bool alongAxes) const;
  mutable Neighbourhood neighbourhood_;
};
