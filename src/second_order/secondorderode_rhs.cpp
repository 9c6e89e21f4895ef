// The right-hand side of the second-order ODE model: the free-surface conditions expanded to
// second order about z = 0.
#include <cassert>
#include <numeric>

#include "second_order/wave_model_secondorderode.hpp"

namespace nerix {

namespace {
// out := i k in (mode by mode): a + ib -> -k b + i k a.
void times_ik(const field2d& k, const spectrum2d& in, spectrum2d& out) {
  for (std::size_t n = 0; n < in.size(); ++n) out[n] = complex(-k[n] * in[n].imag(), k[n] * in[n].real());
}

void times(const field2d& factor, const spectrum2d& in, spectrum2d& out) {
  for (std::size_t n = 0; n < in.size(); ++n) out[n] = factor[n] * in[n];
}
}  // namespace

// The quadratic terms at time t, from the first-order field eta1, psi1 of the owned linear model:
//   kinematic:  W2 - grad(eta1).grad(psi1),  W2 = eta1 lambda - L(eta1 w1),  lambda = -lap psi1,
//   dynamic:    (w1^2 - |grad psi1|^2)/2,
// with w1 = L psi1. Every product is formed on the dealiased grid from fields whose derivatives
// were taken spectrally there; only L(eta1 w1) is a spectral operation on a product, done on the
// whole dealiased spectrum. The two results are truncated to the plain grid with their means
// (the k = 0 modes) removed.
void wave_model_secondorderode::compute_forcing(double time) {
  fft_layer& fft = this->fft();
  const grid& ext = dealiased_grid();

  companion_.advance(time);
  companion_.get_eta_hat_into(spectrum_);
  fft.fft_pad_spectrum_into(spectrum_, eta1_hat_ext_);
  companion_.get_psi_hat_into(spectrum_);
  fft.fft_pad_spectrum_into(spectrum_, psi1_hat_ext_);

  fft.fft_backward_ext_into(eta1_hat_ext_, eta1_ext_);
  times(q_ext_, psi1_hat_ext_, spectrum_ext_);
  fft.fft_backward_ext_destructive(spectrum_ext_, w1_ext_);
  times(k2_ext_, psi1_hat_ext_, spectrum_ext_);
  fft.fft_backward_ext_destructive(spectrum_ext_, lap_ext_);

  // L(eta1 w1).
  const std::size_t n_ext = eta1_ext_.size();
  for (std::size_t n = 0; n < n_ext; ++n) product_ext_[n] = eta1_ext_[n] * w1_ext_[n];
  fft.fft_forward_ext_into(product_ext_, spectrum_ext_);
  for (std::size_t n = 0; n < spectrum_ext_.size(); ++n) spectrum_ext_[n] *= q_ext_[n];
  fft.fft_backward_ext_destructive(spectrum_ext_, product_ext_);

  for (std::size_t n = 0; n < n_ext; ++n) {
    kinematic_ext_[n] = eta1_ext_[n] * lap_ext_[n] - product_ext_[n];
    dynamic_ext_[n] = 0.5 * (w1_ext_[n] * w1_ext_[n]);
  }

  // Slope products, x and (on a short-crested grid) y.
  const bool two_dimensional = plain_grid().ndim == 2;
  for (int axis = 0; axis < (two_dimensional ? 2 : 1); ++axis) {
    const field2d& k = axis == 0 ? ext.kx : ext.ky;
    times_ik(k, eta1_hat_ext_, spectrum_ext_);
    fft.fft_backward_ext_destructive(spectrum_ext_, slope_eta_ext_);
    times_ik(k, psi1_hat_ext_, spectrum_ext_);
    fft.fft_backward_ext_destructive(spectrum_ext_, slope_psi_ext_);
    for (std::size_t n = 0; n < n_ext; ++n) {
      kinematic_ext_[n] -= slope_eta_ext_[n] * slope_psi_ext_[n];
      dynamic_ext_[n] -= 0.5 * (slope_psi_ext_[n] * slope_psi_ext_[n]);
    }
  }

  fft.fft_forward_truncate_into(kinematic_ext_, forcing_eta_hat_);
  forcing_eta_hat_(0, 0) = complex();
  fft.fft_forward_truncate_into(dynamic_ext_, spectrum_);
  spectrum_(0, 0) = complex();
  fft.fft_backward_destructive(spectrum_, forcing_psi_);

  forcing_t_ = time;
  forcing_valid_ = true;
}

// The linear terms act on the state directly on the plain grid: padding a plain spectrum to the
// dealiased grid and truncating it back is the identity, so L psi and -G eta need no trip to the
// dealiased grid. Removing the spatial means of the derivatives is dropping their k = 0 modes:
// L psi has none, and -G eta loses the mean of eta. `time` is the physical time also in a run
// backward in time: the bound waves are slaved to the first-order field of the same instant.
void wave_model_secondorderode::rhs(double time, const_field_view eta, const_field_view psi, field_view eta_t,
                                    field_view psi_t) {
  const std::size_t n_plain = q_.size();
  const std::size_t n_points = eta.size();
  assert(psi.size() == n_points && eta_t.size() == n_points && psi_t.size() == n_points);
  if (!forcing_valid_ || time != forcing_t_) compute_forcing(time);

  fft_layer& fft = this->fft();
  fft.fft_forward_into(psi, spectrum_);
  for (std::size_t n = 0; n < n_plain; ++n) spectrum_[n] = q_[n] * spectrum_[n] + forcing_eta_hat_[n];
  fft.fft_backward_destructive(spectrum_, eta_t);

  const double mean_eta =
      std::accumulate(eta.data(), eta.data() + n_points, 0.0) / static_cast<double>(n_points);
  for (std::size_t n = 0; n < n_points; ++n) psi_t[n] = forcing_psi_[n] - g_ * (eta[n] - mean_eta);
}

}  // namespace nerix
