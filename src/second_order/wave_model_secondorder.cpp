#include "second_order/wave_model_secondorder.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "framework/listing.hpp"
#include "second_order/bound_wave_size.hpp"
#include "wave_models/getters.hpp"

namespace nerix {

namespace {
// Below this |t| the phase factors are taken as exactly 1: 9.9999998245167e-15, the float nearest
// 1e-14. It decides whether the model at a time that is zero but for rounding returns its
// initial spectra unchanged, so the value is kept to the bit.
constexpr double zero_time = 9.9999998245167e-15;
}  // namespace

wave_model_secondorder::wave_model_secondorder(const input_parameters& input, const grid& plain,
                                               const grid& dealiased, fft_layer& fft, const_spectrum_view a,
                                               std::optional<const_spectrum_view> a_rms)
    : wave_model(input, plain, dealiased, fft),
      eta_(plain.nx, plain.ny),
      psi_(plain.nx, plain.ny),
      eta_t_(plain.nx, plain.ny),
      psi_t_(plain.nx, plain.ny),
      eta_hat_(plain.nxh, plain.ny),
      psi_hat_(plain.nxh, plain.ny),
      eta_t_hat_(plain.nxh, plain.ny),
      psi_t_hat_(plain.nxh, plain.ny),
      phase_(plain.nx, plain.ny, complex(1.0, 0.0)),
      a0_(plain.nx, plain.ny),
      a1_(plain.nx, plain.ny),
      a_(plain.nx, plain.ny),
      a_t_(plain.nx, plain.ny) {
  assert(a.nx() == plain.nx && a.ny() == plain.ny);
  std::copy(a.data(), a.data() + a.size(), a0_.begin());

  // The coefficient lists hold an entry for every interacting pair; beyond this size they would
  // not fit in memory, and the sums are evaluated at every advance instead.
  bool precalc = plain.nxny <= precalc_point_limit;
  if (!precalc) {
    print_line("Not sufficient memory to precalculate all second-order coefficients.");
    print_line("Using slower method without precalculation. Not all kinematics will be calculated.");
    print_line("Consider using the SecondOrderODE solver instead.");
  }
  so_ = make_second_order(plain, a, precalc);
  if (precalc) so_->calc_coefficients();
  // The bound waves must be a correction to the free waves, not the larger part of the sea: a
  // random sea is judged before its state is formed, a sea of its own phases on that state.
  if (a_rms) require_second_order_part_small(plain, *so_, *a_rms);

  // The state at t = 0, with every phase factor exactly 1.
  advance(0.0);
  if (!a_rms) require_second_order_part_small(plain, a0_, a_);
}

void wave_model_secondorder::rotate_amplitudes() {
  for (std::size_t n = 0; n < a0_.size(); ++n) a1_[n] = a0_[n] * phase_[n];
}

void wave_model_secondorder::advance(double t_out) {
  valid_ = wave_model_cache_flags{};
  valid_.eta_hat_valid = valid_.psi_hat_valid = true;
  if (std::abs(t_out) < zero_time) {
    phase_.fill(complex(1.0, 0.0));
  } else {
    // Each phase from the absolute time, so that nothing accumulates between advances.
    const field2d& omega = plain_grid().omega_full;
    for (std::size_t n = 0; n < phase_.size(); ++n) {
      const double angle = omega[n] * t_out;
      phase_[n] = complex(std::cos(angle), -std::sin(angle));
    }
  }
  rotate_amplitudes();
  so_->second_order_amplitudes(a1_, a_, a_t_);
  amplitudes_to_spectral(a_, eta_hat_, psi_hat_);
  // The conversion is linear, so the amplitudes' time derivative gives the spectra of the time
  // derivatives of elevation and potential.
  if (!so_->precalc()) {
    amplitudes_to_spectral(a_t_, eta_t_hat_, psi_t_hat_);
    valid_.eta_t_hat_valid = valid_.psi_t_hat_valid = true;
  }
  t = t_out;
  iflag = 2;
}

void wave_model_secondorder::derivative_spectra() {
  rotate_amplitudes();
  so_->second_order_amplitudes_t(a1_, a_t_);
  amplitudes_to_spectral(a_t_, eta_t_hat_, psi_t_hat_);
  valid_.eta_t_hat_valid = valid_.psi_t_hat_valid = true;
}

void wave_model_secondorder::get_eta_hat_into(spectrum_view out) { copy_into(eta_hat_, out); }
void wave_model_secondorder::get_psi_hat_into(spectrum_view out) { copy_into(psi_hat_, out); }

void wave_model_secondorder::get_eta_t_hat_into(spectrum_view out) {
  if (!valid_.eta_t_hat_valid) derivative_spectra();
  copy_into(eta_t_hat_, out);
}

void wave_model_secondorder::get_psi_t_hat_into(spectrum_view out) {
  if (!valid_.psi_t_hat_valid) derivative_spectra();
  copy_into(psi_t_hat_, out);
}

void wave_model_secondorder::get_eta_into(field_view out) {
  field_from_spectrum_into(eta_hat_, eta_, valid_.eta_valid, out);
}

void wave_model_secondorder::get_psi_into(field_view out) {
  field_from_spectrum_into(psi_hat_, psi_, valid_.psi_valid, out);
}

void wave_model_secondorder::get_eta_t_into(field_view out) {
  if (!valid_.eta_t_valid && !valid_.eta_t_hat_valid) derivative_spectra();
  field_from_spectrum_into(eta_t_hat_, eta_t_, valid_.eta_t_valid, out);
}

void wave_model_secondorder::get_psi_t_into(field_view out) {
  if (!valid_.psi_t_valid && !valid_.psi_t_hat_valid) derivative_spectra();
  field_from_spectrum_into(psi_t_hat_, psi_t_, valid_.psi_t_valid, out);
}

void second_order_initial_surface(const input_parameters& input, const grid& plain, const grid& dealiased,
                                  fft_layer& fft, const_spectrum_view a,
                                  std::optional<const_spectrum_view> a_rms, field_view eta0,
                                  field_view psi0) {
  wave_model_secondorder start(input, plain, dealiased, fft, a, a_rms);
  start.get_eta_into(eta0);
  start.get_psi_into(psi0);
}

}  // namespace nerix
