#include "hosm/wave_model_hosm.hpp"

#include <algorithm>
#include <cassert>
#include <numbers>
#include <span>

#include "framework/stop_request.hpp"
#include "wave_models/getters.hpp"

namespace nerix {

namespace {

std::size_t points(const grid& g) { return static_cast<std::size_t>(g.nx) * static_cast<std::size_t>(g.ny); }
// Doubles rounded up to whole 4 KiB pages: the work planes then all start at the same offset within
// a page, so that a loop storing to one plane at index p and loading another at index p never
// sees a store to a nearby lower address of the same page offset (which the processor would take
// for a dependence, 4K aliasing); planes a few cache lines apart stalled such loops badly.
std::size_t whole_pages(std::size_t doubles) { return (doubles + 511) / 512 * 512; }
std::size_t half_points(const grid& g) {
  return static_cast<std::size_t>(g.nxh) * static_cast<std::size_t>(g.ny);
}

}  // namespace

wave_model_hosm::wave_model_hosm(const input_parameters& input, const grid& plain, const grid& dealiased,
                                 fft_layer& fft, const_field_view eta0, const_field_view psi0)
    : wave_model_integrated(input, plain, dealiased, fft),
      order_(input.NML.M),
      breaking_kind_(input.NML.BREAKING),
      influxing_(input.NML.INFLUXING != 0),
      g_(input.NML.G),
      ta_(input.NML.TA),
      na_(input.NML.NA),
      nd_(points(dealiased)),
      nhd_(half_points(dealiased)),
      plane_stride_(whole_pages(std::max(2 * nhd_, nd_))),
      plane_count_(5 + std::max(order_ - 1, plain.ndim == 2 ? 2 : 0)),
      planes_(static_cast<std::size_t>(plane_count_) * plane_stride_),
      w_(static_cast<std::size_t>(order_) * points(dealiased)) {
  assert(eta0.nx() == plain.nx && eta0.ny() == plain.ny && psi0.nx() == plain.nx && psi0.ny() == plain.ny);
  assert(order_ >= 1);  // the input check admits no lower order
  assign_work_planes();
  reserve_orders(order_);
  make_components(input, fft);
  size_term_scratch();

  // Each of the steps that follow takes a second on a large grid (the work planes above are
  // touched first there, the integrator sizes its own); a stop request is heard between them.
  poll_stop_request();
  t = 0.0;
  copy_into(eta0, eta_);
  copy_into(psi0, psi_);
  // The initial derivatives; a direct call, so it is not counted in nfev.
  rhs(0.0, eta_, psi_, eta_t_, psi_t_);
  state_changed();
  poll_stop_request();
  make_integrator(": Invalid choice of odesolver in wave_model_hosm::constructor.");
  // iflag stays 0 until the first advance.
}

void wave_model_hosm::assign_work_planes() {
  const grid& plain = plain_grid();
  const grid& dealiased = dealiased_grid();
  const int nyd = dealiased.ny;
  const work_memory work = lend_work_memory();
  psi_hat_d_ = work.spectrum(0);
  eta_hat_d_ = work.spectrum(1);
  eta_d_ = work.field(2);
  derivative_field_ = work.field(3);
  next_order_ = work.field(4);
  eta_x_ = work.field(3);
  psi_x_ = work.field(4);
  if (plain.ndim == 2) {
    eta_y_ = work.field(5);
    psi_y_ = work.field(6);
  }
  for (int q = 2; q <= order_; ++q) phi_orders_.push_back(work.spectrum(5 + q - 2));
  // A plain spectrum padded to the dealiased grid (see `fft_layer::fft_pad_spectrum_into`) holds
  // its modes in the first nxh columns of the rows of ky >= 0 and of ky < 0, the latter from the
  // mirrored Nyquist row on when the plain ny is even and the grids differ in y; the rest is zero.
  full_band_ = {dealiased.nxh, {{0, nyd}, {nyd, nyd}}};
  if (plain.ndim == 1) {
    padded_band_ = {plain.nxh, {{0, 1}, {1, 1}}};
  } else {
    const bool row_rule = plain.ny_even && plain.ny != nyd;
    padded_band_ = {plain.nxh, {{0, plain.nyh}, {nyd - plain.ny + plain.nyh - (row_rule ? 1 : 0), nyd}}};
  }
}

void wave_model_hosm::make_components(const input_parameters& input, fft_layer& fft) {
  // In the order in which they depend on each other: the influx takes the depth component's
  // bathymetry, and the second depth method is tuned to the influx's peak frequency.
  const namelist_record& nml = input.NML;
  const grid& plain = plain_grid();
  const grid& dealiased = dealiased_grid();
  switch (nml.VARDEPTH) {
    case 1:
    case 2:
      depth_kind_ = nml.VARDEPTH == 1 ? depth_treatment::vardepth1 : depth_treatment::vardepth2;
      depth_ = make_hosm_depth(input, plain, dealiased, &fft);
      if (influxing_) influx_ = make_hosm_influx(input, plain, depth_->depth_x());
      {
        // Both methods are searched for a wave that grows, with the wave maker's damping zones
        // where it has them: a wave that they absorb faster than it grows does not grow.
        const double two_pi = 2.0 * std::numbers::pi;
        const double omegap = influxing_ ? influx_->omegap() : two_pi / nml.TP;
        std::span<const double> damping;
        if (influxing_)
          damping = std::span<const double>(influx_->damping().data(), influx_->damping().size());
        depth_->setup(omegap, damping);
      }
      break;
    default:
      depth_kind_ = depth_treatment::constant;
      if (influxing_) influx_ = make_hosm_influx(input, plain, std::nullopt);
      break;
  }
  if (breaking_kind_ != 0) breaking_ = make_hosm_breaking(input, dealiased, &fft);
}

void wave_model_hosm::size_term_scratch() {
  const int nxd = dealiased_grid().nx, nyd = dealiased_grid().ny;
  // Without breaking in the right-hand side and without influx nothing reads the gradients after
  // the nonlinear terms, which then take their place.
  const bool breaking_in_rhs = breaking_ != nullptr && breaking_kind_ >= 4 && breaking_kind_ <= 6;
  direct_ = !breaking_in_rhs && !influxing_;
  if (direct_) {
    n_eta_ = eta_x_;
    n_psi_ = psi_x_;
  } else {
    n_eta_own_.resize(nxd, nyd);
    n_psi_own_.resize(nxd, nyd);
    n_eta_ = n_eta_own_;
    n_psi_ = n_psi_own_;
  }
  if (breaking_kind_ == 4) eta_t_full_d_.resize(nxd, nyd);
  if (breaking_kind_ == 5 || breaking_kind_ == 6) {
    l_eta_.resize(nxd, nyd);
    l_psi_.resize(nxd, nyd);
  }
  if (influxing_) {
    plain_work_.resize(plain_grid().nx, plain_grid().ny);
    const const_field_view a = influx_->nladjust();
    const const_field_view d = influx_->damping();
    for (std::size_t p = 0; p < d.size(); ++p)
      if (a[p] != 1.0 || d[p] != 0.0) forced_points_.push_back(p);
    forced_n_eta_.assign(forced_points_.size(), 0.0);
    forced_n_psi_.assign(forced_points_.size(), 0.0);
  }
}

forced_state wave_model_hosm::forcing_at(double time, const_field_view eta, const_field_view psi,
                                         const_field_view eta_t, const_field_view psi_t, double derivative_sign) {
  if (!influxing_) return {};
  const std::size_t n = eta.size();
  const std::size_t ix = static_cast<std::size_t>(influx_->ix());
  const double source = 2.0 * influx_->value_at(time);
  const double* a = influx_->nladjust().data();
  const double* d = influx_->damping().data();
  const double sign = derivative_sign;
  // The terms kept belong to this state when the last evaluation was at its time.
  const bool terms = forced_n_time_ == time;

  // H with the weighted surface velocity K_a = eta_t + d eta - s, corrected below where a < 1.
  double kinetic = 0.0, potential = 0.0;
  for (std::size_t p = 0; p < n; ++p) {
    kinetic += psi[p] * (sign * eta_t[p] + d[p] * eta[p]);
    potential += eta[p] * eta[p];
  }
  kinetic -= psi[ix] * source;
  double power = 0.0, damping_power = 0.0;
  for (std::size_t q = 0; q < forced_points_.size(); ++q) {
    const std::size_t p = forced_points_[q];
    const double w = 1.0 - a[p];
    const double n_eta = terms ? forced_n_eta_[q] : 0.0;
    const double n_psi = terms ? forced_n_psi_[q] : 0.0;
    const double s = p == ix ? source : 0.0;
    const double k = sign * eta_t[p] + d[p] * eta[p] - s + w * n_eta;
    const double minus_dh_deta = sign * psi_t[p] + d[p] * psi[p] + w * n_psi;
    kinetic += psi[p] * w * n_eta;
    const double damping = d[p] * (minus_dh_deta * eta[p] - k * psi[p]);
    power += minus_dh_deta * (w * n_eta - s) - k * w * n_psi + damping;
    damping_power += damping;
  }
  const double points = static_cast<double>(n);
  return {power / points, {0.5 * kinetic / points, 0.5 * g_ * potential / points}, damping_power / points};
}

wave_model_hosm::~wave_model_hosm() = default;

double* wave_model_hosm::work_memory::plane(int i) const {
  assert(i >= 0 && i < count_);
  return first_ + static_cast<std::size_t>(i) * stride_;
}

wave_model_hosm::work_memory wave_model_hosm::lend_work_memory() {
  work_memory work;
  work.first_ = planes_.data();
  work.stride_ = plane_stride_;
  work.count_ = plane_count_;
  work.nxd_ = dealiased_grid().nx;
  work.nyd_ = dealiased_grid().ny;
  work.velocity_ = w_.span();
  return work;
}

}  // namespace nerix
