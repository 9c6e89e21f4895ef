/*
 * Gives the regular-wave model's velocity potential, or its time derivative, at level z. Each mode
 * of the stored z = 0 spectrum is turned in phase by its frequency at the model's current time,
 * then scaled by the depth factor. The spectral getters write that spectrum directly; the field
 * getters build it in the shared work spectrum and transform it back.
 */
#include "regular_waves/kinematics_regular.hpp"

#include <cassert>
#include <cmath>

#include "numerics/dispersion.hpp"

namespace nerix {

kinematics_regular::kinematics_regular(wave_model_regular& model)
    : kinematics(model),
      omega_n_(model.omega_n()),
      phi0_hat_(model.phi0_hat()),
      work_(model.plain_grid().nxh, model.plain_grid().ny) {}

void kinematics_regular::potential_spectrum(double z, bool derivative, spectrum_view out) const {
  assert(out.nx() == phi0_hat_.nx() && out.ny() == phi0_hat_.ny());
  const double t = model().t;
  for (std::size_t n = 0; n < phi0_hat_.size(); ++n) {
    const double w = omega_n_[n];
    const double angle = w * t;
    const complex p = phi0_hat_[n] * complex(std::cos(angle), -std::sin(angle));
    // -i w times p = a + ib gives w b - i w a, which is the pair built here for the time
    // derivative.
    out[n] = derivative ? complex(w * p.imag(), -w * p.real()) : p;
  }
  // At z = 0 the factor is exactly 1, so the second pass is skipped.
  if (z == 0.0) return;
  const field2d& k = plain_grid().k;
  const double depth = model().input().NML.H;
  for (std::size_t n = 0; n < phi0_hat_.size(); ++n) out[n] *= cosh_ratio_depth(k[n], z, depth);
}

void kinematics_regular::get_phi_hat_into(double z, spectrum_view out) { potential_spectrum(z, false, out); }

void kinematics_regular::get_phi_t_hat_into(double z, spectrum_view out) { potential_spectrum(z, true, out); }

void kinematics_regular::get_phi_into(double z, field_view out) {
  // The backward transform consumes work_, so each call refills it first.
  potential_spectrum(z, false, work_);
  fft().fft_backward_destructive(work_, out);
}

void kinematics_regular::get_phi_t_into(double z, field_view out) {
  potential_spectrum(z, true, work_);
  fft().fft_backward_destructive(work_, out);
}

}  // namespace nerix
