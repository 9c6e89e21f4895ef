#include "numerics/fft.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "framework/fatal.hpp"
#include "framework/listing.hpp"
#include "numerics/fft_wisdom.hpp"
#include "numerics/size_check.hpp"

namespace nerix {
namespace {

// FFTW's planner, its wisdom and `fftw_cleanup` are process-wide, so the count of live layers is
// too: the planner is cleaned up when the last layer of the process goes (at the end of every
// run, since a run owns exactly one layer), never under the plans of another live layer.
int live_layers = 0;

fftw_complex* as_fftw(complex* p) { return reinterpret_cast<fftw_complex*>(p); }
double* as_doubles(complex* p) { return reinterpret_cast<double*>(p); }
const double* as_doubles(const complex* p) { return reinterpret_cast<const double*>(p); }

// FFTW may run a plan on other arrays than those it was planned on only if their SIMD alignment
// is the same.
bool same_alignment(const double* a, const double* b) {
  return fftw_alignment_of(const_cast<double*>(a)) == fftw_alignment_of(const_cast<double*>(b));
}
bool same_alignment(const complex* a, const complex* b) {
  return same_alignment(as_doubles(a), as_doubles(b));
}

fftw_plan_handle checked_plan(fftw_plan plan, const char* name, int n0, int n1) {
  if (plan == nullptr) {
    print_line("Error: FFTW could not create the plan ", name, " for ", n0, " x ", n1, " points.");
    error_stop();
  }
  return fftw_plan_handle(plan);
}

// Whole-field real-to-complex and complex-to-real plans of an nx by ny field stored x fastest.
// FFTW takes its dimensions slowest first, so the sizes are reversed here, and only here.
fftw_plan whole_r2c(int ndim, int nx, int ny, double* in, complex* out) {
  if (ndim == 1) return fftw_plan_dft_r2c_1d(nx, in, as_fftw(out), FFTW_ESTIMATE);
  return fftw_plan_dft_r2c_2d(ny, nx, in, as_fftw(out), FFTW_ESTIMATE);
}
fftw_plan whole_c2r(int ndim, int nx, int ny, complex* in, double* out) {
  if (ndim == 1) return fftw_plan_dft_c2r_1d(nx, as_fftw(in), out, FFTW_ESTIMATE);
  return fftw_plan_dft_c2r_2d(ny, nx, as_fftw(in), out, FFTW_ESTIMATE);
}

// Batches of one-dimensional transforms of length n: `count` of them, consecutive elements
// `stride` apart and consecutive transforms `dist` apart (same stride and distance on both sides).
fftw_plan many_r2c(int n, int count, double* in, int istride, int idist, complex* out, int ostride,
                   int odist) {
  return fftw_plan_many_dft_r2c(1, &n, count, in, nullptr, istride, idist, as_fftw(out), nullptr, ostride,
                                odist, FFTW_ESTIMATE);
}
fftw_plan many_c2r(int n, int count, complex* in, int istride, int idist, double* out, int ostride,
                   int odist) {
  return fftw_plan_many_dft_c2r(1, &n, count, as_fftw(in), nullptr, istride, idist, out, nullptr, ostride,
                                odist, FFTW_ESTIMATE);
}

// o[n] = s[n] / divisor for n < count: the forward transforms' division by the number of points,
// applied as a multiplication by the reciprocal (several times cheaper than a division per value).
// For a power of two the reciprocal is exact and so is every product; otherwise a product may
// differ from the quotient by one rounding.
void divide(const double* s, double* o, std::size_t count, double divisor) {
  const double reciprocal = 1.0 / divisor;
  for (std::size_t n = 0; n < count; ++n) o[n] = s[n] * reciprocal;
}

std::size_t count(int a, int b) { return static_cast<std::size_t>(a) * static_cast<std::size_t>(b); }

// Refuses sizes the layer cannot serve before anything is allocated.
int checked_sizes(int nx, int ny, int nx_ext, int ny_ext) {
  if (nx < 1 || ny < 1 || nx_ext < nx || ny_ext < ny || (ny == 1) != (ny_ext == 1)) {
    print_line("Error: FFT layer sizes ", nx, " x ", ny, " (plain) and ", nx_ext, " x ", ny_ext,
               " (dealiased) are not usable: the dealiased grid must be at least as large as the plain ",
               "grid and of the same dimension.");
    error_stop();
  }
  return nx;
}

}  // namespace

fft_layer::fftw_session::fftw_session() { ++live_layers; }

fft_layer::fftw_session::~fftw_session() {
  if (--live_layers == 0) fftw_cleanup();
}

fft_layer::fft_layer(const grid& plain, const grid& dealiased, const std::string& wisdom_file,
                     wisdom_export when)
    : fft_layer(plain.nx, plain.ny, dealiased.nx, dealiased.ny, wisdom_file, when) {}

fft_layer::fft_layer(int nx, int ny, int nx_ext, int ny_ext, const std::string& wisdom_file,
                     wisdom_export when)
    : fft_nx(checked_sizes(nx, ny, nx_ext, ny_ext)),
      fft_ny(ny),
      fft_nxh(nx / 2 + 1),
      fft_nyh(ny / 2 + 1),
      fft_nxny(checked_size(static_cast<long long>(nx) * ny, "fft_nx*fft_ny")),
      fft_nx_ext(nx_ext),
      fft_ny_ext(ny_ext),
      fft_nxh_ext(nx_ext / 2 + 1),
      fft_nyh_ext(ny_ext / 2 + 1),
      fft_nxny_ext(checked_size(static_cast<long long>(nx_ext) * ny_ext, "fft_nx_ext*fft_ny_ext")),
      fft_nx_even(nx % 2 == 0),
      fft_ny_even(ny % 2 == 0),
      fft_ndim(ny > 1 ? 2 : 1),
      wisdom_file_(wisdom_file),
      work_real_(count(fft_nx, fft_ny), false),
      work_real_ext_(count(fft_nx_ext, fft_ny_ext), false),
      half_store_(std::max(count(fft_nxh, fft_ny), count(fft_nx, fft_nyh))),
      half_store_ext_(std::max(count(fft_nxh_ext, fft_ny_ext), count(fft_nx_ext, fft_nyh_ext))),
      work_half_(half_store_.data(), count(fft_nxh, fft_ny)),
      work_half_ext_(half_store_ext_.data(), count(fft_nxh_ext, fft_ny_ext)),
      work_yhalf_(half_store_.data(), count(fft_nx, fft_nyh)),
      work_yhalf_ext_(half_store_ext_.data(), count(fft_nx_ext, fft_nyh_ext)),
      column_(static_cast<std::size_t>(fft_ny)) {
  make_plans();
  if (when == wisdom_export::at_planning) export_wisdom();
}

void fft_layer::export_wisdom() const {
  // The line that says new wisdom is calculated for the file comes with the wisdom written to it:
  // a run refused before then neither writes the file nor says so.
  if (!wisdom_note_.empty()) print_line(wisdom_note_);
  export_fft_wisdom(wisdom_file_);
}

fft_layer::~fft_layer() = default;  // plans, then buffers, then the session (fftw_cleanup)

void fft_layer::make_plans() {
  const std::string& wisdom_file = wisdom_file_;
  std::string reason;
  switch (import_fft_wisdom(wisdom_file, reason)) {
    case wisdom_import::imported:
      break;
    case wisdom_import::missing:
      wisdom_note_ = "Info: FFTW wisdom file not found. Calculating new FFTW wisdom.";
      break;
    case wisdom_import::unusable:
      wisdom_note_ = "Info: FFTW wisdom file " + wisdom_file + " not used (" + reason +
                     "). Calculating new FFTW wisdom.";
      break;
  }

  double* r = work_real_.data();
  double* re = work_real_ext_.data();
  complex* c = work_half_.data();
  complex* ce = work_half_ext_.data();
  complex* cy = work_yhalf_.data();
  complex* cye = work_yhalf_ext_.data();
  const int nx = fft_nx, ny = fft_ny, nxh = fft_nxh;
  const int nxe = fft_nx_ext, nye = fft_ny_ext, nxhe = fft_nxh_ext;

  // The choice between 1-D and 2-D whole-field plans rests on the plain grid for both grids.
  plan_forward_ = checked_plan(whole_r2c(fft_ndim, nx, ny, r, c), "fft_plan_forward", nx, ny);
  plan_backward_ = checked_plan(whole_c2r(fft_ndim, nx, ny, c, r), "fft_plan_backward", nx, ny);
  plan_forward_ext_ = checked_plan(whole_r2c(fft_ndim, nxe, nye, re, ce), "fft_plan_forward_ext", nxe, nye);
  plan_backward_ext_ = checked_plan(whole_c2r(fft_ndim, nxe, nye, ce, re), "fft_plan_backward_ext", nxe, nye);

  plan_forward_x_ = checked_plan(many_r2c(nx, ny, r, 1, nx, c, 1, nxh), "fft_plan_forward_x", nx, ny);
  plan_forward_y_ = checked_plan(many_r2c(ny, nx, r, nx, 1, cy, nx, 1), "fft_plan_forward_y", nx, ny);
  plan_backward_x_ = checked_plan(many_c2r(nx, ny, c, 1, nxh, r, 1, nx), "fft_plan_backward_x", nx, ny);
  plan_backward_y_ = checked_plan(many_c2r(ny, nx, cy, nx, 1, r, nx, 1), "fft_plan_backward_y", nx, ny);
  plan_forward_x_ext_ =
      checked_plan(many_r2c(nxe, nye, re, 1, nxe, ce, 1, nxhe), "fft_plan_forward_x_ext", nxe, nye);
  plan_forward_y_ext_ =
      checked_plan(many_r2c(nye, nxe, re, nxe, 1, cye, nxe, 1), "fft_plan_forward_y_ext", nxe, nye);
  plan_backward_x_ext_ =
      checked_plan(many_c2r(nxe, nye, ce, 1, nxhe, re, 1, nxe), "fft_plan_backward_x_ext", nxe, nye);
  plan_backward_y_ext_ =
      checked_plan(many_c2r(nye, nxe, cye, nxe, 1, re, nxe, 1), "fft_plan_backward_y_ext", nxe, nye);

  if (fft_ndim == 2 && nxh < nxhe) {
    int n_y = nye;
    plan_forward_y_ext_band_ =
        checked_plan(fftw_plan_many_dft(1, &n_y, nxh, as_fftw(ce), nullptr, nxhe, 1, as_fftw(ce), nullptr,
                                        nxhe, 1, FFTW_FORWARD, FFTW_ESTIMATE),
                     "fft_plan_forward_y_ext_band", nxe, nye);
    plan_backward_y_ext_band_ =
        checked_plan(fftw_plan_many_dft(1, &n_y, nxh, as_fftw(ce), nullptr, nxhe, 1, as_fftw(ce), nullptr,
                                        nxhe, 1, FFTW_BACKWARD, FFTW_ESTIMATE),
                     "fft_plan_backward_y_ext_band", nxe, nye);
  }
}

// ---- Execution helpers ----------------------------------------------------------------------

complex* fft_layer::forward_to_work(fftw_plan plan, const double* in, double* work_in, std::size_t n_in,
                                    complex* work_out) {
  // An out-of-place real-to-complex transform leaves its input intact, so the caller's field is
  // handed to FFTW directly when its alignment allows.
  const double* src = in;
  if (!same_alignment(in, work_in)) {
    std::copy_n(in, n_in, work_in);
    src = work_in;
  }
  fftw_execute_dft_r2c(plan, const_cast<double*>(src), as_fftw(work_out));
  return work_out;
}

void fft_layer::forward_scaled(fftw_plan plan, const double* in, double* work_in, std::size_t n_in,
                               complex* out, complex* work_out, std::size_t n_out, double divisor) {
  const double* src = in;
  if (!same_alignment(in, work_in)) {
    std::copy_n(in, n_in, work_in);
    src = work_in;
  }
  complex* dst = same_alignment(out, work_out) ? out : work_out;
  fftw_execute_dft_r2c(plan, const_cast<double*>(src), as_fftw(dst));
  // Real and imaginary parts alike are divided by the number of points.
  divide(as_doubles(dst), as_doubles(out), 2 * n_out, divisor);
}

void fft_layer::backward_consuming(fftw_plan plan, complex* in_scratch, complex* work_in, std::size_t n_in,
                                   double* out, double* work_out, std::size_t n_out) {
  complex* src = in_scratch;
  if (!same_alignment(in_scratch, work_in)) {
    std::copy_n(in_scratch, n_in, work_in);
    src = work_in;
  }
  double* dst = same_alignment(out, work_out) ? out : work_out;
  fftw_execute_dft_c2r(plan, as_fftw(src), dst);
  if (dst != out) std::copy_n(dst, n_out, out);
}

// ---- Whole-field transforms -----------------------------------------------------------------

void fft_layer::fft_forward_into(const_field_view in, spectrum_view out) {
  assert(in.nx() == fft_nx && in.ny() == fft_ny && out.nx() == fft_nxh && out.ny() == fft_ny);
  forward_scaled(plan_forward_.get(), in.data(), work_real_.data(), work_real_.size(), out.data(),
                 work_half_.data(), work_half_.size(), static_cast<double>(fft_nxny));
}

spectrum2d fft_layer::fft_forward(const_field_view in) {
  spectrum2d out = make_spectrum();
  fft_forward_into(in, out);
  return out;
}

void fft_layer::fft_backward_into(const_spectrum_view in, field_view out) {
  assert(in.nx() == fft_nxh && in.ny() == fft_ny && out.nx() == fft_nx && out.ny() == fft_ny);
  // FFTW's complex-to-real transform destroys its input: the caller's spectrum is copied once.
  std::copy_n(in.data(), work_half_.size(), work_half_.data());
  backward_consuming(plan_backward_.get(), work_half_.data(), work_half_.data(), work_half_.size(),
                     out.data(), work_real_.data(), work_real_.size());
}

void fft_layer::fft_backward_destructive(spectrum_view in, field_view out) {
  assert(in.nx() == fft_nxh && in.ny() == fft_ny && out.nx() == fft_nx && out.ny() == fft_ny);
  backward_consuming(plan_backward_.get(), in.data(), work_half_.data(), work_half_.size(), out.data(),
                     work_real_.data(), work_real_.size());
}

void fft_layer::fft_forward_ext_into(const_field_view in, spectrum_view out) {
  assert(in.nx() == fft_nx_ext && in.ny() == fft_ny_ext && out.nx() == fft_nxh_ext && out.ny() == fft_ny_ext);
  forward_scaled(plan_forward_ext_.get(), in.data(), work_real_ext_.data(), work_real_ext_.size(), out.data(),
                 work_half_ext_.data(), work_half_ext_.size(), static_cast<double>(fft_nxny_ext));
}

void fft_layer::fft_forward_ext_unscaled_into(const_field_view in, spectrum_view out) {
  assert(in.nx() == fft_nx_ext && in.ny() == fft_ny_ext && out.nx() == fft_nxh_ext && out.ny() == fft_ny_ext);
  const complex* s =
      forward_to_work(plan_forward_ext_.get(), in.data(), work_real_ext_.data(), work_real_ext_.size(),
                      same_alignment(out.data(), work_half_ext_.data()) ? out.data() : work_half_ext_.data());
  if (s != out.data()) std::copy_n(s, work_half_ext_.size(), out.data());
}

void fft_layer::fft_backward_ext_into(const_spectrum_view in, field_view out) {
  assert(in.nx() == fft_nxh_ext && in.ny() == fft_ny_ext && out.nx() == fft_nx_ext && out.ny() == fft_ny_ext);
  std::copy_n(in.data(), work_half_ext_.size(), work_half_ext_.data());
  backward_consuming(plan_backward_ext_.get(), work_half_ext_.data(), work_half_ext_.data(),
                     work_half_ext_.size(), out.data(), work_real_ext_.data(), work_real_ext_.size());
}

void fft_layer::fft_backward_ext_destructive(spectrum_view in, field_view out) {
  assert(in.nx() == fft_nxh_ext && in.ny() == fft_ny_ext && out.nx() == fft_nx_ext && out.ny() == fft_ny_ext);
  backward_consuming(plan_backward_ext_.get(), in.data(), work_half_ext_.data(), work_half_ext_.size(),
                     out.data(), work_real_ext_.data(), work_real_ext_.size());
}

void fft_layer::fft_backward_ext_work_into(field_view out) {
  assert(out.nx() == fft_nx_ext && out.ny() == fft_ny_ext);
  backward_consuming(plan_backward_ext_.get(), work_half_ext_.data(), work_half_ext_.data(),
                     work_half_ext_.size(), out.data(), work_real_ext_.data(), work_real_ext_.size());
}

void fft_layer::fft_backward_ext_work_padded_into(field_view out) {
  assert(out.nx() == fft_nx_ext && out.ny() == fft_ny_ext);
  if (!plan_backward_y_ext_band_) {
    fft_backward_ext_work_into(out);
    return;
  }
  // A two-dimensional complex-to-real transform is the transforms along y of every column
  // followed by the complex-to-real transforms along x of every row; a zero column stays zero.
  fftw_complex* w = as_fftw(work_half_ext_.data());
  fftw_execute_dft(plan_backward_y_ext_band_.get(), w, w);
  backward_consuming(plan_backward_x_ext_.get(), work_half_ext_.data(), work_half_ext_.data(),
                     work_half_ext_.size(), out.data(), work_real_ext_.data(), work_real_ext_.size());
}

// ---- Transforms along one axis --------------------------------------------------------------

void fft_layer::fft_forward_x_into(const_field_view in, spectrum_view out) {
  assert(in.nx() == fft_nx && in.ny() == fft_ny && out.nx() == fft_nxh && out.ny() == fft_ny);
  forward_scaled(plan_forward_x_.get(), in.data(), work_real_.data(), work_real_.size(), out.data(),
                 work_half_.data(), work_half_.size(), static_cast<double>(fft_nx));
}

void fft_layer::fft_forward_y_into(const_field_view in, spectrum_view out) {
  assert(in.nx() == fft_nx && in.ny() == fft_ny && out.nx() == fft_nx && out.ny() == fft_nyh);
  forward_scaled(plan_forward_y_.get(), in.data(), work_real_.data(), work_real_.size(), out.data(),
                 work_yhalf_.data(), work_yhalf_.size(), static_cast<double>(fft_ny));
}

void fft_layer::fft_backward_x_into(const_spectrum_view in, field_view out) {
  assert(in.nx() == fft_nxh && in.ny() == fft_ny && out.nx() == fft_nx && out.ny() == fft_ny);
  std::copy_n(in.data(), work_half_.size(), work_half_.data());
  backward_consuming(plan_backward_x_.get(), work_half_.data(), work_half_.data(), work_half_.size(),
                     out.data(), work_real_.data(), work_real_.size());
}

void fft_layer::fft_backward_y_into(const_spectrum_view in, field_view out) {
  assert(in.nx() == fft_nx && in.ny() == fft_nyh && out.nx() == fft_nx && out.ny() == fft_ny);
  std::copy_n(in.data(), work_yhalf_.size(), work_yhalf_.data());
  backward_consuming(plan_backward_y_.get(), work_yhalf_.data(), work_yhalf_.data(), work_yhalf_.size(),
                     out.data(), work_real_.data(), work_real_.size());
}

void fft_layer::fft_forward_x_ext_into(const_field_view in, spectrum_view out) {
  assert(in.nx() == fft_nx_ext && in.ny() == fft_ny_ext && out.nx() == fft_nxh_ext && out.ny() == fft_ny_ext);
  forward_scaled(plan_forward_x_ext_.get(), in.data(), work_real_ext_.data(), work_real_ext_.size(),
                 out.data(), work_half_ext_.data(), work_half_ext_.size(), static_cast<double>(fft_nx_ext));
}

void fft_layer::fft_forward_y_ext_into(const_field_view in, spectrum_view out) {
  assert(in.nx() == fft_nx_ext && in.ny() == fft_ny_ext && out.nx() == fft_nx_ext && out.ny() == fft_nyh_ext);
  forward_scaled(plan_forward_y_ext_.get(), in.data(), work_real_ext_.data(), work_real_ext_.size(),
                 out.data(), work_yhalf_ext_.data(), work_yhalf_ext_.size(), static_cast<double>(fft_ny_ext));
}

void fft_layer::fft_backward_x_ext_into(const_spectrum_view in, field_view out) {
  assert(in.nx() == fft_nxh_ext && in.ny() == fft_ny_ext && out.nx() == fft_nx_ext && out.ny() == fft_ny_ext);
  std::copy_n(in.data(), work_half_ext_.size(), work_half_ext_.data());
  backward_consuming(plan_backward_x_ext_.get(), work_half_ext_.data(), work_half_ext_.data(),
                     work_half_ext_.size(), out.data(), work_real_ext_.data(), work_real_ext_.size());
}

void fft_layer::fft_backward_y_ext_into(const_spectrum_view in, field_view out) {
  assert(in.nx() == fft_nx_ext && in.ny() == fft_nyh_ext && out.nx() == fft_nx_ext && out.ny() == fft_ny_ext);
  std::copy_n(in.data(), work_yhalf_ext_.size(), work_yhalf_ext_.data());
  backward_consuming(plan_backward_y_ext_.get(), work_yhalf_ext_.data(), work_yhalf_ext_.data(),
                     work_yhalf_ext_.size(), out.data(), work_real_ext_.data(), work_real_ext_.size());
}

// ---- Padding and truncation -----------------------------------------------------------------
//
// Both grids share dkx and dky and the forward transforms divide by the number of points, so a
// plain mode and the dealiased mode of the same (kx, ky) hold the same coefficient: column i is
// column i, rows of ky >= 0 keep their index, and plain row j of ky < 0 is dealiased row
// ny_ext - ny + j. The plain grid's Nyquist entries stand for the +- pair together; the dealiased
// grid resolves both, so padding splits them in halves and truncation sums the halves back.
// `divisor` lets a forward transform's scaling be applied while copying (1 means none).

void fft_layer::pad(const complex* in, complex* out, double divisor) const {
  const int nxh = fft_nxh, ny = fft_ny, nyh = fft_nyh;
  const int nxhe = fft_nxh_ext, nye = fft_ny_ext;
  const bool column_rule = fft_nx_even && nxh != nxhe;
  const bool row_rule = fft_ny_even && ny != nye;
  const complex zero(0.0, 0.0);

  // Copies plain row `j` into dealiased row `je`, zero beyond the plain kx range.
  auto copy_row = [&](int j, int je) {
    const complex* src = in + count(nxh, j);
    complex* dst = out + count(nxhe, je);
    if (divisor == 1.0)
      std::copy_n(src, nxh, dst);
    else
      divide(as_doubles(src), as_doubles(dst), 2 * static_cast<std::size_t>(nxh), divisor);
    std::fill(dst + nxh, dst + nxhe, zero);
    if (column_rule) dst[nxh - 1] *= 0.5;
  };
  auto zero_rows = [&](int from, int to) { std::fill(out + count(nxhe, from), out + count(nxhe, to), zero); };

  if (fft_ndim == 1) {
    copy_row(0, 0);
    return;
  }
  for (int j = 0; j < nyh; ++j) copy_row(j, j);
  zero_rows(nyh, nye - ny + nyh);
  for (int j = nyh; j < ny; ++j) copy_row(j, nye - ny + j);
  if (row_rule) {
    // Plain row ny/2 holds ky = +-ny/2 dky together: half of it to each of the two rows.
    complex* plus = out + count(nxhe, nyh - 1);
    complex* minus = out + count(nxhe, nye - ny / 2);
    for (int i = 0; i < nxh; ++i) plus[i] *= 0.5;
    std::copy_n(plus, nxhe, minus);
  }
}

void fft_layer::truncate(const complex* in, complex* out, double divisor) {
  const int nxh = fft_nxh, ny = fft_ny, nyh = fft_nyh;
  const int nxhe = fft_nxh_ext, nye = fft_ny_ext;
  const bool column_rule = fft_nx_even && nxh != nxhe;
  const bool row_rule = fft_ny_even && ny != nye;

  auto copy_row = [&](int je, int j) {
    const complex* src = in + count(nxhe, je);
    complex* dst = out + count(nxh, j);
    if (divisor == 1.0)
      std::copy_n(src, nxh, dst);
    else
      divide(as_doubles(src), as_doubles(dst), 2 * static_cast<std::size_t>(nxh), divisor);
  };

  if (fft_ndim == 1) {
    copy_row(0, 0);
    if (column_rule) out[nxh - 1] = complex(2.0 * out[nxh - 1].real(), 0.0);
    return;
  }
  for (int j = 0; j < nyh; ++j) copy_row(j, j);
  for (int j = nyh; j < ny; ++j) copy_row(nye - ny + j, j);

  if (row_rule) {
    // Fold ky = -ny/2 onto +ny/2. At kx = 0 the -ky partner is the conjugate of the +ky entry,
    // so the sum is twice its real part.
    complex* row = out + count(nxh, nyh - 1);
    const complex* minus = in + count(nxhe, nye - ny / 2);
    const double reciprocal = 1.0 / divisor;
    row[0] = complex(2.0 * row[0].real(), 0.0);
    for (int i = 1; i < nxh; ++i)
      row[i] = row[i] + complex(minus[i].real() * reciprocal, minus[i].imag() * reciprocal);
  }
  if (column_rule) {
    // Fold kx = -nx/2 onto +nx/2: the -kx entry of row j is the conjugate of the +kx entry of
    // row -j, all taken from the column as it stands before this step.
    for (int j = 0; j < ny; ++j) column_[j] = out[count(nxh, j) + nxh - 1];
    out[nxh - 1] = complex(2.0 * column_[0].real(), 0.0);
    for (int j = 1; j < ny; ++j) out[count(nxh, j) + nxh - 1] = column_[j] + std::conj(column_[ny - j]);
  }
}

void fft_layer::fft_pad_spectrum_into(const_spectrum_view in, spectrum_view out) {
  assert(in.nx() == fft_nxh && in.ny() == fft_ny && out.nx() == fft_nxh_ext && out.ny() == fft_ny_ext);
  pad(in.data(), out.data(), 1.0);
}

void fft_layer::fft_truncate_spectrum_into(const_spectrum_view in, spectrum_view out) {
  assert(in.nx() == fft_nxh_ext && in.ny() == fft_ny_ext && out.nx() == fft_nxh && out.ny() == fft_ny);
  truncate(in.data(), out.data(), 1.0);
}

void fft_layer::fft_forward_pad_into(const_field_view in, spectrum_view out) {
  assert(in.nx() == fft_nx && in.ny() == fft_ny && out.nx() == fft_nxh_ext && out.ny() == fft_ny_ext);
  const complex* s = forward_to_work(plan_forward_.get(), in.data(), work_real_.data(), work_real_.size(),
                                     work_half_.data());
  pad(s, out.data(), static_cast<double>(fft_nxny));
}

void fft_layer::fft_backward_pad_into(const_spectrum_view in, field_view out) {
  assert(in.nx() == fft_nxh && in.ny() == fft_ny && out.nx() == fft_nx_ext && out.ny() == fft_ny_ext);
  pad(in.data(), work_half_ext_.data(), 1.0);
  backward_consuming(plan_backward_ext_.get(), work_half_ext_.data(), work_half_ext_.data(),
                     work_half_ext_.size(), out.data(), work_real_ext_.data(), work_real_ext_.size());
}

void fft_layer::fft_forward_truncate_into(const_field_view in, spectrum_view out) {
  assert(in.nx() == fft_nx_ext && in.ny() == fft_ny_ext && out.nx() == fft_nxh && out.ny() == fft_ny);
  const complex* s = forward_to_work(plan_forward_ext_.get(), in.data(), work_real_ext_.data(),
                                     work_real_ext_.size(), work_half_ext_.data());
  truncate(s, out.data(), static_cast<double>(fft_nxny_ext));
}

void fft_layer::fft_truncate_backward_into(const_spectrum_view in, field_view out) {
  assert(in.nx() == fft_nxh_ext && in.ny() == fft_ny_ext && out.nx() == fft_nx && out.ny() == fft_ny);
  truncate(in.data(), work_half_.data(), 1.0);
  backward_consuming(plan_backward_.get(), work_half_.data(), work_half_.data(), work_half_.size(),
                     out.data(), work_real_.data(), work_real_.size());
}

void fft_layer::fft_ext_to_plain_into(const_field_view in, field_view out) {
  assert(in.nx() == fft_nx_ext && in.ny() == fft_ny_ext && out.nx() == fft_nx && out.ny() == fft_ny);
  const complex* s;
  if (plan_forward_y_ext_band_) {
    // The two-dimensional transform as the transforms along x of every row, then along y of the
    // columns the truncation keeps only.
    s = forward_to_work(plan_forward_x_ext_.get(), in.data(), work_real_ext_.data(), work_real_ext_.size(),
                        work_half_ext_.data());
    fftw_complex* w = as_fftw(work_half_ext_.data());
    fftw_execute_dft(plan_forward_y_ext_band_.get(), w, w);
  } else {
    s = forward_to_work(plan_forward_ext_.get(), in.data(), work_real_ext_.data(), work_real_ext_.size(),
                        work_half_ext_.data());
  }
  truncate(s, work_half_.data(), static_cast<double>(fft_nxny_ext));
  backward_consuming(plan_backward_.get(), work_half_.data(), work_half_.data(), work_half_.size(),
                     out.data(), work_real_.data(), work_real_.size());
}

void fft_layer::fft_plain_to_ext_into(const_field_view in, field_view out) {
  assert(in.nx() == fft_nx && in.ny() == fft_ny && out.nx() == fft_nx_ext && out.ny() == fft_ny_ext);
  const complex* s = forward_to_work(plan_forward_.get(), in.data(), work_real_.data(), work_real_.size(),
                                     work_half_.data());
  pad(s, work_half_ext_.data(), static_cast<double>(fft_nxny));
  backward_consuming(plan_backward_ext_.get(), work_half_ext_.data(), work_half_ext_.data(),
                     work_half_ext_.size(), out.data(), work_real_ext_.data(), work_real_ext_.size());
}

void fft_layer::fft_dealias(field_view field) {
  assert(field.nx() == fft_nx_ext && field.ny() == fft_ny_ext);
  // Everything stays in spectral space between the two transforms.
  const complex* s = forward_to_work(plan_forward_ext_.get(), field.data(), work_real_ext_.data(),
                                     work_real_ext_.size(), work_half_ext_.data());
  truncate(s, work_half_.data(), static_cast<double>(fft_nxny_ext));
  pad(work_half_.data(), work_half_ext_.data(), 1.0);
  backward_consuming(plan_backward_ext_.get(), work_half_ext_.data(), work_half_ext_.data(),
                     work_half_ext_.size(), field.data(), work_real_ext_.data(), work_real_ext_.size());
}

// ---- Hilbert transforms ---------------------------------------------------------------------

void fft_layer::hilbert(bool ext, const_field_view in, field_view out) {
  const int ny = ext ? fft_ny_ext : fft_ny;
  if (ny > 1) {
    print_line("Hilbert only works for 1D array (ny = 1, ndim = 1).");
    error_stop();
  }
  const int nx = ext ? fft_nx_ext : fft_nx;
  const int nxh = ext ? fft_nxh_ext : fft_nxh;
  assert(in.nx() == nx && in.ny() == 1 && out.nx() == nx && out.ny() == 1);
  const page_buffer<double>& work_real = ext ? work_real_ext_ : work_real_;
  const std::span<complex> work_half = ext ? work_half_ext_ : work_half_;
  const fftw_plan forward = ext ? plan_forward_ext_.get() : plan_forward_.get();
  const fftw_plan backward = ext ? plan_backward_ext_.get() : plan_backward_.get();

  complex* s = forward_to_work(forward, in.data(), work_real.data(), work_real.size(), work_half.data());
  const double reciprocal = 1.0 / static_cast<double>(nx);
  // Drop the mean; scale, and multiply every other coefficient by -i: (a, b) -> (b, -a).
  s[0] = complex(0.0, 0.0);
  for (int i = 1; i < nxh; ++i) s[i] = complex(s[i].imag() * reciprocal, -(s[i].real() * reciprocal));
  backward_consuming(backward, s, work_half.data(), work_half.size(), out.data(), work_real.data(),
                     work_real.size());
}

void fft_layer::fft_hilbert_into(const_field_view in, field_view out) { hilbert(false, in, out); }

void fft_layer::fft_hilbert_ext_into(const_field_view in, field_view out) { hilbert(true, in, out); }

// ---- One-off transforms ---------------------------------------------------------------------

void fft_1d_forward(std::span<complex> xhat, int n, std::span<const double> x) {
  assert(n >= 1 && x.size() >= static_cast<std::size_t>(n) &&
         xhat.size() >= static_cast<std::size_t>(n / 2 + 1));
  // An out-of-place real-to-complex transform leaves x intact; planning with FFTW_ESTIMATE
  // writes nothing into the arrays.
  double* in = const_cast<double*>(x.data());
  const fftw_plan_handle plan =
      checked_plan(fftw_plan_dft_r2c_1d(n, in, as_fftw(xhat.data()), FFTW_ESTIMATE), "fft_1d_forward", n, 1);
  fftw_execute_dft_r2c(plan.get(), in, as_fftw(xhat.data()));
  const double reciprocal = 1.0 / static_cast<double>(n);
  for (int i = 0; i < n / 2 + 1; ++i)
    xhat[i] = complex(xhat[i].real() * reciprocal, xhat[i].imag() * reciprocal);
}

void fft_1d_backward(std::span<double> x, int n, std::span<complex> xhat) {
  assert(n >= 1 && x.size() >= static_cast<std::size_t>(n) &&
         xhat.size() >= static_cast<std::size_t>(n / 2 + 1));
  const fftw_plan_handle plan = checked_plan(
      fftw_plan_dft_c2r_1d(n, as_fftw(xhat.data()), x.data(), FFTW_ESTIMATE), "fft_1d_backward", n, 1);
  fftw_execute_dft_c2r(plan.get(), as_fftw(xhat.data()), x.data());
}

long long largest_fast_fft_size_at_most(long long n) {
  if (n < 1) return 0;
  // Every product 2^a 3^b 5^c up to n, the largest kept: some 40 products per power of ten.
  long long best = 1;
  for (long long p5 = 1;; p5 *= 5) {
    for (long long p35 = p5;; p35 *= 3) {
      long long p = p35;
      while (p <= n / 2) p *= 2;
      best = std::max(best, p);
      if (p35 > n / 3) break;
    }
    if (p5 > n / 5) break;
  }
  return best;
}

}  // namespace nerix
