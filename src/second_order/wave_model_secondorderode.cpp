#include "second_order/wave_model_secondorderode.hpp"

#include <algorithm>
#include <cassert>

#include "framework/text.hpp"
#include "second_order/second_order.hpp"
#include "wave_models/getters.hpp"

namespace nerix {

namespace {
std::size_t points(const grid& g) { return static_cast<std::size_t>(g.nx) * static_cast<std::size_t>(g.ny); }

// to := sign * from; a plain copy for sign 1.
void copy_signed(const double* from, std::size_t n, double sign, double* to) {
  if (sign == 1.0)
    std::copy_n(from, n, to);
  else
    for (std::size_t i = 0; i < n; ++i) to[i] = sign * from[i];
}
}  // namespace

/// The model's right-hand side in the integrator's vector form: views on the two halves of y and
/// yp, no copies; counts the calls in `nfev`. The integrator's time is the model's integration
/// time (see `integration_sign`): in a run backward in time it is s = -t, and d/ds = -d/dt.
class wave_model_secondorderode::rhs_adapter final : public ode_rhs {
 public:
  explicit rhs_adapter(wave_model_secondorderode& model) : model_(model) {}
  void rhs(double s, std::span<const double> y, std::span<double> yp) override {
    const int nx = model_.nx();
    const int ny = model_.ny();
    const std::size_t n = points(model_.plain_grid());
    assert(y.size() == 2 * n && yp.size() == 2 * n);
    const double sign = model_.integration_sign();
    model_.rhs(sign * s, const_field_view(y.data(), nx, ny), const_field_view(y.data() + n, nx, ny),
               field_view(yp.data(), nx, ny), field_view(yp.data() + n, nx, ny));
    if (model_.time_reversed_)
      for (double& v : yp) v = -v;
    ++model_.nfev;
  }

 private:
  wave_model_secondorderode& model_;
};

wave_model_secondorderode::wave_model_secondorderode(const input_parameters& input, const grid& plain,
                                                     const grid& dealiased, fft_layer& fft,
                                                     const_spectrum_view a)
    : wave_model(input, plain, dealiased, fft),
      companion_(input, plain, dealiased, fft, a),
      time_reversed_(input.NML.TMAX < 0.0),
      g_(input.NML.G),
      plain_transform_(fft),
      eta_(plain.nx, plain.ny),
      psi_(plain.nx, plain.ny),
      eta_t_(plain.nx, plain.ny),
      psi_t_(plain.nx, plain.ny),
      eta_hat_(plain.nxh, plain.ny),
      psi_hat_(plain.nxh, plain.ny),
      eta_t_hat_(plain.nxh, plain.ny),
      psi_t_hat_(plain.nxh, plain.ny),
      y_(2 * points(plain)),
      yp_(2 * points(plain)),
      forcing_eta_hat_(plain.nxh, plain.ny),
      forcing_psi_(plain.nx, plain.ny),
      q_(plain.nxh, plain.ny),
      q_ext_(dealiased.nxh, dealiased.ny),
      k2_ext_(dealiased.nxh, dealiased.ny),
      spectrum_(plain.nxh, plain.ny),
      eta1_hat_ext_(dealiased.nxh, dealiased.ny),
      psi1_hat_ext_(dealiased.nxh, dealiased.ny),
      spectrum_ext_(dealiased.nxh, dealiased.ny),
      eta1_ext_(dealiased.nx, dealiased.ny),
      w1_ext_(dealiased.nx, dealiased.ny),
      lap_ext_(dealiased.nx, dealiased.ny),
      product_ext_(dealiased.nx, dealiased.ny),
      slope_eta_ext_(dealiased.nx, dealiased.ny),
      slope_psi_ext_(dealiased.nx, dealiased.ny),
      kinematic_ext_(dealiased.nx, dealiased.ny),
      dynamic_ext_(dealiased.nx, dealiased.ny) {
  assert(a.nx() == plain.nx && a.ny() == plain.ny);
  for (std::size_t n = 0; n < q_.size(); ++n) q_[n] = plain.k[n] * plain.tanhkh[n];
  for (std::size_t n = 0; n < q_ext_.size(); ++n) {
    q_ext_[n] = dealiased.k[n] * dealiased.tanhkh[n];
    k2_ext_[n] = dealiased.k[n] * dealiased.k[n];
  }

  // The state at t = 0: the free waves with their bound second-order waves, from a temporary
  // interaction object evaluated once on the fly.
  {
    spectrum2d b(plain.nx, plain.ny);
    spectrum2d b_t(plain.nx, plain.ny);
    make_second_order(plain, a, false)->second_order_amplitudes(a, b, b_t);
    amplitudes_to_spectral(b, eta_hat_, psi_hat_);
  }
  fft.fft_backward_into(eta_hat_, eta_);
  fft.fft_backward_into(psi_hat_, psi_);
  t = 0.0;
  // A direct call: not counted in nfev.
  rhs(0.0, eta_, psi_, eta_t_, psi_t_);
  valid_ = wave_model_cache_flags{};
  valid_.eta_valid = valid_.psi_valid = valid_.eta_t_valid = valid_.psi_t_valid = true;
  valid_.eta_hat_valid = valid_.psi_hat_valid = true;

  const namelist_record& nml = input.NML;
  ode_solver_setup setup;
  setup.neqn = plain.nxny2;
  setup.relerr = nml.RELT;
  setup.abserr = nml.ABST;
  setup.fixed_step.nx = plain.nx;
  setup.fixed_step.ny = plain.ny;
  setup.fixed_step.dt = nml.DT;
  setup.fixed_step.g = nml.G;
  // The energy pumping of the fixed-step integrator holds the energy at this reference; the
  // state's own energy at t = 0 keeps the wave field as it started.
  setup.fixed_step.energy0 = energy();
  setup.fixed_step.energy_pumping = nml.ENERGY_PUMPING;
  setup.fixed_step.breaking = nml.BREAKING;
  if (same_text(nml.ODESOLVER, "rkf45_step") && (nml.BREAKING == 1 || nml.BREAKING == 2)) {
    filter_ = plain.get_kxky_filter(nml.BREAKING, nml.FC, nml.KPJ, nml.BETA_1, nml.BETA_2);
    setup.fixed_step.filter_weights = filter_.span();
    setup.fixed_step.transform = &plain_transform_;
  }
  solver_ = make_ode_solver(nml.ODESOLVER, setup,
                            ": Invalid choice of odesolver in wave_model_secondorderode::constructor.");
}

wave_model_secondorderode::~wave_model_secondorderode() = default;

// The integrator always runs forward in the integration time s = sign * t: in a run backward in
// time (TMAX < 0) it integrates d(state)/ds = -d(state)/dt from s = -t to -t_out. Every
// integrator then steps the same way whatever the sign of TMAX (the fixed-step one steps only
// forward), the right-hand side is evaluated at the physical time t = sign * s of the state it
// is given, and the derivatives the model keeps and shows are d/dt, as the closed-form models'.
void wave_model_secondorderode::advance(double t_out) {
  const std::size_t n = points(plain_grid());
  const double sign = integration_sign();
  std::copy_n(eta_.data(), n, y_.data());
  std::copy_n(psi_.data(), n, y_.data() + n);
  copy_signed(eta_t_.data(), n, sign, yp_.data());
  copy_signed(psi_t_.data(), n, sign, yp_.data() + n);

  rhs_adapter f(*this);
  const ode_outcome outcome = solver_->integrate(f, y_, yp_, sign * t, sign * t_out);

  std::copy_n(y_.data(), n, eta_.data());
  std::copy_n(y_.data() + n, n, psi_.data());
  copy_signed(yp_.data(), n, sign, eta_t_.data());
  copy_signed(yp_.data() + n, n, sign, psi_t_.data());
  // When the solver stops short of t_out the state belongs to the point it reached; the model's
  // time says so, so that a later advance carries on from where the state really is.
  t = outcome.status == ode_status::reached ? t_out : sign * outcome.t;
  iflag = solver_->iflag();
  relt = solver_->relerr();
  abst = solver_->abserr();
  valid_ = wave_model_cache_flags{};
  valid_.eta_valid = valid_.psi_valid = valid_.eta_t_valid = valid_.psi_t_valid = true;
}

void wave_model_secondorderode::get_eta_into(field_view out) { copy_into(eta_, out); }
void wave_model_secondorderode::get_psi_into(field_view out) { copy_into(psi_, out); }
void wave_model_secondorderode::get_eta_t_into(field_view out) { copy_into(eta_t_, out); }
void wave_model_secondorderode::get_psi_t_into(field_view out) { copy_into(psi_t_, out); }

void wave_model_secondorderode::get_eta_hat_into(spectrum_view out) {
  spectrum_from_field_into(eta_, eta_hat_, valid_.eta_hat_valid, out);
}

void wave_model_secondorderode::get_psi_hat_into(spectrum_view out) {
  spectrum_from_field_into(psi_, psi_hat_, valid_.psi_hat_valid, out);
}

void wave_model_secondorderode::get_eta_t_hat_into(spectrum_view out) {
  spectrum_from_field_into(eta_t_, eta_t_hat_, valid_.eta_t_hat_valid, out);
}

void wave_model_secondorderode::get_psi_t_hat_into(spectrum_view out) {
  spectrum_from_field_into(psi_t_, psi_t_hat_, valid_.psi_t_hat_valid, out);
}

}  // namespace nerix
