#include "physics/blend_check.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <optional>
#include <string>

#include "framework/fatal.hpp"
#include "framework/format.hpp"
#include "framework/listing.hpp"
#include "physics/blend_scan.hpp"
#include "physics/depth.hpp"
#include "physics/depth_advice.hpp"
#include "physics/dispersion_check.hpp"

namespace nerix {

// Can the blend carry waves?
//
// The weights are fitted at the local peak wavenumber alone. At another wavenumber k the blend
// with the weights of a point x gives the local dispersion omega^2 = g k b(x, k),
//   b(x, k) = a_max(x) tanh(hmax k) + a_ref(x) tanh(href k) + a_min(x) tanh(hmin k),
// where the depth itself gives b = tanh(h(x) k). When the three depths answer alike to a short
// peak wave, the weights grow and alternate in sign, and b turns negative at the long waves below
// the local peak wavenumber (on the sandbank of 30 to 12 m with a peak period of 4 s, b = -0.65
// at k = 0.025 rad/m, a tenth of the peak wavenumber). omega^2 < 0 is a wave that grows instead
// of travelling.
//
// b < 0 at some x is a local picture: the model's waves grow only when its linear operator, on
// the whole domain, has a negative eigenvalue. A dip narrow in x for a long wave does not make
// one: on the same sandbank with peak periods of 4.8 and 4.85 s, b dips to -0.01 and -0.003 on
// about 100 m of the bank's flanks for waves 500 m long and longer, and the runs stay steady for
// 600 s, while at 4.5 s the operator has a mode that grows e-fold in 14 s and the run blows up.
// Nor does b >= 0 everywhere rule a growing mode out: the operator weights and differentiates in
// turn, and where large weights of alternate signs change abruptly along x (a steep slope of the
// bed: 50 to 32.6 m over 18.7 m, 256 points over 633 m, with a peak period of 4.33 s, weights up
// to 45) it has a negative eigenvalue while b stays positive at every point and wavenumber, and
// the run blows up within 90 s. Hence the operator's smallest eigenvalue decides, by the search
// of growth_search.hpp over every bed that is not flat; b over every point and wavenumber,
// cheap, names the dip that explains a growing wave, or that is there without one.
//
// The wavenumbers are those of the plain grid up to its kxmax: the model's state carries no
// others. The dealiased grid's higher wavenumbers appear only inside the products and are cut
// off on the way back; a blend negative only there (a lab flume of 1.04 m with a shoal of
// 0.026 m, 768 points over 64 m, b = -0.45 between kxmax and the dealiased kmax) runs steadily,
// and its operator has no negative eigenvalue.

namespace {

// The three depths (in two parts, for two message lines) and the peak period, as the messages
// about the blend print them.
struct blend_words {
  std::string depths_1, depths_2, period;
};

blend_words describe_blend(double omegap, const blend_depths& d) {
  return {free_form_rounded(d.hmax, 6) + " m (deepest), " + free_form_rounded(d.href, 6) + " m (reference)",
          "and " + free_form_rounded(d.hmin, 6) + " m (shallowest)",
          free_form_rounded(2.0 * std::numbers::pi / omegap, 6)};
}

// Ends the run at the first point whose weights are not finite.
void refuse_weights_not_finite(const depth& d, const blend_words& words, fft_layer& fft, double omegap,
                               std::span<const double> damping) {
  const grid& gd = d.dealiased_grid();
  const const_field_view a_max = d.coef_hmax(), a_ref = d.coef_href(), a_min = d.coef_hmin();
  for (std::size_t p = 0; p < a_max.size(); ++p) {
    if (std::isfinite(a_max[p]) && std::isfinite(a_ref[p]) && std::isfinite(a_min[p])) continue;
    print_line("Error: vardepth = 2 cannot carry waves over the bathymetry of bathymetry_file = ",
               d.bathymetry_file(), ".");
    print_line("       The weights of the flat-bottom responses of the depths ", words.depths_1);
    print_line("       ", words.depths_2, ", fitted to the local peak wave of period ", words.period,
               " s, are not finite");
    print_line("       at x = ", free_form_rounded(gd.x[p], 8), " m (depth ",
               free_form_rounded(d.depth_dealiased()[p], 6), " m).");
    print_choices(d, omegap, choices_that_hold(d, fft, omegap, damping));
    error_stop();
  }
}

// An undecided search says so, and nothing more: where the blend dips, a wave may grow from it
// or not.
void warn_undecided(const depth& d, const blend_dip& dip) {
  print_line(
      "Warning: vardepth = 2: the search for waves that grow over the bathymetry of bathymetry_file = ",
      d.bathymetry_file());
  print_line("         ended undecided (its eigenvalue solver did not converge); the run goes on unchecked.");
  if (!(dip.blend < 0.0)) return;
  const grid& gd = d.dealiased_grid();
  print_line("         The blend dips below zero at x = ", free_form_rounded(gd.x[dip.p], 8),
             " m and k = ", free_form_rounded(gd.k[dip.i], 6), " rad/m (omega^2 = g k (",
             free_form_rounded(dip.blend, 4), ")), where a wave may grow.");
}

// The "Info:" block of a dip without a growing wave, or the refusal of a growing wave.
void report_blend(const depth& d, const blend_words& words, const blend_dip& dip,
                  const std::optional<growing_wave>& wave, fft_layer& fft, double omegap,
                  std::span<const double> damping) {
  const grid& gd = d.dealiased_grid();
  const std::string& file = d.bathymetry_file();
  std::string at, blend;
  const bool dips = dip.blend < 0.0;
  if (dips) {
    const double h = d.depth_dealiased()[dip.p];
    const double k = gd.k[dip.i];
    at = "x = " + free_form_rounded(gd.x[dip.p], 8) + " m (depth " + free_form_rounded(h, 6) +
         " m) and the wavenumber k = " + free_form_rounded(k, 6) + " rad/m";
    blend = "omega^2 = g k (" + free_form_rounded(dip.blend, 4) + "), where the depth itself gives g k (" +
            free_form_rounded(std::tanh(h * k), 4) + ")";
  }
  if (!wave) {
    print_line("Info: vardepth = 2 blends the flat-bottom responses of the depths ", words.depths_1);
    print_line("      ", words.depths_2, " of bathymetry_file = ", file, ",");
    print_line("      fitted at every x to the local peak wave of period ", words.period, " s.");
    print_line("      At ", at, " the blend gives");
    print_line("      ", blend, ".");
    print_line(
        "      No wave of the model grows from this local dip, and the run goes on; the blend departs");
    print_line("      most from the depth's own dispersion at such long waves.");
    return;
  }
  print_line("Error: vardepth = 2 cannot carry waves over the bathymetry of bathymetry_file = ", file, ".");
  print_line("       It blends the flat-bottom responses of the depths ", words.depths_1);
  print_line("       ", words.depths_2, ", fitted at every x to the local peak wave of period ", words.period,
             " s.");
  if (dips) {
    print_line("       At ", at, " the blend gives");
    print_line("       ", blend, ":");
    print_line("       waves grow there instead of travelling, e-folding every ",
               free_form_rounded(1.0 / wave->rate, 3), " s");
  } else {
    double largest_weight = 0.0;
    const const_field_view a_max = d.coef_hmax(), a_ref = d.coef_href(), a_min = d.coef_hmin();
    for (std::size_t p = 0; p < a_max.size(); ++p)
      largest_weight = std::max({largest_weight, std::abs(a_max[p]), std::abs(a_ref[p]), std::abs(a_min[p])});
    print_line("       The blend gives omega^2 > 0 at every point and wavenumber, but its weights (up to ",
               free_form_rounded(largest_weight, 3), ")");
    print_line("       change too abruptly along x, as over a steep slope of the bed: waves grow instead of");
    print_line("       travelling, e-folding every ", free_form_rounded(1.0 / wave->rate, 3), " s");
  }
  print_line("       (the growth lives near x = ", free_form_rounded(wave->x, 8), " m, at ",
             wavenumber_words(*wave, d.plain_grid()), ").");
  if (!wave->converged)
    print_line("       The search did not resolve this rate to its accuracy: it is an estimate.");
  print_choices(d, omegap, choices_that_hold(d, fft, omegap, damping));
  error_stop();
}

}  // namespace

linear_wave_model blend_wave_model(depth& d, fft_layer& fft, std::span<const double> damping) {
  const grid& gd = d.dealiased_grid();
  const const_field_view h = d.depth_dealiased();
  const double shallowest = *std::min_element(h.data(), h.data() + h.size());
  auto l = [&d, &fft, padded = spectrum2d(gd.nxh, gd.ny), derivative = field2d(gd.nx, gd.ny)](
               const_spectrum_view psi_hat, field_view out) mutable {
    fft.fft_pad_spectrum_into(psi_hat, padded);
    d.vardepth2_term(padded, derivative);
    fft.fft_ext_to_plain_into(derivative, out);
  };
  linear_wave_model model{std::move(l), d.gravity(), shallowest, true, {}};
  model.nyquist_weight = padded_nyquist_weight(d.plain_grid(), gd);
  model.damping.assign(damping.begin(), damping.end());
  return model;
}

void check_blend(depth& d, fft_layer& fft, double omegap, const blend_depths& depths,
                 std::span<const double> damping) {
  const blend_words words = describe_blend(omegap, depths);
  refuse_weights_not_finite(d, words, fft, omegap, damping);
  const blend_dip dip = lowest_blend(d);
  // A flat bed: the weights keep the flat-bottom operator of its depth, under which nothing grows.
  if (depths.flat()) return;
  const growth_verdict verdict = search_growing_wave(blend_wave_model(d, fft, damping), d.plain_grid(), fft);
  if (!verdict.decided) {
    warn_undecided(d, dip);
    return;
  }
  if (verdict.wave || dip.blend < 0.0) report_blend(d, words, dip, verdict.wave, fft, omegap, damping);
  check_wavelengths(d, fft, omegap, damping);
}

}  // namespace nerix
