#pragma once
/// The judgement of a run's energy at every output time, by what its physics conserves or its
/// forcing explains.
///
/// Every run of a model integrated in time ("HOSM", "SecondOrderODE") is judged, by a rule chosen
/// at set-up from what the run has. Energies are per unit area, divided by the density of water
/// [m^3/s^2]; the size of an energy is P + |K| (P the potential, K the kinetic part), in which a
/// kinetic part below 0 counts in full: no flow has one, and a model that gives one can let its
/// waves grow while the total stays where it was (a symmetric but indefinite vertical velocity,
/// as the bottom series of VARDEPTH 1 gives over a step).
///
/// - Free (nothing forces or dissipates the waves): the energy of the model,
///     E = 1/2 <psi, eta_t> + 1/2 g <eta^2>,
///   the Hamiltonian of the free surface (eta_t is the model's own normal velocity of the surface),
///   holds to within what its truncation and its integrator's error explain. Its size may not grow
///   beyond the bound times the energy at t = 0, nor E fall below the inverse.
/// - Second-order ("SecondOrderODE"): the quadratic energy is no invariant of the model (its bound
///   waves come and go with the groups), but its linear part holds 1/2 <psi, L psi> + 1/2 g <eta^2>
///   exactly and the second-order terms, which depend on the time alone, change it by the work
///   they do: that energy less the work, the energy of the free waves the model integrates, is
///   judged like the energy of a free run.
/// - Forced (a wave maker, INFLUXING): the model meters the work of the maker's source, its
///   damping zones and its weighting of the nonlinear terms at the integrator's own steps
///   (`wave_model_integrated::budget`). The size of the energy less that work may not leave its
///   start by more than the bound less one times the largest energy the sea has held, plus
///   `absorbed_drift` of the energy the damping zones have absorbed: a sea that starts from rest
///   takes its scale from the work done, not from E(0) = 0.
/// - Dissipated (a breaking treatment, 4 and 5 in the right-hand side, 1 and 2 the filters of the
///   fixed-step integrator; the maker's work taken out as above): a dissipative treatment never
///   explains a rise, so the size less the work may not rise above the lowest it has been by more
///   than the bound less one times the largest energy the sea has held. It may fall as far as the
///   treatment takes it. The crest treatment (5) adds 2 nu lap(eta) to eta_t, and with it to the
///   kinetic part of E; on a flat bed without a wave maker its runs are judged by the linear
///   energy 1/2 sum L |psi_hat|^2 + 1/2 g <eta^2>, which that term does not touch.
/// - Pumped (ENERGY_PUMPING): the integrator rescales the state to the energy at t = 0 after every
///   step, so the energy is held by construction; the energy the rescaling put in is its work, and
///   the energy less that work, what the sea would hold without it, is judged as above (free, or
///   dissipated with a breaking treatment). Growth that pumping hides also shows where the sea had
///   none: a spectral peak that moves into the top quarter of the wavenumbers ends the run.
///
/// Measured on sound runs (the largest departure over every output time; see docs/input.md,
/// ODESOLVER): free runs on flat beds, all three integrators, 1200 s: at most 3 % ("rkf45" at
/// RELT 1e-3, which gains about 1 % every 1000 s, 13 % in three hours), 1.2 % with "ode113";
/// VARDEPTH 2, 0.9 %; wave makers over flat beds and both depth methods, 0.1 to 0.7 %; breaking
/// runs rise by at most 3 %. The bottom series of VARDEPTH 1 holds no energy exactly (its
/// truncated operator need not be symmetric from MB 3 on, and its nonlinear terms are not those
/// of a Hamiltonian): its runs that level off drift by up to 14 % (a shelf of 30 to 8 m, MB 1,
/// M 3), slowly growing ones pass through every value above. Hence two bounds.
#include <optional>

#include "input/input_parameters.hpp"
#include "numerics/array2d.hpp"
#include "wave_models/wave_model.hpp"

namespace nerix {

class wave_model_integrated;

/// The largest factor by which the energy may leave its start (up, or down by its inverse) in a
/// run whose model holds its energy: flat beds and VARDEPTH 2. A tenth: three times the largest
/// departure of a sound run.
inline constexpr double energy_departure_bound = 1.1;
/// The same for the bottom series of VARDEPTH 1: a half, above the 14 % its sound runs reach.
inline constexpr double energy_departure_bound_bottom_series = 1.5;
/// With damping zones (a wave maker's), the part of the energy they have absorbed by which the
/// energy less the work may depart beyond the bound: the waves that cross a model's own terms on
/// their way from the maker to the zones gain or lose a little that no budget explains (0.12 to
/// 0.15 % of the energy absorbed over three hours of a JONSWAP signal of HS 2 m and TP 8 s in 20 m
/// of water, M 3 to 5, whatever the integrator).
inline constexpr double absorbed_drift = 0.01;
/// The share of the wavenumbers at the top of the grid, as a fraction of its largest: the top
/// quarter, where a spectral peak of a pumped run ends it.
inline constexpr double shortest_waves_fraction = 0.75;

/// The judgement of one run: its rule, its start and what it has seen so far.
class energy_judgement {
 public:
  /// How a run's departure is judged (see the file's comment).
  enum class rule { free, second_order, forced, dissipated };

  /// The judgement of the run of `input` on `model` in its initial state; none when the run is
  /// not judged: a solver that is not integrated in time, or a sea at rest that nothing forces
  /// (which stays at rest). A model with forcing meters its work from here on.
  static std::optional<energy_judgement> for_run(const input_parameters& input, wave_model& model);

  /// Ends the run through the fatal path ("Error: ..." saying what grew or fell, from what value
  /// at what time, the bound, and the cause the run's own checks point at, with what to change)
  /// when the state of `model` at its time leaves its bound. A run with metered work reads the
  /// meter; a free run makes one pass over the state, a run of `BREAKING` 5 one over the spectra
  /// of eta and psi (which the output reuses), a pumped run one more over the spectrum of eta.
  void judge(wave_model& model);

  rule what() const { return rule_; }
  /// Whether the energy pumping's work is taken out.
  bool pumped() const { return pumped_; }
  /// The factor the run ends beyond.
  double bound() const { return bound_; }

 private:
  energy_judgement(const input_parameters& input, rule r, bool pumped, bool linear, double bound)
      : input_(&input), rule_(r), pumped_(pumped), linear_(linear), bound_(bound) {}

  // The energy judged, its parts and the work done on it.
  struct reading {
    double kinetic = 0.0, potential = 0.0, work = 0.0, absorbed = 0.0;
    // What is held against the start: the size less the work (the total less the work when
    // pumped, whose rescaling holds the total).
    double budget() const;
    double size() const { return potential + (kinetic < 0.0 ? -kinetic : kinetic); }
    double total_less_work() const { return potential + kinetic - work; }
  };
  reading read(wave_model_integrated& model);
  // 1/2 sum q |psi_hat|^2 + 1/2 g sum |eta_hat|^2 over the modes, q = |k| tanh(|k| h).
  wave_model::energy_parts linear_energy(wave_model& model);
  // The mode (i, j) of the half spectrum of eta that holds most of its variance (k = 0 aside), and
  // whether it lies among the shortest waves.
  struct spectral_peak {
    int i = 0, j = 0;
    bool shortest = false;
    double k = 0.0;
  };
  spectral_peak peak_of(wave_model& model);
  void judge_peak(wave_model& model);
  [[noreturn]] void stop(wave_model& model, const reading& now, double factor, bool grown);

  const input_parameters* input_;
  rule rule_;
  bool pumped_;
  bool linear_;  // judged by the linear energy
  double bound_;
  double start_ = 0.0;    // the budget at t = 0
  double largest_ = 0.0;  // the largest size of the energy so far
  double lowest_ = 0.0;   // dissipated: the lowest budget so far, and its time
  double lowest_t_ = 0.0;
  spectral_peak start_peak_;  // pumped
  spectrum2d spectrum_;       // the spectra of eta and psi
};

}  // namespace nerix
