// One coordinate move of the derivative-free pattern searches that fit the
// expansion models to a mismatch distribution.
// Hooke and Jeeves (1961), J. ACM 8: 212-229.
#pragma once

#include <limits>

// How a step changes after a move: a parameter that moved has its step
// multiplied by `grow` (or divided by `growDivisor` when that is set), one
// that stayed has it multiplied by `shrink`; a step above `limit` ends the
// search.
struct StepRule {
  double grow = 1.0;
  double growDivisor = 0.0;
  double shrink = 0.5;
  double limit = std::numeric_limits<double>::infinity();
};

enum class Move { Up, Down, Back };

// Explores one parameter from the point where the objective is `s` and the
// parameter was `saved`: a step below the tolerance is frozen at 0 and the
// parameter stays; otherwise the parameter goes up by its step from its
// current value, or else down by its step from the saved value, or else back
// to the saved value, keeping the first move that lowers the objective (s
// takes the new value). get() reads the parameter, set(value, move) writes
// it with the couplings of the model, ssd() evaluates the objective at the
// current point (and may move parameters onto the model's domain).
// Returns false when the step grew past the rule's limit.
template <class Get, class Set, class Ssd>
bool explore_coordinate(double& step, double& s, double saved, double tolerance, const StepRule& rule, Get get,
                        Set set, Ssd ssd) {
  if (step < tolerance) {
    step = 0.0;
    return true;
  }
  set(get() + step, Move::Up);
  double trial = ssd();
  if (trial < s) {
    s = trial;
  } else {
    set(saved - step, Move::Down);
    trial = ssd();
    if (trial < s)
      s = trial;
    else
      set(saved, Move::Back);
  }
  if (get() != saved)
    step = rule.growDivisor != 0.0 ? step / rule.growDivisor : step * rule.grow;
  else
    step *= rule.shrink;
  return !(step > rule.limit);
}
