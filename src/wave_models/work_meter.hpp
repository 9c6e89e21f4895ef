#pragma once
/// The energy a forced model holds and the work its forcing does, followed beside the run at the
/// integrator's own steps.
#include "wave_models/wave_model.hpp"

namespace nerix {

/// What a forced model holds and what its forcing puts in at one state.
struct forced_state {
  double power = 0.0;             ///< rate of work of the forcing on the held energy
  wave_model::energy_parts held;  ///< the energy the model's own dynamics hold
  /// The part of `power` by which damping takes energy out (<= 0 where it only absorbs).
  double damping_power = 0.0;
};

/// Accumulates the work W(t) = integral from t0 to t of P dt by the trapezoid rule over the steps
/// it is told of, in the order the integration takes them (forward or backward in time), and
/// keeps the held energy of the last two.
///
/// Output times fall anywhere within a step (the Adams integrator steps past them and
/// interpolates back), and the power of a wave maker oscillates at twice the wave frequency, so
/// at a time inside the last step the work is the work at its start plus the trapezoid up to that
/// time under the straight line through the powers at its two ends, and the held energy lies on
/// the straight line between its values there; beyond the last step (by a rounding of the time)
/// the last values carry on. O(1) per step, no allocation.
class work_meter {
 public:
  /// Starts at time t with no work.
  void start(double t, const forced_state& s) {
    prev_ = last_ = {t, s, 0.0, 0.0};
    started_ = true;
  }
  /// A step to time t.
  void step(double t, const forced_state& s) {
    prev_ = last_;
    const double dt = t - prev_.t;
    last_ = {t, s, prev_.work + 0.5 * dt * (prev_.state.power + s.power),
             prev_.absorbed - 0.5 * dt * (prev_.state.damping_power + s.damping_power)};
  }
  bool started() const { return started_; }

  /// The held energy at time t, within the last step or at its end, and the work up to t.
  struct reading {
    wave_model::energy_parts held;
    double work = 0.0;
    double absorbed = 0.0;  ///< the energy damping has taken out (its work with the sign turned)
  };
  reading at(double t) const {
    const double span = last_.t - prev_.t;
    const double f = span != 0.0 ? (t - prev_.t) / span : 1.0;
    if (!(f >= 0.0 && f < 1.0)) {
      return {last_.state.held, last_.work + (t - last_.t) * last_.state.power,
              last_.absorbed - (t - last_.t) * last_.state.damping_power};
    }
    auto between = [f](double a, double b) { return a + (b - a) * f; };
    const double p = between(prev_.state.power, last_.state.power);
    const double d = between(prev_.state.damping_power, last_.state.damping_power);
    return {{between(prev_.state.held.kinetic, last_.state.held.kinetic),
             between(prev_.state.held.potential, last_.state.held.potential)},
            prev_.work + 0.5 * (t - prev_.t) * (prev_.state.power + p),
            prev_.absorbed - 0.5 * (t - prev_.t) * (prev_.state.damping_power + d)};
  }

 private:
  struct point {
    double t = 0.0;
    forced_state state;
    double work = 0.0;
    double absorbed = 0.0;
  };
  point prev_, last_;
  bool started_ = false;
};

}  // namespace nerix
