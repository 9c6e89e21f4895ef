#pragma once
/// The Torsethaugen two-peak sea of ITYPE 4.
#include "initial_conditions/initial_condition.hpp"

namespace nerix {

/// One peak of a two-peak spectrum: the parameters of `jonswap_k_general`.
struct spectral_peak {
  double kp = 0.0;     ///< peak wavenumber [rad/m]
  double hs = 0.0;     ///< significant wave height of the peak [m]
  double alpha = 0.0;  ///< spectral level
  double gamma = 0.0;  ///< peak enhancement
  double n = 0.0;      ///< high-frequency exponent
  double p = 0.0;      ///< exponent of the exponential term
};

/// Peak-enhancement factor A(gamma) of the simplified Torsethaugen level,
/// (1 + 1.1 (ln gamma)^1.19)/gamma for gamma >= 1. For gamma < 1 the power of a negative
/// logarithm has no real value; there ln gamma is taken as 0, giving 1/gamma: continuous with
/// its first derivative at gamma = 1 (the power term is flat there), and the level rises as the
/// peak is lowered, as it must to keep the variance (1/gamma bounds the exact compensation from
/// above, since gamma^r >= gamma).
double torsethaugen_enhancement_factor(double gamma);

/// A wind-sea peak and a swell peak whose heights, periods and enhancements follow from the
/// total HS and the peak period TP (Torsethaugen and Haver's formulas), against the boundary
/// period Tf = 6.6 HS^(1/3): TP <= Tf is wind-dominated, TP > Tf swell-dominated. The heights
/// add in quadrature to HS. SIMPLIFIED selects the closed-form levels with exponents 4, otherwise
/// the high-frequency exponent grows with HS and the levels are fitted numerically. Long-crested
/// towards +x on a one-dimensional grid; on a two-dimensional one both peaks are spread by cos^NJ
/// about +x.
class initial_condition_torsethaugen final : public spectral_initial_condition {
 public:
  initial_condition_torsethaugen(const input_parameters& input, const grid& plain, fft_layer& fft,
                                 random_stream& random);

  /// (Sw(k) + Ss(k)) dkx for kx > 0 (one-dimensional grid), D(theta) (Sw(k) + Ss(k))/k dkx dky
  /// (two-dimensional grid); 0 at k = 0. The wind sea's and the swell's own spectra go to
  /// `carried`, in this order.
  field2d variances_by_system(std::span<sea_part> carried) const override;

  const spectral_peak& wind() const { return wind_; }
  const spectral_peak& swell() const { return swell_; }
  int spread_n() const { return spread_n_; }

 private:
  spectral_peak wind_;
  spectral_peak swell_;
  int spread_n_;
};

}  // namespace nerix
