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
#include "framework/platform.hpp"

namespace nerix {

/// Ends the run because a stop signal has arrived: the line "Run stopped by <signal> at t = <t>;
/// ..." on the listing and on standard error, then the fatal path with exit status 128 + the
/// signal number. `t` is the simulated time [s] the run had reached.
[[noreturn]] void stop_run_on_signal(double t);

/// A safe point: returns at once unless a stop signal has arrived (`stop_signal`), in which case
/// the run ends there (`stop_run_on_signal`).
inline void stop_point(double t) {
  if (stop_signal() != 0) stop_run_on_signal(t);
}

}  // namespace nerix
