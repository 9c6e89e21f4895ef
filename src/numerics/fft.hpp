#pragma once
/// The FFT layer: every spectral transform of a run goes through one `fft_layer` object.
///
/// Layout (see grid.hpp): a real field on a grid is a `field2d` (nx, ny), x fastest, element
/// (p, q) at x = p*dx, y = q*dy. Its spectrum is a `spectrum2d` on the half layout (nx/2+1, ny):
/// kx = i*dkx >= 0 along i, ky in transform order along j; negative kx are implied by conjugate
/// symmetry. On a one-dimensional grid (ny = 1) a spectrum is a single column of nx/2+1 values.
///
/// Scaling: forward transforms divide by the number of points (as a multiplication by its
/// reciprocal: exact for powers of two, within one rounding otherwise), backward transforms do not:
///   F(i, j) = 1/(nx ny) * sum_{p,q} f(p, q) exp(-2 pi i (i p/nx + j q/ny)),
///   f(p, q) = sum over the Hermitian-completed spectrum of F exp(+2 pi i (i p/nx + j q/ny)).
/// So A cos(a dkx x + b dky y + phi), 0 < a < nx/2, |b| < ny/2, has the coefficient
/// (A/2) exp(i phi) at (a, row of b); a constant c has c at (0, 0); the Nyquist cosine
/// A cos(pi p) (even nx) has A at (nx/2, 0). Since both grids share dkx, dky and the scaling
/// divides by the number of points, the same wave has the same coefficient on the plain and on the
/// dealiased grid, so spectra move between the grids by copying (padding and truncation).
///
/// Naming: `name_into(in, out)` writes the caller's array and allocates nothing, so the
/// time-stepping path owns every array it transforms; `fft_forward(in)` alone also returns a new
/// spectrum, for the set-up of the initial conditions. Inputs are never changed except by the
/// `_destructive` transforms, which use their input as scratch.
/// Arrays should come from `array2d` (64-byte aligned): then FFTW runs directly on them; other
/// alignments (for example a view on the second half of an odd-sized state vector) are copied
/// through the layer's own buffers, with the same results.
///
/// Not reentrant: the transforms share the layer's work buffers (the program is single-threaded).
#include <fftw3.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <new>
#include <span>
#include <string>

#include "numerics/array2d.hpp"
#include "numerics/grid.hpp"

namespace nerix {

/// Move-only owner of one FFTW plan; destroys it with `fftw_destroy_plan`.
class fftw_plan_handle {
 public:
  fftw_plan_handle() = default;
  explicit fftw_plan_handle(fftw_plan plan) noexcept : plan_(plan) {}
  ~fftw_plan_handle() { reset(); }
  fftw_plan_handle(const fftw_plan_handle&) = delete;
  fftw_plan_handle& operator=(const fftw_plan_handle&) = delete;
  fftw_plan_handle(fftw_plan_handle&& other) noexcept : plan_(other.plan_) { other.plan_ = nullptr; }
  fftw_plan_handle& operator=(fftw_plan_handle&& other) noexcept {
    if (this != &other) {
      reset();
      plan_ = other.plan_;
      other.plan_ = nullptr;
    }
    return *this;
  }
  fftw_plan get() const noexcept { return plan_; }
  explicit operator bool() const noexcept { return plan_ != nullptr; }
  void reset() noexcept {
    if (plan_ != nullptr) fftw_destroy_plan(plan_);
    plan_ = nullptr;
  }

 private:
  fftw_plan plan_ = nullptr;
};

/// Array of `n` values of T (double or complex) aligned to a 4 KiB page, for the large work arrays
/// that loops and transforms stream together. Arrays that all start at the same offset within a
/// page never make a load wait on a store to another array that only shares its page offset
/// (4K aliasing), which arrays a few cache lines apart do badly. Zero-filled, or left untouched
/// when `zeroed` is false (memory that is never written then never becomes resident).
template <class T>
class page_buffer {
 public:
  page_buffer() = default;
  explicit page_buffer(std::size_t n, bool zeroed = true)
      : data_(n == 0 ? nullptr : static_cast<T*>(::operator new (n * sizeof(T), std::align_val_t{page}))),
        size_(n) {
    if (zeroed) std::fill(data_.get(), data_.get() + n, T{});
  }
  T* data() const { return data_.get(); }
  std::size_t size() const { return size_; }
  std::span<T> span() const { return {data_.get(), size_}; }
  T& operator[](std::size_t i) const { return data_[i]; }

 private:
  static constexpr std::size_t page = 4096;
  struct release {
    void operator()(T* p) const noexcept { ::operator delete (p, std::align_val_t{page}); }
  };
  std::unique_ptr<T[], release> data_;
  std::size_t size_ = 0;
};

/// Name of the FFTW wisdom file, in the working directory.
inline constexpr const char* fft_wisdom_file = "my_wisdom.dat";

/// When the wisdom of the planning is written to the wisdom file.
enum class wisdom_export {
  at_planning,  ///< as soon as the plans are made
  by_caller     ///< only at `fft_layer::export_wisdom`: a run refused before then writes nothing
};

/// The transforms of one run on its plain and dealiased grid (one object per run, owned by the run
/// and passed by reference). Construction imports the wisdom file (see `import_fft_wisdom`), makes
/// twelve FFTW_ESTIMATE plans on the layer's aligned buffers (whole field, along x, along y; plain
/// and dealiased) and exports the wisdom (`export_fft_wisdom`), at once or when the caller says,
/// printing first "Info: FFTW wisdom file not found. Calculating new FFTW wisdom." when there was
/// none, and a line naming the file and why when it could not be used: a run refused before the
/// export neither writes the file nor says that it calculates wisdom for it. A
/// plan that FFTW cannot make ends the run with a message. Destruction destroys the plans and then
/// calls `fftw_cleanup` (once the last layer of the process is gone). Neither copyable nor
/// movable: plans are bound to its buffers.
class fft_layer {
 public:
  /// Plans for the point counts of the two grids (`grid::nx`, `grid::ny`).
  fft_layer(const grid& plain, const grid& dealiased, const std::string& wisdom_file = fft_wisdom_file,
            wisdom_export when = wisdom_export::at_planning);
  /// Plans for nx by ny (plain) and nx_ext by ny_ext (dealiased) points. Both grids must have the
  /// same dimension (ny = 1 for both, or ny > 1 for both); sizes whose products do not fit a
  /// 32-bit integer end the run with a message.
  fft_layer(int nx, int ny, int nx_ext, int ny_ext, const std::string& wisdom_file = fft_wisdom_file,
            wisdom_export when = wisdom_export::at_planning);
  /// Writes the planner's wisdom to the wisdom file (`export_fft_wisdom`). A run calls it once
  /// its set-up has passed every check, so that a refused run leaves the file as it was.
  void export_wisdom() const;
  ~fft_layer();
  fft_layer(const fft_layer&) = delete;
  fft_layer& operator=(const fft_layer&) = delete;
  fft_layer(fft_layer&&) = delete;
  fft_layer& operator=(fft_layer&&) = delete;

  // Sizes (read-only).
  const int fft_nx;        ///< points in x, plain grid
  const int fft_ny;        ///< points in y, plain grid
  const int fft_nxh;       ///< fft_nx/2 + 1
  const int fft_nyh;       ///< fft_ny/2 + 1
  const int fft_nxny;      ///< fft_nx*fft_ny, divisor of the plain forward transforms
  const int fft_nx_ext;    ///< points in x, dealiased grid
  const int fft_ny_ext;    ///< points in y, dealiased grid
  const int fft_nxh_ext;   ///< fft_nx_ext/2 + 1
  const int fft_nyh_ext;   ///< fft_ny_ext/2 + 1
  const int fft_nxny_ext;  ///< fft_nx_ext*fft_ny_ext, divisor of the dealiased forward transforms
  const bool fft_nx_even;  ///< fft_nx even (plain grid; also governs the padding Nyquist rules)
  const bool fft_ny_even;  ///< fft_ny even (plain grid)
  const int fft_ndim;      ///< 2 when fft_ny > 1, else 1

  // Zero-filled arrays of the layer's shapes.
  field2d make_field() const { return field2d(fft_nx, fft_ny); }                        ///< (nx, ny)
  field2d make_field_ext() const { return field2d(fft_nx_ext, fft_ny_ext); }            ///< dealiased
  spectrum2d make_spectrum() const { return spectrum2d(fft_nxh, fft_ny); }              ///< (nxh, ny)
  spectrum2d make_spectrum_ext() const { return spectrum2d(fft_nxh_ext, fft_ny_ext); }  ///< dealiased

  // ---- Whole-field transforms ------------------------------------------------------------
  /// Plain grid: real (nx, ny) -> half spectrum (nxh, ny), divided by nx*ny.
  void fft_forward_into(const_field_view in, spectrum_view out);
  spectrum2d fft_forward(const_field_view in);
  /// Plain grid: half spectrum (nxh, ny) -> real (nx, ny), unscaled. `in` is not changed (it is
  /// copied once into a work buffer, since FFTW's complex-to-real transform destroys its input).
  void fft_backward_into(const_spectrum_view in, field_view out);
  /// As `fft_backward_into` without the copy: `in` is used as scratch and is garbage afterwards.
  void fft_backward_destructive(spectrum_view in, field_view out);

  /// Dealiased grid: real (nx_ext, ny_ext) -> half spectrum (nxh_ext, ny_ext), / (nx_ext*ny_ext).
  void fft_forward_ext_into(const_field_view in, spectrum_view out);
  /// As `fft_forward_ext_into` without the division, for a caller that has already multiplied
  /// the field by 1/(nx_ext*ny_ext) in a pass of its own (the same spectrum for power-of-two
  /// sizes, within a rounding otherwise), which saves a pass over the spectrum.
  void fft_forward_ext_unscaled_into(const_field_view in, spectrum_view out);
  /// Dealiased grid: half spectrum -> real, unscaled; `in` is not changed.
  void fft_backward_ext_into(const_spectrum_view in, field_view out);
  /// As `fft_backward_ext_into`; `in` is used as scratch and is garbage afterwards.
  void fft_backward_ext_destructive(spectrum_view in, field_view out);
  /// The layer's own dealiased work spectrum (nxh_ext, ny_ext), for a caller that forms a
  /// spectrum only to transform it back at once: fill it, then call `fft_backward_ext_work_into`
  /// before any other transform of the layer (every transform may overwrite it). Spares the
  /// caller an array of its own.
  spectrum_view fft_work_spectrum_ext() { return {work_half_ext_.data(), fft_nxh_ext, fft_ny_ext}; }
  /// Backward transform of the work spectrum into `out` (nx_ext, ny_ext), unscaled; the work
  /// spectrum is garbage afterwards.
  void fft_backward_ext_work_into(field_view out);
  /// As `fft_backward_ext_work_into` for a work spectrum whose columns from the plain grid's nxh
  /// on are zero (a padded plain spectrum, or any product of one with a factor per mode): on a
  /// two-dimensional grid the transforms along y then run over the plain grid's columns only, the
  /// others staying zero, before the transforms along x (the same field within rounding, at about
  /// three quarters of the cost when the grids differ by half in x).
  void fft_backward_ext_work_padded_into(field_view out);

  // ---- Transforms along one axis ---------------------------------------------------------
  /// Along x: real (nx, ny) -> (nxh, ny), kx = i*dkx along i, j still the physical y point;
  /// divided by nx.
  void fft_forward_x_into(const_field_view in, spectrum_view out);
  /// Along y: real (nx, ny) -> y-half layout (nx, nyh), i the physical x point, ky = j*dky;
  /// divided by ny.
  void fft_forward_y_into(const_field_view in, spectrum_view out);
  /// Inverse of `fft_forward_x_into`, unscaled; `in` is not changed.
  void fft_backward_x_into(const_spectrum_view in, field_view out);
  /// Inverse of `fft_forward_y_into`, unscaled; `in` is not changed.
  void fft_backward_y_into(const_spectrum_view in, field_view out);
  void fft_forward_x_ext_into(const_field_view in, spectrum_view out);  ///< dealiased, / nx_ext
  void fft_forward_y_ext_into(const_field_view in, spectrum_view out);  ///< dealiased, / ny_ext
  void fft_backward_x_ext_into(const_spectrum_view in, field_view out);
  void fft_backward_y_ext_into(const_spectrum_view in, field_view out);

  // ---- Padding and truncation between the plain and the dealiased grid ---------------------
  /// Plain half spectrum (nxh, ny) -> dealiased half spectrum (nxh_ext, ny_ext): zero, then each
  /// plain mode copied to the same (kx, ky) (ky >= 0 rows at the front, ky < 0 rows at the back).
  /// When the plain nx is even and the grids differ in x, the Nyquist column is halved; when the
  /// plain ny is even and the grids differ in y, the Nyquist row is halved and mirrored to -ny/2.
  /// No rescaling: the backward transform on the dealiased grid gives the same field, finer.
  void fft_pad_spectrum_into(const_spectrum_view in, spectrum_view out);
  /// Dealiased half spectrum -> plain half spectrum: the plain modes kept, the +-Nyquist pairs
  /// folded back (sum of both halves; real part doubled where the partner is the conjugate).
  /// Undoes `fft_pad_spectrum_into` for every spectrum of a real field.
  void fft_truncate_spectrum_into(const_spectrum_view in, spectrum_view out);
  /// Plain real field -> dealiased half spectrum (forward / nxny, then pad).
  void fft_forward_pad_into(const_field_view in, spectrum_view out);
  /// Plain half spectrum -> dealiased real field (pad, then backward on the dealiased grid).
  void fft_backward_pad_into(const_spectrum_view in, field_view out);
  /// Dealiased real field -> plain half spectrum (forward / nxny_ext, then truncate).
  void fft_forward_truncate_into(const_field_view in, spectrum_view out);
  /// Dealiased half spectrum -> plain real field (truncate, then backward on the plain grid).
  void fft_truncate_backward_into(const_spectrum_view in, field_view out);
  /// Dealiased real field -> plain real field with the plain grid's Fourier content. On a
  /// two-dimensional grid only the columns the plain grid keeps are transformed along y.
  void fft_ext_to_plain_into(const_field_view in, field_view out);
  /// Plain real field -> the same Fourier content sampled on the dealiased grid.
  void fft_plain_to_ext_into(const_field_view in, field_view out);
  /// In place on a dealiased real field: removes every mode the plain grid cannot hold
  /// (forward, truncate, pad, backward). Idempotent; at the plain grid's Nyquist wavenumbers the
  /// +- pair is replaced by its mean.
  void fft_dealias(field_view field);

  // ---- Hilbert transforms (one-dimensional grids only) -------------------------------------
  /// Removes the mean and turns every component below the Nyquist wavenumber by a quarter period:
  /// A cos(kx x + phi) -> A sin(kx x + phi). A two-dimensional grid ends the run with a message.
  void fft_hilbert_into(const_field_view in, field_view out);
  /// As `fft_hilbert_into` on the dealiased grid.
  void fft_hilbert_ext_into(const_field_view in, field_view out);

 private:
  struct fftw_session {
    fftw_session();
    ~fftw_session();
    fftw_session(const fftw_session&) = delete;
    fftw_session& operator=(const fftw_session&) = delete;
  };

  void make_plans();
  // Runs a forward plan on the caller's field and leaves the spectrum divided by `divisor` in
  // `out` (n_out values), going through the work buffers only where alignment requires.
  void forward_scaled(fftw_plan plan, const double* in, double* work_in, std::size_t n_in, complex* out,
                      complex* work_out, std::size_t n_out, double divisor);
  // Runs a forward plan and returns where the unscaled spectrum lies: `work_out` itself.
  complex* forward_to_work(fftw_plan plan, const double* in, double* work_in, std::size_t n_in,
                           complex* work_out);
  // Runs a backward plan on `in_scratch` (destroyed) into the caller's `out`.
  void backward_consuming(fftw_plan plan, complex* in_scratch, complex* work_in, std::size_t n_in,
                          double* out, double* work_out, std::size_t n_out);
  void pad(const complex* in, complex* out, double divisor) const;
  void truncate(const complex* in, complex* out, double divisor);
  void hilbert(bool ext, const_field_view in, field_view out);

  // The real work buffers serve only arrays whose alignment differs from their own (FFTW_ESTIMATE
  // planning does not write them), so they are left untouched: on the usual path their memory is
  // never touched and never made resident.
  fftw_session session_;  // first member: fftw_cleanup runs after every plan is destroyed
  std::string wisdom_file_;
  std::string wisdom_note_;  // printed with the export: why no wisdom was imported
  page_buffer<double> work_real_, work_real_ext_;
  // No transform uses the half layout (nxh, ny) and the y-half layout (nx, nyh) of one grid at the
  // same time, so both work spectra of a grid share one store, sized for the larger.
  page_buffer<complex> half_store_, half_store_ext_;
  std::span<complex> work_half_, work_half_ext_, work_yhalf_, work_yhalf_ext_;
  aligned_vector<complex> column_;  // scratch of the Nyquist-column fold in `truncate`
  fftw_plan_handle plan_forward_, plan_backward_, plan_forward_ext_, plan_backward_ext_;
  fftw_plan_handle plan_forward_x_, plan_forward_y_, plan_backward_x_, plan_backward_y_;
  fftw_plan_handle plan_forward_x_ext_, plan_forward_y_ext_, plan_backward_x_ext_, plan_backward_y_ext_;
  // Transforms along y of the first fft_nxh columns of a dealiased half spectrum, in place on the
  // work spectrum (two-dimensional grids whose dealiased grid is wider than the plain one only).
  fftw_plan_handle plan_forward_y_ext_band_, plan_backward_y_ext_band_;
};

// ---- One-off transforms of any length (no layer needed; each call plans afresh) --------------
/// x: n reals (read only); xhat: at least n/2+1 complex values, of which xhat[0 .. n/2] receive
/// the forward transform divided by n; further elements are untouched.
void fft_1d_forward(std::span<complex> xhat, int n, std::span<const double> x);
/// xhat: n/2+1 complex values of a half spectrum, used as scratch (garbage afterwards); x: n reals
/// receiving the unscaled backward transform.
void fft_1d_backward(std::span<double> x, int n, std::span<complex> xhat);

/// The largest size of at most `n` points whose only prime factors are 2, 3 and 5: the sizes
/// whose transforms FFTW computes fastest, which a message advising a grid names. 0 for n < 1.
long long largest_fast_fft_size_at_most(long long n);

}  // namespace nerix
