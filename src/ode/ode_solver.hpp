#pragma once
/// The ODE solver family: integrators that carry the state of a time-integrated wave model from
/// one output time to the next.
///
/// A model hands over its state as one vector y of neqn reals and implements `ode_rhs`; the
/// integrator calls that right-hand side at times of its own choosing (stage and predictor times,
/// trial steps later rejected, times that go back after a rejection) and never learns anything
/// else about the model. For the wave models y holds 2*nx*ny reals of the plain grid: the
/// elevation first and the surface potential second, the x index fastest within each half; the
/// derivative vector yp has the same layout.
///
/// Each solver owns every work array it needs, sized at construction, so a step allocates nothing.
/// A solver keeps its status and its tolerances between calls; the status numbers are the
/// program's `iflag` codes (see `ode_status`).
#include <memory>
#include <span>
#include <string_view>

namespace nerix {

/// Right-hand side of y' = f(t, y), implemented by the model.
struct ode_rhs {
  virtual ~ode_rhs() = default;
  /// Writes every element of yp with dy/dt at time t for the state y (same length and layout).
  /// y may be the caller's vector or a work vector of the solver; no reference to it is kept.
  virtual void rhs(double t, std::span<const double> y, std::span<double> yp) = 0;
  /// Told after every step the integrator accepts (and at no other time): y is the solution at
  /// time t on its way and yp its derivative as the integrator carries it on (f(t, y), after the
  /// fixed-step integrator's filter and rescaling). An observer reads them (an energy budget that
  /// integrates a power over the integrator's own steps) and keeps no reference; nothing it does
  /// may change the integration. Does nothing by default.
  virtual void step_accepted(double t, std::span<const double> y, std::span<const double> yp) {
    (void)t;
    (void)y;
    (void)yp;
  }
};

/// Status of an integrator; the numeric values are the program's `iflag` codes. The Adams
/// integrator ("ode113") uses 1 to 6 and the adaptive Runge-Kutta-Fehlberg integrator ("rkf45")
/// 1 to 3 and 5 to 8 (and -2 in its one-step mode), so 5 and 6 mean different things for the two.
enum class ode_status : int {
  rkf_one_step = -2,  ///< rkf45 one-step mode: one step taken, y and yp at the returned time
  start = 1,          ///< new integrator: the next call starts afresh from the state it is given
  reached = 2,        ///< tout reached: y and yp are the state and its derivative at tout
  /// The tolerances were too small for the machine precision: they have been enlarged and the
  /// integration stopped before tout; calling again from the reached time continues with them.
  tolerances_too_small = 3,
  adams_step_limit = 4,        ///< ode113: 500000 steps in this call without reaching tout
  adams_step_limit_stiff = 5,  ///< ode113: as 4, and the problem looks stiff
  adams_invalid_call = 6,      ///< ode113: invalid call (final: every later call answers 6 again)
  /// rkf45: a pure relative error test (abserr = 0) met a solution component that is zero.
  rkf_pure_relative_failed = 5,
  rkf_step_too_small = 6,  ///< rkf45: the step needed for the tolerances is below the smallest allowed
  rkf_crowded = 7,         ///< rkf45: too many calls with output points much closer than the step
  rkf_invalid_call = 8,    ///< rkf45: invalid arguments or flag
};

/// The `iflag` code of a status.
constexpr int iflag_code(ode_status status) { return static_cast<int>(status); }

/// What one `ode_solver::integrate` returns.
struct ode_outcome {
  ode_status status;  ///< also kept by the solver (`ode_solver::status`)
  /// The time y belongs to on return: tout on `reached`, the stopping point when the integration
  /// gave up on the way, the given t when nothing was integrated.
  double t;
};

/// Abstract integrator.
class ode_solver {
 public:
  virtual ~ode_solver() = default;
  ode_solver(const ode_solver&) = delete;
  ode_solver& operator=(const ode_solver&) = delete;

  /// Advances y (neqn values, in and out) from time t to tout with the right-hand side f.
  /// yp: the derivative belonging to y on entry (read by the Runge-Kutta-Fehlberg integrators),
  /// the derivative belonging to the returned y on exit (see each solver for the exact meaning on
  /// failures). The caller's t is not changed; the outcome tells the status and the time reached.
  virtual ode_outcome integrate(ode_rhs& f, std::span<double> y, std::span<double> yp, double t,
                                double tout) = 0;

  int neqn() const { return neqn_; }
  /// Status of the last call (`ode_status::start` before the first).
  ode_status status() const { return status_; }
  int iflag() const { return iflag_code(status_); }
  /// Relative error tolerance in force (enlarged by the adaptive integrators on status 3;
  /// -1 for the fixed-step integrator, which has none).
  double relerr() const { return relerr_; }
  /// Absolute error tolerance in force (as `relerr`).
  double abserr() const { return abserr_; }
  /// The energy the integrator's own rescaling of the state has put into it so far (the energy
  /// pumping of the fixed-step integrator): over every rescaling, the energy after it less the
  /// energy before. 0 for an integrator that does not rescale.
  virtual double rescaling_work() const { return 0.0; }

 protected:
  ode_solver(int neqn, double relerr, double abserr) : neqn_(neqn), relerr_(relerr), abserr_(abserr) {}

  int neqn_;
  ode_status status_ = ode_status::start;
  double relerr_;
  double abserr_;
};

class plain_transform;

/// What the fixed-step integrator ("rkf45_step") needs beyond the equation count.
struct rkf45_step_setup {
  int nx = 0;                   ///< points of the plain grid in x
  int ny = 0;                   ///< points of the plain grid in y (1 for a 1-D grid)
  double dt = 0.0;              ///< target substep length `DT` (> 0)
  double g = 9.81;              ///< acceleration of gravity `G`, for the state energy
  double energy0 = 0.0;         ///< reference energy of the energy rescaling
  bool energy_pumping = false;  ///< `ENERGY_PUMPING`: rescale the state to energy0 after each substep
  int breaking = 0;             ///< `BREAKING`; 1 and 2 filter the state after each substep
  /// d(eta)/dt = time_sign * (the first half of yp): -1 when the model integrates a run backward
  /// in time forward in s = -t, so that the state energy is that of the sea either way.
  double time_sign = 1.0;
  /// Wavenumber weights on the half layout (nx/2+1, ny) of the plain grid, as made by
  /// `grid::get_kxky_filter`; needed only for breaking 1 and 2.
  std::span<const double> filter_weights;
  /// Plain-grid transforms for the filter (not owned; must outlive the solver); needed only for
  /// breaking 1 and 2.
  plain_transform* transform = nullptr;
};

/// Construction values of every member of the family.
struct ode_solver_setup {
  int neqn = 0;                 ///< length of the state vector (2*nx*ny of the plain grid)
  double relerr = 1e-3;         ///< `RELT`, for "ode113" and "rkf45"
  double abserr = 1e-14;        ///< `ABST`, for "ode113" and "rkf45"
  rkf45_step_setup fixed_step;  ///< for "rkf45_step"
};

/// The members of the family.
enum class ode_solver_kind {
  ode113,     ///< "ode113": variable-order, variable-step Adams PECE
  rkf45,      ///< "rkf45": adaptive Runge-Kutta-Fehlberg 4(5)
  rkf45_step  ///< "rkf45_step": fixed-step Runge-Kutta-Fehlberg with filter and energy pumping
};

/// The integrator named by `name` ("ode113", "rkf45" or "rkf45_step"; trailing blanks are
/// ignored, case is significant). Any other name prints `invalid_choice_message` on the listing
/// and ends the run through `error_stop`. A model resolves its `ODESOLVER` once, with this.
ode_solver_kind ode_solver_named(std::string_view name, std::string_view invalid_choice_message);

/// Makes an integrator of the given kind.
std::unique_ptr<ode_solver> make_ode_solver(ode_solver_kind kind, const ode_solver_setup& setup);

/// `make_ode_solver` of the kind `ode_solver_named(name, invalid_choice_message)`.
std::unique_ptr<ode_solver> make_ode_solver(std::string_view name, const ode_solver_setup& setup,
                                            std::string_view invalid_choice_message);

/// True when `name` is one of the integrator names accepted by `make_ode_solver`.
bool is_ode_solver_name(std::string_view name);

}  // namespace nerix
