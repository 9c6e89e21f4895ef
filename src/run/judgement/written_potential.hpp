#pragma once
/// The judgement of the potential that a HOSM run writes at z = 0.
///
/// The SWD file gives the velocity potential phi and its time derivative at the mean water level,
/// and the HOSM kinematics carries them there from the surface potential psi in the series of the
/// model's own order M, phi(0) = sum_m P_m, P_(m+1) = -sum_a eta^a/a! D^a P_(m+1-a), a series in
/// (|k| eta)^a/a!. Below a crest z = 0 lies in the water; above a trough it lies in the air, and the
/// potential there is the continuation of the flow, exp(|k| |eta|) times the surface value for a
/// short wave. Where the grid carries waves with |k| |eta| well above 1 the truncated series gives
/// neither: measured on long-crested JONSWAP seas (TP 6 and 9 s, HS 1 to 4 m, 30 m of water, M 2
/// to 5), the top eighth of the wavenumbers of the written potential stand 3 to 6 times above the
/// surface potential's at kxmax HS = 6.3, 50 to 250 times at 12.6 (where its velocity, |k| times
/// it, departs from the surface velocity by 3.5 to 19 times that velocity), and the potential
/// itself departs by 130 to 23000 times the sea's at 25, where the energy of M 3 to 5 may still
/// hold. M = 1 writes the surface potential itself.
///
/// So every potential a run writes is judged before it is written, by the departure of its
/// velocity from that of the surface potential,
///   D = |k (phi_hat(0) - psi_hat)| / |k psi_hat|
/// (norms over the half spectrum, each mode counted with its conjugate). Sound seas stay below 1
/// (grids of 8 kp: up to 0.87 at kp HS/2 = 0.19, 0.97 in seas at the verge of breaking, which
/// blew up later; finer grids up to kxmax HS = 6.3: at most 0.67); the run ends above
/// `written_potential_departure_bound`.
#include <optional>

#include "input/input_parameters.hpp"
#include "numerics/array2d.hpp"
#include "numerics/grid.hpp"

namespace nerix {

class wave_model;
class kinematics;

/// The largest departure of the written velocity from the surface velocity that passes: twice the
/// largest of a sound sea.
inline constexpr double written_potential_departure_bound = 2.0;
/// kxmax times the significant wave height up to which the written potential was measured sound
/// (M 2 to 5): the bound the message names as the grid that holds.
inline constexpr double written_potential_sound_kxmax_hs = 6.0;

/// The judgement of one run, with its work arrays.
class written_potential_judgement {
 public:
  /// The judgement of a run of `input` on the plain grid `plain`; none unless the run writes a
  /// potential computed from the HOSM series: SOLVER "HOSM" with M of 2 or more, OUTPUT "swd" and
  /// SWD_AMP 1.
  static std::optional<written_potential_judgement> for_run(const input_parameters& input, const grid& plain);

  /// Ends the run through the fatal path ("Error: The potential written at z = 0 is not the
  /// sea's ...", the time, the departure, kxmax times the significant wave height of the sea at
  /// that time, and the kxmax and nx that hold) when the potential at z = 0 of `kin`, brought to
  /// the time of `model`, departs beyond the bound. Costs the transform of psi (which the model
  /// then keeps until its next advance) and one pass over both spectra; the kinematics keeps
  /// the potential for the output that follows.
  void judge(wave_model& model, kinematics& kin);

 private:
  explicit written_potential_judgement(const grid& plain);

  const grid* grid_;
  spectrum2d phi_hat_, psi_hat_;
};

}  // namespace nerix
