// A lower bound of the least-squares misfit of a population of constant
// size, the equilibrium shares F_i(θ) = θ^i / (θ + 1)^(i + 1), over a range
// of θ: where it shows every constant size fitting worse than an expansion
// by more than the margin that decides between them, the constant-size fit
// itself need not run.
// Rogers and Harpending (1992), Mol. Biol. Evol. 9: 552-569.
#pragma once

// Whether Σ_k (F_(classes[k])(θ) - shares[k])² exceeds `than` at every θ
// in [lo, hi] (0 < lo <= hi). Over an interval of θ each F_i lies between
// its values at the ends, or up to its peak F_i(i) where i lies inside (F_i
// rises up to θ = i and falls beyond), so each class adds at least the
// squared distance of its share from that range; intervals whose bound
// does not exceed `than` are halved (in ln θ), at most `budget` of them in
// all. False where the budget runs out, an interval narrower than rounding
// does not exceed `than`, or a share is not finite.
bool equilibrium_misfit_exceeds(const int* classes, const double* shares, int count, double than, double lo,
                                double hi, int budget);
