#pragma once
/// The sign rule of the integrators' step sizes.
#include <cmath>

namespace nerix {

/// |a| with the sign of b, positive when b is zero (of either sign): a step size takes the
/// direction of integration, and a distance of zero counts as forward. Unlike std::copysign,
/// b = -0.0 gives +|a|.
inline double with_sign(double a, double b) { return b < 0.0 ? -std::abs(a) : std::abs(a); }

}  // namespace nerix
