#include "wave_models/wave_model_integrated.hpp"

#include <algorithm>
#include <cassert>

#include "framework/stop_request.hpp"
#include "wave_models/getters.hpp"

namespace nerix {

namespace {

std::size_t points(const grid& g) { return static_cast<std::size_t>(g.nx) * static_cast<std::size_t>(g.ny); }


void negate(std::span<double> values) {
  for (double& v : values) v = -v;
}

}  // namespace

/// The right-hand side handed to the integrator: views on the two halves of its vectors, the
/// model's `rhs`, and the evaluation count. The model's own state is never touched. The
/// integrator's time is s = t, or s = -t in a run backward in time, where the model's d/dt is
/// negated to give d/ds.
class wave_model_integrated::rhs_adapter final : public ode_rhs {
 public:
  explicit rhs_adapter(wave_model_integrated& model) : model_(model) {}
  void rhs(double s, std::span<const double> y, std::span<double> yp) override {
    // A safe point: before the evaluation, an abandoned step changes nothing already written.
    stop_point(model_.time_reversed_ ? -s : s);
    const int nx = model_.nx();
    const int ny = model_.ny();
    const std::size_t n = points(model_.plain_grid());
    assert(y.size() == 2 * n && yp.size() == 2 * n);
    model_.rhs(model_.time_reversed_ ? -s : s, const_field_view(y.data(), nx, ny),
               const_field_view(y.data() + n, nx, ny), field_view(yp.data(), nx, ny),
               field_view(yp.data() + n, nx, ny));
    if (model_.time_reversed_) negate(yp);
    ++model_.nfev;
  }
  // The work of the forcing over the accepted step, at the physical time (the derivatives the
  // integrator carries are d/ds, -d/dt backward in time).
  void step_accepted(double s, std::span<const double> y, std::span<const double> yp) override {
    if (!model_.forcing_work_.started()) return;
    const int nx = model_.nx();
    const int ny = model_.ny();
    const std::size_t n = points(model_.plain_grid());
    const double t = model_.time_reversed_ ? -s : s;
    const forced_state state = model_.forcing_at(
        t, const_field_view(y.data(), nx, ny), const_field_view(y.data() + n, nx, ny),
        const_field_view(yp.data(), nx, ny), const_field_view(yp.data() + n, nx, ny),
        model_.time_reversed_ ? -1.0 : 1.0);
    model_.forcing_work_.step(t, state);
  }

 private:
  wave_model_integrated& model_;
};

wave_model_integrated::wave_model_integrated(const input_parameters& input, const grid& plain,
                                             const grid& dealiased, fft_layer& fft)
    : wave_model(input, plain, dealiased, fft),
      y_(2 * points(plain)),
      yp_(2 * points(plain)),
      eta_(y_.data(), plain.nx, plain.ny),
      psi_(y_.data() + points(plain), plain.nx, plain.ny),
      eta_t_(yp_.data(), plain.nx, plain.ny),
      psi_t_(yp_.data() + points(plain), plain.nx, plain.ny),
      time_reversed_(input.NML.TMAX < 0.0),
      plain_transform_(fft) {
  t = 0.0;
}

wave_model_integrated::~wave_model_integrated() = default;

void wave_model_integrated::make_integrator(std::string_view invalid_choice_message) {
  initial_energy_ = energy();
  const namelist_record& nml = input().NML;
  const grid& plain = plain_grid();
  ode_solver_setup setup;
  setup.neqn = plain.nxny2;
  setup.relerr = nml.RELT;
  setup.abserr = nml.ABST;
  setup.fixed_step.nx = plain.nx;
  setup.fixed_step.ny = plain.ny;
  setup.fixed_step.dt = nml.DT;
  setup.fixed_step.g = nml.G;
  // The energy pumping of the fixed-step integrator holds the energy at this reference: the
  // state's own energy at t = 0 keeps the wave field as it started.
  setup.fixed_step.energy0 = initial_energy_;
  setup.fixed_step.energy_pumping = nml.ENERGY_PUMPING;
  setup.fixed_step.time_sign = time_reversed_ ? -1.0 : 1.0;
  setup.fixed_step.breaking = nml.BREAKING;
  const ode_solver_kind kind = ode_solver_named(nml.ODESOLVER, invalid_choice_message);
  if (kind == ode_solver_kind::rkf45_step && (nml.BREAKING == 1 || nml.BREAKING == 2)) {
    breaking_filter_ = plain.get_kxky_filter(nml.BREAKING, nml.FC, nml.KPJ, nml.BETA_1, nml.BETA_2);
    setup.fixed_step.filter_weights = breaking_filter_.span();
    setup.fixed_step.transform = &plain_transform_;
  }
  solver_ = make_ode_solver(kind, setup);
}

void wave_model_integrated::meter_forcing_work() {
  if (!has_forcing()) return;
  forcing_work_.start(t, forcing_at(t, eta_, psi_, eta_t_, psi_t_, 1.0));
}

wave_model_integrated::energy_budget wave_model_integrated::budget() {
  // The integrator's rescaling (energy pumping) acts at the end of its steps, which end at the
  // output times.
  const double rescaling = solver_->rescaling_work();
  if (!forcing_work_.started()) return {energy_split(), rescaling, 0.0};
  const work_meter::reading r = forcing_work_.at(t);
  return {r.held, r.work + rescaling, r.absorbed};
}

void wave_model_integrated::state_changed() {
  valid_ = wave_model_cache_flags{};
  valid_.eta_valid = valid_.psi_valid = valid_.eta_t_valid = valid_.psi_t_valid = true;
}

// A run backward in time (TMAX < 0) is integrated forward in s = -t: every integrator then steps
// the same way whatever the direction of the run (the fixed-step one steps only forward), the
// right-hand side is evaluated at the physical time t = -s of the state it is given, so forcing
// that depends on time (the first-order waves that drive the bound ones) belongs to the same
// instant as the state, and the derivatives the model keeps and shows are d/dt either way.
void wave_model_integrated::advance(double t_out) {
  // The state and its derivative already are the integrator's vectors; backward in time the
  // integrator carries d/ds = -d/dt, so the derivative is turned for it and back again (exact).
  const double sign = time_reversed_ ? -1.0 : 1.0;
  if (time_reversed_) negate(yp_);
  rhs_adapter f(*this);
  const ode_outcome outcome = solver_->integrate(f, y_, yp_, sign * t, sign * t_out);
  if (time_reversed_) negate(yp_);

  // When the integrator stops short of t_out the state belongs to the point it reached; the
  // model's time says so, so that advancing again (after status 3, with the enlarged tolerances)
  // carries on from where the state really is.
  t = outcome.status == ode_status::reached ? t_out : sign * outcome.t;
  iflag = solver_->iflag();
  relt = solver_->relerr();
  abst = solver_->abserr();
  state_changed();
}

void wave_model_integrated::get_eta_into(field_view out) { copy_into(eta_, out); }
void wave_model_integrated::get_psi_into(field_view out) { copy_into(psi_, out); }
void wave_model_integrated::get_eta_t_into(field_view out) { copy_into(eta_t_, out); }
void wave_model_integrated::get_psi_t_into(field_view out) { copy_into(psi_t_, out); }

void wave_model_integrated::get_eta_hat_into(spectrum_view out) {
  spectrum_from_field_into(eta_, eta_hat_, valid_.eta_hat_valid, out);
}

void wave_model_integrated::get_psi_hat_into(spectrum_view out) {
  spectrum_from_field_into(psi_, psi_hat_, valid_.psi_hat_valid, out);
}

void wave_model_integrated::get_eta_t_hat_into(spectrum_view out) {
  spectrum_from_field_into(eta_t_, eta_t_hat_, valid_.eta_t_hat_valid, out);
}

void wave_model_integrated::get_psi_t_hat_into(spectrum_view out) {
  spectrum_from_field_into(psi_t_, psi_t_hat_, valid_.psi_t_hat_valid, out);
}

}  // namespace nerix
