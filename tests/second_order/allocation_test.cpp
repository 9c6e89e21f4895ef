// The second-order models own their work arrays from construction on: advancing them (the
// integrated one with the work of its forcing metered), reading their fields into the caller's
// arrays and evaluating their kinematics allocate nothing.
// The global allocation functions of this test program count their calls.
#include <gtest/gtest.h>

#include <string>

#include "common/allocation_counter.hpp"
#include "common/model_setup.hpp"
#include "framework/listing.hpp"
#include "second_order/kinematics_secondorder.hpp"
#include "second_order/wave_model_secondorder.hpp"
#include "second_order/wave_model_secondorderode.hpp"
#include "second_order_run.hpp"
#include "wave_models/wave_model_linear.hpp"

namespace nerix {
namespace {

using test::allocations_of;
using test::model_setup;
using test::second_order_run;

// One output step as the run driver takes it: the model, the companion and the kinematics brought
// to time t, and what the output reads.
template <class Model>
void output_step(second_order_run<Model>& run, double t, field2d& field, spectrum2d& spectrum) {
  run.at(t);
  run.model.get_eta_into(field);
  run.model.get_psi_into(field);
  run.model.get_eta_hat_into(spectrum);
  run.model.get_eta_t_hat_into(spectrum);
  run.kin.get_phi_hat_into(0.0, spectrum);
  run.kin.get_phi_t_hat_into(0.0, spectrum);
  run.kin.get_phi_into(-0.5, field);
}

// Allocations of an output step at t1 after a first one at t0, which has filled every cache.
template <class Model>
long allocations_of_output_step(second_order_run<Model>& run, const model_setup& s, double t0, double t1) {
  field2d field(s.plain.nx, s.plain.ny);
  spectrum2d spectrum(s.plain.nxh, s.plain.ny);
  output_step(run, t0, field, spectrum);
  return allocations_of([&] { output_step(run, t1, field, spectrum); });
}

TEST(SecondOrderAllocations, ClosedFormModelAndKinematics) {
  for (int nx : {16, 16400}) {  // stored coefficients, and on the fly above 16384 points
    model_setup s(nx, 1, 0.05, 1.0, 2, 1, 5.0);
    second_order_run<wave_model_secondorder> run(s, s.amplitudes({{2, 0, 0.2, 0.3}, {3, 0, 0.1, 1.0}}));
    EXPECT_EQ(allocations_of_output_step(run, s, 0.5, 1.5), 0) << nx;
  }
}

TEST(SecondOrderAllocations, IntegratedModel) {
  for (const char* solver : {"ode113", "rkf45", "rkf45_step"}) {
    model_setup s(12, 6, 0.2, 0.3, 3, 3, -1.0);
    s.in.NML.ODESOLVER = solver;
    s.in.NML.DT = 0.1;
    second_order_run<wave_model_secondorderode> run(s, s.amplitudes({{2, 1, 0.2, 0.3}, {1, 5, 0.1, 1.0}}));
    run.model.meter_forcing_work();  // as a run's energy judgement meters it, at every step
    EXPECT_EQ(allocations_of_output_step(run, s, 0.5, 1.0), 0) << solver;
    EXPECT_GT(run.model.nfev, 0);
  }
}

}  // namespace
}  // namespace nerix
