#pragma once
/// The advice of the variable-depth checks: the other choices of method, terms and reference
/// depth that carry a bed where the run's own does not (a wave grows, or the waves of the peak
/// period lose their length), each confirmed on the same bed and grid before it is named.
///
/// A choice holds when the set-up of a run with it would pass: its search finds no wave that
/// grows (method 1: none that gains more than `series_energy_growth` of its energy within TMAX,
/// as its check judges; method 2: none at all), with the same wave maker's damping; and, where
/// the run has a peak period, its waves of that period keep within `wavelength_departure_bound`
/// of their length in linear theory over the depths of the bed. Only choices that the input check
/// accepts are named: `ALPHA_DEPTH` strictly between 0 and 1 (a bed that varies makes the fit at 0
/// or 1 singular), `MB` from 1 to 12.
///
/// The series of method 1 is advised only with one or two terms: with one or two its operator is
/// symmetric and keeps the energy of every linear wave, while from three terms on waves can gain
/// energy from it without any eigenvalue that grows (on the shelf of 50 m to 5 m, MB 5, whose
/// fastest wave e-folds in 11000 s, doubled the variance of its sea within 1250 s).
#include <span>
#include <string>
#include <vector>

#include "numerics/fft.hpp"

namespace nerix {

class depth;

/// A choice of variable-depth model other than the run's.
struct depth_choice {
  int vardepth = 1;
  int mb = 1;               ///< method 1
  double alpha = 0.5;       ///< method 2
  bool same_method = true;  ///< the run's own method (then named by its key alone)
  /// "mb = 2", "alpha_depth = 0.8", "vardepth = 1 with mb = 2" or "vardepth = 2 (alpha_depth = 0.5)".
  std::string words() const;
};

/// The choices that hold on the bed and grid of `d` (its run's input), the peak angular frequency
/// omegap [rad/s] (<= 0: none; method 2 is then not tried, nor the dispersion judged) and the
/// wave maker's `damping` (empty: none): of the run's method, the first that holds of
///   method 1: mb = 2, then 1 (not the run's own);
///   method 2: alpha_depth = 0.8, then 0.9, nearer the shallowest depth than the run's;
/// and of the other method, the first that holds of
///   method 1 (from method 2): mb = the run's MB where it is 1 or 2, then the other of 1 and 2;
///   method 2 (from method 1): alpha_depth = the run's (0.5 where it is not strictly between 0
///   and 1), then 0.8 and 0.9 where nearer 1;
/// at most one of each method, the run's own method first. Each choice tried is a search of its
/// own.
std::vector<depth_choice> choices_that_hold(const depth& d, fft_layer& fft, double omegap,
                                            std::span<const double> damping);

/// "a carries this bathymetry on this grid; so does b." for the choices (none: "").
std::string choices_sentence(const std::vector<depth_choice>& choices);

/// The advice lines of a message about `d`, each indented by `indent` blanks: `choices_sentence`
/// and two lines on what it means to carry the bathymetry (no wave grows over tmax, and the waves
/// of the peak period keep within `wavelength_departure_bound` of their length), or, where no
/// choice holds, the line that names those tried ("Neither mb = 2 or 1 nor vardepth = 2 with
/// alpha_depth = 0.5, 0.8 or 0.9 carries this bathymetry on this grid.").
void print_choices(const depth& d, double omegap, const std::vector<depth_choice>& choices, int indent = 7);

}  // namespace nerix
