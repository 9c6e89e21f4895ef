#pragma once
/// The judgement of a run's energy at every output time.
///
/// A sea that nothing forces or dissipates (no wave maker with its damping zones, no breaking
/// treatment or wavenumber filter, no energy pumping) keeps the energy of its model,
///   E = 1/2 <psi, eta_t> + 1/2 g <eta^2>
/// (the Hamiltonian of the free surface: eta_t is the model's own normal velocity of the surface,
/// so that the kinetic part is the model's 1/2 <psi, W[psi]> at first order), to within what its
/// truncation and its integrator's error explain. A result whose energy has left its start has
/// grown from nothing, whatever the path (an unstable operator, a step too long, a grid too fine),
/// and so has one whose kinetic part is negative: no flow has a negative kinetic energy, and a
/// model that gives one can let its waves grow while the total stays where it was (a symmetric but
/// indefinite vertical velocity, as the bottom series of VARDEPTH 1 gives over a step).
///
/// Judged: the size of the energy, P + |K| (K the kinetic, P the potential part), against the
/// energy at t = 0 from above, and E from below; the run ends when either leaves its bound.
/// Measured on sound runs (1200 s unless said, the largest departure over every output time):
/// flat beds, "HOSM" of orders 1 to 5, 1-D and 2-D, deep and 20 to 30 m, seas up to HS 10 m and
/// TP 11.5 s and HS 6 m and TP 8 s (kp HS/2 = 0.19), all three integrators at RELT 1e-3 to 1e-8
/// and DT up to TP/40, runs of 3 hours: at most 3 % ("rkf45" at RELT 1e-3), 1.2 % with "ode113";
/// "SecondOrderODE" 1.1 %; VARDEPTH 2 over the example's sandbank and shelves of 30 to 4 m,
/// 0.9 %. The bottom series of VARDEPTH 1 holds no energy exactly (its truncated operator need not
/// be symmetric from MB 3 on, and its nonlinear terms are not those of a Hamiltonian): its runs that
/// level off drift by up to 14 % (a shelf of 30 to 8 m, MB 1, M 3), and slowly growing ones pass
/// through every value above (shelves of 30 to 15 m with MB 4 to 8: +12 to +15 % in 1200 s).
/// Hence two bounds.
#include <optional>

#include "input/input_parameters.hpp"

namespace nerix {

class wave_model;

/// The largest factor by which the energy may leave its start (up, or down by its inverse) in a
/// run whose model holds its energy: flat beds and VARDEPTH 2. A tenth: three times the largest
/// departure of a sound run.
inline constexpr double energy_departure_bound = 1.1;
/// The same for the bottom series of VARDEPTH 1: a half, above the 14 % its sound runs reach.
inline constexpr double energy_departure_bound_bottom_series = 1.5;

/// The judgement of one run: its energy at t = 0 and its bound.
class energy_judgement {
 public:
  /// The judgement of the run of `input`, taking the energy of `model` in its initial state as
  /// the start; none when the run is not judged: a solver that is not integrated in time
  /// ("HOSM", "SecondOrderODE"), the wave maker of HOSM (INFLUXING), a breaking treatment or filter
  /// (BREAKING other than 0 and 3), energy pumping, or a start without energy (a sea at rest).
  static std::optional<energy_judgement> for_run(const input_parameters& input, wave_model& model);

  /// Ends the run through the fatal path ("Error: The energy of the sea has ...", the time, the
  /// factor, the likely cause and what to change) when the energy of `model` at its time has
  /// left its bound. One pass over the model's state; allocates only on the model's first
  /// statistic.
  void judge(wave_model& model) const;

  /// The factor the run ends beyond.
  double bound() const { return bound_; }

 private:
  energy_judgement(const input_parameters& input, double start, double bound)
      : input_(&input), start_(start), bound_(bound) {}

  const input_parameters* input_;
  double start_;
  double bound_;
};

}  // namespace nerix
