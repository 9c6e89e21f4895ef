#pragma once
// The run's objects of a second-order solver on the grids of a `model_setup`.
#include "common/model_setup.hpp"
#include "framework/listing.hpp"
#include "numerics/array2d.hpp"
#include "second_order/kinematics_secondorder.hpp"
#include "wave_models/wave_model_linear.hpp"

namespace nerix::test {

// The model (`wave_model_secondorder` or `wave_model_secondorderode`), the companion linear model
// and the kinematics bound to both, started from the full-layout amplitudes `a`; `at` brings them
// to time t as the run driver does (model, then companion, then the kinematics update). The
// models' lines on the listing are kept off the test output.
template <class Model>
struct second_order_run {
  listing_capture quiet;
  Model model;
  wave_model_linear companion;
  kinematics_secondorder kin;
  second_order_run(model_setup& s, const spectrum2d& a)
      : model(s.in, s.plain, s.dealiased, *s.fft, a),
        companion(s.in, s.plain, s.dealiased, *s.fft, a),
        kin(model, companion) {}
  void at(double t) {
    if (t != model.t) model.advance(t);
    companion.advance(t);
    kin.update(t);
  }
};

}  // namespace nerix::test
