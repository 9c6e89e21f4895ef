/*
 * Maps integrator names from the ODESOLVER setting to solver kinds, and builds the matching
 * integrator from a table of three entries, each holding a name, its kind and a maker lambda. Name
 * lookup compares with same_text and stops the run with the caller's message when no entry
 * matches. Construction by kind indexes the table directly, so the table order must match the enum
 * values.
 */
#include <array>
#include <cassert>
#include <cstddef>
#include <memory>
#include <string_view>

#include "framework/fatal.hpp"
#include "framework/listing.hpp"
#include "framework/text.hpp"
#include "ode/ode_solver.hpp"
#include "ode/ode_solver_ode113.hpp"
#include "ode/ode_solver_rkf45.hpp"
#include "ode/ode_solver_rkf45step.hpp"

namespace nerix {

namespace {

struct ode_solver_entry {
  std::string_view name;
  ode_solver_kind kind;
  std::unique_ptr<ode_solver> (*make)(const ode_solver_setup&);
};

// The integrators by their `ODESOLVER` names, in the order of `ode_solver_kind`.
constexpr std::array<ode_solver_entry, 3> ode_solvers = {{
    {"ode113", ode_solver_kind::ode113,
     [](const ode_solver_setup& s) -> std::unique_ptr<ode_solver> {
       return std::make_unique<ode_solver_ode113>(s.relerr, s.abserr, s.neqn);
     }},
    {"rkf45", ode_solver_kind::rkf45,
     [](const ode_solver_setup& s) -> std::unique_ptr<ode_solver> {
       return std::make_unique<ode_solver_rkf45>(s.relerr, s.abserr, s.neqn);
     }},
    {"rkf45_step", ode_solver_kind::rkf45_step,
     [](const ode_solver_setup& s) -> std::unique_ptr<ode_solver> {
       // The fixed-step integrator takes only the equation count and its step size; the tolerances
       // are not passed.
       return std::make_unique<ode_solver_rkf45step>(s.neqn, s.fixed_step);
     }},
}};

const ode_solver_entry* find_ode_solver(std::string_view name) {
  // The first match in table order wins.
  for (const auto& entry : ode_solvers)
    if (same_text(name, entry.name)) return &entry;
  return nullptr;
}

}  // namespace

bool is_ode_solver_name(std::string_view name) { return find_ode_solver(name) != nullptr; }

ode_solver_kind ode_solver_named(std::string_view name, std::string_view invalid_choice_message) {
  const ode_solver_entry* entry = find_ode_solver(name);
  if (entry == nullptr) {
    print_line(invalid_choice_message);
    error_stop();
  }
  return entry->kind;
}

std::unique_ptr<ode_solver> make_ode_solver(ode_solver_kind kind, const ode_solver_setup& setup) {
  // The kind's underlying value is the table index; the assert catches a table reordered against
  // the enum, for example rkf45 moved away from index 1.
  const ode_solver_entry& entry = ode_solvers[static_cast<std::size_t>(kind)];
  assert(entry.kind == kind);
  return entry.make(setup);
}

std::unique_ptr<ode_solver> make_ode_solver(std::string_view name, const ode_solver_setup& setup,
                                            std::string_view invalid_choice_message) {
  return make_ode_solver(ode_solver_named(name, invalid_choice_message), setup);
}

}  // namespace nerix
