#pragma once
/// The plain-grid transforms the fixed-step integrator needs for its wavenumber filter, behind a
/// small interface so that the integrator does not depend on how the run's FFT layer is made.
#include "numerics/array2d.hpp"
#include "numerics/fft.hpp"

namespace nerix {

/// Forward and backward transforms of real fields (nx, ny) of the plain grid, with the program's
/// scaling: the forward transform divides by nx*ny, the backward one does not.
class plain_transform {
 public:
  virtual ~plain_transform() = default;
  /// Half spectrum (nx/2+1, ny) of `field`, divided by nx*ny; `field` is not changed.
  virtual void forward(const_field_view field, spectrum_view spectrum) = 0;
  /// Real field of the half spectrum, unscaled; `spectrum` may be used as scratch.
  virtual void backward(spectrum_view spectrum, field_view field) = 0;
};

/// The run's FFT layer seen as a `plain_transform` (does not own the layer).
class fft_layer_transform final : public plain_transform {
 public:
  explicit fft_layer_transform(fft_layer& fft) : fft_(fft) {}
  void forward(const_field_view field, spectrum_view spectrum) override {
    fft_.fft_forward_into(field, spectrum);
  }
  void backward(spectrum_view spectrum, field_view field) override {
    fft_.fft_backward_destructive(spectrum, field);
  }

 private:
  fft_layer& fft_;
};

}  // namespace nerix
