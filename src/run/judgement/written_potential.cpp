#include "run/judgement/written_potential.hpp"

#include <algorithm>
#include <cmath>
#include <complex>
#include <string>

#include "framework/fatal.hpp"
#include "framework/format.hpp"
#include "framework/listing.hpp"
#include "framework/text.hpp"
#include "numerics/dispersion.hpp"
#include "wave_models/kinematics.hpp"
#include "wave_models/wave_model.hpp"

namespace nerix {

std::optional<written_potential_judgement> written_potential_judgement::for_run(const input_parameters& input,
                                                                                const grid& plain) {
  const namelist_record& nml = input.NML;
  if (!same_text(nml.SOLVER, "HOSM") || nml.M < 2 || nml.SWD_AMP != 1 || !name_in_list(nml.OUTPUT, "swd"))
    return std::nullopt;
  return written_potential_judgement(plain);
}

written_potential_judgement::written_potential_judgement(const grid& plain)
    : grid_(&plain), phi_hat_(plain.nxh, plain.ny), psi_hat_(plain.nxh, plain.ny) {}

void written_potential_judgement::judge(wave_model& model, kinematics& kin) {
  const grid& g = *grid_;
  kin.get_phi_hat_into(0.0, phi_hat_);
  model.get_psi_hat_into(psi_hat_);
  // Each mode of the half spectrum stands for itself and its conjugate, except kx = 0 and the
  // Nyquist column of an even nx; the common factor does not change the ratio.
  double departure = 0.0, surface = 0.0;
  for (int j = 0; j < g.ny; ++j) {
    for (int i = 0; i < g.nxh; ++i) {
      const double weight = (i == 0 || (g.nx % 2 == 0 && i == g.nx / 2)) ? 1.0 : 2.0;
      const double k2 = g.k(i, j) * g.k(i, j);
      departure += weight * k2 * std::norm(phi_hat_(i, j) - psi_hat_(i, j));
      surface += weight * k2 * std::norm(psi_hat_(i, j));
    }
  }
  if (!(departure > written_potential_departure_bound * written_potential_departure_bound * surface)) return;
  // A sea without velocity writes what it has: nothing to compare with.
  if (!(surface > 0.0)) return;

  const double ratio = std::sqrt(departure / surface);
  const double hs = 4.0 * std::sqrt(model.variance());
  const double k_top = g.ndim == 2 ? std::hypot(g.kxmax, g.kymax) : g.kxmax;
  const double shrink = std::min(1.0, written_potential_sound_kxmax_hs / (k_top * hs));
  const bool two_d = g.ndim == 2;
  // Whole numbers from 100 on, as far as they stay readable; a grid far finer than its sea departs
  // by 1E+18 and more, beyond what a whole number of 64 bits holds, and is given in 3 digits.
  const std::string ratio_text = ratio >= 100.0 && ratio < 1e6
                                     ? free_form(static_cast<long long>(std::llround(ratio)))
                                     : free_form_rounded(ratio, 3);
  const std::string product = two_d ? "|k|*Hs" : "kxmax*Hs";
  print_line("Error: The potential written at z = 0 is not the sea's at t = ", time_text(model.t),
             ": its velocity departs");
  print_line("       from the sea's surface velocity by ", ratio_text, " times that velocity (at most ",
             free_form(std::llround(written_potential_departure_bound)), " passes).");
  print_line(
      "       The model carries the potential from the surface to z = 0 in a series in |k| eta, which");
  print_line("       does not converge for the short waves of this grid: ",
             two_d ? "its largest |k|, " : "kxmax = ", free_form_rounded(k_top, 6), " rad/m, with");
  print_line("       a significant wave height of ", free_form_rounded(hs, 4),
             " m (4 standard deviations of the elevation now),");
  print_line("       gives ", product, " = ", free_form_rounded(k_top * hs, 3),
             ". The potential was measured sound up to ", product, " of about ",
             free_form(std::llround(written_potential_sound_kxmax_hs)), ":");
  print_line(
      "       kxmax <= ", free_form_rounded(shrink * g.kxmax, 4),
      two_d ? " and kymax <= " + free_form_rounded(shrink * g.kymax, 4) : std::string(),
      " rad/m (nx <= ", static_cast<long long>(std::floor(shrink * g.nx)),
      two_d ? ", ny <= " + free_form(static_cast<long long>(std::floor(shrink * g.ny))) : std::string(),
      " on this domain), or swd_amp = 3, which writes no potential.");
  error_stop();
}

}  // namespace nerix
