// The ODE solver factory: names, blanks, case, and the caller's message for an unknown name.
#include <gtest/gtest.h>

#include <string>
#include <typeinfo>

#include "framework/fatal.hpp"
#include "framework/listing.hpp"
#include "numerics/grid.hpp"
#include "ode/ode_solver.hpp"
#include "ode/ode_solver_ode113.hpp"
#include "ode/ode_solver_rkf45.hpp"
#include "ode/ode_solver_rkf45step.hpp"
#include "problems.hpp"

namespace nerix::test {
namespace {

// make_ode_solver receives this message. For an unknown name, it is printed after one leading
// blank as the whole listing line.
constexpr const char* hosm_message = ": Invalid choice of odesolver in wave_model_hosm::constructor.";

struct factory_fixture : ::testing::Test {
  // A 4 by 2 grid gives 2 * 4 * 2 = 16 equations, which neqn() must report.
  grid g{4, 2, 2.0, 1.0, 1, 1, 9.81, -1.0};  // nxny2 = 16
  // Tolerances 1e-4 and 1e-12 must come back unchanged from the adaptive solvers. dt = 0.05 goes
  // to the fixed-step one.
  ode_solver_setup setup() const { return solver_setup(g.nx, g.ny, 1e-4, 1e-12, 0.05); }
};

struct name_case {
  std::string name;
  const std::type_info* type;
};
// The name is printed in quotes so that trailing blanks show in the test names and failure
// messages.
void PrintTo(const name_case& c, std::ostream* os) { *os << '"' << c.name << '"'; }

class factory_names : public factory_fixture, public ::testing::WithParamInterface<name_case> {};

TEST_P(factory_names, make_the_named_integrator_in_its_start_state) {
  const auto solver = make_ode_solver(GetParam().name, setup(), hosm_message);
  ASSERT_NE(solver, nullptr);
  const ode_solver& s = *solver;
  // typeid of a reference to a polymorphic object gives its dynamic type, so this checks which
  // integrator the factory built.
  EXPECT_EQ(typeid(s), *GetParam().type);
  EXPECT_EQ(solver->status(), ode_status::start);
  EXPECT_EQ(solver->neqn(), 16);
  EXPECT_TRUE(is_ode_solver_name(GetParam().name));
  // The fixed-step integrator does not take the setup's tolerances and reports -1 for both.
  if (typeid(s) == typeid(ode_solver_rkf45step)) {
    EXPECT_EQ(solver->relerr(), -1.0);
    EXPECT_EQ(solver->abserr(), -1.0);
  } else {
    EXPECT_EQ(solver->relerr(), 1e-4);
    EXPECT_EQ(solver->abserr(), 1e-12);
  }
}

// Trailing blanks are accepted.
INSTANTIATE_TEST_SUITE_P(table, factory_names,
                         ::testing::Values(name_case{"ode113", &typeid(ode_solver_ode113)},
                                           name_case{"rkf45", &typeid(ode_solver_rkf45)},
                                           name_case{"rkf45_step", &typeid(ode_solver_rkf45step)},
                                           name_case{"ode113    ", &typeid(ode_solver_ode113)},
                                           name_case{"rkf45     ", &typeid(ode_solver_rkf45)}));

class factory_unknown : public factory_fixture, public ::testing::WithParamInterface<std::string> {};

TEST_P(factory_unknown, prints_the_callers_message_and_stops) {
  EXPECT_FALSE(is_ode_solver_name(GetParam()));
  listing_capture listing;
  EXPECT_THROW(make_ode_solver(GetParam(), setup(), hosm_message), fatal_stop);
  // The listing holds exactly one blank, the caller's message and a newline.
  EXPECT_EQ(listing.text(), std::string(" ") + hosm_message + "\n");
}

// The names are matched exactly apart from trailing blanks: changed case, a leading blank, a
// missing underscore, another name or an empty string are all rejected.
INSTANTIATE_TEST_SUITE_P(table, factory_unknown,
                         ::testing::Values("ODE113", "Rkf45", "rkf45_STEP", " ode113", "rkf45step", "rk4",
                                           ""));

}  // namespace
}  // namespace nerix::test
