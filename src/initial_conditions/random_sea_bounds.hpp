#pragma once
/// What a random sea must be to start a run: the bounds on the sea that the model's grid carries.
///
/// A random sea (a parametric spectrum, a spectrum file, or the variances of a state file, all
/// given random phases) is judged once its variance per mode s(kx, ky) is known, on that variance
/// as the model carries it: sum(s) is the variance of the initial elevation expected over the
/// random phases, before any random amplitude factor (RAND_AMP), so chance decides nothing and
/// every seed of an ensemble gets the same decision. Whatever path led to the variances, the same
/// judgement applies; the run ends with a message on the listing when the sea fails it:
///
/// 1. The peak. The grid must hold the wave of the spectral peak of every wave system: a peak
///    wave vector inside the grid's first cell about k = 0 (|kp cos theta| < dkx and, on a
///    two-dimensional grid, |kp sin theta| < dky: the domain is shorter than the peak wavelength
///    along the sea's direction) has no grid wave near it, and the grid would carry another sea.
/// 2. The spreading (two-dimensional grids). The grid must keep at least a sixth of the directional
///    spread that the spectrum asks for. A ky spacing that is several times the width kp sigma of the
///    spreading at the peak leaves the peak on the one row ky = 0: the sea is carried as if
///    long-crested, and the height it carries grows with the spacing (see `spread_kept_lower`).
/// 3. The height asked for (when the sea has one): at least half of it, at most 1.5 times it on a
///    one-dimensional grid and 2.25 times on a two-dimensional one (see `height_on_grid_upper`).
/// 4. The depth: its significant wave height 4 sqrt(sum(s)) must not exceed the depth-limited height
///    0.59397 h (`depth_limited_height_ratio`) at the shallowest depth h the model uses.
#include <optional>
#include <string>
#include <vector>

#include "numerics/array2d.hpp"
#include "numerics/grid.hpp"

namespace nerix {

/// sqrt(2) 0.42: the depth-limited significant wave height in units of the depth. Thornton and
/// Guza (1983, J. Geophys. Res. 88(C10), 5925-5938) found Hrms = 0.42 h in the inner surf zone,
/// where the waves are as high as the depth lets them be; as a significant wave height of
/// Rayleigh-distributed waves, Hs = sqrt(2) Hrms.
inline constexpr double depth_limited_height_ratio = 1.4142135623730951 * 0.42;

/// Smallest share of the height asked for that the grid must carry.
inline constexpr double height_on_grid_lower = 0.5;

/// Largest ratio of the significant wave height on a one-dimensional grid to the one asked for; on
/// a two-dimensional grid, whose sum over the modes samples the spectrum along both axes, its
/// square, 2.25. A fine grid carries the height to a few percent; a coarse one may sample a narrow
/// peak at its top and carry some tens of percent more, which the bound lets through. The excesses
/// of the two axes multiply for a separable spectrum; the stored short-crested reference seas (16
/// by 8 modes up to 8 kp, the peak sampled at its top along x and only the row ky = 0 near it)
/// carry 1.72 times HS, the usual grids (NY of 32 or more) 0.96 to 1.12 times.
inline constexpr double height_on_grid_upper = 1.5;

/// Smallest share of the directional spread asked for that a two-dimensional grid must keep. The
/// spread kept falls with c = (ky spacing)/(kp sigma), whatever the exponent of the spreading
/// (measured for cos^n, n = 1 to 80: about 0.8 of the spread at c = 2.3, a third at 4.6, a fifth at
/// 6.1, a tenth at 9.2, a sixteenth at 12.3). The usual grids (NY 32 with KYMAX -8 and n = 2 to 40,
/// c up to 3.2) keep more than half of it, the stored reference seas (c = 4.6) 0.23; 16 by 4 modes
/// up to 8 kp with cos^4 (c = 9.2) keep 0.105 and carry the sea as a long-crested one of 1.71 HS.
inline constexpr double spread_kept_lower = 1.0 / 6.0;

/// `value` to six significant digits, as the messages print it: a height is judged against the
/// depth limit as both are printed, so that one equal to the printed limit passes and every
/// height refused is above it as shown.
double as_printed(double value);

/// Circular spread sqrt(2 (1 - m1)) [rad] of the normalised spreading cos^n(theta) on
/// |theta| < pi/2, m1 = Gamma(n/2 + 1)^2 / (Gamma((n + 1)/2) Gamma((n + 3)/2)) its mean of
/// cos(theta): 24.92 degrees for n = 4, 48.84 for n = 0. Nothing for n < 0 (no spreading).
std::optional<double> cos_power_spread(int n);

/// One wave system of a random sea.
struct wave_system {
  double kp = 0.0;         ///< peak wavenumber [rad/m]
  double direction = 0.0;  ///< direction of travel [rad], from +x towards +y
  double weight = 1.0;     ///< share of the sea's variance
  /// Exponent n of its cos^n spreading (2-D); nothing when it has none of that kind.
  std::optional<int> spread_n;
  /// Words that name the system in the messages ("" for a sea of one system, "system 1").
  std::string label;
};

/// The spread [rad] of the sea made of the systems' cos^n spreadings, each with its weight, as the
/// judgement measures the sea on the grid: each direction counts towards the nearest of the
/// systems' directions, and each system's share is measured about its own mean direction,
/// sqrt(2 (1 - sum_i |integral over its share of D exp(i theta)| / sum of the weights)); for one
/// system `cos_power_spread`. Nothing when a system of positive weight has no cos^n spreading or
/// none has weight.
std::optional<double> spread_about_systems(const std::vector<wave_system>& systems);

/// How a random sea is described for the judgement, and named in its messages.
struct random_sea_description {
  std::string sea = "random sea";  ///< "JONSWAP spectrum", "sea of the spectrum file sea.spc", ...
  /// The significant wave height asked for [m], its words ("HS", "sqrt(HS1^2 + HS2^2)"), the shape
  /// parameters that could be at fault ("the peak enhancement GAMMAJ"; empty for a file) and the
  /// spreading exponents ("the spreading exponent NJ"; empty for a file). No height: not judged
  /// against one.
  std::optional<double> hs;
  std::string hs_key;
  std::string shape;
  std::string spread_keys;
  /// The wave systems: their peaks for bound 1, their directions for bound 2.
  std::vector<wave_system> systems;
  /// The directional spread asked for [rad] (2-D), measured as `spread_about_systems` says, and the words
  /// that give it ("cos^4, NJ = 4"); nothing: the spreading is not judged.
  std::optional<double> spread;
  std::string spreading;
};

/// The water a random sea starts in, for its depth bound: the shallowest depth h [m] the model
/// uses (h <= 0: infinite depth everywhere, no bound), and the words that say where it is, which
/// follow "above the depth limit of a random sea " in the message ("in depth h = 10.0").
struct sea_depth {
  double h = -1.0;
  std::string where;
};

/// The sea of the constant depth `h` (H).
sea_depth constant_depth(double h);

/// Judges the sea of variance per mode `s` (full layout of `g`) by the bounds 1 to 4 above, in that
/// order; the first bound it fails ends the run with lines naming the quantities compared.
void judge_random_sea(const_field_view s, const grid& g, const random_sea_description& sea,
                      const sea_depth& water);

}  // namespace nerix
