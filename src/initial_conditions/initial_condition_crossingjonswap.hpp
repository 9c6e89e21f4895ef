#pragma once
/// The crossing seas of ITYPE 5.
#include <array>

#include "initial_conditions/initial_condition.hpp"

namespace nerix {

/// Two JONSWAP systems superposed in one spectrum, each with its own peak wavenumber (KP1, KP2),
/// height (HS1, HS2), peak enhancement (GAMMA1, GAMMA2), direction (THP1, THP2, degrees from +x
/// towards +y) and spreading exponent (N1, N2). On a one-dimensional grid both travel towards +x:
/// directions with a y component are reset to 0 (both systems), and a direction towards -x (THP
/// 180) is reset to 0 (that system), each with a warning; the spreading is not used.
class initial_condition_crossingjonswap final : public spectral_initial_condition {
 public:
  initial_condition_crossingjonswap(const input_parameters& input, const grid& plain, fft_layer& fft,
                                    random_stream& random);

  /// One-dimensional grid: (S1(kx) + S2(kx)) dkx for kx > 0, else 0. Two-dimensional grid: the sum
  /// of the two directional spectra, each spread by cos^n about its own direction, times dkx dky.
  /// Each system's own spectrum goes to `carried` (system 1 first).
  field2d variances_by_system(std::span<sea_part> carried) const override;

  /// Parameters per system (index 0 for system 1).
  const std::array<double, 2>& kp() const { return kp_; }
  const std::array<double, 2>& hs() const { return hs_; }
  const std::array<double, 2>& alpha() const { return alpha_; }
  const std::array<double, 2>& gamma() const { return gamma_; }
  const std::array<double, 2>& thp() const { return thp_; }  ///< degrees
  const std::array<double, 2>& kpx() const { return kpx_; }
  const std::array<double, 2>& kpy() const { return kpy_; }
  const std::array<int, 2>& spread_n() const { return spread_n_; }

 private:
  std::array<double, 2> kp_;
  std::array<double, 2> hs_;
  std::array<double, 2> alpha_{};
  std::array<double, 2> gamma_;
  std::array<double, 2> thp_;
  std::array<double, 2> kpx_{};
  std::array<double, 2> kpy_{};
  std::array<int, 2> spread_n_;
};

}  // namespace nerix
