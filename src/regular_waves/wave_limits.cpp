#include "regular_waves/wave_limits.hpp"

#include <algorithm>
#include <cmath>

#include "framework/fatal.hpp"
#include "framework/format.hpp"
#include "framework/listing.hpp"

namespace nerix {

double highest_steady_wave(double length, double depth) {
  const double deep_water = 0.141063 * length;
  if (depth <= 0.0) return deep_water;
  const double lambda = length / depth;
  double ratio = 0.0;  // H_max/d
  if (lambda <= 1.0) {
    ratio = lambda * (0.141063 + lambda * (0.0095721 + lambda * 0.0077829)) /
            (1.0 + lambda * (0.0788340 + lambda * (0.0317567 + lambda * 0.0093407)));
  } else {
    // The same fraction in mu = 1/lambda, so that the cube of a huge lambda (a depth far below
    // the length) cannot overflow to inf/inf.
    const double mu = 1.0 / lambda;
    ratio = (0.0077829 + mu * (0.0095721 + mu * 0.141063)) /
            (0.0093407 + mu * (0.0317567 + mu * (0.0788340 + mu)));
  }
  // The fit overshoots the deep-water wave by up to 0.4 % near kd = 4.6; no wave in finite
  // depth is higher than the deep-water one.
  return std::min(depth * ratio, deep_water);
}

namespace {

bool within_tolerance(double height, double asked) {
  return std::abs(height - asked) <= computed_height_tolerance * asked;
}

}  // namespace

void check_computed_height(const stokes& wave, double asked) {
  const double height = wave.crest_to_trough_height();
  if (within_tolerance(height, asked)) return;
  print_line("Error: The computed regular wave does not have the height asked:");
  if (std::isfinite(height))
    print_line("       wave_height = ", asked, ", but the Stokes wave of order ", wave.order(), " is ",
               free_form_rounded(height, 4), " m high from crest to trough (more than 1 % off).");
  else
    print_line("       wave_height = ", asked, ", but the Stokes wave of order ", wave.order(),
               " does not sum to a finite surface.");
  print_line("       The Stokes expansion does not hold for a wave this steep or in water this shallow;");
  print_line("       solver = 'Fenton' (a stream-function wave) serves steep or shallow waves.");
  error_stop();
}

void check_computed_height(const streamfunction& wave, double asked) {
  const auto [lowest, highest] = wave.crest_to_trough_heights();
  if (within_tolerance(lowest, asked) && within_tolerance(highest, asked)) return;
  print_line("Error: The computed regular wave does not have the height asked:");
  print_line("       wave_height = ", asked, ", but the stream-function wave of order ", wave.n_terms(),
             " is ", free_form_rounded(lowest, 4), " to ", free_form_rounded(highest, 4),
             " m high from crest to trough as the model carries it (more than 1 % off).");
  print_line("       The Fourier series of this order does not represent the wave; a higher order may.");
  error_stop();
}

}  // namespace nerix
