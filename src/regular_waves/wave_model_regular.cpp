#include "regular_waves/wave_model_regular.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "regular_waves/stokes.hpp"
#include "regular_waves/streamfunction.hpp"
#include "regular_waves/wave_limits.hpp"

namespace nerix {

wave_model_regular::wave_model_regular(const input_parameters& input, const grid& plain, fft_layer& fft,
                                       regular_wave_theory theory)
    : wave_model(input, plain, plain, fft),
      theory_(theory),
      eta_hat0_(plain.nxh, plain.ny),
      psi_hat0_(plain.nxh, plain.ny),
      phi0_hat_(plain.nxh, plain.ny),
      eta_hat_(plain.nxh, plain.ny),
      psi_hat_(plain.nxh, plain.ny),
      phase_(plain.nxh, plain.ny, complex(1.0, -0.0)),
      omega_n_(plain.nxh, plain.ny),
      work_(plain.nxh, plain.ny) {
  const auto& nml = input.NML;
  const double k = 6.283185307179586 / nml.WAVE_LENGTH;
  {
    // The steady solution on the grid at t = 0; the solution object and the fields are set-up
    // temporaries.
    field2d eta(plain.nx, plain.ny);
    field2d psi(plain.nx, plain.ny);
    field2d phi0(plain.nx, plain.ny);
    // Below the breaking limit (which the input check enforces) a solution can still be used
    // where it does not hold; the wave it gives must be the wave asked for, or the run ends.
    switch (theory) {
      case regular_wave_theory::stokes: {
        const stokes wave(nml.WAVE_HEIGHT, k, nml.WAVE_DIR, nml.ORDER, nml.H, nml.G);
        omega_ = wave.evaluate_on_grid(plain.x, plain.y, eta, psi, phi0);
        check_computed_height(wave, nml.WAVE_HEIGHT);
        break;
      }
      case regular_wave_theory::fenton: {
        const streamfunction wave(nml.WAVE_HEIGHT, k, nml.WAVE_DIR, nml.ORDER, nml.H, nml.G);
        omega_ = wave.evaluate_on_grid(plain.x, plain.y, eta, psi, phi0);
        check_computed_height(wave, nml.WAVE_HEIGHT);
        break;
      }
    }
    fft.fft_forward_into(eta, eta_hat0_);
    fft.fft_forward_into(psi, psi_hat0_);
    fft.fft_forward_into(phi0, phi0_hat_);
  }
  // Column m of the half layout holds kx = m dkx, the m-th harmonic of the wave along x; its
  // pattern moves with the wave, so it turns with m omega whatever its ky.
  for (int q = 0; q < plain.ny; ++q)
    for (int p = 0; p < plain.nxh; ++p) omega_n_(p, q) = omega_ * p;

  eta_hat_ = eta_hat0_;
  psi_hat_ = psi_hat0_;
  t = 0.0;
  iflag = 2;
  set_state_flags();
}

void wave_model_regular::set_state_flags() {
  valid_ = wave_model_cache_flags{};
  valid_.eta_hat_valid = true;
  valid_.psi_hat_valid = true;
}

void wave_model_regular::advance(double t_out) {
  // The angle comes from the absolute time, so a period later the spectra return to their
  // values at t = 0 up to rounding, and no phase error builds up over a run.
  for (std::size_t n = 0; n < phase_.size(); ++n) {
    const double angle = omega_n_[n] * t_out;
    phase_[n] = complex(std::cos(angle), -std::sin(angle));
    eta_hat_[n] = eta_hat0_[n] * phase_[n];
    psi_hat_[n] = psi_hat0_[n] * phase_[n];
  }
  t = t_out;
  iflag = 2;
  set_state_flags();
}

void wave_model_regular::time_derivative(const spectrum2d& in, spectrum_view out) const {
  assert(out.nx() == in.nx() && out.ny() == in.ny());
  for (std::size_t n = 0; n < in.size(); ++n) {
    const double w = omega_n_[n];
    out[n] = complex(w * in[n].imag(), -w * in[n].real());
  }
}

void wave_model_regular::get_eta_hat_into(spectrum_view out) {
  assert(out.nx() == eta_hat_.nx() && out.ny() == eta_hat_.ny());
  std::copy(eta_hat_.begin(), eta_hat_.end(), out.data());
}

void wave_model_regular::get_psi_hat_into(spectrum_view out) {
  assert(out.nx() == psi_hat_.nx() && out.ny() == psi_hat_.ny());
  std::copy(psi_hat_.begin(), psi_hat_.end(), out.data());
}

void wave_model_regular::get_eta_t_hat_into(spectrum_view out) { time_derivative(eta_hat_, out); }

void wave_model_regular::get_psi_t_hat_into(spectrum_view out) { time_derivative(psi_hat_, out); }

void wave_model_regular::get_eta_into(field_view out) {
  get_eta_hat_into(work_);
  fft().fft_backward_destructive(work_, out);
}

void wave_model_regular::get_psi_into(field_view out) {
  get_psi_hat_into(work_);
  fft().fft_backward_destructive(work_, out);
}

void wave_model_regular::get_eta_t_into(field_view out) {
  get_eta_t_hat_into(work_);
  fft().fft_backward_destructive(work_, out);
}

void wave_model_regular::get_psi_t_into(field_view out) {
  get_psi_t_hat_into(work_);
  fft().fft_backward_destructive(work_, out);
}

}  // namespace nerix
