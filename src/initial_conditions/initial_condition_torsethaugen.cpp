/*
 * Splits the total height HS between a wind-sea peak and a swell peak. The constructor compares TP
 * with the boundary period Tf to set each peak's height, period, enhancement and exponents, turns
 * the periods into peak wavenumbers, and fixes each level in closed form or with
 * `level_for_height`. It ends the run if any peak parameter is not finite, then describes the sea
 * as two systems. `variances_by_system` later reads the stored `wind_`, `swell_` and `spread_n_`,
 * sums both peaks per grid mode, and hands the two values of each mode to `add_to_largest` when
 * carried parts are asked for.
 */
#include "initial_conditions/initial_condition_torsethaugen.hpp"

#include <algorithm>
#include <cmath>
#include <functional>

#include "framework/fatal.hpp"
#include "framework/listing.hpp"
#include "framework/stop_request.hpp"
#include "initial_conditions/spectrum.hpp"
#include "numerics/dispersion.hpp"

namespace nerix {
namespace {

constexpr double two_pi = 6.283185307179586;
// (2 pi)^4/16.
constexpr double two_pi_4_16 = 97.40909103400242;
// Factor of the wind-sea period of the simplified swell-dominated spectrum, Tw = 6.6 Hw^(1/3):
// 6.599999904632568, the float nearest 6.6, whose value the spectrum depends on.
constexpr double wind_period_factor = 6.599999904632568;

// All six fields must be finite; a NaN or infinity from a power, exponential or tgamma in either
// branch makes this false.
bool finite_peak(const spectral_peak& p) {
  return std::isfinite(p.kp) && std::isfinite(p.hs) && std::isfinite(p.alpha) && std::isfinite(p.gamma) &&
         std::isfinite(p.n) && std::isfinite(p.p);
}

}  // namespace

double torsethaugen_enhancement_factor(double gamma) {
  // Clamping at 0 keeps pow off a negative base. For example, gamma = 3.3 gives ln = 1.194,
  // 1.194^1.19 = 1.235 and (1 + 1.359)/3.3 = 0.715; gamma = 1 gives 1.
  const double log_gamma = std::max(std::log(gamma), 0.0);
  return (1.0 + 1.1 * std::pow(log_gamma, 1.19)) / gamma;
}

initial_condition_torsethaugen::initial_condition_torsethaugen(const input_parameters& input,
                                                               const grid& plain, fft_layer& fft,
                                                               random_stream& random)
    : spectral_initial_condition(input, plain, fft, random), spread_n_(plain.ndim == 1 ? 0 : input.NML.NJ) {
  const double hs = input.NML.HS;
  const double tp = input.NML.TP;
  const bool simplified = input.NML.SIMPLIFIED;
  const double gr = g();

  // For example, HS = 4 gives n = 3.2 + 0.5 * 2 = 4.2 when SIMPLIFIED is off.
  const double n = simplified ? 4.0 : 3.2 + 0.5 * std::sqrt(hs);
  wind_.n = n;
  swell_.n = n;
  // Tf is the boundary period; HS = 8 gives 2 * 6.6 = 13.2 s.
  const double tf = std::cbrt(hs) * 6.6;
  double tw = 0.0;  // wind-sea peak period
  double ts = 0.0;  // swell peak period

  // TP equal to Tf counts as wind-dominated.
  if (tp <= tf) {
    // Wind-dominated sea.
    const double eps_l = (tf - tp) * 2.0 / (tf - std::sqrt(hs) - std::sqrt(hs));
    // With HS = 8 and TP = 10: eps_l = 6.4/(13.2 - 5.657) = 0.848 and rw = 0.846. The wind sea
    // then gets 6.77 m and the swell 8 sqrt(1 - 0.716) = 4.27 m, and 6.77^2 + 4.27^2 = 64.
    const double rw = 0.3 * std::exp(-eps_l * eps_l) + 0.7;
    wind_.hs = hs * rw;
    tw = tp;
    const double steepness = std::pow(two_pi * wind_.hs / ((tp * gr) * tp), 0.857);
    wind_.gamma = simplified ? 35.0 * steepness : (1.0 + 3.5 * std::exp(-hs)) * 35.0 * steepness;
    wind_.p = 4.0;
    swell_.hs = std::sqrt(1.0 - rw * rw) * hs;
    // In a wind-dominated sea the swell period sits a fixed 2 s above Tf.
    ts = tf + 2.0;
    swell_.gamma = 1.0;
    swell_.p = 4.0;
  } else {
    // Swell-dominated sea.
    const double x = (tp - tf) / (0.3 * (25.0 - tf));
    // rs lies in (0.6, 1], so the swell always keeps at least 60% of HS.
    const double rs = 0.4 * std::exp(-x * x) + 0.6;
    swell_.hs = hs * rs;
    ts = tp;
    // The total height and the boundary period set the swell's enhancement.
    const double steepness = std::pow(two_pi * hs / ((tf * gr) * tf), 0.857);
    // growth is 1 at TP = Tf and rises linearly to 7 at TP = 25 s.
    const double growth = (tp - tf) * 6.0 / (25.0 - tf) + 1.0;
    swell_.gamma =
        simplified ? 35.0 * steepness * growth : (1.0 + 3.5 * std::exp(-hs)) * 35.0 * steepness * growth;
    swell_.p = 4.0;
    wind_.hs = std::sqrt(1.0 - rs * rs) * hs;
    wind_.gamma = 1.0;
    if (simplified) {
      wind_.p = 4.0;
      // This uses the float-valued factor, while Tf above uses the double 6.6.
      tw = std::cbrt(wind_.hs) * wind_period_factor;
    } else {
      const double e3 = std::exp(hs / -3.0);
      const double m = 4.0 * (1.0 - 0.7 * e3);
      wind_.p = m;
      const double g_nm = (std::pow(n / m, -(n - 1.0) / m) / m) * std::tgamma((n - 1.0) / m);
      const double f = std::pow(
          std::max(0.01, (1.0 - e3) * 0.08) * 16.0 * std::pow(0.4, n) / ((wind_.hs / g_nm) * wind_.hs),
          -1.0 / (n - 1.0));
      // The fitted wind-sea period is never taken below 2.5 s.
      tw = std::max(2.5, f);
    }
  }

  // Both periods become wavenumbers in the model's gravity and depth.
  wind_.kp = wavenumber_from_period(tw, gr, h());
  swell_.kp = wavenumber_from_period(ts, gr, h());
  use_deep_water_when_infinite_depth();

  if (simplified) {
    // Closed form for N = p = 4: the variance of alpha g^2 omega^-4 exp(-(omega_p/omega)^4) is
    // alpha g^2 omega_p^-3 Gamma(3/4)/4, and 3.26 stands for 4/Gamma(3/4).
    const double c = (two_pi_4_16 / (gr * gr)) * 3.26;
    wind_.alpha =
        (wind_.hs * wind_.hs * c * tw * torsethaugen_enhancement_factor(wind_.gamma) / std::pow(tw, n)) /
        two_pi;
    swell_.alpha =
        (c * (swell_.hs * swell_.hs) * ts * torsethaugen_enhancement_factor(swell_.gamma) / std::pow(ts, n)) /
        two_pi;
  } else {
    // Each level comes from a numerical fit to its peak's height, with a label naming the peak for
    // the listing.
    wind_.alpha = level_for_height(jonswap_fmt(), wind_.hs, wind_.kp, wind_.gamma, gr, h(), wind_.n, wind_.p,
                                   "HS and TP (wind sea)");
    swell_.alpha = level_for_height(jonswap_fmt(), swell_.hs, swell_.kp, swell_.gamma, gr, h(), swell_.n,
                                    swell_.p, "HS and TP (swell)");
  }
  if (!finite_peak(wind_) || !finite_peak(swell_)) {
    print_line("Error: the Torsethaugen spectrum of HS = ", hs, " and TP = ", tp,
               " has no finite wind-sea and swell parameters.");
    error_stop();
  }
  // Two wave systems, the wind sea and the swell, each with the part of the sea where its own
  // spectrum is the larger: below and above a wavenumber between their peaks, as both are spread
  // alike.
  const int fmt = jonswap_fmt();
  // The inner lambda captures the peak by value, so each system's spectrum keeps its own
  // parameters.
  const auto peak_spectrum = [this, fmt](const spectral_peak& p) {
    return [this, fmt, p](double k) {
      return jonswap_k_general(fmt, k, p.kp, p.alpha, p.gamma, g(), h(), p.n, p.p);
    };
  };
  const auto spreading = [this](double theta) { return spreading_function(theta, 0.0, spread_n_); };
  const bool two_d = plain.ndim == 2;
  // On a one-dimensional grid the spreading is an empty std::function.
  const parametric_system systems[] = {
      {peak_spectrum(wind_), two_d ? std::function<double(double)>(spreading) : nullptr, wind_.kp},
      {peak_spectrum(swell_), two_d ? std::function<double(double)>(spreading) : nullptr, swell_.kp}};
  const std::vector<sea_part> parts = parts_of_systems(systems, two_d);
  describe_sea(hs_and_nj_sea("Torsethaugen spectrum", "the spectral shape that HS and TP give", hs, spread_n_,
                             {{"the wind sea", wind_.kp}, {"the swell", swell_.kp}}, parts));
}

field2d initial_condition_torsethaugen::variances_by_system(std::span<sea_part> carried) const {
  const grid& gr = plain_grid();
  const int fmt = jonswap_fmt();
  auto wind = [&](double k) {
    return jonswap_k_general(fmt, k, wind_.kp, wind_.alpha, wind_.gamma, g(), h(), wind_.n, wind_.p);
  };
  auto swell = [&](double k) {
    return jonswap_k_general(fmt, k, swell_.kp, swell_.alpha, swell_.gamma, g(), h(), swell_.n, swell_.p);
  };
  field2d s(gr.nx, gr.ny);
  if (gr.ndim == 1) {
    for (int i = 0; i < gr.nx; ++i) {
      const double kx = gr.kx_vector_full[i];
      // Only modes with kx > 0 get variance; kx = 0 and negative kx stay 0, so the sea travels
      // towards +x.
      if (kx > 0.0) {
        const double own[] = {wind(kx), swell(kx)};
        s(i, 0) = (own[0] + own[1]) * gr.dkx;
        // The order wind, swell matches the order of `carried` stated in the header.
        if (!carried.empty()) add_to_largest(carried, own, kx, 0.0, s(i, 0));
      }
    }
  } else {
    for (int i = 0; i < gr.nx; ++i) {
      // Stop requests are checked once per column of the grid.
      poll_stop_request();  // a column of modes of a large grid at a time
      const double kx = gr.kx_vector_full[i];
      for (int j = 0; j < gr.ny; ++j) {
        const double ky = gr.ky_vector[j];
        const double k = std::sqrt(ky * ky + kx * kx);
        // The mode k = 0 is left at 0, which also avoids the division by k below.
        if (k > 0.0) {
          const double d = spreading_function(std::atan2(ky, kx), 0.0, spread_n_);
          const double own[] = {wind(k), swell(k)};
          // Dividing by k turns the density over |k| into one over the wavenumber plane, whose
          // area element is k dk dtheta.
          s(i, j) = gr.dkx * gr.dky * d * (own[0] + own[1]) / k;
          if (!carried.empty()) add_to_largest(carried, own, kx, ky, s(i, j));
        }
      }
    }
  }
  return s;
}

}  // namespace nerix
