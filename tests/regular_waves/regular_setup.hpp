#pragma once
// Input record, grid and FFT layer of a regular-wave run, made by the input check's own
// normalisation for the solvers "Stokes" and "Fenton": one wavelength along each axis, 2*ORDER+1
// ("Stokes") or 2*ORDER ("Fenton") points per axis, a long-crested grid for a direction of 0 or
// 180 degrees.
#include "common/fatal_capture.hpp"
#include "common/model_setup.hpp"
#include "input/input_parameters.hpp"
#include "run/input_check/input_check_regular.hpp"

namespace nerix::test {

struct wave_case {
  double height;
  double length;
  double direction;  // degrees
  int order;
  double depth;  // <= 0: infinite
};

inline input_parameters regular_input(bool stokes, const wave_case& w) {
  input_parameters in;
  auto& r = in.NML;
  r.SOLVER = stokes ? "Stokes" : "Fenton";
  r.G = gravity;
  r.H = w.depth;
  r.WAVE_HEIGHT = w.height;
  r.WAVE_LENGTH = w.length;
  r.WAVE_DIR = w.direction;
  r.ORDER = w.order;
  normalise_regular_wave(r, stokes);
  return in;
}

// The regular-wave run of `w` on the grid of the solver "Stokes" (`stokes`) or "Fenton".
struct regular_setup : model_setup {
  regular_setup(bool stokes, const wave_case& w) : model_setup(regular_input(stokes, w)) {}
  double k() const { return 2.0 * pi / in.NML.WAVE_LENGTH; }
};

}  // namespace nerix::test
