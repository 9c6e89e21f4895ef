#pragma once
/// Stopping a run on request: SIGINT or SIGTERM (Ctrl-C, a batch system's time limit) asks the
/// run to stop, and the run stops at its next safe point.
///
/// A safe point is a place where stopping loses nothing already written and changes no number:
/// before each evaluation of a model's right-hand side (so also between the steps of the
/// integrators, however short their steps), before each advance of the time loop and between
/// the stages of the kinematics. Stopping there abandons only the output step under way; every
/// output step written before is whole in its file, and the SWD writer, closing as the run
/// unwinds, makes its header announce exactly the steps the file holds.
///
/// The set-up of a run (grids, transforms, the initial sea, the models with their second-order
/// sums, stream-function iterations and depth operators) can take minutes on a large grid, and a
/// batch system that sends SIGTERM kills the process some seconds later. Its long loops are
/// safe points too (`poll_stop_request`), polled often enough that a request is acted on within
/// about a second, and the run then ends before it has written any output step.
#include <optional>

#include "framework/platform.hpp"

namespace nerix {

/// Ends the run because a stop signal has arrived in its time loop: the line "Run stopped by
/// <signal> at t = <t>; the output files end with the last whole output step before it." on the
/// listing and on standard error, or, when no output step was written yet (`steps_written`
/// false), "Run stopped by <signal> at t = <t>, before its first output step: no step was
/// written, and earlier output files of this name are kept."; then the fatal path with exit
/// status 128 + the signal number. `t` is the simulated time [s] the run had reached.
[[noreturn]] void stop_run_on_signal(double t, bool steps_written);

/// Ends the run because a stop signal arrived during its set-up, before the first output step:
/// the line "Run stopped by <signal> during the set-up, before its first output step." on the
/// listing and on standard error, then the fatal path with exit status 128 + the signal number.
[[noreturn]] void stop_run_during_setup();

/// Carries a stop request from a safe point, which does not know where the run stands, to the run
/// driver, which does and ends the run with the line that says so: `stop_run_during_setup` in
/// the set-up, `stop_run_on_signal` at the time reached in the time loop (the second-order sums
/// serve both), saying whether an output step was written. The signal is `stop_signal()`; a safe
/// point that knows the simulated time it stands at (`stop_point`) carries it.
class stop_requested {
 public:
  stop_requested() = default;
  explicit stop_requested(double t) : t_(t) {}
  /// The simulated time [s] of the safe point, where it knows one.
  std::optional<double> time() const { return t_; }

 private:
  std::optional<double> t_;
};

/// Throws `stop_requested`; kept out of line, so that the loops that poll stay as they were.
[[noreturn]] void throw_stop_requested();
/// Throws `stop_requested` carrying the simulated time `t` [s].
[[noreturn]] void throw_stop_requested_at(double t);

/// A safe point at the simulated time `t` [s] (inside an integrator's step, a time of its own):
/// returns at once unless a stop signal has arrived (`stop_signal`), in which case it throws
/// `stop_requested` with `t`, and the run driver ends the run there.
inline void stop_point(double t) {
  if (stop_signal() != 0) [[unlikely]]
    throw_stop_requested_at(t);
}

/// A safe point inside a long computation: throws `stop_requested` when a stop signal has
/// arrived, and only then. One read of a flag: poll it in outer loops, where it costs nothing
/// measurable, never per interaction or per grid point. Stopping leaves the numbers of a run
/// that is not stopped untouched.
inline void poll_stop_request() {
  if (stop_signal() != 0) [[unlikely]]
    throw_stop_requested();
}

}  // namespace nerix
