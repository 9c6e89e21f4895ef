#include "physics/dispersion_check.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <optional>
#include <vector>

#include "framework/format.hpp"
#include "framework/listing.hpp"
#include "framework/text.hpp"
#include "numerics/dispersion.hpp"
#include "physics/depth.hpp"
#include "physics/depth_advice.hpp"

namespace nerix {
namespace {

// The depths at which a bed is judged: its depths at the given points, sorted, and of them at
// most `samples`, spread evenly over the sorted list (its shallowest and deepest among them).
constexpr std::size_t samples = 257;

std::vector<std::size_t> spread_points(const std::vector<double>& h) {
  std::vector<std::size_t> order(h.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&h](std::size_t a, std::size_t b) { return h[a] < h[b]; });
  if (order.size() <= samples) return order;
  std::vector<std::size_t> chosen;
  for (std::size_t s = 0; s < samples; ++s) chosen.push_back(order[s * (order.size() - 1) / (samples - 1)]);
  return chosen;
}

// The wavenumber of the model's wave of angular frequency omega, g L(k) = omega^2, nearest the
// linear one k_lin: the sign changes of g L - omega^2 over k_lin/4 .. 4 k_lin (a model that
// departs further has no wave of that period worth the name), each refined by bisection. None
// where there is no sign change.
std::optional<double> model_wavenumber(const std::function<double(double)>& l, double g, double omega,
                                       double k_lin) {
  const double target = omega * omega;
  auto f = [&](double k) { return g * l(k) - target; };
  constexpr int steps = 400;
  const double lo = 0.25 * k_lin, ratio = std::pow(16.0, 1.0 / steps);
  std::optional<double> best;
  double a = lo, fa = f(a);
  for (int i = 1; i <= steps; ++i) {
    const double b = lo * std::pow(ratio, i), fb = f(b);
    if (std::isfinite(fa) && std::isfinite(fb) && (fa <= 0.0) != (fb <= 0.0)) {
      double x0 = a, x1 = b, f0 = fa;
      for (int it = 0; it < 100 && x1 - x0 > 1e-14 * x1; ++it) {
        const double m = 0.5 * (x0 + x1), fm = f(m);
        if ((fm <= 0.0) == (f0 <= 0.0)) {
          x0 = m;
          f0 = fm;
        } else {
          x1 = m;
        }
      }
      const double root = 0.5 * (x0 + x1);
      if (!best || std::abs(std::log(root / k_lin)) < std::abs(std::log(*best / k_lin))) best = root;
    }
    a = b;
    fa = fb;
  }
  return best;
}

// The departure at one depth h for the model's multiplier l.
wavelength_departure at_depth(double h, const std::function<double(double)>& l, double g, double omega) {
  // Linear theory's, to about 100 machine epsilons.
  const double k_lin = wavenumber_from_period(2.0 * std::numbers::pi / omega, g, h);
  const double two_pi = 2.0 * std::numbers::pi;
  wavelength_departure w{h, 0.0, two_pi / k_lin};
  if (const std::optional<double> k = model_wavenumber(l, g, omega, k_lin)) w.model_length = two_pi / *k;
  return w;
}

// The worse of two departures.
void keep_worst(wavelength_departure& worst, const wavelength_departure& w, bool first) {
  if (first || std::abs(w.departure()) > std::abs(worst.departure())) worst = w;
}

// Method 1 over a flat stretch of depth h, one Fourier mode of wavenumber k: the bottom series of
// depth::vardepth1_term with a constant deviation beta = h0 - h, where every product is a scalar,
//   Q_n = -[n odd] (k beta)^n/n! sech(k h0) + sum_{l=1}^{n-1} (k beta)^l/l! c_l Q_(n-l),
//   c_l = tanh(k h0) for odd l, -1 for even l,
// and L = k tanh(k h0) + k sech(k h0) (Q_1 + .. + Q_mb).
double series_multiplier(double k, double h, double h0, int mb) {
  const double beta = h0 - h;
  const double sech = 1.0 / std::cosh(k * h0), tanh0 = std::tanh(k * h0);
  std::vector<double> power(static_cast<std::size_t>(mb) + 1, 1.0);  // (k beta)^n/n!
  for (int n = 1; n <= mb; ++n)
    power[static_cast<std::size_t>(n)] = power[static_cast<std::size_t>(n - 1)] * k * beta / n;
  std::vector<double> q(static_cast<std::size_t>(mb) + 1, 0.0);
  double sum = 0.0;
  for (int n = 1; n <= mb; ++n) {
    double qn = n % 2 == 1 ? -power[static_cast<std::size_t>(n)] * sech : 0.0;
    for (int l = 1; l < n; ++l)
      qn += power[static_cast<std::size_t>(l)] * (l % 2 == 1 ? tanh0 : -1.0) *
            q[static_cast<std::size_t>(n - l)];
    q[static_cast<std::size_t>(n)] = qn;
    sum += qn;
  }
  return k * tanh0 + k * sech * sum;
}

}  // namespace

double wavelength_departure::departure() const {
  if (!(model_length > 0.0)) return std::numeric_limits<double>::infinity();
  return model_length / linear_length - 1.0;
}

bool wavelength_departure::within_bound() const {
  return std::abs(departure()) <= wavelength_departure_bound;
}

wavelength_departure series_wavelength_departure(const depth& d, int mb, double omega) {
  const std::vector<double> h(d.depth_x().begin(), d.depth_x().end());
  const double h0 = d.h0(), g = d.gravity();
  wavelength_departure worst;
  bool first = true;
  for (std::size_t p : spread_points(h)) {
    const double hp = h[p];
    keep_worst(worst,
               at_depth(
                   hp, [&](double k) { return series_multiplier(k, hp, h0, mb); }, g, omega),
               first);
    first = false;
  }
  return worst;
}

wavelength_departure blend_wavelength_departure(const depth& d, double omega) {
  const const_field_view hd = d.depth_dealiased();
  const std::vector<double> h(hd.data(), hd.data() + hd.size());
  const blend_depths depths = d.blend_depth_set();
  const double g = d.gravity();
  wavelength_departure worst;
  bool first = true;
  for (std::size_t p : spread_points(h)) {
    const double a_max = d.coef_hmax()[p], a_ref = d.coef_href()[p], a_min = d.coef_hmin()[p];
    auto l = [&](double k) {
      return k * (a_max * std::tanh(depths.hmax * k) + a_ref * std::tanh(depths.href * k) +
                  a_min * std::tanh(depths.hmin * k));
    };
    keep_worst(worst, at_depth(h[p], l, g, omega), first);
    first = false;
  }
  return worst;
}

wavelength_departure model_wavelength_departure(const depth& d, double omega) {
  return d.method() == 1 ? series_wavelength_departure(d, d.series_terms(), omega)
                         : blend_wavelength_departure(d, omega);
}

void check_wavelengths(depth& d, fft_layer& fft, double omegap, std::span<const double> damping) {
  if (!(omegap > 0.0) || !std::isfinite(omegap)) return;
  const wavelength_departure worst = model_wavelength_departure(d, omegap);
  if (worst.within_bound()) return;
  const std::string model =
      d.method() == 1
          ? "vardepth = 1 with mb = " + free_form(d.series_terms())
          : "vardepth = 2 (alpha_depth = " + free_form_rounded(d.input().NML.ALPHA_DEPTH, 4) + ")";
  print_line("Warning: ", model, " does not keep the length of the waves of the peak period");
  print_line("         over the bathymetry of bathymetry_file = ", d.bathymetry_file(), ": its waves of ",
             free_form_rounded(2.0 * std::numbers::pi / omegap, 4), " s are");
  print_line("         ", departure_words(worst), ",");
  print_line("         more than the ", free_form_rounded(100.0 * wavelength_departure_bound, 2),
             " % that sound runs keep.");
  if (d.method() == 1) {
    print_line("         The series of mb terms about the mean depth h0 = ", free_form_rounded(d.h0(), 4),
               " m gives a flat stretch of the bed");
    print_line("         the dispersion of another depth.");
  }
  print_choices(d, omegap, choices_that_hold(d, fft, omegap, damping), 9);
  print_line("         The run goes on.");
}

std::string departure_words(const wavelength_departure& w) {
  const std::string over = " over the depth of " + free_form_rounded(w.depth, 4) + " m";
  if (!(w.model_length > 0.0)) return "of no wave of this period" + over;
  const double percent = 100.0 * w.departure();
  return free_form_rounded(w.model_length, 4) + " m long" + over + ", where linear theory gives " +
         free_form_rounded(w.linear_length, 4) + " m (" + (percent >= 0.0 ? "+" : "") +
         std::string(trim(fmt_f(percent, 12, 1))) + " %)";
}

}  // namespace nerix
