#include "initial_conditions/initial_condition_crossingjonswap.hpp"

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "framework/format.hpp"
#include "framework/listing.hpp"
#include "framework/stop_request.hpp"
#include "initial_conditions/spectrum.hpp"

namespace nerix {
namespace {

constexpr double pi = 3.141592653589793;
// A peak vector's y component below this counts as none (the remainder of sin(pi) kp).
constexpr double no_y_component = 2.220446049250313e-13;

}  // namespace

initial_condition_crossingjonswap::initial_condition_crossingjonswap(const input_parameters& input,
                                                                     const grid& plain, fft_layer& fft,
                                                                     random_stream& random)
    : spectral_initial_condition(input, plain, fft, random),
      kp_{input.NML.KP1, input.NML.KP2},
      hs_{input.NML.HS1, input.NML.HS2},
      gamma_{input.NML.GAMMA1, input.NML.GAMMA2},
      thp_{input.NML.THP1, input.NML.THP2},
      spread_n_{input.NML.N1, input.NML.N2} {
  for (int m = 0; m < 2; ++m) {
    const double theta = thp_[m] * pi / 180.0;
    kpx_[m] = kp_[m] * std::cos(theta);
    kpy_[m] = kp_[m] * std::sin(theta);
  }
  if (plain.ndim == 1) {
    if (std::abs(kpy_[0]) > no_y_component || std::abs(kpy_[1]) > no_y_component) {
      print_line("WARNING: Invalid propagation angles in initial_condition_crossingjonswap.");
      print_line("         Reset thp1/thp2 as zero for 1D crossing waves.");
      thp_ = {0.0, 0.0};
      kpx_ = kp_;
    } else if (kpx_[0] < 0.0 || kpx_[1] < 0.0) {
      // A direction along -x (THP 180) has no y component to reset, but the one-dimensional sea
      // travels towards +x all the same: the system is turned around, and the listing says so.
      const bool both = kpx_[0] < 0.0 && kpx_[1] < 0.0;
      std::string values;
      std::string keys;
      for (int m = 0; m < 2; ++m)
        if (kpx_[m] < 0.0) {
          const std::string key = "thp" + free_form(m + 1);
          values += (values.empty() ? "" : " and ") + key + " = " + free_form(thp_[m]);
          keys += (keys.empty() ? "" : "/") + key;
          thp_[m] = 0.0;
          kpx_[m] = kp_[m];
        }
      print_line("WARNING: Propagation angle", both ? "s " : " ", values, both ? " point" : " points",
                 " towards -x in initial_condition_crossingjonswap.");
      print_line("         Reset ", keys, " as zero for 1D crossing waves, which travel towards +x.");
    }
    spread_n_ = {0, 0};
    kpy_ = {0.0, 0.0};
  }
  use_deep_water_when_infinite_depth();
  alpha_[0] = level_for_height(jonswap_fmt(), hs_[0], kp_[0], gamma_[0], g(), h(), 5.0, 4.0,
                               "HS1, KP1, GAMMA1 and JONSWAP_FMT");
  alpha_[1] = level_for_height(jonswap_fmt(), hs_[1], kp_[1], gamma_[1], g(), h(), 5.0, 4.0,
                               "HS2, KP2, GAMMA2 and JONSWAP_FMT");
  // The two systems together, as the input check forms the sea's height, sqrt(HS1^2 + HS2^2), but
  // without forming the squares: their sum underflows to 0 for heights below 1e-162, and the
  // refusal of a height double precision cannot carry would see no sea at all. Each system has the
  // share hs_i^2/(hs_1^2 + hs_2^2) of the variance.
  random_sea_description sea;
  sea.sea = "sea of two crossing JONSWAP spectra";
  sea.hs = std::hypot(hs_[0], hs_[1]);
  sea.hs_key = "sqrt(HS1^2 + HS2^2)";
  sea.variance_words = "(HS1^2 + HS2^2)/16";
  sea.shape = "a peak enhancement GAMMA1 or GAMMA2";
  sea.spread_keys = "a spreading exponent N1 or N2";
  const bool two_d = plain.ndim == 2;
  const int fmt = jonswap_fmt();
  std::vector<parametric_system> systems;
  for (int m = 0; m < 2; ++m) {
    wave_system w;
    const std::string number = free_form(m + 1);
    w.kp = kp_[m];
    w.direction = thp_[m] * pi / 180.0;
    w.label = "system " + number;
    if (two_d) {
      w.spreading = "cos^" + free_form(spread_n_[m]) + ", N" + number + " = " + free_form(spread_n_[m]);
      w.direction_words = "THP" + number + " = " + free_form(thp_[m]);
      w.words_give_peak_direction = true;
    }
    sea.systems.push_back(std::move(w));
    // Its spectrum as the sea's is formed (jonswap_kxky spreads it about atan2(kpy, kpx)).
    systems.push_back(
        {[this, fmt, m](double k) { return jonswap_k(fmt, k, kp_[m], alpha_[m], gamma_[m], g(), h()); },
         two_d ? std::function<double(double)>([this, m](double theta) {
           return spreading_function(theta, std::atan2(kpy_[m], kpx_[m]), spread_n_[m]);
         })
               : nullptr,
         kp_[m]});
  }
  // Each system is judged on the part of the sea where its own spectrum is the larger.
  set_parts(sea.systems, parts_of_systems(systems, two_d));
  describe_sea(std::move(sea));
}

field2d initial_condition_crossingjonswap::variances_by_system(std::span<sea_part> carried) const {
  const grid& gr = plain_grid();
  const int fmt = jonswap_fmt();
  field2d s(gr.nx, gr.ny);
  if (gr.ndim == 1) {
    // Only the peak wavenumbers matter here: both systems travel towards +x.
    for (int i = 0; i < gr.nx; ++i) {
      const double kx = gr.kx_vector_full[i];
      if (kx > 0.0) {
        const double own[] = {jonswap_k_general(fmt, kx, kp_[0], alpha_[0], gamma_[0], g(), h()),
                              jonswap_k_general(fmt, kx, kp_[1], alpha_[1], gamma_[1], g(), h())};
        s(i, 0) = (own[0] + own[1]) * gr.dkx;
        if (!carried.empty()) add_to_largest(carried, own, kx, 0.0, s(i, 0));
      }
    }
  } else {
    for (int i = 0; i < gr.nx; ++i) {
      poll_stop_request();  // a column of modes of a large grid at a time
      const double kx = gr.kx_vector_full[i];
      for (int j = 0; j < gr.ny; ++j) {
        const double ky = gr.ky_vector[j];
        const double own[] = {
            jonswap_kxky(fmt, kx, ky, kpx_[0], kpy_[0], alpha_[0], gamma_[0], spread_n_[0], g(), h()),
            jonswap_kxky(fmt, kx, ky, kpx_[1], kpy_[1], alpha_[1], gamma_[1], spread_n_[1], g(), h())};
        s(i, j) = (own[0] + own[1]) * gr.dkx * gr.dky;
        if (!carried.empty()) add_to_largest(carried, own, kx, ky, s(i, j));
      }
    }
  }
  return s;
}

}  // namespace nerix
