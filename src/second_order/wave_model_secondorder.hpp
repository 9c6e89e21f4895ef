#pragma once
/// The second-order wave model in closed form (SOLVER "SecondOrder").
#include <memory>
#include <optional>

#include "numerics/array2d.hpp"
#include "second_order/second_order.hpp"
#include "wave_models/wave_model.hpp"

namespace nerix {

/// Free first-order waves turned exactly in phase, plus the bound waves every pair of them forces
/// at second order (`second_order`). Every advance evaluates the state at the requested time
/// directly from the amplitudes at t = 0, so nothing accumulates, any time (earlier or later) may
/// be asked for, and `iflag` is always 2.
///
/// Up to `precalc_point_limit` plain-grid points the interaction coefficients are worked out once
/// at construction and the time derivatives are formed only when asked for; above it (or when
/// the coefficient lists cannot be stored) the pair sums are evaluated at every advance, together
/// with the time derivatives. Grid fields are transformed lazily, once per advance.
class wave_model_secondorder final : public wave_model {
 public:
  /// Most plain-grid points with which the coefficient lists are stored.
  static constexpr int precalc_point_limit = 16384;

  /// The model at t = 0 for the first-order amplitudes `a` (nx, ny) on the full layout of the
  /// plain grid. Above `precalc_point_limit` points writes a three-line note on the listing; with
  /// precalculation the coefficient calculation writes its own lines. Bound waves larger than the
  /// theory allows end the run (`require_second_order_part_small`): for a sea of random phases,
  /// judged on the sizes expected over the phases for free waves of the moduli of `a_rms` (nx,
  /// ny; its amplitudes without random amplitude factors); without `a_rms`, for a sea that
  /// carries its own phases, on the waves of `a` and their bound waves at t = 0.
  wave_model_secondorder(const input_parameters& input, const grid& plain, const grid& dealiased,
                         fft_layer& fft, const_spectrum_view a,
                         std::optional<const_spectrum_view> a_rms = std::nullopt);

  /// The state at t_out (any time); iflag := 2.
  void advance(double t_out) override;
  void get_eta_into(field_view out) override;
  void get_psi_into(field_view out) override;
  void get_eta_t_into(field_view out) override;
  void get_psi_t_into(field_view out) override;
  void get_eta_hat_into(spectrum_view out) override;
  void get_psi_hat_into(spectrum_view out) override;
  void get_eta_t_hat_into(spectrum_view out) override;
  void get_psi_t_hat_into(spectrum_view out) override;

  /// The interaction object (its `precalc()` tells which road is taken).
  const second_order& interactions() const { return *so_; }

 private:
  // a1 := a0 * phase, the first-order amplitudes at t.
  void rotate_amplitudes();
  // Fills the two time-derivative spectra from the stored coefficient lists.
  void derivative_spectra();

  std::unique_ptr<second_order> so_;
  field2d eta_, psi_, eta_t_, psi_t_;                     // grid caches
  spectrum2d eta_hat_, psi_hat_, eta_t_hat_, psi_t_hat_;  // spectra at t
  spectrum2d phase_;                                      // exp(-i omega t), full layout
  spectrum2d a0_;                                         // first-order amplitudes at t = 0
  spectrum2d a1_, a_, a_t_;                               // work, full layout
};

/// The start of a HOSM run from second order: the elevation and surface potential at t = 0 of a
/// temporary `wave_model_secondorder` built from `a` and `a_rms` (notes and refusal included),
/// into `eta0` and `psi0` (nx, ny) of the plain grid. The temporary model is gone when this
/// returns.
void second_order_initial_surface(const input_parameters& input, const grid& plain, const grid& dealiased,
                                  fft_layer& fft, const_spectrum_view a,
                                  std::optional<const_spectrum_view> a_rms, field_view eta0, field_view psi0);

}  // namespace nerix
