#pragma once
/// The sea at rest of ITYPE 6.
#include "initial_conditions/initial_condition.hpp"

namespace nerix {

/// A flat, motionless surface: every form of the initial state is exactly 0. It still draws its
/// 2 nx ny random deviates when built, like every sea state, so the random stream of a run does
/// not depend on ITYPE.
class initial_condition_rest final : public initial_condition {
 public:
  initial_condition_rest(const input_parameters& input, const grid& plain, fft_layer& fft,
                         random_stream& random)
      : initial_condition(input, plain, fft, random) {}

  field2d amplitude_spectrum() const override;
  spectrum2d spectral_amplitudes() const override;
  void initial_surface_into(field_view eta, field_view psi) const override;
};

}  // namespace nerix
