#include "physics/series_check.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "framework/fatal.hpp"
#include "framework/format.hpp"
#include "framework/listing.hpp"
#include "physics/depth.hpp"
#include "physics/depth_advice.hpp"
#include "physics/dispersion_check.hpp"

namespace nerix {

// Where the series grows waves.
//
// The bottom part of every potential order follows from its flat part by the no-flux condition
// expanded about the mean bottom, a series whose n-th term goes as (|k| |beta|)^n/n!; truncated,
// it is the operator of no bed. With one or two terms it is symmetric (the weights beta between a
// derivative and its transpose, and beta tanh(|k| h0) |k| beta between two), and a wave grows only
// where it is not positive; from three terms on it is not symmetric, and its eigenvalues come in
// complex pairs wherever two waves of nearly the same frequency meet: such a pair grows at
// Re sqrt(-g lambda), slowly (the shelf of 50 m to 5 m on 256 points over 3000 m, M 1: e-folding
// in 2114 s with MB 4, 950 s with 8 and 525 s with 12), or, where the series turns the operator
// negative, fast (the step of 20 m to 1 m on 512 points: 4.7 s with MB 2). Finer grids carry
// shorter waves, for which |k| |beta| is larger: the same shelf with MB 8 on 1024 points e-folds in
// 1.3 s. So the search runs on the run's own grid.
//
// The growth is judged over the run: a wave that grows its energy by less than
// `series_energy_growth` within TMAX does not change the sea beyond what the run's judgement of
// its energy accepts.

namespace {

double run_length(const depth& d) { return std::abs(d.input().NML.TMAX); }

bool too_fast(const growing_wave& wave, double tmax) {
  return 2.0 * wave.rate * tmax > std::log(series_energy_growth);
}

// The bed is flat: the series has nothing to correct and its operator is the flat-bottom one.
// Depths that agree to 12 digits are one depth (interpolating a flat table leaves its depths a few
// units of the last digit apart); anything more is searched.
bool flat_bed(const depth& d) {
  const const_field_view h = d.depth_dealiased();
  const auto [lowest, highest] = std::minmax_element(h.data(), h.data() + h.size());
  return *highest - *lowest <= 1e-12 * *highest;
}

std::string mb_words(int mb) { return "mb = " + free_form(mb); }

void warn_undecided(const depth& d) {
  print_line(
      "Warning: vardepth = 1: the search for waves that grow over the bathymetry of bathymetry_file = ",
      d.bathymetry_file());
  print_line("         with ", mb_words(d.series_terms()),
             " ended undecided (its eigenvalue solver did not converge); the run goes on unchecked.");
}

void refuse(depth& d, fft_layer& fft, double omegap, std::span<const double> damping,
            const growing_wave& wave) {
  const int mb = d.series_terms();
  const double tmax = run_length(d);
  const grid& plain = d.plain_grid();
  const std::size_t at = std::min(static_cast<std::size_t>(std::lround(wave.x / plain.dx)),
                                  static_cast<std::size_t>(plain.nx - 1));
  const double depth_at = d.depth_x()[at];
  const std::vector<depth_choice> choices = choices_that_hold(d, fft, omegap, damping);

  print_line("Error: vardepth = 1 cannot carry waves over the bathymetry of bathymetry_file = ",
             d.bathymetry_file(), " with ", mb_words(mb), ".");
  print_line("       Its bottom series, truncated after mb terms, lets a wave grow instead of travelling:");
  // The energy's factor over the run, e^(2 rate tmax), as far as a double holds it: on a grid far
  // finer than the series can carry (the shelf of 50 m to 5 m on 1024 points with MB 8) it is
  // e^1900 and more.
  const double exponent = 2.0 * wave.rate * tmax;
  const std::string factor =
      exponent < std::log(1e300) ? free_form_rounded(std::exp(exponent), 3) : "more than 1E+300";
  print_line("       it e-folds every ", free_form_rounded(1.0 / wave.rate, 4), " s, and its energy grows ",
             factor, " times");
  print_line("       over tmax = ", free_form_rounded(tmax, 6), " s (more than ",
             free_form_rounded(series_energy_growth, 2), " times)");
  print_line("       (the wave lives near x = ", free_form_rounded(wave.x, 8), " m, depth ",
             free_form_rounded(depth_at, 6), " m, at ", wavenumber_words(wave, plain), ").");
  if (!wave.converged)
    print_line("       The search did not resolve this rate to its accuracy: it is an estimate.");
  print_choices(d, omegap, choices);
  error_stop();
}

}  // namespace

linear_wave_model series_wave_model(depth& d, fft_layer& fft, std::span<const double> damping) {
  const grid& gd = d.dealiased_grid();
  const const_field_view h = d.depth_dealiased();
  const double shallowest = *std::min_element(h.data(), h.data() + h.size());
  auto l = [&d, &fft, padded = spectrum2d(gd.nxh, gd.ny), still = field2d(gd.nx, gd.ny),
            velocity = field2d(gd.nx, gd.ny)](const_spectrum_view psi_hat, field_view out) mutable {
    fft.fft_pad_spectrum_into(psi_hat, padded);
    d.vertical_velocity_vardepth1(velocity.span(), still, padded, 1);
    fft.fft_ext_to_plain_into(velocity, out);
  };
  linear_wave_model model{std::move(l), d.gravity(), shallowest, true, {}};
  model.symmetric = d.series_terms() <= 2;
  model.nyquist_weight = padded_nyquist_weight(d.plain_grid(), gd);
  model.damping.assign(damping.begin(), damping.end());
  return model;
}

bool series_carries(depth& d, fft_layer& fft, std::span<const double> damping) {
  if (d.series_terms() <= 0 || flat_bed(d)) return true;
  const growth_verdict verdict = search_growing_wave(series_wave_model(d, fft, damping), d.plain_grid(), fft);
  return verdict.decided && !(verdict.wave && too_fast(*verdict.wave, run_length(d)));
}

void check_bottom_series(depth& d, fft_layer& fft, double omegap, std::span<const double> damping) {
  if (d.series_terms() > 0 && !flat_bed(d)) {
    const growth_verdict verdict =
        search_growing_wave(series_wave_model(d, fft, damping), d.plain_grid(), fft);
    if (!verdict.decided)
      warn_undecided(d);
    else if (verdict.wave && too_fast(*verdict.wave, run_length(d)))
      refuse(d, fft, omegap, damping, *verdict.wave);
  }
  check_wavelengths(d, fft, omegap, damping);
}

}  // namespace nerix
