#pragma once
/// What a random sea must be to start a run: the bounds on the sea that the model's grid carries.
///
/// A random sea (a parametric spectrum, a spectrum file, or the variances of a state file, all
/// given random phases) is judged once its variance per mode s(kx, ky) is known, on that variance
/// as the model carries it: sum(s) is the variance of the initial elevation expected over the
/// random phases, before any random amplitude factor (RAND_AMP), so chance decides nothing and
/// every seed of an ensemble gets the same decision. Whatever path led to the variances, the same
/// judgement applies; the run ends with a message on the listing when the sea fails it.
///
/// A sea is made of wave systems: one for the JONSWAP sea, the wind sea and the swell of the
/// Torsethaugen sea, the two systems of the crossing seas, and the frequency bands about the peaks
/// of a spectrum file. Each system that holds a real share of the variance (`system_share_lower`)
/// is judged on what the grid carries of its own spectrum, for the grid may carry the sea as a
/// whole within its bounds while it drops or turns one of its systems (a swell beside a wind sea).
/// In this order:
///
/// 1. The peak of each system. The grid must hold the wave of its spectral peak
///    (`grid_carries_wave`): a peak wave vector inside the grid's first cell about k = 0 (|kp cos
///    theta| < dkx and, on a two-dimensional grid, |kp sin theta| < dky: the domain is shorter than
///    the peak wavelength along the system's direction) with no grid wave near it has lost the
///    system's waves below its peak, and the grid would carry another sea.
/// 2. The height asked for (when the sea has one): the sea as a whole at least half of it.
/// 3. The height of each system (seas of several systems): at least half of its own height, or the
///    grid has dropped it (`system_height_lower`).
/// 4. The spreading of each system (two-dimensional grids): the grid must keep at least a sixth of
///    the directional spread that the system's spectrum asks for. A spacing across the system's
///    direction that is several times the width kp sigma of the spreading at the peak leaves it on
///    one row of the grid: it is carried as if long-crested, and the height it carries grows with
///    the spacing (see `spread_kept_lower`).
/// 5. The direction of each system (two-dimensional grids): the mean direction of what the grid
///    carries of it within `system_turn_upper` of the one asked for.
/// 6. The height asked for: at most 1.5 times it on a one-dimensional grid and 2.25 times on a
///    two-dimensional one (see `height_on_grid_upper`).
/// 7. The depth: its significant wave height 4 sqrt(sum(s)) must not exceed the depth-limited height
///    0.59397 h (`depth_limited_height_ratio`) at the shallowest depth h the model uses.
#include <functional>
#include <optional>
#include <span>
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

/// Smallest share of the directional spread asked for that a two-dimensional grid must keep of each
/// wave system. The spread kept falls with c = (spacing across the system)/(kp sigma), whatever the
/// exponent of the spreading (measured for cos^n, n = 1 to 80: about 0.8 of the spread at c = 2.3,
/// a third at 4.6, a fifth at 6.1, a tenth at 9.2, a sixteenth at 12.3). The usual grids (NY 32
/// with KYMAX -8 and n = 2 to 40, c up to 3.2) keep more than half of it, the stored reference
/// seas (c = 4.6) 0.23; 16 by 4 modes up to 8 kp with cos^4 (c = 9.2) keep 0.105 and carry the sea
/// as a long-crested one of 1.71 HS.
inline constexpr double spread_kept_lower = 1.0 / 6.0;

/// Smallest share of a sea's variance for which a wave system is judged on its own (its peak, its
/// height, its spreading and its direction). A system of a tenth of the variance is a third of the
/// sea's height: dropping it lowers the sea's height by 5 %, which a usual grid's sampling of a
/// single spectrum does too; below it a system may be dropped or turned without a word.
inline constexpr double system_share_lower = 0.1;

/// Smallest share of its own height that the grid must carry of a wave system that holds a real
/// share of the variance: the bound of the whole sea, `height_on_grid_lower`, for each of its
/// systems. Measured over 1203 realistic design seas, grids carry 0.65 to 1.3 of the height of a
/// system's part, a grid whose largest wavenumber lies at a system's peak some 0.55 of it.
inline constexpr double system_height_lower = height_on_grid_lower;

/// Largest turn [rad] of the mean direction of a wave system's part on a two-dimensional grid from
/// the one asked for: 7 degrees. The grid carries an oblique system on its own wave vectors, and a
/// spacing across the system wide against its peak wavenumber draws its mean towards the nearest
/// rows or columns. Measured for cos^n spreadings of a JONSWAP peak (n = 1 to 40, every direction
/// from 0 to 90 degrees by 2.5, spacings of kp/16 to kp/2 along the system): a spacing across it of
/// kp/4 turns it by 0.2 degrees at most, kp/2 by 1.8 degrees for n up to 20 and 3.8 degrees for
/// cos^40 (c = 3.2), 0.75 kp by 2.0 to 8.0 degrees, kp by 10 degrees whatever n, 1.5 kp by 18 to
/// 22 degrees. Realistic design seas turn by 4.9 degrees at most (a file's swell band over a plane
/// of two swell wavelengths); the seas of 10 to 30 degrees turned by coarse grids lie beyond.
inline constexpr double system_turn_upper = 7.0 * 3.141592653589793 / 180.0;

/// Smallest significant wave height [m] asked for that a random sea may have, but 0: the variance
/// of a lower one, HS^2/16 below 6.25e-292 m^2, does not keep the 52 bits of a double above the
/// smallest normal one (2.2e-308), and the variances of its wave components fall below it or to 0
/// (HS = 1e-170 leaves none): the grid would be blamed for a sea that double precision cannot hold.
inline constexpr double height_lower = 1e-145;

/// Largest relative distance of the wavenumber of a grid wave from that of a wave it carries in
/// place of it, when the wave lies inside the grid's first cell (`grid_carries_wave`): 10 %, a
/// factor of 1.1 either way. A grid wave there carries a peak whose period is 5 % off in deep
/// water (up to 10 % in shallow), no further than a domain of 1.1 peak wavelengths puts its first
/// wave below the peak, and a JONSWAP peak of GAMMAJ 1 to 7 keeps 0.70 of its largest density
/// within it in deep water (0.63 at kp h = 2, 0.44 at kp h = 1). A domain of 1/1.1 = 0.909 peak
/// wavelengths carries such a sea at 1.04 to 1.43 of its height (TP 12 s on 64 points, deep water
/// to kp h = 0.5); one of 0.9 carried a sea whose peak period was 5 % short.
inline constexpr double wave_wavenumber_tolerance = 0.1;

/// `value` to six significant digits, as the messages print it: a height is judged against the
/// depth limit as both are printed, so that one equal to the printed limit passes and every
/// height refused is above it as shown.
double as_printed(double value);

/// Whether the wave of wavenumber `k` [rad/m] travelling in `direction` [rad] lies inside the grid's
/// first cell about k = 0, |k cos(direction)| < dkx and, on a two-dimensional grid, |k sin(direction)|
/// < dky, by more than rounding (`grid_wavenumber_rounding`): the domain is shorter than its
/// wavelength along its direction, and the grid has no wave at or below its wavenumber there (a
/// grid wave a little above it may still carry it, `grid_carries_wave`). A domain of exactly one
/// wavelength holds it.
bool inside_first_cell(const grid& g, double k, double direction);

/// The grid wave (m dkx, n dky), not k = 0, nearest the wave of wavenumber `k` [rad/m] travelling
/// in `direction` [rad]: its indices, wavenumber and direction, and whether it carries that wave,
/// within `wave_wavenumber_tolerance` of its wavenumber and `system_turn_upper` of its direction.
/// Looked for among the grid waves within a fifth of k of the wave vector (none: m = n = 0).
struct grid_wave {
  long long m = 0;
  long long n = 0;
  double k = 0.0;
  double direction = 0.0;
  bool carries = false;
};
grid_wave nearest_grid_wave(const grid& g, double k, double direction);

/// Whether the grid carries the wave of wavenumber `k` [rad/m] travelling in `direction` [rad]:
/// outside the grid's first cell about k = 0 (`inside_first_cell`), or inside it with a grid wave
/// within 10 % of its wavenumber and 7 degrees of its direction (`nearest_grid_wave`). Outside
/// the first cell the grid holds waves at or below its wavenumber along its direction, and the
/// bounds on the height, the spreading and the direction of what it carries judge the rest; inside
/// it, the grid's (1, 1) wave on a square domain a little shorter than the wavelength's spans
/// along x and y may lie on the wave's direction and carry it (a swell of 12 s towards 45 degrees
/// on 306 m by 306 m, 1.04 times its wavenumber).
bool grid_carries_wave(const grid& g, double k, double direction);

/// Circular spread sqrt(2 (1 - m1)) [rad] of the normalised spreading cos^n(theta) on
/// |theta| < pi/2, m1 = Gamma(n/2 + 1)^2 / (Gamma((n + 1)/2) Gamma((n + 3)/2)) its mean of
/// cos(theta): 24.92 degrees for n = 4, 48.84 for n = 0. Nothing for n < 0 (no spreading).
std::optional<double> cos_power_spread(int n);

/// A part of a sea: its variance and the sums of the variance times the cosine and the sine of the
/// direction of travel, over the wave components (or the wavenumber plane) that belong to it.
struct sea_part {
  double variance = 0.0;
  double cx = 0.0;  ///< sum of v kx/|k|
  double cy = 0.0;  ///< sum of v ky/|k|

  /// Adds the variance `v` of the mode (kx, ky); the mode k = 0 has no direction and counts in
  /// the variance alone.
  void add(double kx, double ky, double v);
  /// Direction [rad] of the mean of exp(i theta).
  double mean_direction() const;
  /// Circular spread sqrt(2 (1 - |mean of exp(i theta)|)) [rad]; 0 without variance.
  double spread() const;
};

/// One wave system of a random sea, as it was asked for.
///
/// Where the spectra of several systems overlap, each wave component of the sea belongs to the
/// system whose own spectrum is the largest there (its part of the sea, as the bands of a
/// spectrum file are), and a system is judged on its part: the tail of a long swell under a wind
/// sea is the wind sea's, whose spreading the grid may keep where it has collapsed the swell's.
struct wave_system {
  double kp = 0.0;         ///< peak wavenumber [rad/m]
  double direction = 0.0;  ///< direction of travel of its peak wave [rad], from +x towards +y
  double weight = 1.0;     ///< share of the sea's variance that its part holds
  /// Words that name the system in the messages ("" for a sea of one system, "system 1", "the
  /// swell").
  std::string label;
  /// Direction [rad] of the mean of exp(i theta) over its part (2-D); nothing: `direction`.
  std::optional<double> mean_direction;
  /// The circular spread [rad] of its part (2-D) and the words that give its spreading ("cos^4, NJ
  /// = 4"); nothing: its spreading and its direction are not judged.
  std::optional<double> spread;
  std::string spreading;
  /// The words that give its direction in the messages ("THP1 = 30.0"); empty: the angle.
  std::string direction_words;
  /// Whether `direction_words` give the direction of its peak wave (a key, THP1) rather than the
  /// mean direction of its part (a file's band): where the part of a system of several leaves the
  /// waves nearer another system to that one, its mean lies off its peak's direction, and a turn
  /// measured from the mean names both.
  bool words_give_peak_direction = false;
};

/// A wave system of a parametric sea, for `parts_of_systems`: its spectrum S(k) over the
/// wavenumber [m^3/rad] and, on a two-dimensional grid, its normalised directional spreading
/// D(theta) (a density over the wavenumber plane S(k) D(theta)/k), about its peak wavenumber.
struct parametric_system {
  std::function<double(double k)> spectrum;
  std::function<double(double theta)> spreading;  ///< empty: along +x (1-D)
  double kp = 0.0;
};

/// The parts of the sea of the systems `systems` as the spectrum asks for them, by quadrature over
/// the wavenumber line (1-D) or plane (2-D): each wavenumber belongs to the system whose density is
/// the largest there. Wavenumbers from a twentieth of the smallest kp to 30 times the largest, in
/// steps of 0.5 % (the variance beyond, a thousandth of a JONSWAP sea's, is left out); directions
/// in steps of half a degree.
std::vector<sea_part> parts_of_systems(std::span<const parametric_system> systems, bool two_d);

/// Adds the variance `v` of the mode (kx, ky) to the part of the system whose own variance at the
/// mode, `own` (one value per system), is the largest; equal largest ones share it.
void add_to_largest(std::span<sea_part> parts, std::span<const double> own, double kx, double ky, double v);

/// How a random sea is described for the judgement, and named in its messages.
struct random_sea_description {
  std::string sea = "random sea";  ///< "JONSWAP spectrum", "sea of the spectrum file sea.spc", ...
  /// The significant wave height asked for [m], its words ("HS", "sqrt(HS1^2 + HS2^2)"), the shape
  /// parameters that could be at fault ("the peak enhancement GAMMAJ"; empty for a file) and the
  /// spreading exponents ("the spreading exponent NJ"; empty for a file). No height: not judged
  /// against one.
  std::optional<double> hs;
  std::string hs_key;
  /// The words of the variance hs^2/16 ("(HS1^2 + HS2^2)/16", "m0"); empty: hs_key + "^2/16".
  std::string variance_words;
  std::string shape;
  std::string spread_keys;
  /// The wave systems, whose weights add up to 1.
  std::vector<wave_system> systems;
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

/// Judges the sea of variance per mode `s` (full layout of `g`) by the bounds 1 to 7 above, in that
/// order; the first bound it fails ends the run with lines naming the quantities compared, and for
/// a wave system the grid that would hold it. `carried` gives what the grid carries of the part of
/// each of the sea's systems (in their order); it may be empty for a sea of one system, which the
/// grid carries as `s`.
void judge_random_sea(const_field_view s, const grid& g, const random_sea_description& sea,
                      const sea_depth& water, std::span<const sea_part> carried = {});

}  // namespace nerix
