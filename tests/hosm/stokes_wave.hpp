#pragma once
// The third-order Stokes wave of deep water, the steep regular wave of the physics tests.
#include <cmath>

#include "hosm_setup.hpp"

namespace nerix::test {

// Third-order Stokes wave in deep water (Lamb, Hydrodynamics, sec. 250), theta = k x - omega t,
// with a the amplitude of the first harmonic of the elevation:
//   eta = a cos theta + 1/2 k a^2 cos 2 theta + 3/8 k^2 a^3 cos 3 theta,
//   phi = (omega/k) a (1 - 5/8 (ka)^2) e^{kz} sin theta,   omega = sqrt(g k) (1 + (ka)^2/2),
// and the surface potential psi = phi at z = eta. (Written with the first harmonic of the
// elevation, the potential's amplitude carries the factor 1 - 5/8 (ka)^2; without it the
// kinematic condition fails at third order.)
struct stokes_wave {
  double k, a;
  /// Angular frequency [rad/s].
  double omega() const { return std::sqrt(gravity * k) * (1.0 + 0.5 * (k * a) * (k * a)); }
  double eta(double theta) const {
    return a * std::cos(theta) + 0.5 * k * a * a * std::cos(2.0 * theta) +
           0.375 * k * k * a * a * a * std::cos(3.0 * theta);
  }
  /// Amplitude of the potential, (omega/k) a (1 - 5/8 (ka)^2).
  double potential_amplitude() const {
    const double ka = k * a;
    return omega() / k * a * (1.0 - 0.625 * ka * ka);
  }
  /// The potential at phase theta and level z.
  double phi(double theta, double z) const {
    return potential_amplitude() * std::exp(k * z) * std::sin(theta);
  }
  double psi(double theta) const { return phi(theta, eta(theta)); }
};

}  // namespace nerix::test
