/*
 * Implements the fixed-step Fehlberg integrator for a state made of two nx by ny fields.
 * `integrate` cuts each output interval into equal positive substeps, each advanced by the
 * Fehlberg stages. After each substep comes the optional wavenumber filter, then a fresh
 * right-hand side for yp, then the optional energy rescaling, and finally the accepted-step
 * notice. The filter copies each field into the shared spectrum buffer and back, and the pumping
 * measures the energy with `state_energy` and accumulates the work it adds.
 */
#include "ode/ode_solver_rkf45step.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <stdexcept>

#include "framework/listing.hpp"

namespace nerix {

ode_solver_rkf45step::ode_solver_rkf45step(int neqn, const rkf45_step_setup& setup)
    : ode_solver(neqn, -1.0, -1.0),
      dt_(setup.dt),
      breaking_(setup.breaking),
      g_(setup.g),
      energy0_(setup.energy0),
      pumping_(setup.energy_pumping),
      time_sign_(setup.time_sign),
      nx_(setup.nx),
      ny_(setup.ny),
      nxny_(setup.nx * setup.ny),
      stages_(static_cast<std::size_t>(std::max(neqn, 0))) {
  if (nx_ < 1 || ny_ < 1 || neqn != 2 * nxny_)
    throw std::invalid_argument("ode_solver_rkf45step: the state must hold two fields of nx by ny");
  // The negated comparison also rejects a NaN dt.
  if (!(dt_ > 0.0) || !std::isfinite(dt_))
    throw std::invalid_argument("ode_solver_rkf45step: the substep dt must be positive");
  if (filtering()) {
    const int nxh = nx_ / 2 + 1;
    // One weight per half-spectrum coefficient, for example nx = 8, ny = 4 needs 5 * 4 = 20
    // weights.
    if (setup.filter_weights.size() != static_cast<std::size_t>(nxh) * static_cast<std::size_t>(ny_) ||
        setup.transform == nullptr)
      throw std::invalid_argument(
          "ode_solver_rkf45step: breaking 1 and 2 need the filter weights and a transform");
    filter_.resize(nxh, ny_);
    std::copy(setup.filter_weights.begin(), setup.filter_weights.end(), filter_.begin());
    transform_ = setup.transform;
    spectrum_.resize(nxh, ny_);
  }
}

long long fixed_step_substeps(double interval, double dt) {
  // An empty interval takes no substep, so `integrate` leaves y and yp untouched.
  if (interval == 0.0) return 0;
  // Nearest integer, halves away from zero; an interval shorter than dt/2 still gets one step.
  const double n = std::round(interval / dt);
  // The cap keeps the conversion within long long. Example: interval 1.0, dt 0.3 gives 3.33, which
  // becomes 3 substeps.
  return std::max(1LL, static_cast<long long>(std::min(n, 9.0e18)));
}

ode_outcome ode_solver_rkf45step::integrate(ode_rhs& f, std::span<double> y, std::span<double> yp, double t,
                                            double tout) {
  assert(y.size() == static_cast<std::size_t>(neqn_) && yp.size() == y.size());
  const long long n = substeps(t, tout);
  if (n > 0) {
    // With the absolute distance the step is positive even when tout < t. With the example above,
    // h = 1/3.
    const double h = std::abs(tout - t) / static_cast<double>(n);
    double tau = t;
    for (long long i = 0; i < n; ++i) {
      stages_.step(f, tau, h, y, yp, y);
      tau += h;
      if (filtering()) breaking_filter(y);
      f.rhs(tau, y, yp);  // yp belongs to the filtered state
      // The energy reads yp, so the pumping must follow the fresh evaluation.
      if (pumping_) energy_pumping(y, yp);
      f.step_accepted(tau, y, yp);
    }
  }
  status_ = ode_status::reached;
  return {status_, tout};
}

double ode_solver_rkf45step::state_energy(std::span<const double> y, std::span<const double> yp) const {
  const std::size_t nxny = static_cast<std::size_t>(nxny_);
  const double* eta = y.data();
  const double* psi = y.data() + nxny;
  const double* eta_t = yp.data();
  double sum = 0.0;
  // time_sign_ * eta_t is exact (a sign), so a forward run sums the same products.
  for (std::size_t i = 0; i < nxny; ++i) sum += psi[i] * (time_sign_ * eta_t[i]) + g_ * eta[i] * eta[i];
  return 0.5 * sum / static_cast<double>(nxny_);
}

void ode_solver_rkf45step::breaking_filter(std::span<double> y) {
  assert(filtering());
  const std::size_t nxny = static_cast<std::size_t>(nxny_);
  const std::size_t nspec = spectrum_.size();
  // Half 0 is eta and half 1 is psi, each filtered through the same spectrum buffer.
  for (std::size_t half = 0; half < 2; ++half) {
    const field_view field(y.data() + half * nxny, nx_, ny_);
    transform_->forward(const_field_view(field.data(), nx_, ny_), spectrum_);
    complex* c = spectrum_.data();
    const double* w = filter_.data();
    // Weights and spectrum share the shape (nx/2+1, ny), so index m pairs them.
    for (std::size_t m = 0; m < nspec; ++m) c[m] *= w[m];
    transform_->backward(spectrum_, field);
  }
}

void ode_solver_rkf45step::energy_pumping(std::span<double> y, std::span<double> yp) {
  const double energy = state_energy(y, yp);
  // E is quadratic in y and yp together, so scaling both by c gives c^2 E. For example, energy0 =
  // 4 and E = 1 give c = 2.
  const double c = std::sqrt(energy0_ / energy);
  // E = 0 makes c infinite and E < 0 makes it NaN, and both leave the state as it is.
  if (!(energy > 0.0) || !std::isfinite(c)) {
    if (!pumping_warned_) {
      print_line(
          "Warning: Energy pumping skipped: the state energy is not positive or the scaling factor is "
          "not finite.");
      pumping_warned_ = true;
    }
    return;
  }
  for (double& v : y) v *= c;
  for (double& v : yp) v *= c;
  rescaling_work_ += energy0_ - energy;
}

}  // namespace nerix
