#include "second_order/wave_model_secondorderode.hpp"

#include <algorithm>
#include <cassert>

#include "second_order/bound_wave_size.hpp"
#include "second_order/second_order.hpp"
#include "wave_models/getters.hpp"

namespace nerix {

wave_model_secondorderode::wave_model_secondorderode(const input_parameters& input, const grid& plain,
                                                     const grid& dealiased, fft_layer& fft,
                                                     const_spectrum_view a,
                                                     std::optional<const_spectrum_view> a_rms)
    : wave_model_integrated(input, plain, dealiased, fft),
      companion_(input, plain, dealiased, fft, a),
      g_(input.NML.G),
      forcing_eta_hat_(plain.nxh, plain.ny),
      forcing_psi_(plain.nx, plain.ny),
      q_(plain.nxh, plain.ny),
      q_ext_(dealiased.nxh, dealiased.ny),
      k2_ext_(dealiased.nxh, dealiased.ny),
      spectrum_(plain.nxh, plain.ny),
      eta1_hat_ext_(dealiased.nxh, dealiased.ny),
      psi1_hat_ext_(dealiased.nxh, dealiased.ny),
      spectrum_ext_(dealiased.nxh, dealiased.ny),
      eta1_ext_(dealiased.nx, dealiased.ny),
      w1_ext_(dealiased.nx, dealiased.ny),
      lap_ext_(dealiased.nx, dealiased.ny),
      product_ext_(dealiased.nx, dealiased.ny),
      slope_eta_ext_(dealiased.nx, dealiased.ny),
      slope_psi_ext_(dealiased.nx, dealiased.ny),
      kinematic_ext_(dealiased.nx, dealiased.ny),
      dynamic_ext_(dealiased.nx, dealiased.ny) {
  assert(a.nx() == plain.nx && a.ny() == plain.ny);
  for (std::size_t n = 0; n < q_.size(); ++n) q_[n] = plain.k[n] * plain.tanhkh[n];
  for (std::size_t n = 0; n < q_ext_.size(); ++n) {
    q_ext_[n] = dealiased.k[n] * dealiased.tanhkh[n];
    k2_ext_[n] = dealiased.k[n] * dealiased.k[n];
  }

  // The state at t = 0: the free waves with their bound second-order waves, from a temporary
  // interaction object evaluated once on the fly. Its spectra are known exactly, so their caches
  // start valid.
  eta_hat_.resize(plain.nxh, plain.ny);
  psi_hat_.resize(plain.nxh, plain.ny);
  {
    spectrum2d b(plain.nx, plain.ny);
    spectrum2d b_t(plain.nx, plain.ny);
    const std::unique_ptr<second_order> so = make_second_order(plain, a, false);
    // The bound waves must be a correction to the free waves, not the larger part of the sea: a
    // random sea is judged before its state is formed, a sea of its own phases on that state.
    if (a_rms) require_second_order_part_small(plain, *so, *a_rms);
    so->second_order_amplitudes(a, b, b_t);
    if (!a_rms) require_second_order_part_small(plain, a, b);
    amplitudes_to_spectral(b, eta_hat_, psi_hat_);
  }
  fft.fft_backward_into(eta_hat_, eta_);
  fft.fft_backward_into(psi_hat_, psi_);
  // A direct call: not counted in nfev.
  rhs(0.0, eta_, psi_, eta_t_, psi_t_);
  state_changed();
  valid_.eta_hat_valid = valid_.psi_hat_valid = true;
  make_integrator(": Invalid choice of odesolver in wave_model_secondorderode::constructor.");
}

wave_model_secondorderode::~wave_model_secondorderode() = default;

forced_state wave_model_secondorderode::forcing_at(double time, const_field_view eta, const_field_view psi,
                                                  const_field_view eta_t, const_field_view,
                                                  double derivative_sign) {
  if (!forcing_valid_ || time != forcing_t_) compute_forcing(time);
  if (forcing_eta_.size() != eta.size()) forcing_eta_.resize(eta.nx(), eta.ny());  // once, at t = 0
  fft().fft_backward_into(forcing_eta_hat_, forcing_eta_);
  double power = 0.0, kinetic = 0.0, potential = 0.0;
  for (std::size_t p = 0; p < eta.size(); ++p) {
    const double l_psi = derivative_sign * eta_t[p] - forcing_eta_[p];
    power += l_psi * forcing_psi_[p] + g_ * eta[p] * forcing_eta_[p];
    kinetic += psi[p] * l_psi;
    potential += eta[p] * eta[p];
  }
  const double points = static_cast<double>(eta.size());
  return {power / points, {0.5 * kinetic / points, 0.5 * g_ * potential / points}};
}

}  // namespace nerix
