#pragma once
/// The JONSWAP (or TMA) sea of ITYPE 1.
#include "initial_conditions/initial_condition.hpp"

namespace nerix {

/// One JONSWAP spectrum with peak wavenumber KPJ, significant wave height HS and peak enhancement
/// GAMMAJ, travelling towards +x: long-crested on a one-dimensional grid, spread by cos^NJ about
/// +x on a two-dimensional one. JONSWAP_FMT selects the finite-depth (1), deep-water (2) or TMA (3)
/// form; infinite depth always uses the deep-water form. The level alpha gives the spectrum the
/// variance HS^2/16; a spectrum that cannot be scaled (GAMMAJ = 0, for example) ends the run.
class initial_condition_jonswap final : public spectral_initial_condition {
 public:
  initial_condition_jonswap(const input_parameters& input, const grid& plain, fft_layer& fft,
                            random_stream& random);

  /// One-dimensional grid: S(kx) dkx for kx > 0, 0 elsewhere (the mean mode and, for even nx, the
  /// Nyquist entry, whose kx is negative in transform order, included). Two-dimensional grid:
  /// S(kx, ky) dkx dky with the cos^n spreading about +x; 0 at k = 0 and at pi/2 or more from +x.
  /// A sea of one wave system: `carried` is not filled.
  field2d variances_by_system(std::span<sea_part> carried) const override;

  double kp() const { return kp_; }           ///< peak wavenumber [rad/m]
  double hs() const { return hs_; }           ///< significant wave height [m]
  double alpha() const { return alpha_; }     ///< spectral level
  double gamma() const { return gamma_; }     ///< peak enhancement
  int spread_n() const { return spread_n_; }  ///< cos^n exponent (0 on a one-dimensional grid)

 private:
  double kp_;
  double hs_;
  double gamma_;
  double kpx_;
  double kpy_;
  int spread_n_;
  double alpha_;
};

}  // namespace nerix
