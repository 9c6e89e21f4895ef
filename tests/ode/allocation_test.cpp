// The integrators own every work array from construction on: integrating allocates nothing.
// The global allocation functions of this test program count their calls.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/allocation_counter.hpp"
#include "framework/listing.hpp"
#include "framework/scratch_dir.hpp"
#include "numerics/fft.hpp"
#include "numerics/grid.hpp"
#include "ode/ode_solver.hpp"
#include "ode/plain_transform.hpp"
#include "problems.hpp"

namespace nerix::test {
namespace {

// eta_t = psi, psi_t = -eta: every mode oscillates with period 2 pi.
struct swap_rhs : ode_rhs {
  // Entry i and entry h + i form one pair (eta, psi), so y must hold 2h values; an odd size would
  // leave its last entry out of yp.
  void rhs(double, std::span<const double> y, std::span<double> yp) override {
    const std::size_t h = y.size() / 2;
    for (std::size_t i = 0; i < h; ++i) {
      yp[i] = y[h + i];
      yp[h + i] = -y[i];
    }
  }
};

TEST(allocation_counter, sees_allocations) {
  // make_unique allocates once for the vector object and once more for its buffer of 10 doubles,
  // giving 2.
  EXPECT_EQ(allocations_of([] { auto v = std::make_unique<std::vector<double>>(10); }), 2);
}

class no_allocation : public ::testing::TestWithParam<std::string> {};

TEST_P(no_allocation, while_integrating) {
  const grid g(16, 8, 8.0, 4.0, 1, 1, 9.81, -1.0);
  std::unique_ptr<fft_layer> fft;
  {
    // The capture lives only in this block, so only output written while the FFT layer is built is
    // held back.
    listing_capture quiet;
    fft = std::make_unique<fft_layer>(g, g, testing::process_wisdom_file());
  }
  fft_layer_transform transform(*fft);
  const field2d weights = g.get_kxky_filter(2, std::nullopt, 2.0, 2.0, 4.0);
  ode_solver_setup setup = solver_setup(g.nx, g.ny, 1e-8, 1e-8, 0.05);
  setup.fixed_step.breaking = 2;
  setup.fixed_step.filter_weights = weights.span();
  setup.fixed_step.transform = &transform;
  setup.fixed_step.energy_pumping = true;
  setup.fixed_step.energy0 = 1.0;
  auto solver = make_ode_solver(GetParam(), setup, "invalid");

  swap_rhs f;
  std::vector<double> y(static_cast<std::size_t>(g.nxny2)), yp(y.size());
  for (std::size_t i = 0; i < y.size(); ++i) y[i] = std::sin(0.37 * static_cast<double>(i));
  // yp must hold f(t, y) at the start time before the first integrate call.
  f.rhs(0.0, y, yp);
  double t = 0.0;
  // Only allocations inside the lambda are counted. Five calls advance t through 0.3, 0.6, …, 1.5,
  // each starting from the time the previous one returned.
  EXPECT_EQ(allocations_of([&] {
              for (int i = 1; i <= 5; ++i) t = solver->integrate(f, y, yp, t, 0.3 * i).t;
            }),
            0);
  EXPECT_EQ(solver->status(), ode_status::reached);
  // 0.3 * 5 rounds to exactly 1.5, so exact equality holds when the solver returns tout itself.
  EXPECT_EQ(t, 1.5);
}

INSTANTIATE_TEST_SUITE_P(all_solvers, no_allocation, ::testing::Values("ode113", "rkf45", "rkf45_step"));

}  // namespace
}  // namespace nerix::test
