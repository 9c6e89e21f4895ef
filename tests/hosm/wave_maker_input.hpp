#pragma once
// The input of a HOSM run with a wave maker, for tests of its energy budget.
#include <functional>
#include <string>

#include "common/model_setup.hpp"
#include "common/program_run.hpp"

namespace nerix::test {

// A wave maker in the middle of 800 m of 20 m water on nx points, damping zones of 150 m at the
// ends (about four wavelengths of a 5 s wave) and the nonlinear terms faded in over 60 m on each
// side of it; the signal s(t), to 250 s, is written to the file `name` of the scratch directory.
// Order m, "ode113" at relt 1e-8, TMAX 200 s.
inline input_parameters wave_maker_input(int nx, int m, const std::string& name,
                                         const std::function<double(double)>& signal) {
  input_parameters in = grid_input(nx, 1, two_pi / 800.0, 1.0, m, 1, 20.0);
  const std::string file = (scratch_path() / name).string();
  testing::write_file(file, testing::data_table(0.0, 250.0, 0.1, signal));
  auto& r = in.NML;
  r.M = m;
  r.INFLUXING = 1;
  r.INFLUX_FILE = file;
  r.INFLUX_POS = 400.0;
  r.DAMPING_LENGTH = 150.0;
  r.NLADJUST_LENGTH = 60.0;
  r.TMAX = 200.0;
  r.ODESOLVER = "ode113";
  r.RELT = 1e-8;
  r.ABST = 1e-12;
  return in;
}

}  // namespace nerix::test
